// What the commands share: messages, loading a project, the solver.
#pragma once

#include "tarvo_project.h"

#include <QCommandLineParser>
#include <QString>

#include <functional>
#include <memory>

namespace aurivo::cli {

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1; // the work failed (files, solver)
inline constexpr int kUsage = 2;  // wrong arguments

inline constexpr int kAnyCount = -1000;

// "aurivo-cli: text" on standard error.
void PrintError(const QString& text);
// Parses arguments of `command` (the parser has its options); on an error
// prints it with the usage and returns false; exit holds the code. A negative
// expectedPositionals means "at least that many", kAnyCount any number.
bool Parse(QCommandLineParser& parser, const QString& command, const QStringList& arguments,
           int expectedPositionals, int& exit);

// A project whose traces and errors go to standard error.
std::unique_ptr<TTarvoProject> NewProject();
// Loads a project file with its results; throws aurivo::Error.
std::unique_ptr<TTarvoProject> OpenProject(const QString& path);

// The driver database beside the program (or in ../share/aurivo); raises
// aurivo::Error when there is none.
QString DriverDatabase();
// The run controller with a loaded solver, or null after printing why.
class TTarvoClass* Controller();
// Controller() for the model functions that ask for it only when they need
// it; `missing` turns true when it was asked for and could not be had (the
// reason is printed already).
std::function<TTarvoClass*()> ControllerOnDemand(bool& missing);

std::filesystem::path ToPath(const QString& text);

} // namespace aurivo::cli
