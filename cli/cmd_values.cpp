// aurivo-cli get FILE.avo [KEY...] and aurivo-cli set FILE.avo KEY=VALUE...
#include "cli_common.h"
#include "commands.h"
#include "driver_catalog.h"
#include "project_keys.h"
#include "tarvo_class.h"

#include <cmath>
#include <cstdio>

namespace aurivo::cli {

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
        std::fputs(out.c_str(), stdout);
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("get: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    return kOk;
}

int RunSet(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sets values of a project and saves it; all or none: a bad value changes nothing. "
        "Setting a Thiele-Small value (driver.Re, Sd, Fs, Vas, Qes, Qms, Le) recomputes Mms, "
        "Cms, Rms, BL and R through the solver, as the program's Calculate does, unless they "
        "are set too; driver=\"MAKER MODEL\" takes a driver of the database. The grid and the "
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
        auto project = NewProject();
        TTarvoProject& p = *project;
        p.LoadFromFile(ToPath(file));
        if (parser.isSet(clear)) p.ClearResults();
        std::vector<ProjectValue> values;
        for (const QString& pair : pairs) {
            const int equals = pair.indexOf(QLatin1Char('='));
            if (equals <= 0) {
                PrintError(QStringLiteral("set: \"%1\" is not KEY=VALUE").arg(pair.left(60)));
                return kUsage;
            }
            values.push_back(
                {pair.left(equals).trimmed().toStdString(), pair.mid(equals + 1).toStdString()});
        }
        const bool recomputed =
            SetProjectValues(p, values, DriverDatabase, ControllerOnDemand(noSolver));
        p.SaveToFile();
        std::printf("Set %lld value(s) in %s%s\n", static_cast<long long>(pairs.size()),
                    file.toLocal8Bit().constData(),
                    recomputed ? "; Mms, Cms, Rms, BL and R recomputed" : "");
    } catch (const std::exception& e) {
        // Controller() has said why the solver is missing.
        if (!noSolver) PrintError(QStringLiteral("set: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    return kOk;
}

int RunDrivers(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the drivers of the database whose maker and model contain TEXT (any case; "
        "none: all), with their Thiele-Small values. Use the name with "
        "new --driver \"MAKER MODEL\" or set FILE driver=\"MAKER MODEL\"."));
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("part of a name"),
                                 QStringLiteral("[TEXT]"));
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("drivers"), arguments, kAnyCount, exit)) return exit;
    if (parser.positionalArguments().size() > 1) {
        PrintError(QStringLiteral("drivers: give at most one TEXT (quote a name with spaces)"));
        return kUsage;
    }
    try {
        const std::string text = parser.positionalArguments().isEmpty()
                                     ? std::string()
                                     : parser.positionalArguments()[0].toStdString();
        const std::vector<DriverRecord> drivers = FindDrivers(DriverDatabase(), text);
        if (drivers.empty()) {
            PrintError(QStringLiteral("drivers: none matches \"%1\"")
                           .arg(QString::fromStdString(text).left(60)));
            return kFailed;
        }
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
