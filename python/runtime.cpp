/*
 * Finds the module's own shared object with dladdr and looks for the solver library and the driver
 * database beside it. EnsureApplication runs before the controller is used, since the controller's
 * events need a Qt application.
 */
#include "runtime.h"

#include "driver_catalog.h"
#include "project_types.h"
#include "tarvo_class.h"
#include "tarvo_intf.h"

#include <QCoreApplication>
#include <QDir>

#include <clocale>
#include <string>

#include <dlfcn.h>

namespace aurivo::python {

std::filesystem::path ModuleFolder() {
    Dl_info info{};
    // The address of a function in this module names the module's shared object. If dladdr fails,
    // the current directory is used instead.
    if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr)
        return std::filesystem::current_path();
    return std::filesystem::absolute(info.dli_fname).parent_path();
}

void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "aurivo";
    static char* argv[] = {name, nullptr};
    // Qt sets the locale from the environment; Python's own stays as it was.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    new QCoreApplication(argc, argv); // lives as long as the process
    std::setlocale(LC_ALL, locale.c_str());
}

TTarvoClass* ControllerOrNull() {
    try {
        return &Controller();
    } catch (const std::exception&) {
        return nullptr;
    }
}

TTarvoClass& Controller() {
    EnsureApplication();
    const QString library =
        QString::fromStdString((ModuleFolder() / TarvoLibFileName().toStdString()).string());
    // Loaded from beside the module, never from a search path; once.
    if (!TarvoLibLoaded() && !LoadTarvoLibFrom(library)) {
        std::string text = "Cannot load the solver library ";
        text += library.toStdString();
        text += ": ";
        text += TarvoLibError().toStdString();
        throw Error(text);
    }
    TTarvoClass* c = GetTarvoClass();
    if (c == nullptr || c->Solver == nullptr) {
        std::string text = "The solver library could not make a solver: ";
        text += TarvoLibError().toStdString();
        throw Error(text);
    }
    return *c;
}

QString DriverDatabase() {
    const QString folder = QString::fromStdString(ModuleFolder().string());
    return FindDriverDatabase(
        {folder, QDir(folder).absoluteFilePath(QStringLiteral("../share/aurivo"))});
}

} // namespace aurivo::python
