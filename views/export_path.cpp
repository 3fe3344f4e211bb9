/*
 * Builds the default save path for exports from the project's file: the folder is its parent, and
 * the name joins the file stem, the content and the suffix. For example, box.tpj, "Microphone" and
 * "frd" give "<folder>/box-Microphone.frd".
 */
#include "export_path.h"

#include "tarvo_project.h"

#include <QDir>

namespace aurivo {

QString ProjectFolder(const TTarvoProject* project) {
    if (project == nullptr || project->FileName.empty()) return {};
    return PathToQString(project->FileName.parent_path());
}

QString SuggestedExportPath(const TTarvoProject* project, const QString& what,
                            const QString& suffix) {
    const QString folder = ProjectFolder(project);
    if (folder.isEmpty()) return what + QLatin1Char('.') + suffix;
    const QString stem = PathToQString(project->FileName.stem());
    return QDir(folder).filePath(stem + QLatin1Char('-') + what + QLatin1Char('.') + suffix);
}

} // namespace aurivo
