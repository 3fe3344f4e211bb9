// The two result windows of a project window: opened, placed, restored from
// and stored into the project document, told about changes, and destroyed
// before the project they show goes away.
#pragma once

#include "graph_result.h"
#include "polar_result.h"
#include "visual_result.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <pugixml.hpp>

class QWidget;

namespace aurivo {

class TTarvoProject;

class ResultWindows : public QObject {
    Q_OBJECT

public:
    // owner: the project window's own widget (its MDI frame, if any, is used
    // for sizes and places).
    explicit ResultWindows(QWidget* owner);
    ~ResultWindows() override;

    // Creates what is missing, places the windows around the owner, restores
    // their states from the project document.
    void Open(TTarvoProject& project);
    // Opens (or raises) the directivity window of the project.
    void OpenPolar(TTarvoProject& project);
    // Destroys the windows (their states are not stored).
    void Close();
    [[nodiscard]] bool IsOpen() const { return visual_ != nullptr || graph_ != nullptr; }
    // Points the windows at another project (or none).
    void Attach(TTarvoProject* project);
    // Writes the windows' states under the project document's root.
    void Store(TTarvoProject& project);
    void ResultsChanged(TTarvoProject* project);
    void ProjectChanged(TTarvoProject* project);

    [[nodiscard]] TfrmGraphResult* Graph() const { return graph_; }
    [[nodiscard]] TfrmVisualResult* Visual() const { return visual_; }
    [[nodiscard]] TfrmPolarResult* Polar() const { return polar_; }

private:
    QWidget* Frame(QWidget* window) const; // the MDI frame of a window, or the window
    QWidget* Place(QWidget* window, const QRect& where);
    // Grows the main window (within its screen) to hold the three windows
    // and brings each inside its area.
    void FitIntoMainWindow(QWidget* mainWindow);
    void Restore(TTarvoProject& project);

    QWidget* owner_;
    TTarvoProject* project_ = nullptr;
    QPointer<TfrmVisualResult> visual_;
    QPointer<TfrmGraphResult> graph_;
    QPointer<TfrmPolarResult> polar_;
};

} // namespace aurivo
