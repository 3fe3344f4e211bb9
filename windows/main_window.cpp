/*
 * The MDI main window that hosts project windows and their result windows. StartUp loads the
 * stored configuration, loads the solver library and opens a project named on the command line.
 * The Window menu lists one checkable entry per opened project file, after its first separator,
 * keyed by the project window's title. current_ tracks the project that menu commands act on, and
 * it is cleared whenever that window closes or is discarded. Opening, saving and closing keep the
 * recent list, the Window menu and current_ in step, and closing the main window saves the
 * configuration last.
 */
#include "main_window.h"

#include "screen_fit.h"

#include "about_box.h"
#include "app_icon.h"
#include "app_paths.h"
#include "box_edit.h"
#include "color_palette_dialog.h"
#include "material_picker.h"
#include "project_types.h"
#include "project_window.h"
#include "result_windows.h"
#include "skins.h"
#include "tarvo_class.h"
#include "tarvo_intf.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

namespace aurivo {
namespace {

QString WithoutAmpersands(QString caption) {
    // Captions are compared without '&' mnemonics, so "&Tile" and "Tile" match.
    return caption.remove(QLatin1Char('&'));
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Aurivo"));
    // The MDI children inherit it: their title bars show it, not the toolkit's logo.
    setWindowIcon(ApplicationIcon());
    resize(768, 617);
    // The MDI area must exist before BuildMenus, because the Tile and Cascade actions are
    // connected to it.
    mdi_ = new QMdiArea(this);
    setCentralWidget(mdi_);
    panel0_ = new QLabel(this);
    panel0_->setMinimumWidth(300);
    panel1_ = new QLabel(this);
    panel1_->setMinimumWidth(400);
    statusBar()->addWidget(panel0_);
    statusBar()->addWidget(panel1_, 1);
    panel1_->setText(MemoryLine());
    skin_ = kDefaultSkin;
    configPath_ = ConfigurationFile();
    BuildMenus();
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        // The signal delivers null when no subwindow is active any more; that case is ignored.
        if (sub == nullptr) return;
        if (auto* window = qobject_cast<TfrmProject*>(sub->widget())) ProjectActivated(window);
    });
    about_ = new TAboutBox(this);
}

TfrmMain::~TfrmMain() = default;

TfrmProject* TfrmMain::CurrentProjectWindow() const {
    return current_;
}

void TfrmMain::Message(const QString& text) {
    // When ShowMessage is set, it replaces the message box.
    if (ShowMessage != nullptr)
        ShowMessage(this, text);
    else
        QMessageBox::information(this, QStringLiteral("Aurivo"), text);
}

QString TfrmMain::StatusText(int panel) const {
    // Any panel number other than 0 reads the second panel.
    return (panel == 0 ? panel0_ : panel1_)->text();
}

void TfrmMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(
        QStringLiteral("&New Project"), this, [this] { NewProject(); }, QKeySequence::New);
    file->addAction(
        QStringLiteral("&Open Project..."), this, [this] { OpenProjectDialog(); },
        QKeySequence::Open);
    file->addSeparator();
    file->addAction(
        QStringLiteral("&Save Project"), this, [this] { SaveCurrentProject(); },
        QKeySequence::Save);
    // Fixed keys: some platforms' keyboard schemes bind nothing to Save As and Quit.
    file->addAction(
        QStringLiteral("Save Project &As..."), this, [this] { SaveCurrentProjectAs(); },
        QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    file->addSeparator();
    // The recent menu is filled by RebuildRecentMenu, once the configuration or an open adds
    // paths.
    recentMenu_ = file->addMenu(QStringLiteral("Recent Projects"));
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close,
                    QKeySequence(QStringLiteral("Ctrl+Q")));

    QMenu* service = menuBar()->addMenu(QStringLiteral("Service"));
    service->addAction(QStringLiteral("Material Editor"), this, [this] { MaterialEditor(); });
    service->addAction(QStringLiteral("Enclosure Creator"), this, [this] { EnclosureCreator(); });
    service->addAction(QStringLiteral("ColorMap Creator"), this, [this] { ColorMapCreator(); });

    windowMenu_ = menuBar()->addMenu(QStringLiteral("&Window"));
    skinMenu_ = windowMenu_->addMenu(QStringLiteral("Skin"));
    windowMenu_->addAction(QStringLiteral("Tile"), mdi_, &QMdiArea::tileSubWindows);
    windowMenu_->addAction(QStringLiteral("Cascade"), mdi_, &QMdiArea::cascadeSubWindows);
    // Project entries follow this separator. WindowEntries, CheckedWindowEntry and
    // ProjectActivated rely on it being the first one in the menu.
    windowMenu_->addSeparator();
    BuildSkinMenu();

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&About..."), this, [this] { ShowAbout(); });
}

void TfrmMain::BuildSkinMenu() {
    skinMenu_->clear();
    // Deleting the old group also deletes its actions, which are parented to it.
    delete skinGroup_;
    skinGroup_ = new QActionGroup(this);
    skinGroup_->setExclusive(true);
    const QStringList names = SkinNames();
    // Columns of 20: a grid of checkable buttons in one menu entry.
    auto* grid = new QWidget(skinMenu_);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    for (int i = 0; i < names.size(); ++i) {
        auto* action = new QAction(names[i], skinGroup_);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, action] {
            SetSkinName(WithoutAmpersands(action->text()));
            // The menu is closed explicitly, because a pick on a button inside a widget action
            // does not close it.
            skinMenu_->close();
        });
        auto* button = new QToolButton(grid);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(button, i % kSkinsPerColumn, SkinColumn(i));
    }
    auto* holder = new QWidgetAction(skinMenu_);
    holder->setDefaultWidget(grid);
    skinMenu_->addAction(holder);
    MarkSkin();
}

void TfrmMain::MarkSkin() {
    for (QAction* action : skinGroup_->actions())
        action->setChecked(WithoutAmpersands(action->text()) == skin_);
}

void TfrmMain::SetSkinName(const QString& name) {
    // skin_ changes only when ApplySkin succeeds. MarkSkin runs in both cases, so a failed pick
    // returns the checkmark to the current skin.
    if (ApplySkin(name)) skin_ = name;
    MarkSkin();
}

void TfrmMain::StartUp(const QStringList& arguments) {
    // The configuration is read before the library load, so size, skin and recent list apply even
    // when the library is missing.
    LoadConfiguration();
    TTarvoClass* controller = nullptr;
    QString problem;
    try {
        if (LoadTarvoLib()) controller = GetTarvoClass();
    } catch (const std::exception& e) {
        problem = QString::fromStdString(e.what());
    }
    // A controller without a Solver counts as a failed load.
    if (controller != nullptr && controller->Solver != nullptr) {
        controller->OnError = [this](const QString& text) { Message(text); };
        controller->OnState = [this](int32_t, int32_t, const QString& text, int32_t&) {
            panel1_->setText(text);
        };
        panel0_->setText(controller->VersionText);
    } else {
        // A broken installation is said as such; without a library the program goes on.
        Message(problem.isEmpty() ? QStringLiteral("Cannot Load Tarvo Lib")
                                  : QStringLiteral("Cannot Load Tarvo Lib\n") + problem);
    }
    // Only the first remaining argument is opened.
    if (!arguments.isEmpty()) OpenProjectFile(arguments.front());
}

void TfrmMain::LoadConfiguration() {
    QString error;
    const Configuration::Settings s = config_.Load(configPath_, error);
    // Only the stored size is used; the position is replaced by the centring below.
    if (s.hasGeometry) resize(s.geometry.size());
    if (s.hasSkin) SetSkinName(s.skin.isEmpty() ? kDefaultSkin : s.skin);
    if (s.hasRecent) {
        recent_.Clear();
        // The stored list has the top entry first, so it is added in reverse and that entry is
        // added last.
        for (auto it = s.recent.rbegin(); it != s.recent.rend(); ++it) recent_.Add(*it);
        RebuildRecentMenu();
    }
    // A load error goes to the status bar, not to a message box.
    if (!error.isEmpty()) panel1_->setText(error);
    // Shown centred on the desktop whatever position was stored, and never
    // larger than the screen: a size saved on a larger one would put the
    // title bar out of reach.
    FitOnScreen(this);
    // The first fit shrinks the window, so the centre is computed from the fitted size. The second
    // fit keeps the centred window inside the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FitOnScreen(this);
}

bool TfrmMain::SaveConfiguration() {
    QString error;
    // On failure the error text stays in the status bar; closeEvent closes the window either way.
    if (!config_.Save(configPath_, geometry(), skin_, recent_.Paths(), error)) {
        panel1_->setText(error);
        return false;
    }
    return true;
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Once the window manager has framed the window its real title bar is known.
    QTimer::singleShot(0, this, [this] { FitOnScreen(this); });
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Projects first, each asking about its changes: one that stays open
    // keeps every window, its result windows included (they go with it).
    QList<QPointer<QMdiSubWindow>> frames;
    for (QMdiSubWindow* sub : mdi_->subWindowList()) frames.append(sub);
    for (const QPointer<QMdiSubWindow>& sub : frames) {
        if (sub.isNull() || qobject_cast<TfrmProject*>(sub->widget()) == nullptr) continue;
        if (!sub->close()) {
            event->ignore();
            return;
        }
    }
    // What remains now are windows that are not projects, such as result windows.
    mdi_->closeAllSubWindows();
    if (!mdi_->subWindowList().isEmpty()) { // a project window asked to stay open
        event->ignore();
        return;
    }
    // Saved only once every window has closed, so a cancelled close keeps the previous file.
    SaveConfiguration();
    event->accept();
}

void TfrmMain::RebuildRecentMenu() {
    recentMenu_->clear();
    for (const QString& path : recent_.Paths())
        recentMenu_->addAction(path, this, [this, path] { OpenProjectFile(path); });
}

void TfrmMain::AddRecent(const QString& path) {
    recent_.Add(path);
    RebuildRecentMenu();
}

QStringList TfrmMain::WindowEntries() const {
    QStringList entries;
    bool after = false;
    for (QAction* a : windowMenu_->actions()) {
        // Everything after the first separator is a project entry; the Skin submenu, Tile and
        // Cascade come before it.
        if (a->isSeparator())
            after = true;
        else if (after)
            entries.append(WithoutAmpersands(a->text()));
    }
    return entries;
}

QString TfrmMain::CheckedWindowEntry() const {
    bool after = false;
    for (QAction* a : windowMenu_->actions()) {
        if (a->isSeparator())
            after = true;
        else if (after && a->isChecked())
            return WithoutAmpersands(a->text());
    }
    // Empty when no project entry is checked.
    return {};
}

int TfrmMain::FindWindowEntry(const QString& caption) const {
    const QList<QAction*> actions = windowMenu_->actions();
    // The index counts all of the menu's actions, not only the project entries, and
    // RemoveWindowEntry uses it that way.
    for (int i = 0; i < actions.size(); ++i)
        if (WithoutAmpersands(actions[i]->text()) == caption) return i;
    return -1;
}

void TfrmMain::AddWindowEntry(const QString& caption) {
    // Empty captions and duplicates are ignored, so repeated saves of the same file add only one
    // entry.
    if (caption.isEmpty() || FindWindowEntry(caption) >= 0) return;
    QAction* entry = windowMenu_->addAction(caption);
    entry->setCheckable(true);
    connect(entry, &QAction::triggered, this,
            [this, entry] { ShowChildren(WithoutAmpersands(entry->text())); });
}

void TfrmMain::RemoveWindowEntry(const QString& caption) {
    const int index = FindWindowEntry(caption);
    if (index < 0) return;
    QAction* entry = windowMenu_->actions().at(index);
    windowMenu_->removeAction(entry);
    // The entry leaves the menu now and is deleted on a later pass of the event loop.
    entry->deleteLater();
}

void TfrmMain::ShowChildren(const QString& caption) {
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        // Project window titles are the file paths used as menu captions. Each match is restored
        // and activated, and the last match stays active.
        if (sub->widget() != nullptr && sub->widget()->windowTitle() == caption) {
            sub->showNormal();
            mdi_->setActiveSubWindow(sub);
        }
    }
}

TfrmProject* TfrmMain::CreateProjectWindow() {
    auto* window = new TfrmProject();
    QMdiSubWindow* sub = mdi_->addSubWindow(window);
    // The subwindow deletes itself, and with it the project window, when it is closed.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &TfrmProject::projectClosing, this, &TfrmMain::ProjectClosing);
    connect(window, &TfrmProject::projectActivated, this, &TfrmMain::ProjectActivated);
    window->show();
    return window;
}

void TfrmMain::ProjectClosing(TfrmProject* window) {
    // The entry is found by title, so this must run before anything changes the window's title.
    RemoveWindowEntry(window->windowTitle());
    if (current_ == window) current_ = nullptr;
}

void TfrmMain::ProjectActivated(TfrmProject* window) {
    // Every widget of the main window hears of its activation: the MDI area
    // says which project is the active one.
    if (QMdiSubWindow* active = mdi_->activeSubWindow()) {
        auto* project = qobject_cast<TfrmProject*>(active->widget());
        // Activating a result window keeps the current project's result windows and menu checkmark
        // as they were.
        if (project == nullptr) return; // a result window: the project stays
        window = project;
    }
    // Only the active project's result windows are shown, so no window
    // shows another project's results beside it.
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (auto* project = qobject_cast<TfrmProject*>(sub->widget()))
            project->Results().SetShown(project == window);
    bool after = false;
    for (QAction* a : windowMenu_->actions()) {
        if (a->isSeparator())
            after = true;
        else if (after)
            a->setChecked(WithoutAmpersands(a->text()) == window->windowTitle());
    }
}

TfrmProject* TfrmMain::NewProject() {
    TfrmProject* window = CreateProjectWindow();
    // current_ is set before the window's own NewProject runs.
    current_ = window;
    window->NewProject();
    return window;
}

void TfrmMain::DiscardProjectWindow(TfrmProject* window) {
    if (current_ == window) current_ = nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        // Out of the window list at once, not only when the deletion runs.
        sub->setWidget(nullptr);
        mdi_->removeSubWindow(sub);
        sub->deleteLater();
    }
    window->deleteLater();
}

void TfrmMain::OpenProjectDialog() {
    // The window comes first because the open dialog belongs to it; processEvents lets it appear
    // before the dialog.
    TfrmProject* window = CreateProjectWindow();
    QCoreApplication::processEvents();
    QString path;
    if (!window->ExecuteOpenDialog(path)) {
        DiscardProjectWindow(window);
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A file that is already open only brings its window forward; the fresh window is discarded.
    if (FindWindowEntry(absolute) >= 0) {
        ShowChildren(absolute);
        QCoreApplication::processEvents();
        DiscardProjectWindow(window);
        return;
    }
    OpenInWindow(window, absolute);
}

bool TfrmMain::OpenProjectFile(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Returns true for a file that is already open, without creating a second window.
    if (FindWindowEntry(absolute) >= 0) { // open already: no second window
        ShowChildren(absolute);
        return true;
    }
    TfrmProject* window = CreateProjectWindow();
    QCoreApplication::processEvents();
    return OpenInWindow(window, absolute);
}

bool TfrmMain::OpenInWindow(TfrmProject* window, const QString& absolute) {
    if (!window->OpenProject(absolute)) {
        // Only files actually opened reach the recent list and the menus.
        const QString reason = window->OpenError();
        DiscardProjectWindow(window);
        Message(QStringLiteral("Cannot open \"%1\"").arg(QDir::toNativeSeparators(absolute)) +
                (reason.isEmpty() ? QString() : QStringLiteral(":\n") + reason));
        return false;
    }
    current_ = window;
    // The window title is the opened path, and it serves as both the recent entry and the Window
    // menu caption.
    AddRecent(window->windowTitle());
    AddWindowEntry(window->windowTitle());
    return true;
}

void TfrmMain::SaveCurrentProject() {
    if (current_ == nullptr) return;
    current_->SaveProject();
    // A cancelled save of a new project has no file to list.
    if (!current_->Project().FileName.empty()) AddWindowEntry(current_->windowTitle());
}

void TfrmMain::SaveCurrentProjectAs() {
    if (current_ == nullptr) return;
    // The entry goes first because the title changes with the new name. A cancelled Save As of an
    // already saved project adds the same entry back below.
    RemoveWindowEntry(current_->windowTitle());
    current_->SaveProjectAs();
    if (!current_->Project().FileName.empty()) {
        AddRecent(current_->windowTitle());
        AddWindowEntry(current_->windowTitle());
    }
}

void TfrmMain::EnclosureCreator() {
    if (current_ == nullptr) {
        Message(QStringLiteral("Load Project First"));
        return;
    }
    if (current_->Project().FileName.empty()) {
        Message(QStringLiteral("Save Project First"));
        return;
    }
    TfrmBoxEdit dialog(this);
    const TTarvoProject& project = current_->Project();
    dialog.SetGrid(project.GridSize, project.Xsize, project.Ysize, project.Zsize);
    dialog.SetDriverRadius(project.Driver.Radius);
    dialog.RestoreModel(current_->CreatorModel);
    const int result = RunBoxEdit != nullptr ? RunBoxEdit(dialog) : dialog.exec();
    // The project window may have closed while the dialog ran, which cleared current_.
    if (current_ == nullptr) return;
    current_->CreatorModel = dialog.Model(); // also after Cancel: the work of choosing it stays
    if (result != QDialog::Accepted) return;
    try {
        // The dialog writes its layers into the project that ReplaceEnclosure hands over.
        current_->ReplaceEnclosure([&](TTarvoProject& p) { dialog.GenerateLayers(p); });
    } catch (const Error& e) {
        // The generation leaves the layers as they were on failure.
        Message(QString::fromStdString(e.what()));
    }
}

void TfrmMain::ColorMapCreator() {
    TfrmColorPalette dialog(this);
    // When RunColorPalette is set, it runs the dialog instead of exec.
    const int result = RunColorPalette != nullptr ? RunColorPalette(dialog) : dialog.exec();
    if (result != QDialog::Accepted) return;
    // New maps go to the user's own Colors folder, which the map lists search first.
    const QString folder = UserDataFolder() + QStringLiteral("/Colors");
    // The folder is created first, so the file dialog can open inside it.
    QDir().mkpath(folder);
    QString name;
    if (AskColorMapFile != nullptr) {
        name = AskColorMapFile(this, folder);
    } else {
        QFileDialog save(this);
        save.setAcceptMode(QFileDialog::AcceptSave);
        save.setDirectory(folder);
        save.setDefaultSuffix(QStringLiteral("map"));
        save.setNameFilters(
            {QStringLiteral("Color Maps (*.map)"), QStringLiteral("All files (*)")});
        if (save.exec() == QDialog::Accepted && !save.selectedFiles().isEmpty())
            name = save.selectedFiles().constFirst();
    }
    // An empty name means the save was cancelled, and nothing is written.
    if (name.isEmpty()) return;
    QString error;
    if (!dialog.SaveColorMap(name, error)) Message(error);
}

TMyMaterialPicker* TfrmMain::MaterialPicker() {
    // The picker is created on first use and then reused, as a child of the main window.
    if (picker_ == nullptr) picker_ = new TMyMaterialPicker(this);
    return picker_;
}

void TfrmMain::MaterialEditor() {
    // The user's saved library first, then the one shipped with the program.
    const QString shipped = FindDataItem(QStringLiteral("material.m3d"));
    if (!shipped.isEmpty()) {
        QString error;
        // The shipped file is read again on every call; when it cannot be read, the built-in
        // defaults replace GLMaterial.
        if (!GLMaterial.LoadFromFile(shipped, error)) {
            Message(error + QStringLiteral("\nThe default materials are used instead."));
            GLMaterial = TMaterialLibrary::Defaults();
        }
    }
    TMaterialLibrary copy = GLMaterial;
    QString name;
    // The picker works on a copy, so a cancelled pick leaves GLMaterial untouched.
    if (!MaterialPicker()->PickMaterial(name, copy)) return;
    QString error;
    const QString target = UserDataFolder() + QStringLiteral("/material.m3d");
    // Edits are saved to the user's folder; GLMaterial keeps what was loaded.
    if (!copy.SaveToFile(target, error)) Message(error);
}

void TfrmMain::ShowAbout() {
    // The same About box, created in the constructor, is shown each time.
    about_->exec();
}

} // namespace aurivo
