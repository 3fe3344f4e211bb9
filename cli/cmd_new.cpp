// aurivo-cli new FILE.avo [--sample] [--box H W D X Y | --baffle H W X Y] [--faces R]
#include "cli_common.h"
#include "commands.h"
#include "project_creation.h"
#include "tarvo_class.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace aurivo::cli {
namespace {

// "H,W,D,X,Y" or "H W D X Y" as whole numbers.
bool Numbers(const QString& text, int count, std::vector<int>& out) {
    // The text is split on runs of commas and whitespace with empty parts dropped, so "40, 29
    // 30,14,25" gives five parts. The count must match exactly. Each part must be a whole number;
    // signs are accepted here and the ranges are left to project creation.
    const QStringList parts =
        text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    if (parts.size() != count) return false;
    out.clear();
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok) return false;
        out.push_back(v);
    }
    return true;
}

} // namespace

// Every option is checked before the file system is touched. Conflicting or malformed options give
// kUsage, while an existing file without `--force` or a creation error gives kFailed.
int RunNew(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates a project file and its data folder.\n"
                       "Without options: the default parameters. --sample: the sample room "
                       "(70 x 60 x 50 cells, a 12\" class woofer on a 29 x 29 cell baffle).\n"
                       "--box / --baffle generate an enclosure (lengths in cells) with the "
                       "sample's driver and job and fit the grid around it."));
    parser.addPositionalArgument(QStringLiteral("FILE.avo"),
                                 QStringLiteral("project file to create"));
    const QCommandLineOption sample(QStringLiteral("sample"), QStringLiteral("the sample project"));
    const QCommandLineOption box(
        QStringLiteral("box"),
        QStringLiteral("closed box: height, width (layers), depth, "
                       "driver layer, driver height, e.g. \"40,29,30,14,25\""),
        QStringLiteral("H,W,D,X,Y"));
    const QCommandLineOption baffle(QStringLiteral("baffle"),
                                    QStringLiteral("baffle: height, width (layers), driver layer, "
                                                   "driver height, e.g. \"80,41,20,60\""),
                                    QStringLiteral("H,W,X,Y"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("replace an existing project file"));
    const QCommandLineOption driver(
        QStringLiteral("driver"),
        QStringLiteral("a driver of the database (see aurivo-cli drivers), e.g. \"AUDAX HM170C0\""),
        QStringLiteral("MAKER MODEL"));
    const QCommandLineOption faces(
        QStringLiteral("faces"),
        QStringLiteral("walls of the room: the reflection factor of all faces, 0 absorbing (the "
                       "default) to 1 rigid, or six of them in the order x low, x high, y low, "
                       "y high, z low, z high, e.g. \"1\" or \"1,1,0.5,0.5,0,0\""),
        QStringLiteral("R"));
    parser.addOptions({sample, box, baffle, driver, faces, force});
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("new"), arguments, 1, exit)) return exit;
    // A box and a baffle are two different generated enclosures, so only one of them may be given.
    if (parser.isSet(box) && parser.isSet(baffle)) {
        PrintError(QStringLiteral("new: give --box or --baffle, not both"));
        return kUsage;
    }
    std::vector<int> box_values, baffle_values;
    // This checks that each option parses; the values are copied into `options` only after the
    // file checks below.
    if (parser.isSet(box) && !Numbers(parser.value(box), 5, box_values)) {
        PrintError(QStringLiteral("new: --box wants five whole numbers H,W,D,X,Y"));
        return kUsage;
    }
    if (parser.isSet(baffle) && !Numbers(parser.value(baffle), 4, baffle_values)) {
        PrintError(QStringLiteral("new: --baffle wants four whole numbers H,W,X,Y"));
        return kUsage;
    }
    FaceWalls face_values{};
    if (parser.isSet(faces)) {
        // ParseFaces returns an empty string on success, otherwise the reason, which is shown
        // after the option name.
        const std::string why = ParseFaces(parser.value(faces).toStdString(), face_values);
        if (!why.empty()) {
            PrintError(QStringLiteral("new: --faces: %1").arg(QString::fromStdString(why)));
            return kUsage;
        }
    }
    const QString file = parser.positionalArguments().at(0);
    // The check ignores case, so "Room.AVO" is accepted.
    if (!file.endsWith(QStringLiteral(".avo"), Qt::CaseInsensitive)) {
        PrintError(QStringLiteral("new: the project file name must end with .avo"));
        return kUsage;
    }
    // This check gives an early, clear message. `--force` is also passed on as options.replace, so
    // creation itself may replace the file.
    if (QFileInfo::exists(file) && !parser.isSet(force)) {
        PrintError(QStringLiteral("new: %1 exists (use --force to replace it)").arg(file));
        return kFailed;
    }

    NewProjectOptions options;
    options.sample = parser.isSet(sample);
    if (parser.isSet(box))
        options.box = {box_values[0], box_values[1], box_values[2], box_values[3], box_values[4]};
    if (parser.isSet(baffle))
        options.baffle = {baffle_values[0], baffle_values[1], baffle_values[2], baffle_values[3]};
    options.driver = parser.value(driver).toStdString();
    options.replace = parser.isSet(force);
    options.faces = face_values;
    // ControllerOnDemand sets this when the solver cannot be provided. The catch then stays
    // silent, because that failure has already been reported.
    bool noSolver = false;
    try {
        auto project = NewProject();
        // The driver database and the controller factory are handed in, so CreateProject can look
        // up `--driver` and reach the solver when it needs it.
        CreateProject(*project, ToPath(file), options, DriverDatabase,
                      ControllerOnDemand(noSolver));
        // The grid and positions printed are the ones after creation, which for `--box` and
        // `--baffle` includes fitting the grid around the enclosure.
        std::printf("Created %s: grid %d x %d x %d, driver at (%d, %d, %d), microphone at "
                    "(%d, %d, %d), %d enclosure layer(s)\n",
                    file.toLocal8Bit().constData(), project->Xsize, project->Ysize, project->Zsize,
                    project->Driver.x1, project->Driver.x2, project->Driver.x3, project->MicX,
                    project->MicY, project->MicZ, project->Enclosure.LayerCount());
    } catch (const std::exception& e) {
        // Controller() has said why the solver is missing.
        if (!noSolver) PrintError(QStringLiteral("new: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    return kOk;
}

} // namespace aurivo::cli
