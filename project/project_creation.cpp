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

TTarvoClass& Solver(const std::function<TTarvoClass*()>& solver) {
    TTarvoClass* controller = solver ? solver() : nullptr;
    if (controller == nullptr)
        throw Error("The solver is needed for the sample room, an "
                    "enclosure or a driver of the database");
    return *controller;
}

} // namespace

void CreateProject(TTarvoProject& project, const std::filesystem::path& path,
                   const NewProjectOptions& options, const std::function<QString()>& driverDatabase,
                   const std::function<TTarvoClass*()>& solver) {
    if (options.box && options.baffle) throw Error("Give a box or a baffle, not both");
    const std::string extension = path.extension().string();
    if (extension.size() != 4 || QString::fromStdString(extension).toLower() != ".avo")
        throw Error("The project file name must end with .avo");
    std::error_code ec;
    if (!options.replace && std::filesystem::exists(path, ec)) {
        std::string text = PathToUtf8(path);
        text += " exists";
        throw Error(text);
    }
    const std::filesystem::path folder = path.parent_path() / path.stem();
    std::filesystem::path createdFolder;
    if (!std::filesystem::exists(folder, ec) && !ec) createdFolder = folder;
    try {
        project.SetFileName(path);
        const bool enclosure = options.box || options.baffle;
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
        if (!createdFolder.empty()) std::filesystem::remove_all(createdFolder, ec);
        throw;
    }
}

} // namespace aurivo
