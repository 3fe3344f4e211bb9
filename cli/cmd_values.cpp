// aurivo-cli get FILE.avo [KEY...] and aurivo-cli set FILE.avo KEY=VALUE...
#include "cli_common.h"
#include "commands.h"
#include "driver_catalog.h"
#include "project_keys.h"
#include "project_lock.h"
#include "tarvo_class.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace aurivo::cli {

// With no keys, prints every key in ProjectKeys order. Otherwise prints the value of each given
// key in the order given, so a repeated key prints twice. A load error or an unknown key returns
// kFailed.
int RunGet(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints values of a project: every key as KEY=VALUE, or the values of the keys given, "
        "one a line. Keys are the project file's (project.FreqMax, driver.Fs, job.Eo, ...), "
        "mic (x,y,z) and faces (the walls' reflection factors: one for all faces or six)."));
    parser.addPositionalArgument(QStringLiteral("FILE.avo"), QStringLiteral("project file"));
    parser.addPositionalArgument(QStringLiteral("KEY"), QStringLiteral("keys to print"),
                                 QStringLiteral("[KEY...]"));
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("get"), arguments, -1, exit)) return exit;
    QStringList keys = parser.positionalArguments();
    const QString file = keys.takeFirst();
    try {
        auto project = NewProject();
        project->LoadFromFile(ToPath(file));
        if (keys.isEmpty()) {
            for (const std::string& key : ProjectKeys())
                std::printf("%s=%s\n", key.c_str(), GetProjectValue(*project, key).c_str());
            return kOk;
        }
        // Every key is checked before anything is printed: a script reading
        // several values gets all or none.
        std::string out;
        for (const QString& key : keys) {
            out += GetProjectValue(*project, key.toStdString());
            out += '\n';
        }
        // Written in one call, only after every lookup succeeded. A throwing key jumps to the
        // catch with nothing printed.
        std::fputs(out.c_str(), stdout);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("get: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    return kOk;
}

// Loads the project under its lock, applies every pair at once through SetProjectValues, saves,
// and reports the driver values that were derived. The file is written only after all values have
// been applied, so an exception before that leaves it as it was on disk.
int RunSet(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sets values of a project and saves it; all or none: a bad value changes nothing. "
        "Driver values not given are derived from those given, through the solver as the "
        "program's Calculate does: Thiele-Small values (driver.Re, Sd, Fs, Vas, Qes, Qms, Le) "
        "give Mms, Cms, Rms, BL and R; Mms, Cms, Rms or BL given alone give Fs, Vas, Qes and "
        "Qms; a given value that disagrees with what the others imply by more than 1 % is "
        "refused. driver=\"MAKER MODEL\" takes a driver of the database. The grid and the "
        "driver position stay fixed while the project has results."));
    parser.addPositionalArgument(QStringLiteral("FILE.avo"), QStringLiteral("project file"));
    parser.addPositionalArgument(QStringLiteral("KEY=VALUE"), QStringLiteral("values to set"),
                                 QStringLiteral("KEY=VALUE..."));
    const QCommandLineOption clear(
        QStringLiteral("clear-results"),
        QStringLiteral("drop the project's results first (their files stay on disk)"));
    parser.addOption(clear);
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("set"), arguments, -2, exit)) return exit;
    QStringList pairs = parser.positionalArguments();
    const QString file = pairs.takeFirst();
    bool noSolver = false;
    try {
        // A run of this project would save over these values at its end.
        const ProjectLock lock(ToPath(file));
        auto project = NewProject();
        TTarvoProject& p = *project;
        p.LoadFromFile(ToPath(file));
        // Results are cleared only on the loaded copy. A refused value therefore leaves the
        // results on disk, since nothing is saved.
        if (parser.isSet(clear)) p.ClearResults();
        std::vector<ProjectValue> values;
        for (const QString& pair : pairs) {
            // equals <= 0 refuses both a missing '=' (-1) and an empty key such as "=5" (0).
            // Everything after the first '=' is the value, which is not trimmed and may hold
            // further '=' signs.
            const int equals = pair.indexOf(QLatin1Char('='));
            if (equals <= 0) {
                PrintError(QStringLiteral("set: \"%1\" is not KEY=VALUE").arg(pair.left(60)));
                // Returns from inside the try before any value is applied; the lock ends with the
                // scope.
                return kUsage;
            }
            values.push_back(
                {pair.left(equals).trimmed().toStdString(), pair.mid(equals + 1).toStdString()});
        }
        const std::vector<std::string> derived =
            SetProjectValues(p, values, DriverDatabase, ControllerOnDemand(noSolver));
        p.SaveToFile();
        std::string note;
        for (std::size_t n = 0; n < derived.size(); ++n) {
            // Joins the derived keys, keeping only the text after the first dot. Example:
            // driver.Mms, driver.Cms and driver.BL give "; derived Mms, Cms and BL". A key without
            // a dot is kept whole, since npos + 1 wraps to 0.
            note += n == 0 ? "; derived " : n + 1 == derived.size() ? " and " : ", ";
            note += derived[n].substr(derived[n].find('.') + 1);
        }
        // The count is the number of pairs given, not the number of values changed or derived.
        std::printf("Set %lld value(s) in %s%s\n", static_cast<long long>(pairs.size()),
                    file.toLocal8Bit().constData(), note.c_str());
    } catch (const std::exception& e) {
        // Controller() has said why the solver is missing.
        if (!noSolver) PrintError(QStringLiteral("set: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    return kOk;
}

namespace {

// The table below prints Le directly under "Le mH" and Vas times 1e3 under "Vas l". The JSON
// therefore scales Vas by 1000 to litres and Le by 1/1000 to henry, the units its help text
// promises.
void PrintDriversJson(const std::vector<DriverRecord>& drivers) {
    QJsonArray list;
    for (const DriverRecord& d : drivers) {
        QJsonObject o{{QStringLiteral("name"), QString::fromStdString(d.Name())},
                      {QStringLiteral("maker"), QString::fromStdString(d.maker)},
                      {QStringLiteral("model"), QString::fromStdString(d.model)},
                      {QStringLiteral("Re"), d.Re},
                      {QStringLiteral("Sd"), d.Sd},
                      {QStringLiteral("Fs"), d.Fs},
                      {QStringLiteral("Vas"), d.Vas * 1000.0},
                      {QStringLiteral("Qes"), d.Qes},
                      {QStringLiteral("Qms"), d.Qms},
                      {QStringLiteral("Le"), d.Le / 1000.0}};
        // Qts is optional in a record and is written only when it has a value.
        if (d.Qts) o.insert(QStringLiteral("Qts"), *d.Qts);
        list.append(o);
    }
    std::fputs(QJsonDocument(list).toJson(QJsonDocument::Indented).constData(), stdout);
}

} // namespace

int RunDrivers(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the drivers of the database whose maker and model contain TEXT (any case; "
        "none: all), with their Thiele-Small values. Use the name with "
        "new --driver \"MAKER MODEL\" or set FILE driver=\"MAKER MODEL\"."));
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("part of a name"),
                                 QStringLiteral("[TEXT]"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("print as JSON, values in the units of the project's driver keys (ohm, m2, "
                       "Hz, litre, H)"));
    parser.addOption(json);
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("drivers"), arguments, kAnyCount, exit)) return exit;
    // A second TEXT is a usage error rather than being joined to the first, so a name with spaces
    // must be quoted.
    if (parser.positionalArguments().size() > 1) {
        PrintError(QStringLiteral("drivers: give at most one TEXT (quote a name with spaces)"));
        return kUsage;
    }
    try {
        // With no TEXT, the search text is empty, which the help text describes as listing all
        // drivers.
        const std::string text = parser.positionalArguments().isEmpty()
                                     ? std::string()
                                     : parser.positionalArguments()[0].toStdString();
        const std::vector<DriverRecord> drivers = FindDrivers(DriverDatabase(), text);
        // No match exits with kFailed, so a script can test for it.
        if (drivers.empty()) {
            PrintError(QStringLiteral("drivers: none matches \"%1\"")
                           .arg(QString::fromStdString(text).left(60)));
            return kFailed;
        }
        if (parser.isSet(json)) {
            PrintDriversJson(drivers);
            return kOk;
        }
        // Sd is scaled by 1e4 to cm2 and Vas by 1e3 to litres; each column width matches the
        // header above.
        std::printf("%-32s %7s %9s %7s %9s %6s %6s %6s\n", "Driver", "Re ohm", "Sd cm2", "Fs Hz",
                    "Vas l", "Qes", "Qms", "Le mH");
        for (const DriverRecord& d : drivers)
            std::printf("%-32s %7.2f %9.1f %7.1f %9.2f %6.3f %6.2f %6.3f\n", d.Name().c_str(), d.Re,
                        d.Sd * 1e4, d.Fs, d.Vas * 1e3, d.Qes, d.Qms, d.Le);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("drivers: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    return kOk;
}

} // namespace aurivo::cli
