/*
 * Creates and lays out a project's visual, graph and directivity result windows. They become MDI
 * subwindows when the owner sits in an MDI area, and top-level widgets otherwise. Open builds the
 * visual and graph windows around the owner, restores their stored layout from the project XML and
 * grows the main window to fit. The graph window's directivity request opens the polar window
 * through OpenPolar. project_ is the project that signal handlers act on, Store and Restore keep
 * layout under "visualForm" and "graphForm", and change notifications are forwarded to whichever
 * windows exist.
 */
#include "result_windows.h"

#include "app_paths.h"
#include "graph_result.h"
#include "screen_fit.h"
#include "tarvo_project.h"
#include "visual_result.h"
#include "xml_util.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

namespace aurivo {

// Parented to the owner, so it is destroyed with it, and the destructor then deletes any open
// result windows.
ResultWindows::ResultWindows(QWidget* owner) : QObject(owner), owner_(owner) {}

ResultWindows::~ResultWindows() {
    Close();
}

// Geometry, visibility and deletion go through the MDI frame when there is one, since the frame,
// not the inner widget, is what the area positions.
QWidget* ResultWindows::Frame(QWidget* window) const {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) return sub;
    return window;
}

QWidget* ResultWindows::Place(QWidget* window, const QRect& where) {
    QWidget* frame = window;
    // Windows become subwindows only when the owner itself is one; otherwise each is shown as its
    // own top-level window.
    if (auto* ownerFrame = qobject_cast<QMdiSubWindow*>(owner_->parentWidget())) {
        if (QMdiArea* area = ownerFrame->mdiArea()) {
            QMdiSubWindow* sub = area->addSubWindow(window);
            frame = sub;
        }
    }
    // Never smaller than its controls ask in this font.
    frame->setGeometry(QRect(where.topLeft(), where.size().expandedTo(frame->minimumSizeHint())));
    frame->show();
    return frame;
}

void ResultWindows::Open(TTarvoProject& project) {
    project_ = &project;
    shown_ = true; // opened for the project being worked on
    QWidget* ownerFrame = Frame(owner_);
    // Default layout: the visual window goes below the owner and the graph window to its right,
    // spanning both. For an owner 600x400, visual sits at (0,400) with size 600x400, and graph at
    // (600,0) with size 600 by 400 plus the visual frame's height.
    const int W = ownerFrame->width(), H = ownerFrame->height();
    QWidget* mainWindow = ownerFrame->window();
    // Repaints stay off through placing, restoring and resizing, so intermediate layouts are not
    // drawn.
    mainWindow->setUpdatesEnabled(false);
    if (visual_ == nullptr) {
        visual_ = new TfrmVisualResult();
        visual_->SetDataFolders(DataSearchPath());
        visual_->SetProject(&project);
        Place(visual_, QRect(0, H, W, H));
        // A microphone moved in the 3D view replots the graph's microphone curve.
        connect(visual_, &TfrmVisualResult::microphoneMoved, this, [this] {
            // The handler reads project_ when the signal fires, so it follows later Attach calls.
            if (graph_ != nullptr) graph_->MicrophoneMoved(project_);
        });
    }
    if (graph_ == nullptr) {
        graph_ = new TfrmGraphResult();
        graph_->SetProject(&project);
        Place(graph_, QRect(W, 0, W, H + Frame(visual_)->height()));
        connect(graph_, &TfrmGraphResult::directivityRequested, this, [this] {
            if (project_ != nullptr) OpenPolar(*project_);
        });
    }
    ApplyTitles();
    ownerFrame->move(0, 0);
    // Runs after Place so stored states override the default layout, and before fitting so the fit
    // sees the restored geometry.
    Restore(project);
    FitIntoMainWindow(mainWindow);
    mainWindow->setUpdatesEnabled(true);
    ProjectChanged(&project);
    ResultsChanged(&project);
    // Lets pending layout and paint events run before returning.
    QCoreApplication::processEvents();
}

void ResultWindows::FitIntoMainWindow(QWidget* mainWindow) {
    auto* ownerSub = qobject_cast<QMdiSubWindow*>(owner_->parentWidget());
    QMdiArea* area = ownerSub != nullptr ? ownerSub->mdiArea() : nullptr;
    // Called only from Open, once visual_ and graph_ exist. Without an MDI area there is nothing
    // to fit.
    if (area == nullptr) return;
    // The room the three windows need, each at least as large as its
    // controls ask in this font.
    QRect need(0, 0, 1, 1);
    for (QWidget* frame : {static_cast<QWidget*>(ownerSub), Frame(visual_), Frame(graph_)}) {
        // Maximized frames follow the area, so they add no room.
        if (frame->isMaximized()) continue;
        frame->resize(frame->size().expandedTo(frame->minimumSizeHint()));
        need |= frame->geometry();
    }
    // The main window grows as far as its screen allows, so that none of
    // them runs off it.
    const QSize have = area->viewport()->size();
    const QSize before = mainWindow->size();
    // Grows by each shortfall plus a margin, never shrinks. With need.right() at 1199 and a
    // viewport 1000 wide, the width grows by 204. The upper bound is expanded to the current size,
    // so a window already larger than LargestClientSize keeps its size.
    const QSize wanted = (before + QSize(std::max(0, need.right() + 1 + 4 - have.width()),
                                         std::max(0, need.bottom() + 1 + 34 - have.height())))
                             .boundedTo(LargestClientSize(mainWindow).expandedTo(before));
    if (wanted != before) mainWindow->resize(wanted);
    FitOnScreen(mainWindow);
    // The area follows the window when its layout next runs.
    const QRect room(QPoint(0, 0), have + (mainWindow->size() - before));
    // Stored states come from other screens too: each window stays reachable.
    for (QWidget* window : {static_cast<QWidget*>(visual_), static_cast<QWidget*>(graph_)}) {
        QWidget* frame = Frame(window);
        if (!frame->isMaximized()) frame->setGeometry(FitRect(frame->geometry(), room));
    }
}

void ResultWindows::Restore(TTarvoProject& project) {
    pugi::xml_node root = project.Root();
    if (visual_ != nullptr)
        if (pugi::xml_node state = root.child("visualForm")) visual_->LoadWindowState(state);
    if (graph_ != nullptr)
        if (pugi::xml_node state = root.child("graphForm")) graph_->LoadWindowState(state);
}

void ResultWindows::OpenPolar(TTarvoProject& project) {
    project_ = &project;
    shown_ = true;
    if (polar_ == nullptr) {
        polar_ = new TfrmPolarResult();
        // Over the middle of the main window's area, within it where it can.
        QRect where(0, 0, 1000, 520);
        // Example: with an 800x600 viewport, the window becomes 800x520 at (0,40).
        if (auto* sub = qobject_cast<QMdiSubWindow*>(Frame(owner_)))
            if (QMdiArea* area = sub->mdiArea()) {
                const QSize room = area->viewport()->size();
                where.setSize(where.size().boundedTo(room));
                where.moveTo(std::max(0, (room.width() - where.width()) / 2),
                             std::max(0, (room.height() - where.height()) / 2));
            }
        Place(polar_, where);
    }
    polar_->SetProject(&project);
    ApplyTitles();
    // Shown and raised even when it already existed, so a repeated request brings it back to the
    // front.
    Frame(polar_)->show();
    Frame(polar_)->raise();
}

void ResultWindows::SetProjectName(const QString& name) {
    projectName_ = name;
    ApplyTitles();
}

void ResultWindows::ApplyTitles() {
    const auto title = [this](const QString& own) {
        // With no project name, the bare window name is the title.
        return projectName_.isEmpty() ? own : own + QStringLiteral(" \u2014 ") + projectName_;
    };
    if (visual_ != nullptr) visual_->setWindowTitle(title(QStringLiteral("Visual Result")));
    if (graph_ != nullptr) graph_->setWindowTitle(title(QStringLiteral("Graph Result")));
    if (polar_ != nullptr) polar_->setWindowTitle(title(QStringLiteral("Directivity")));
}

void ResultWindows::SetShown(bool shown) {
    // Open sets shown_ to true directly, so a later SetShown(true) changes nothing.
    if (shown == shown_) return;
    shown_ = shown;
    for (QWidget* window : {static_cast<QWidget*>(visual_), static_cast<QWidget*>(graph_),
                            static_cast<QWidget*>(polar_)}) {
        if (window == nullptr) continue;
        QWidget* frame = Frame(window);
        frame->setVisible(shown);
        if (shown) frame->raise();
    }
}

void ResultWindows::Close() {
    for (QWidget* window : {static_cast<QWidget*>(visual_), static_cast<QWidget*>(graph_),
                            static_cast<QWidget*>(polar_)}) {
        if (window == nullptr) continue;
        QWidget* frame = Frame(window);
        // Only one cast matches. Each window is detached from the project before its frame is
        // deleted.
        if (auto* v = qobject_cast<TfrmVisualResult*>(window)) v->SetProject(nullptr);
        if (auto* g = qobject_cast<TfrmGraphResult*>(window)) g->SetProject(nullptr);
        if (auto* d = qobject_cast<TfrmPolarResult*>(window)) d->SetProject(nullptr);
        delete frame; // the MDI frame takes its window with it
    }
    // Null pointers make the next Open or OpenPolar create fresh windows.
    visual_ = nullptr;
    graph_ = nullptr;
    polar_ = nullptr;
}

void ResultWindows::Attach(TTarvoProject* project) {
    project_ = project;
    if (visual_ != nullptr) visual_->SetProject(project);
    if (graph_ != nullptr) graph_->SetProject(project);
    if (polar_ != nullptr) polar_->SetProject(project);
}

void ResultWindows::Store(TTarvoProject& project) {
    pugi::xml_node root = project.Root();
    // Only the visual and graph layouts are stored, matching what Restore reads; the directivity
    // window's placement is not kept.
    if (visual_ != nullptr) visual_->SaveWindowState(Child(root, "visualForm"));
    if (graph_ != nullptr) graph_->SaveWindowState(Child(root, "graphForm"));
}

void ResultWindows::ResultsChanged(TTarvoProject* project) {
    if (visual_ != nullptr) visual_->ResultsChanged(project);
    if (graph_ != nullptr) graph_->ResultsChanged(project);
    if (polar_ != nullptr) polar_->ResultsChanged(project);
}

void ResultWindows::ProjectChanged(TTarvoProject* project) {
    // Unlike ResultsChanged, this notification does not reach the directivity window.
    if (visual_ != nullptr) visual_->ProjectChanged(project);
    if (graph_ != nullptr) graph_->ProjectChanged(project);
}

} // namespace aurivo
