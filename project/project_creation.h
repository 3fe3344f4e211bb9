// A new project file with its data folder, from the default values, the
// sample room or a generated enclosure: the command line's and the scripts'
// "new".
#pragma once

#include "face_walls.h"

#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace aurivo {

class TTarvoClass;
class TTarvoProject;

struct NewProjectOptions {
    bool sample = false;
    // A closed box: height, width (layers), depth, driver layer, driver height.
    std::optional<std::array<int, 5>> box;
    // A baffle: height, width (layers), driver layer, driver height.
    std::optional<std::array<int, 4>> baffle;
    // "MAKER MODEL" of the driver database, or empty.
    std::string driver;
    // Reflection factor of each face of the room (0 absorbing, 1 rigid).
    FaceWalls faces{};
    // Replace an existing project file.
    bool replace = false;
};

// Makes `project` the project the options describe and saves it as `path`
// (which must end with ".avo"). The sample, an enclosure or a driver of the
// database need the run controller `solver` gives (null: none); the
// database file is asked of `driverDatabase` only then. Raises
// aurivo::Error on any failure; a data folder it created is then removed,
// so a full disk leaves nothing behind.
void CreateProject(TTarvoProject& project, const std::filesystem::path& path,
                   const NewProjectOptions& options, const std::function<QString()>& driverDatabase,
                   const std::function<TTarvoClass*()>& solver);

} // namespace aurivo
