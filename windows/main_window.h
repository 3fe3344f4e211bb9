// The MDI frame: menus, recent projects, the list of open project windows,
// skins, the configuration file and the start-up of the program.
#pragma once

#include "configuration.h"
#include "material_library.h"
#include "recent_list.h"

#include <QMainWindow>
#include <QPointer>

class QLabel;
class QMdiArea;
class QMenu;
class QActionGroup;

namespace aurivo {

class TAboutBox;
class TMyMaterialPicker;
class TfrmBoxEdit;
class TfrmColorPalette;
class TfrmProject;

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // After the window exists: configuration, solver library, the project
    // named by the first argument.
    void StartUp(const QStringList& arguments);

    // Menu commands.
    TfrmProject* NewProject();
    void OpenProjectDialog();
    bool OpenProjectFile(const QString& path); // Recent entries and the command line
    void SaveCurrentProject();
    void SaveCurrentProjectAs();
    void EnclosureCreator();
    // Edits the material library in the picker and, on OK, saves it as
    // material.m3d in the user's data folder.
    void MaterialEditor();
    void ColorMapCreator();
    void ShowAbout();

    [[nodiscard]] TfrmProject* CurrentProjectWindow() const;
    [[nodiscard]] QStringList RecentPaths() const { return recent_.Paths(); }
    [[nodiscard]] QStringList WindowEntries() const;  // captions after the separator
    [[nodiscard]] QString CheckedWindowEntry() const; // the one with the check mark
    [[nodiscard]] QString StatusText(int panel) const;
    [[nodiscard]] QString SkinName() const { return skin_; }
    void SetSkinName(const QString& name);
    [[nodiscard]] QString ConfigurationPath() const { return configPath_; }
    void SetConfigurationPath(const QString& path) { configPath_ = path; }
    QMdiArea* MdiArea() const { return mdi_; }
    [[nodiscard]] const TMaterialLibrary& Materials() const { return GLMaterial; }
    TMyMaterialPicker* MaterialPicker(); // created on first use

    // Messages are shown through this (tests replace it).
    static inline void (*ShowMessage)(QWidget* parent, const QString& text) = nullptr;
    // Runs the enclosure creator modally and returns its result (tests replace
    // it; exec() when unset).
    static inline int (*RunBoxEdit)(TfrmBoxEdit& dialog) = nullptr;
    // Runs the colour-map creator modally (tests replace it; exec() when unset).
    static inline int (*RunColorPalette)(TfrmColorPalette& dialog) = nullptr;
    // Asks for the name of a new colour map in `folder`; empty when cancelled
    // (tests replace it; a save dialog when unset).
    static inline QString (*AskColorMapFile)(QWidget* parent, const QString& folder) = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    void BuildSkinMenu();
    void MarkSkin();
    void LoadConfiguration();
    bool SaveConfiguration();
    void RebuildRecentMenu();
    void AddRecent(const QString& path);
    int FindWindowEntry(const QString& caption) const;
    void AddWindowEntry(const QString& caption);
    void RemoveWindowEntry(const QString& caption);
    void ShowChildren(const QString& caption);
    TfrmProject* CreateProjectWindow();
    // Opens the file in a new window; on failure the window goes and the user
    // is told why.
    bool OpenInWindow(TfrmProject* window, const QString& absolute);
    void DiscardProjectWindow(TfrmProject* window);
    void ProjectClosing(TfrmProject* window);
    void ProjectActivated(TfrmProject* window);
    void Message(const QString& text);

    QMdiArea* mdi_ = nullptr;
    QLabel* panel0_ = nullptr;
    QLabel* panel1_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* skinMenu_ = nullptr;
    QActionGroup* skinGroup_ = nullptr;
    RecentList recent_;
    Configuration config_;
    QString configPath_;
    QString skin_;
    TAboutBox* about_ = nullptr;
    TMaterialLibrary GLMaterial = TMaterialLibrary::Defaults();
    TMyMaterialPicker* picker_ = nullptr;
    QPointer<TfrmProject> current_;
};

} // namespace aurivo
