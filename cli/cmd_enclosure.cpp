// aurivo-cli enclosure export|import FILE.avo FILE.e3z
// aurivo-cli enclosure voxelize FILE.avo MODEL --driver X,Y,Z [--thickness N] [--scale S]
#include "cli_common.h"
#include "commands.h"
#include "enclosure_file.h"
#include "mesh_voxelizer.h"
#include "plan_run.h"
#include "project_lock.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace aurivo::cli {

namespace {

// Splits on commas and whitespace and drops empty parts, so "1, 2 3" and "1,,2,3" both give three
// parts. There must be exactly `count` parts, each parsing as a finite double. On failure, `out`
// may already be partly written.
bool ParseNumbers(const QString& text, int count, double* out) {
    const QStringList parts =
        text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    if (parts.size() != count) return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = parts.at(i).toDouble(&ok);
        if (!ok || !std::isfinite(out[i])) return false;
    }
    return true;
}

// The voxelize options, checked; false after printing what is wrong.
bool VoxelOptionsFrom(const QCommandLineParser& parser, VoxelOptions& options) {
    if (!parser.isSet(QStringLiteral("driver"))) {
        PrintError(QStringLiteral("enclosure voxelize: --driver X,Y,Z is required (a point of the "
                                  "model's wall, in model units)"));
        return false;
    }
    if (!ParseNumbers(parser.value(QStringLiteral("driver")), 3, options.driver.data())) {
        PrintError(QStringLiteral("enclosure voxelize: --driver takes three numbers X,Y,Z"));
        return false;
    }
    if (parser.isSet(QStringLiteral("thickness"))) {
        bool ok = false;
        options.thickness = parser.value(QStringLiteral("thickness")).toInt(&ok);
        // Zero and negative thicknesses are rejected. Without the option, thickness keeps the
        // VoxelOptions default.
        if (!ok || options.thickness < 1) {
            PrintError(QStringLiteral("enclosure voxelize: --thickness takes a whole number of "
                                      "cells, at least 1"));
            return false;
        }
    }
    // Rejects zero and negative scales. ParseNumbers has already refused non-finite ones.
    if (parser.isSet(QStringLiteral("scale")) &&
        (!ParseNumbers(parser.value(QStringLiteral("scale")), 1, &options.scale) ||
         !(options.scale > 0))) {
        PrintError(QStringLiteral("enclosure voxelize: --scale takes a positive number"));
        return false;
    }
    return true;
}

} // namespace

// Checks the subcommand and its options before touching the project. It takes a lock for the
// commands that change the project, refuses to overwrite existing results unless told to clear
// them, and then exports, imports or voxelizes. Usage errors return kUsage; any exception during
// the work returns kFailed.
int RunEnclosure(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "export: writes the project's enclosure (layers and bitmaps) to an enclosure file. "
        "import: replaces the project's enclosure by the one in the file and saves the "
        "project. voxelize: replaces it by the layers of a closed surface model (STL, OBJ "
        "or PLY; its volume is the wall) in cells of the project's size, or, with "
        "--thickness, by a wall of that many cells inward from the model's surface (around "
        "it for an open model); the driver marker goes into the wall cell at --driver. "
        "Model x runs across the layers, y across the bitmaps' columns, z up their rows."));
    parser.addPositionalArgument(QStringLiteral("export|import|voxelize"),
                                 QStringLiteral("what to do"));
    parser.addPositionalArgument(QStringLiteral("FILE.avo"), QStringLiteral("project file"));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("enclosure file (.e3z), or model to voxelize"));
    parser.addOption({QStringLiteral("driver"),
                      QStringLiteral("voxelize: the driver's point, in model units"),
                      QStringLiteral("X,Y,Z")});
    parser.addOption({QStringLiteral("thickness"),
                      QStringLiteral("voxelize: take the model as a shell with walls N cells "
                                     "thick"),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("scale"),
                      QStringLiteral("voxelize: metres per model unit (default 1; 0.001 for a "
                                     "model in mm)"),
                      QStringLiteral("S")});
    // Kept as an object so isSet(clear) can test it after parsing.
    const QCommandLineOption clear(
        QStringLiteral("clear-results"),
        QStringLiteral("import, voxelize: drop the project's results first (their files stay on "
                       "disk); without it a project with results is refused"));
    parser.addOption(clear);
    int exit = kOk;
    // Exactly three positionals: the action, the project file and the enclosure or model file.
    if (!Parse(parser, QStringLiteral("enclosure"), arguments, 3, exit)) return exit;
    const QStringList args = parser.positionalArguments();
    const QString direction = args.at(0);
    const bool voxelize = direction == QStringLiteral("voxelize");
    if (direction != QStringLiteral("export") && direction != QStringLiteral("import") &&
        !voxelize) {
        PrintError(QStringLiteral("enclosure: the first argument is export, import or voxelize"));
        return kUsage;
    }
    VoxelOptions options;
    // Voxelize options are validated before the project is opened. The options are refused for the
    // other two actions so they are never silently ignored.
    if (voxelize && !VoxelOptionsFrom(parser, options)) return kUsage;
    if (!voxelize &&
        (parser.isSet(QStringLiteral("driver")) || parser.isSet(QStringLiteral("thickness")) ||
         parser.isSet(QStringLiteral("scale")))) {
        PrintError(QStringLiteral("enclosure: --driver, --thickness and --scale are for voxelize"));
        return kUsage;
    }
    try {
        // Import and voxelize change the project; a run of it would save over them.
        std::unique_ptr<ProjectLock> lock;
        // The lock is taken before the project is loaded. It lives until the try block exits, so
        // it covers the load, the change and the save. Export only reads, so it takes no lock.
        if (direction != QStringLiteral("export"))
            lock = std::make_unique<ProjectLock>(ToPath(args.at(1)));
        auto project = OpenProject(args.at(1));
        TTarvoProject& p = *project;
        // Results computed with the old enclosure would pass for the new one's.
        if (direction != QStringLiteral("export") && p.HasResults()) {
            // Refused with kFailed rather than kUsage: the arguments are well formed, but the
            // project's state blocks the change.
            if (!parser.isSet(clear)) {
                PrintError(QStringLiteral("enclosure: %1 has results computed with its present "
                                          "enclosure; --clear-results drops them (their files "
                                          "stay on disk)")
                               .arg(args.at(1)));
                return kFailed;
            }
            p.ClearResults();
        }
        if (voxelize) {
            // Cell size and grid dimensions come from the project, so the voxel layers match its
            // grid.
            options.cellSize = p.GridSize;
            options.gridX = p.Xsize;
            options.gridY = p.Ysize;
            options.gridZ = p.Zsize;
            // Everything is checked before the first bitmap is written.
            const VoxelLayers layers = VoxelizeMesh(ReadMeshFile(ToPath(args.at(2))), options);
            // The layer bitmaps are written into the project's data folder before the project is
            // saved to point at them.
            WriteVoxelLayers(p.Enclosure, p.DataFolder(), layers);
            SaveProjectWithResults(p);
            // driverCell is ordered layer, column, row, so it is printed as column [1], layer [0],
            // row [2].
            std::printf("Voxelized %s into %d layer(s) of %d x %d cells (%zu bitmap(s)); the "
                        "driver marker is at column %d, layer %d, row %d (from 0)\n",
                        args.at(2).toLocal8Bit().constData(), p.Enclosure.LayerCount(),
                        layers.columns, layers.rows, layers.images.size(), layers.driverCell[1],
                        layers.driverCell[0], layers.driverCell[2]);
        } else if (direction == QStringLiteral("export")) {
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
        // Every failure in the block ends here, including a lock that cannot be taken and an
        // unreadable model file.
        PrintError(QStringLiteral("enclosure: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    return kOk;
}

} // namespace aurivo::cli
