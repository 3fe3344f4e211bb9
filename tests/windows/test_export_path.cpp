// Where the export dialogs start.
#include "export_path.h"

#include "tarvo_project.h"

#include <gtest/gtest.h>

namespace aurivo {
namespace {

// A saved project gives its folder, the file name without ".avo", a hyphen, the kind and the
// suffix, keeping spaces: "big room" + "-directivity" + ".png". An unsaved project or a null one
// gives kind and suffix alone. A null project also has an empty folder.
TEST(ExportPath, TheProjectsFolderAndNameOrTheNameAlone) {
    TTarvoProject saved;
    saved.SetFileName("/data/rooms/big room.avo");
    EXPECT_EQ(SuggestedExportPath(&saved, QStringLiteral("directivity"), QStringLiteral("png")),
              QStringLiteral("/data/rooms/big room-directivity.png"));
    EXPECT_EQ(ProjectFolder(&saved), QStringLiteral("/data/rooms"));
    TTarvoProject unsaved;
    EXPECT_EQ(SuggestedExportPath(&unsaved, QStringLiteral("view"), QStringLiteral("bmp")),
              QStringLiteral("view.bmp"));
    EXPECT_EQ(SuggestedExportPath(nullptr, QStringLiteral("view"), QStringLiteral("bmp")),
              QStringLiteral("view.bmp"));
    EXPECT_EQ(ProjectFolder(nullptr), QString());
}

} // namespace
} // namespace aurivo
