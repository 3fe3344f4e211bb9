// Where an export's save dialog starts: in the project's folder, with a name
// that says which project and what it holds.
#pragma once

#include <QString>

namespace aurivo {

class TTarvoProject;

// "<folder>/<project>-<what>.<suffix>" for a saved project, "<what>.<suffix>"
// for none or one never saved.
QString SuggestedExportPath(const TTarvoProject* project, const QString& what,
                            const QString& suffix);

// The project's folder; empty for none or one never saved.
QString ProjectFolder(const TTarvoProject* project);

} // namespace aurivo
