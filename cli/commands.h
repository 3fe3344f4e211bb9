// The commands of aurivo-cli. Each takes its own arguments (without the
// command name) and returns the process's exit code.
#pragma once

#include <QStringList>

namespace aurivo::cli {

int RunNew(const QStringList& arguments);
int RunRun(const QStringList& arguments);
int RunInfo(const QStringList& arguments);
int RunExport(const QStringList& arguments);
int RunEnclosure(const QStringList& arguments);
int RunDemo(const QStringList& arguments);
int RunGet(const QStringList& arguments);
int RunSet(const QStringList& arguments);

} // namespace aurivo::cli
