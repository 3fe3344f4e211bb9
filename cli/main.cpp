// aurivo-cli: runs projects without the windows (servers, scripts, batch jobs).
#include "commands.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// It goes to stderr with exit code 2 when the command is missing or unknown, and to stdout with
// code 0 when help is asked for.
const char kUsage[] =
    "usage: aurivo-cli COMMAND [options] (COMMAND --help for its options)\n"
    "  new FILE.avo [--sample] [--box H,W,D,X,Y | --baffle H,W,X,Y] [--driver NAME]\n"
    "                                         create a project\n"
    "  run FILE.avo [--threads N] [--trace]   run its frequency plan and save the results\n"
    "  get FILE.avo [KEY...]                  print values (all keys: KEY=VALUE lines)\n"
    "  set FILE.avo KEY=VALUE...              change values, e.g. driver.Fs=40 mic=10,30,25\n"
    "  drivers [TEXT]                         list drivers of the database (maker, model)\n"
    "  info FILE.avo [--json]                 print its parameters and results\n"
    "  export FILE.avo [--frd F] [--zma F] [--csv F]   write response and impedance as text\n"
    "  enclosure export|import FILE.avo FILE.e3z   exchange its enclosure\n"
    "  enclosure voxelize FILE.avo MODEL --driver X,Y,Z [--thickness N] [--scale S]\n"
    "                                         its enclosure from an STL, OBJ or PLY model\n"
    "  demo                                   run the sample room without a project\n"
    "  --version                              print the version\n";

} // namespace

int main(int argc, char** argv) {
    // arguments() needs the application object, so it is created before any parsing.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("aurivo-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(AURIVO_VERSION));
    // Qt took the user's locale; the tables printed here are read by scripts
    // beside the exports, so their numbers keep "." as decimal separator too.
    std::setlocale(LC_NUMERIC, "C");
    QStringList args = QCoreApplication::arguments();
    // arguments() starts with the program path; removing it leaves the command first.
    args.removeFirst();
    if (args.isEmpty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    // Taking the command off means each handler receives only its own options.
    const QString command = args.takeFirst();
    // It is checked before the table, so no handler ever sees --version.
    if (command == QStringLiteral("--version") || command == QStringLiteral("version")) {
        std::printf("aurivo-cli %s\n", AURIVO_VERSION);
        return 0;
    }
    using Command = int (*)(const QStringList&);
    // Every handler takes its options and returns the process exit code, which main passes on
    // unchanged. A new command needs a row here and a line in kUsage.
    const std::pair<const char*, Command> commands[] = {
        {"new", aurivo::cli::RunNew},
        {"run", aurivo::cli::RunRun},
        {"info", aurivo::cli::RunInfo},
        {"export", aurivo::cli::RunExport},
        {"enclosure", aurivo::cli::RunEnclosure},
        {"demo", aurivo::cli::RunDemo},
        {"get", aurivo::cli::RunGet},
        {"set", aurivo::cli::RunSet},
        {"drivers", aurivo::cli::RunDrivers},
    };
    // Names must match exactly and case-sensitively, and the first match wins.
    for (const auto& [name, run] : commands)
        if (command == QLatin1String(name)) return run(args);
    // Help words are tested only after the table, so a handler named like them would take
    // precedence.
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") ||
        command == QStringLiteral("help")) {
        std::printf("%s", kUsage);
        return 0;
    }
    // An unknown command exits with 2, as a missing one does.
    std::fprintf(stderr, "aurivo-cli: unknown command \"%s\"\n%s",
                 command.toLocal8Bit().constData(), kUsage);
    return 2;
}
