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
#include <QString>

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
    // Names the project in the windows' titles ("Graph Result \u2014 name").
    void SetProjectName(const QString& name);
    // Shows the windows (raised) or hides them, while another project is
    // the active one.
    void SetShown(bool shown);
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

    // The windows' titles: their own words and the project's name.
    void ApplyTitles();

    QWidget* owner_;
    QString projectName_;
    bool shown_ = true;
    TTarvoProject* project_ = nullptr;
    QPointer<TfrmVisualResult> visual_;
    QPointer<TfrmGraphResult> graph_;
    QPointer<TfrmPolarResult> polar_;
};

} // namespace aurivo
