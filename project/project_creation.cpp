/*
 * Builds and saves a new project for the command line and scripts. Every option is checked before
 * anything touches the disk. The project is then filled in a fixed order: the sample as a base, a
 * generated box or baffle over its enclosure, a driver from the database, the enclosure tuning,
 * the faces. Then it is written. The solver and the driver database are asked for only when an
 * option needs them. Any failure after the checks removes the data folder if this call created it,
 * then lets the error through.
 */
#include "project_creation.h"

#include "driver_catalog.h"
#include "enclosure_generator.h"
#include "placement.h"
#include "project_types.h"
#include "tarvo_project.h"
#include "xml_util.h"

#include <system_error>

namespace aurivo {
namespace {

// Asks the factory only when one is given; a null factory and a null controller end in the same
// error, so callers never receive a null reference.
TTarvoClass& Solver(const std::function<TTarvoClass*()>& solver) {
    TTarvoClass* controller = solver ? solver() : nullptr;
    if (controller == nullptr)
        throw Error("The solver is needed for the sample room, an "
                    "enclosure or a driver of the database");
    return *controller;
}

// The driver's layer and height must lie within a generated enclosure: the
// generators keep odd values as the creator gives them, but a new project
// built on them would list negative layer counts or no driver marker.
void CheckGeneratedDriver(const char* what, int W, int H, int layer, int firstLayer, int lastLayer,
                          int height) {
    // Example: a box 10 layers wide passes first 1 and last 8, so its driver may sit only on
    // layers 1 to 8, never on 0 or 9; a baffle of the same width passes first 0 and last 9.
    if (W >= firstLayer + 1 && layer >= firstLayer && layer <= lastLayer && height >= 1 &&
        height <= H)
        return;
    std::string text = "The driver of a ";
    text += what;
    text += " ";
    text += std::to_string(W);
    text += " layers wide and ";
    text += std::to_string(H);
    text += " cells high must lie at a layer from ";
    text += std::to_string(firstLayer);
    text += " to ";
    text += std::to_string(lastLayer);
    text += " and a height from 1 to ";
    text += std::to_string(H);
    text += ", not at layer ";
    text += std::to_string(layer);
    text += ", height ";
    text += std::to_string(height);
    throw Error(text);
}

} // namespace

void CreateProject(TTarvoProject& project, const std::filesystem::path& path,
                   const NewProjectOptions& options, const std::function<QString()>& driverDatabase,
                   const std::function<TTarvoClass*()>& solver) {
    if (options.box && options.baffle) throw Error("Give a box or a baffle, not both");
    // The sample brings its own baffle; an enclosure given beside it would
    // silently take its place.
    if (options.sample && (options.box || options.baffle))
        throw Error("Give the sample or an enclosure (a box or a baffle with the sample's "
                    "driver), not both");
    // Checked before the file system is touched, so a bad driver layer or height leaves no file or
    // folder behind.
    if (options.box) {
        const auto& v = *options.box;
        CheckGeneratedDriver("box", v[1], v[0], v[3], 1, v[1] - 2, v[4]);
    }
    if (options.baffle) {
        const auto& v = *options.baffle;
        CheckGeneratedDriver("baffle", v[1], v[0], v[2], 0, v[1] - 1, v[3]);
    }
    const std::string extension = path.extension().string();
    // The lowercase comparison accepts the extension in any letter case, e.g. Room.AVO.
    if (extension.size() != 4 || QString::fromStdString(extension).toLower() != ".avo")
        throw Error("The project file name must end with .avo");
    std::error_code ec;
    // An error while checking reads as not existing, so the file is then written.
    if (!options.replace && std::filesystem::exists(path, ec)) {
        std::string text = PathToUtf8(path);
        text += " exists";
        throw Error(text);
    }
    // Only a folder that did not exist before, and whose check did not fail, is marked for
    // removal: for room.avo this is the folder room beside it, so a folder already there is never
    // deleted.
    const std::filesystem::path folder = path.parent_path() / path.stem();
    std::filesystem::path createdFolder;
    if (!std::filesystem::exists(folder, ec) && !ec) createdFolder = folder;
    try {
        project.SetFileName(path);
        const bool enclosure = options.box || options.baffle;
        // The sample is the base of an enclosure too: the generator then replaces only the
        // enclosure, and the rest stays as the sample set it.
        if (options.sample || enclosure) MakeSampleProject(project, Solver(solver));
        if (options.box) {
            const auto& v = *options.box;
            GenerateBox(project.Enclosure, project.DataFolder(), v[0], v[1], v[2], v[3], v[4]);
        } else if (options.baffle) {
            const auto& v = *options.baffle;
            GenerateBaffle(project.Enclosure, project.DataFolder(), v[0], v[1], v[2], v[3]);
        }
        if (!options.driver.empty()) {
            const QString database = driverDatabase ? driverDatabase() : QString();
            if (database.isEmpty()) throw Error("The driver database \"drivers.db\" was not found");
            ApplyDriver(project, DriverByName(database, options.driver));
            project.ComputeDriverParameters(Solver(solver));
        }
        if (enclosure) OptimizeForEnclosure(project);
        project.Faces = options.faces;
        project.SetDimensions(project.Xsize, project.Ysize, project.Zsize);
        project.SaveToFile();
    } catch (...) {
        // Removal errors go into ec and are ignored, so the error rethrown is the one that ended
        // the creation.
        if (!createdFolder.empty()) std::filesystem::remove_all(createdFolder, ec);
        throw;
    }
}

} // namespace aurivo
