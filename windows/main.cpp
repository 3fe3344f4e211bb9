// The desktop program: the main window, then the message loop.
//   Aurivo [PROJECT.avo] [--screenshot FILE.png]
// --screenshot saves a picture of the main window once it has started and
// quits (for documentation and checks without a person at the screen).
#include "app_icon.h"
#include "main_window.h"
#include "vtk_setup.h"

#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before any window system is asked for, so it works without a display.
    for (int n = 1; n < argc; ++n)
        if (std::strcmp(argv[n], "--version") == 0) {
            std::printf("Aurivo %s\n", AURIVO_VERSION);
            return 0;
        }
    aurivo::PrepareVtkSurfaceFormat(); // before the application object, for the 3D views
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Aurivo"));
    // Every window and dialog without an icon of its own shows this one.
    QApplication::setWindowIcon(aurivo::ApplicationIcon());
    // Every number the program writes or reads uses "." whatever the user's locale.
    QLocale::setDefault(QLocale::c());
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    QString screenshot;
    if (const int at = static_cast<int>(arguments.indexOf(QStringLiteral("--screenshot")));
        at >= 0 && at + 1 < arguments.size()) {
        screenshot = arguments.at(at + 1);
        arguments.removeAt(at + 1);
        arguments.removeAt(at);
    }
    aurivo::TfrmMain window;
    window.show();
    window.StartUp(arguments);
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1500, &window, [&window, screenshot] {
            const bool saved = window.grab().save(screenshot);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
