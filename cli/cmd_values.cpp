// aurivo-cli get FILE.avo [KEY...] and aurivo-cli set FILE.avo KEY=VALUE...
#include "cli_common.h"
#include "commands.h"
#include "project_keys.h"
#include "tarvo_class.h"

#include <cmath>
#include <cstdio>

namespace aurivo::cli {

int RunGet(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints values of a project: every key as KEY=VALUE, or the values of the keys given, "
        "one a line. Keys are the project file's (project.FreqMax, driver.Fs, job.Eo, ...) and "
        "mic (x,y,z)."));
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
        "are set too. The grid and the driver position stay fixed while the project has "
        "results."));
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
    try {
        auto project = NewProject();
        TTarvoProject& p = *project;
        p.LoadFromFile(ToPath(file));
        if (parser.isSet(clear)) p.ClearResults();
        bool thieleSmall = false, derived = false;
        for (const QString& pair : pairs) {
            const int equals = pair.indexOf(QLatin1Char('='));
            if (equals <= 0) {
                PrintError(QStringLiteral("set: \"%1\" is not KEY=VALUE").arg(pair.left(60)));
                return kUsage;
            }
            const std::string key = pair.left(equals).trimmed().toStdString();
            SetProjectValue(p, key, pair.mid(equals + 1).toStdString());
            thieleSmall = thieleSmall || IsThieleSmallKey(key);
            derived = derived || IsDerivedDriverKey(key);
        }
        if (const std::string problem = ProjectValuesProblem(p); !problem.empty())
            throw Error(problem);
        if (thieleSmall && !derived) {
            TTarvoClass* c = Controller();
            if (c == nullptr) return kFailed;
            p.ComputeDriverParameters(*c);
            // Values the solver cannot turn into a driver come back as
            // infinities; such a driver must not be saved as if it were one.
            const DriverParameters& d = p.Driver;
            for (float v : {d.Mms, d.Cms, d.Rms, d.BL, d.Radius})
                if (!std::isfinite(v))
                    throw Error("These Thiele-Small values give no driver (a derived value is "
                                "not finite): check Fs, Vas, Qes and Qms");
        }
        p.SaveToFile();
        std::printf("Set %lld value(s) in %s%s\n", static_cast<long long>(pairs.size()),
                    file.toLocal8Bit().constData(),
                    thieleSmall && !derived ? "; Mms, Cms, Rms, BL and R recomputed" : "");
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("set: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    return kOk;
}

} // namespace aurivo::cli
