// The editor of one project: its parameters, the calculation (start, watch,
// stop) and the project file. An MDI child placed by the main window.
#pragma once

#include "model_choice.h"
#include "project_lock.h"
#include "run_estimate.h"
#include "shown_texts.h"
#include "tarvo_project.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QFrame;

namespace aurivo {

class ResultWindows;

class EnclosureView;

class TfrmProject : public QWidget {
    Q_OBJECT

public:
    explicit TfrmProject(QWidget* parent = nullptr);
    ~TfrmProject() override;

    ResultWindows& Results() { return *results_; }
    TTarvoProject& Project() { return *project_; }
    // The project has changes not yet saved.
    bool Modified = false;
    // The enclosure creator's Model tab as it was last closed.
    ModelChoice CreatorModel;

    void NewProject();
    // Shows the open dialog; the chosen name goes to fileName.
    bool ExecuteOpenDialog(QString& fileName);
    // False (and the window as it was) when the file cannot be read;
    // OpenError() then says why.
    bool OpenProject(const QString& fileName);
    [[nodiscard]] QString OpenError() const { return openError_; }
    void SaveProject();
    void SaveProjectAs();
    // False when the controls describe no possible grid or enclosure (the
    // error has been shown).
    bool ControlsToProject();
    void ProjectToControls();
    void UpdateControls();

    // Replaces the project's enclosure by what `generate` makes of it (the
    // enclosure creator). Results computed with the old enclosure are
    // cleared, after the user agrees; false when the user declines. An
    // aurivo::Error of `generate` passes on, the enclosure as it was.
    bool ReplaceEnclosure(const std::function<void(TTarvoProject&)>& generate);

    // Buttons of the window, for the main window and tests.
    void Calc();
    void StopCalc();
    void UpdateProject();
    void Optimize();
    void AutoPlaceDriver();
    void LoadSample();
    // "Clear": asks, then clears the results and the run's status.
    void ClearProject();
    void CalculateDriver();
    void OpenDriverDatabase();
    void ShowTraceTab();

    // The Enclosure tab's buttons and actions.
    void AddLayerBitmap();
    void DeleteLayerBitmap();
    void MoveLayerUp();
    void MoveLayerDown();
    void ExportEnclosureFile();
    void ImportEnclosureFile();
    // Switches the layer picture between covering the preview and a thumbnail.
    void ToggleLayerPicture();
    // The preview (its scene is readable without OpenGL).
    EnclosureView* Preview() const { return GLSView; }

    // The project's file name, "New project" before its first save: the
    // window's messages name it in their titles.
    [[nodiscard]] QString ProjectName() const;

    [[nodiscard]] QString StatusFrequency() const;
    [[nodiscard]] QString StatusText() const;
    // The trace log, with the lines not yet written to it.
    [[nodiscard]] QString LogText();
    // True while this window's calculation runs.
    [[nodiscard]] bool Calculating() const { return runOwner_; }

    // Replaces the save dialog of every window when set (tests).
    static inline QString (*ChooseSaveFileHook)(QWidget* parent) = nullptr;

    // Controls by the names of the program's conventions (edXp, btnCalc, ...).
    template <typename T> T* Control(const QString& name) const { return findChild<T*>(name); }

signals:
    void projectClosing(aurivo::TfrmProject* window);
    void projectActivated(aurivo::TfrmProject* window);
    void resultsChanged(aurivo::TfrmProject* window);
    void projectChanged(aurivo::TfrmProject* window);

protected:
    // Seams for the user's answers (tests override them).
    virtual void ShowMessage(const QString& text, QMessageBox::Icon icon);
    // After an open: one message naming what could not be read, if anything.
    void ReportLoadProblems();
    // `detail` is shown under the question (none when empty).
    virtual QMessageBox::StandardButton Ask(const QString& text, QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons,
                                            const QString& detail);
    // Empty when the user cancels.
    virtual QString ChooseOpenFile();
    virtual QString ChooseSaveFile();
    // The driver database dialog; true with the chosen values by edit name.
    virtual bool ChooseDriver(std::map<QString, QString>& values);
    // A layer bitmap to add; empty when the user cancels.
    virtual QString ChooseLayerBitmap();
    // An enclosure file to write (save) or read; empty when the user cancels.
    virtual QString ChooseEnclosureFile(bool save);

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The wheel zooms the enclosure preview whatever tab is shown.
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void Activated();

private:
    void BuildControls();
    QWidget* BuildProjectTab();
    QWidget* BuildDriverTab();
    QWidget* BuildJobTab();
    QWidget* BuildTraceTab();
    QWidget* BuildEnclosureTab();
    // Layer list and preview from the project's enclosure.
    void RebuildEnclosure();
    void FillLayerList();
    void RebuildPreview();
    void SwapLayerRows(int a, int b);
    void LayerCountEdited(QTableWidgetItem* item);
    void ShowSelectedLayer();
    int SelectedLayer() const;
    QLineEdit* AddEdit(QWidget* page, const QString& name, const QString& label,
                       const QString& unit, int row, int column = 0);
    QSpinBox* AddSpin(const QString& name, int step, int maximum);
    void ConnectModified();
    void FitToContents();

    void BindRunEvents();
    // Unbinds this window from the run controller, stopping its run.
    void DetachFromRun();
    void FrequencyDone(bool finished);
    void ShowState(int32_t kind, int32_t value, const QString& text, int32_t& stop);
    void ShowError(const QString& text);
    void AddLog(const QString& text);
    void FlushLog();
    // True when the project has no results or the user agrees to clear them
    // for a change of the enclosure they were computed with (ClearResults
    // once the change is made).
    bool AgreeToClearResults();
    // Clears the results and the status of the run that made them, unasked;
    // nothing without results.
    void ClearResults();
    void NotifyResultsChanged();
    void NotifyProjectChanged();
    // "Show Result": opens or destroys the two result windows.
    void ShowResultClicked();
    void DataModeClicked(int index);
    // Writes the project to its file; false (error shown) on failure.
    bool WriteProject();
    void SetStatusFrequency(const QString& text);
    // Checks the step's item, or the extra item for a ratio none of them has.
    void ShowFreqStep(float ratio);
    // "Frequency 7 of 26 - 74.8 Hz - about 9 s left" in the status bar.
    void ShowRunProgress(int percent);

    std::unique_ptr<TTarvoProject> project_;
    ResultWindows* results_ = nullptr; // child of this window
    bool StopRequested = false;
    bool RunFailed = false;
    bool runOwner_ = false;
    // Held from Calc to the run's end: a command-line run of the same file
    // would otherwise save over this one's results, or this over its.
    std::unique_ptr<ProjectLock> runLock_;
    bool destroying_ = false;
    // The last frequency of the run is stored; the worker is ending.
    bool finishing_ = false;
    RunEstimate expected_;
    int planLength_ = 0;
    int computed_ = 0;
    QElapsedTimer runClock_;

    QTabWidget* pages_ = nullptr;
    QWidget* tbProject_ = nullptr;
    QWidget* tbEnclosure_ = nullptr;
    QWidget* tbDriver_ = nullptr;
    QWidget* tbJob_ = nullptr;
    QWidget* tbTrace_ = nullptr;
    QSpinBox *edXp = nullptr, *edYp = nullptr, *edZp = nullptr;
    QSpinBox *edXd = nullptr, *edYd = nullptr, *edZd = nullptr;
    QButtonGroup* rgDataStoreMode = nullptr;
    QComboBox* cbCompressionLevel = nullptr;
    QCheckBox* cbVisualResult = nullptr;
    QPushButton* btnDefault = nullptr;
    QLineEdit* edFaces = nullptr; // the walls: one reflection factor or six
    std::map<QString, QLineEdit*> driverEdits_;
    // The rounded texts of the project's values, kept while not edited.
    ShownTexts shownTexts_;
    QLineEdit *edTimeStart = nullptr, *edTimeEnd = nullptr, *edFreqStart = nullptr,
              *edFreqEnd = nullptr, *edEo = nullptr, *edRg = nullptr;
    QButtonGroup* srFreqSteps = nullptr;
    static constexpr int kCustomFreqStep = 7;
    float customFreqStep_ = 1.0f;
    QCheckBox* cbTrace = nullptr;
    QCheckBox* cbJobTrace = nullptr; // cbTrace's twin on the Job tab
    QCheckBox* cbBroadband = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QProgressBar* pBar = nullptr;
    QPushButton *btnUpdate = nullptr, *btnCalc = nullptr, *btnStop = nullptr;
    QLabel *status0_ = nullptr, *status1_ = nullptr;
    QTableWidget* lvEncBitmapList = nullptr;
    EnclosureView* GLSView = nullptr;
    QFrame* pnlEncImage = nullptr;
    QLabel* encImage = nullptr;
    QCheckBox *cbSliceY = nullptr, *cbSliceX = nullptr;
    bool fillingLayers_ = false;
    QString openError_;
    // Log lines waiting for the memo (at most as many as it keeps).
    static constexpr std::size_t kLogLines = 1100;
    std::deque<QString> pendingLog_;
    QTimer logFlush_;
    qint64 logSecond_ = -1;
    QString logStamp_;
};

} // namespace aurivo
