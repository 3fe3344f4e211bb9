// The states of the result windows, read from the project document when the
// project window opens its result windows: position, size and state of each
// window and the visual window's display options. The windows live in an MDI
// area as in the program (offscreen, so without a 3D renderer). The input is
// the project document.
#include "fuzz_support.h"

#include "result_windows.h"
#include "tarvo_project.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstdlib>
#include <string>

using namespace aurivo;

namespace {

struct Stage {
    QMainWindow main;
    QMdiArea* area = nullptr;
    QWidget* owner = nullptr; // stands for the project window
};

Stage* stage = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::UseOffscreenPlatform();
    // The windows look for colour maps and materials in the user's data
    // folder, which they create: a scratch one keeps the real one out of it.
    const std::string share = (fuzz::WorkFolder() / "share").string();
    setenv("XDG_DATA_HOME", share.c_str(), 1);
    // Never destroyed: Qt's own statics may be gone by the time it would be.
    if (!QCoreApplication::instance()) new QApplication(*argc, *argv);
    stage = new Stage;
    stage->area = new QMdiArea;
    stage->main.setCentralWidget(stage->area);
    stage->owner = new QWidget;
    stage->area->addSubWindow(stage->owner);
    stage->main.show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTarvoProject project;
    const pugi::xml_parse_result parsed =
        project.Document().load_buffer(data, size, pugi::parse_default | pugi::parse_declaration);
    if (!parsed || !project.Document().child("trv")) return 0;

    // Every input starts from the same windows.
    stage->main.setGeometry(20, 20, 1000, 700);
    stage->owner->parentWidget()->setGeometry(0, 0, 400, 300);
    {
        ResultWindows windows(stage->owner);
        fuzz::Refusable([&] {
            windows.Open(project);
            windows.Store(project);
        });
        windows.Close();
    }
    QCoreApplication::processEvents();
    return 0;
}
