// aurivo-cli enclosure export|import FILE.avo FILE.e3z
#include "cli_common.h"
#include "commands.h"
#include "enclosure_file.h"
#include "plan_run.h"

#include <cstdio>

namespace aurivo::cli {

int RunEnclosure(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("export: writes the project's enclosure (layers and bitmaps) to an "
                       "enclosure file. import: replaces the project's enclosure by the one in "
                       "the file and saves the project."));
    parser.addPositionalArgument(QStringLiteral("export|import"), QStringLiteral("direction"));
    parser.addPositionalArgument(QStringLiteral("FILE.avo"), QStringLiteral("project file"));
    parser.addPositionalArgument(QStringLiteral("FILE.e3z"), QStringLiteral("enclosure file"));
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("enclosure"), arguments, 3, exit)) return exit;
    const QStringList args = parser.positionalArguments();
    const QString direction = args.at(0);
    if (direction != QStringLiteral("export") && direction != QStringLiteral("import")) {
        PrintError(QStringLiteral("enclosure: the first argument is export or import"));
        return kUsage;
    }
    try {
        auto project = OpenProject(args.at(1));
        TTarvoProject& p = *project;
        if (direction == QStringLiteral("export")) {
            ExportEnclosure(p.Enclosure, p.DataFolder(), ToPath(args.at(2)));
            std::printf("Exported %d layer(s) to %s\n", p.Enclosure.LayerCount(),
                        args.at(2).toLocal8Bit().constData());
        } else {
            ImportEnclosure(p.Enclosure, p.DataFolder(), ToPath(args.at(2)));
            SaveProjectWithResults(p);
            std::printf("Imported %d layer(s) into %s\n", p.Enclosure.LayerCount(),
                        args.at(1).toLocal8Bit().constData());
        }
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("enclosure: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    return kOk;
}

} // namespace aurivo::cli
