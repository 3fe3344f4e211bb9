/*
 * Helpers shared by the aurivo-cli commands: error output, argument parsing with positional-count
 * checks, path conversion, project creation and loading, locating the driver database, and loading
 * the solver controller. A command calls Parse first; a false return with `exit` set tells it to
 * stop with that code. Projects come from NewProject, so their traces and errors go to standard
 * error. Controller turns a failed solver load into a printed message and a null pointer, and
 * ControllerOnDemand defers that load until a caller first asks.
 */
#include "cli_common.h"

#include "driver_catalog.h"
#include "tarvo_class.h"
#include "tarvo_intf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace aurivo::cli {

void PrintError(const QString& text) {
    std::fprintf(stderr, "aurivo-cli: %s\n", text.toLocal8Bit().constData());
}

// QCommandLineParser takes the first element as the program name, so "aurivo-cli command" is
// prepended to the arguments. Help goes to standard output with kOk; errors go to standard error
// with the help text and kUsage. For example, -2 with one argument given prints "expects at least
// 2 argument(s), got 1". kAnyCount skips the count check.
bool Parse(QCommandLineParser& parser, const QString& command, const QStringList& arguments,
           int expectedPositionals, int& exit) {
    parser.addHelpOption();
    QStringList full = arguments;
    full.prepend(QStringLiteral("aurivo-cli ") + command);
    if (!parser.parse(full)) {
        PrintError(parser.errorText());
        std::fprintf(stderr, "%s", parser.helpText().toLocal8Bit().constData());
        exit = kUsage;
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", parser.helpText().toLocal8Bit().constData());
        exit = kOk;
        return false;
    }
    const qsizetype given = parser.positionalArguments().size();
    if (expectedPositionals != kAnyCount &&
        (expectedPositionals >= 0 ? given != expectedPositionals : given < -expectedPositionals)) {
        PrintError(QStringLiteral("%1 expects %2%3 argument(s), got %4")
                       .arg(command)
                       .arg(expectedPositionals >= 0 ? QString() : QStringLiteral("at least "))
                       .arg(std::abs(expectedPositionals))
                       .arg(given));
        std::fprintf(stderr, "%s", parser.helpText().toLocal8Bit().constData());
        exit = kUsage;
        return false;
    }
    return true;
}

// Relative paths are resolved against the current directory.
std::filesystem::path ToPath(const QString& text) {
    return std::filesystem::path(QFileInfo(text).absoluteFilePath().toStdString());
}

std::unique_ptr<TTarvoProject> NewProject() {
    auto project = std::make_unique<TTarvoProject>();
    project->Hooks.trace = [](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
    };
    project->Hooks.error = [](const std::string& text) {
        PrintError(QString::fromStdString(text));
    };
    return project;
}

std::unique_ptr<TTarvoProject> OpenProject(const QString& path) {
    auto project = NewProject();
    project->LoadFromFile(ToPath(path));
    // Results are loaded only when the project file records some.
    if (project->HasResults()) project->LoadResults();
    return project;
}

QString DriverDatabase() {
    const QString program = QCoreApplication::applicationDirPath();
    // Looks beside the executable first, then in ../share/aurivo relative to it.
    const QString path = FindDriverDatabase(
        {program, QDir(program).absoluteFilePath(QStringLiteral("../share/aurivo"))});
    if (path.isEmpty()) throw Error("The driver database \"drivers.db\" was not found");
    return path;
}

std::function<TTarvoClass*()> ControllerOnDemand(bool& missing) {
    // Captures `missing` by reference, so that bool must outlive every call of the returned
    // function.
    return [&missing] {
        TTarvoClass* c = Controller();
        missing = c == nullptr;
        return c;
    };
}

TTarvoClass* Controller() {
    TTarvoClass* c = nullptr;
    QString problem;
    try {
        c = GetTarvoClass();
    } catch (const std::exception& e) {
        problem = QString::fromStdString(e.what());
    }
    // A controller without a loaded Solver counts as a failure. The message uses the exception
    // text if there was one, otherwise TarvoLibError.
    if (c == nullptr || c->Solver == nullptr) {
        if (problem.isEmpty()) problem = TarvoLibError();
        PrintError(QStringLiteral("Cannot Load Tarvo Lib (%1)").arg(problem));
        return nullptr;
    }
    return c;
}

} // namespace aurivo::cli
