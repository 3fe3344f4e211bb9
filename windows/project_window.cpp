#include "project_window.h"

#include "result_windows.h"

#include "driver_database.h"
#include "enclosure_advice.h"
#include "grid_resolution.h"
#include "number_text.h"
#include "placement.h"
#include "run_estimate.h"
#include "run_notifier.h"
#include "settle_report.h"
#include "tarvo_class.h"
#include "tarvo_intf.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

namespace aurivo {

namespace fs = std::filesystem;

namespace {

// The window the run controller's events are bound to (one for the program).
TfrmProject* gBoundWindow = nullptr;

QString PathText(const fs::path& path) {
    return QString::fromStdWString(path.wstring());
}
fs::path TextPath(const QString& text) {
    return fs::path(text.toStdWString());
}

void LetPendingRun() {
    QCoreApplication::processEvents();
}

// Hourglass for the lifetime of the object, restored on every way out.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

QString ProjectsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const QString& base : {documents, QDir::currentPath()}) {
        const QString folder = QDir(base).filePath(QStringLiteral("Projects"));
        if (QFileInfo(folder).isDir()) return folder;
    }
    // A folder that does not exist would be offered as a file name.
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

const QString kProjectFilter = QStringLiteral("Aurivo Project (*.avo);;All files (*)");

// The driver values between the record and the Driver tab: stored unit x
// factor = shown unit.
struct DriverField {
    const char* edit;
    float DriverParameters::*value;
    float factor;
    float fallback;
};
constexpr DriverField kDriverFields[] = {
    {"edRe", &DriverParameters::Re, 1.0f, 0.0f},
    {"edSd", &DriverParameters::Sd, 10000.0f, 0.0f},
    {"edFs", &DriverParameters::Fs, 1.0f, 0.0f},
    {"edVas", &DriverParameters::Vas, 1.0f, 0.0f},
    {"edQes", &DriverParameters::Qes, 1.0f, 0.0f},
    {"edQms", &DriverParameters::Qms, 1.0f, 0.0f},
    {"edLe", &DriverParameters::Le, 1000.0f, 0.0f},
    {"edMms", &DriverParameters::Mms, 1000.0f, 0.0f},
    {"edCms", &DriverParameters::Cms, 1000.0f, 0.0f},
    {"edRms", &DriverParameters::Rms, 1.0f, 0.0f},
    {"edBL", &DriverParameters::BL, 1.0f, 0.0f},
    {"edR", &DriverParameters::Radius, 1.0f, 1.0f},
};

void BindProjectHooks(TTarvoProject& project, const std::function<void(const QString&)>& trace,
                      const std::function<void(const QString&)>& error,
                      const std::function<void(int)>& progress) {
    project.Hooks.trace = [trace](const std::string& t) { trace(QString::fromStdString(t)); };
    project.Hooks.error = [error](const std::string& t) { error(QString::fromStdString(t)); };
    project.Hooks.progress = progress;
    project.Hooks.processEvents = [] { LetPendingRun(); };
}

} // namespace

TfrmProject::TfrmProject(QWidget* parent)
    : QWidget(parent), project_(std::make_unique<TTarvoProject>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    results_ = new ResultWindows(this);
    results_->SetProjectName(ProjectName());
    BuildControls();
    logFlush_.setSingleShot(true);
    logFlush_.setInterval(150);
    connect(&logFlush_, &QTimer::timeout, this, &TfrmProject::FlushLog);
    BindProjectHooks(
        *project_, [this](const QString& t) { AddLog(QStringLiteral("Trace: ") + t); },
        [this](const QString& t) { ShowError(t); },
        [this](int percent) {
            int32_t stop = 0;
            ShowState(0, percent, QString(), stop);
        });
    connect(&RunNotifier::Instance(), &RunNotifier::runStarted, this, &TfrmProject::UpdateControls);
    connect(&RunNotifier::Instance(), &RunNotifier::runFinished, this,
            &TfrmProject::UpdateControls);
}

TfrmProject::~TfrmProject() {
    destroying_ = true;
    // The result windows show this project: they go before it does.
    results_->Close();
    // Nothing of the run controller may call into this window or its project
    // once they are gone.
    DetachFromRun();
}

// --- Operations of the main window ---------------------------------------

void TfrmProject::NewProject() {
    // Nothing of an untouched new project would be lost by closing it.
    Modified = false;
    UpdateControls();
}

bool TfrmProject::ExecuteOpenDialog(QString& fileName) {
    fileName = ChooseOpenFile();
    return !fileName.isEmpty();
}

bool TfrmProject::OpenProject(const QString& fileName) {
    openError_.clear();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        openError_ = fileName.isEmpty() ? QStringLiteral("No file name")
                                        : QStringLiteral("The file does not exist");
        return false;
    }
    bool ok = false;
    {
        BusyCursor busy;
        LetPendingRun();
        try {
            // Read into a fresh project: a file that fails half way leaves the
            // window's project as it was.
            auto fresh = std::make_unique<TTarvoProject>();
            fresh->Hooks = project_->Hooks;
            fresh->LoadFromFile(TextPath(fileName));
            if (runOwner_) DetachFromRun();
            results_->Attach(fresh.get());
            project_ = std::move(fresh);
            ProjectToControls();
            if (project_->HasResults()) project_->LoadResults();
            if (project_->Data.Count() > 0) project_->Data.Select(0);
            cbVisualResult->setChecked(project_->VisualResult);
            ShowResultClicked(); // as a click would: the windows follow the stored flag
            Modified = false;
            ok = true;
        } catch (const std::exception& e) {
            openError_ = QString::fromStdString(e.what());
            ok = false;
        }
    }
    UpdateControls();
    if (ok) ReportLoadProblems();
    return ok;
}

void TfrmProject::ReportLoadProblems() {
    const std::vector<std::string> problems = project_->LoadProblems();
    if (problems.empty()) return;
    constexpr std::size_t kShown = 8;
    QString text = QStringLiteral("Some parts of this project could not be read. They stay listed "
                                  "in the project and are saved as they were:\n");
    for (std::size_t n = 0; n < problems.size(); ++n) {
        const QString line = QString::fromStdString(problems[n]);
        AddLog(QStringLiteral("Warning: ") + line);
        if (n < kShown) text += QStringLiteral("\n\u2022 ") + line;
    }
    if (problems.size() > kShown)
        text += QStringLiteral("\n\u2026 and %1 more (see the Trace tab)")
                    .arg(problems.size() - kShown);
    ShowMessage(text, QMessageBox::Warning);
}

void TfrmProject::SaveProject() {
    const fs::path& name = project_->FileName;
    std::error_code ignored;
    if (!name.empty() && fs::exists(name, ignored)) {
        WriteProject();
    } else {
        const QString chosen = ChooseSaveFile();
        if (!chosen.isEmpty()) {
            {
                BusyCursor busy;
                LetPendingRun();
                project_->SetFileName(TextPath(chosen));
            }
            WriteProject();
        }
    }
    UpdateControls();
}

bool TfrmProject::WriteProject() {
    BusyCursor busy;
    LetPendingRun();
    if (!ControlsToProject()) return false;
    try {
        // A run of this file elsewhere (the command line, a script) saves at
        // its end; writing now would lose one of the two.
        std::unique_ptr<ProjectLock> lock;
        if (!runLock_) lock = std::make_unique<ProjectLock>(project_->FileName);
        results_->Store(*project_);
        project_->StoreResults();
        project_->SaveToFile();
        Modified = false;
        // The window list of the main window names windows by their title.
        setWindowTitle(PathText(project_->FileName));
        return true;
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(e.what()), QMessageBox::Critical);
        return false;
    }
}

void TfrmProject::SaveProjectAs() {
    if (ControlsToProject()) {
        const QString chosen = ChooseSaveFile();
        if (!chosen.isEmpty()) {
            TTarvoProject& p = *project_;
            const fs::path oldName = p.FileName;
            const fs::path oldFolder = p.DataFolder();
            std::vector<fs::path> oldResultFolders;
            for (int n = 0; n < p.Data.Count(); ++n)
                oldResultFolders.push_back(p.Data.At(n)->Folder);
            try {
                p.SetFileName(TextPath(chosen));
                p.StoreResults();
                p.CopyDataFiles(oldFolder, p.DataFolder());
                p.SaveToFile();
                ProjectToControls();
                Modified = false;
            } catch (const std::exception& e) {
                // The project stays the one of the old file.
                p.FileName = oldName;
                p.Enclosure.SetFolder(oldFolder);
                for (int n = 0; n < p.Data.Count() && n < int(oldResultFolders.size()); ++n)
                    p.Data.At(n)->Folder = oldResultFolders[static_cast<std::size_t>(n)];
                ShowMessage(QString::fromStdString(e.what()), QMessageBox::Critical);
            }
        }
    }
    UpdateControls();
}

namespace {

// The faces as the user types them: "0" for a free field, one value when all
// are equal, else the six.
QString FacesText(const FaceWalls& faces) {
    const bool same =
        std::all_of(faces.begin(), faces.end(), [&](float r) { return r == faces[0]; });
    QStringList parts;
    for (std::size_t n = 0; n < (same ? 1 : faces.size()); ++n)
        parts << QString::number(double(faces[n]), 'g', 6);
    return parts.join(QLatin1Char(','));
}

} // namespace

bool TfrmProject::ControlsToProject() {
    TTarvoProject& p = *project_;
    bool ok = true;
    auto fail = [&](const std::exception& e) {
        ok = false;
        const QString text = QString::fromStdString(e.what());
        status1_->setText(text);
        AddLog(QStringLiteral("Error: ") + text);
        ShowMessage(text, QMessageBox::Critical);
    };
    try {
        p.SetDimensions(ReadInteger(edXp->text(), 10), ReadInteger(edYp->text(), 10),
                        ReadInteger(edZp->text(), 10));
    } catch (const std::exception& e) {
        fail(e);
    }
    p.VisualResult = cbVisualResult->isChecked();
    const int mode = rgDataStoreMode->checkedId();
    // The radio click moves the results at once; only a difference is left here.
    if (mode >= 0 && mode != p.DataMode) p.SetDataMode(static_cast<uint8_t>(mode));
    if (cbCompressionLevel->currentIndex() >= 0)
        p.Compression = static_cast<uint8_t>(cbCompressionLevel->currentIndex());

    p.FreqMin = static_cast<float>(ReadNumber(edFreqStart->text(), 20.0));
    p.FreqMax = static_cast<float>(ReadNumber(edFreqEnd->text(), 1000.0));
    if (p.FreqMax > 1000.0f) {
        p.FreqMax = 1000.0f;
        edFreqEnd->setText(QStringLiteral("1000"));
    }
    p.FreqStep = srFreqSteps->checkedId() == kCustomFreqStep
                     ? customFreqStep_
                     : FreqStepOfIndex(srFreqSteps->checkedId());
    // An edit still showing the rounded text it was given keeps its value.
    const auto read = [&](float& value, const QLineEdit* edit, double fallback, float factor) {
        if (shownTexts_.Edited(edit))
            value = static_cast<float>(ReadNumber(edit->text(), fallback * factor) / factor);
    };
    read(p.Job.time_start, edTimeStart, 0.01, 1.0f);
    read(p.Job.time_stop, edTimeEnd, 0.06, 1.0f);
    read(p.Job.Eo, edEo, 2.83, 1.0f);
    read(p.Job.Rg, edRg, 0.0, 1.0f);
    p.Job.trace = cbTrace->isChecked() ? 0xFF : 0;
    p.Broadband = cbBroadband->isChecked();
    if (const std::string why = ParseFaces(edFaces->text().toStdString(), p.Faces); !why.empty()) {
        std::string text = "Room walls: ";
        text += why;
        fail(Error(text));
    }
    p.Driver.x1 = ReadInteger(edXd->text(), 0);
    p.Driver.x2 = ReadInteger(edYd->text(), 0);
    p.Driver.x3 = ReadInteger(edZd->text(), 0);
    for (const DriverField& f : kDriverFields)
        read(p.Driver.*f.value, driverEdits_.at(QString::fromLatin1(f.edit)),
             static_cast<double>(f.fallback), f.factor);

    if (ok && static_cast<int64_t>(p.Walls.size()) == int64_t{p.Xsize} * p.Ysize * p.Zsize) {
        try {
            p.Enclosure.BuildWalls(p.Driver.x1, p.Driver.x2, p.Driver.x3, p.Walls.data(), p.Xsize,
                                   p.Ysize, p.Zsize);
        } catch (const std::exception& e) {
            fail(e);
        }
    }
    return ok;
}

void TfrmProject::ProjectToControls() {
    TTarvoProject& p = *project_;
    setWindowTitle(PathText(p.FileName));
    edXp->setValue(p.Xsize);
    edYp->setValue(p.Ysize);
    edZp->setValue(p.Zsize);
    edXd->setValue(p.Driver.x1);
    edYd->setValue(p.Driver.x2);
    edZd->setValue(p.Driver.x3);
    if (QAbstractButton* b = rgDataStoreMode->button(p.DataMode)) b->setChecked(true);
    if (p.Compression < cbCompressionLevel->count())
        cbCompressionLevel->setCurrentIndex(p.Compression);
    cbVisualResult->setChecked(p.VisualResult);
    for (const DriverField& f : kDriverFields)
        shownTexts_.Show(driverEdits_.at(QString::fromLatin1(f.edit)),
                         Fixed3(static_cast<double>(p.Driver.*f.value * f.factor)));
    shownTexts_.Show(edTimeStart, Fixed3(static_cast<double>(p.Job.time_start)));
    shownTexts_.Show(edTimeEnd, Fixed3(static_cast<double>(p.Job.time_stop)));
    edFreqStart->setText(General15(static_cast<double>(p.FreqMin)));
    edFreqEnd->setText(General15(static_cast<double>(p.FreqMax)));
    shownTexts_.Show(edEo, Fixed3(static_cast<double>(p.Job.Eo)));
    shownTexts_.Show(edRg, Fixed3(static_cast<double>(p.Job.Rg)));
    ShowFreqStep(p.FreqStep);
    cbTrace->setChecked(p.Job.trace != 0);
    cbBroadband->setChecked(p.Broadband);
    edFaces->setText(FacesText(p.Faces));
    RebuildEnclosure();
    LetPendingRun();
}

void TfrmProject::ShowFreqStep(float ratio) {
    int index = FreqStepIndex(ratio);
    QAbstractButton* custom = srFreqSteps->button(kCustomFreqStep);
    const bool listed = FreqStepOfIndex(index) == ratio;
    if (!listed && std::isfinite(ratio) && ratio > 1.0f) {
        customFreqStep_ = ratio;
        custom->setText(QStringLiteral("\u00d7") + QString::number(double(ratio), 'g', 6));
        index = kCustomFreqStep;
    }
    custom->setVisible(index == kCustomFreqStep);
    srFreqSteps->button(index)->setChecked(true);
}

void TfrmProject::UpdateControls() {
    LetPendingRun();
    if (destroying_) return;
    const bool running = RunInProgress();
    btnUpdate->setEnabled(!running);
    btnCalc->setEnabled(!running);
    for (QWidget* page : {tbProject_, tbEnclosure_, tbDriver_, tbJob_}) page->setEnabled(!running);
    const bool resultsFree = !project_->HasResults();
    for (QSpinBox* s : {edXp, edYp, edZp, edXd, edYd, edZd}) s->setEnabled(resultsFree);
    cbVisualResult->setEnabled(true);
}

// --- Buttons -------------------------------------------------------------

void TfrmProject::BindRunEvents() {
    TTarvoClass* c = GetTarvoClass();
    c->OnState = [this](int32_t kind, int32_t value, const QString& text, int32_t& stop) {
        ShowState(kind, value, text, stop);
    };
    c->OnError = [this](const QString& text) { ShowError(text); };
    c->OnFinished = [this] { FrequencyDone(true); };
    gBoundWindow = this;
}

void TfrmProject::DetachFromRun() {
    TTarvoClass* c = TTarvoClass::Existing();
    if (c == nullptr) {
        gBoundWindow = gBoundWindow == this ? nullptr : gBoundWindow;
        return;
    }
    if (runOwner_) {
        c->Stop();
        runOwner_ = false;
    }
    if (gBoundWindow == this) {
        c->OnState = nullptr;
        c->OnError = nullptr;
        c->OnFrequencyComputed = nullptr;
        // The other windows still have to learn when the worker ends.
        c->OnFinished = [] { RunNotifier::Instance().NotifyFinished(); };
        gBoundWindow = nullptr;
    }
}

void TfrmProject::Calc() {
    // One run controller for all windows: a second run would take the first
    // one's buffers and events.
    if (RunInProgress()) {
        ShowMessage(QStringLiteral("A calculation is running already"), QMessageBox::Warning);
        return;
    }
    BindRunEvents();
    if (!ControlsToProject()) return;
    NotifyProjectChanged();
    TTarvoProject& p = *project_;
    if (p.FileName.empty()) {
        ShowMessage(QStringLiteral("Save Project First"), QMessageBox::Information);
        return;
    }
    if (const std::string problem = p.PlanProblem(); !problem.empty()) {
        ShowMessage(QString::fromStdString(problem), QMessageBox::Warning);
        return;
    }
    const GridResolution resolution = PlanResolution(p);
    const QString coarse = QString::fromStdString(ResolutionText(resolution, ""));
    if (resolution.TooCoarse() &&
        Ask(QStringLiteral("Run anyway?"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
            coarse + QLatin1Char('.')) != QMessageBox::Yes)
        return;
    try {
        runLock_ = std::make_unique<ProjectLock>(p.FileName);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(e.what()), QMessageBox::Warning);
        return;
    }
    if (p.HasResults()) {
        const auto answer = Ask(QStringLiteral("Clear All Data ?"), QMessageBox::Warning,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, {});
        if (answer == QMessageBox::Yes) {
            ClearResults();
        } else if (answer != QMessageBox::No) {
            runLock_.reset();
            return;
        }
    }
    Modified = true;
    RunFailed = false;
    StopRequested = false;
    finishing_ = false;
    // An error of an earlier run says nothing about this one.
    status1_->clear();
    status1_->setToolTip(QString());
    if (!coarse.isEmpty()) {
        status1_->setText(coarse);
        status1_->setToolTip(coarse);
    }
    planLength_ = static_cast<int>(FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, 100000).size());
    computed_ = 0;
    expected_ = EstimateRun(p, p.Broadband, p.Job.trace != 0);
    runClock_.start();
    TTarvoClass* c = GetTarvoClass();
    p.PrepareRun(*c);
    // Without the solver library PrepareRun has reported it already.
    if (c->Solver == nullptr) {
        runLock_.reset();
        return;
    }
    c->OnFrequencyComputed = [this] { FrequencyDone(false); };
    runOwner_ = true;
    c->Start();
    if (c->Running()) RunNotifier::Instance().NotifyStarted();
    ShowRunProgress(0);
    UpdateControls();
}

void TfrmProject::FrequencyDone(bool finished) {
    TTarvoClass* c = TTarvoClass::Existing();
    if (c == nullptr || destroying_) return;
    TTarvoProject& p = *project_;
    const float f = c->GetFrequency();
    const bool stopFlag = c->StopFlag.load() != 0;
    if (finished || finishing_ || f >= p.FreqMax || stopFlag || StopRequested || RunFailed) {
        // The end notice carries no frequency of its own, and once the last
        // frequency is stored a late hand-over must not store it again.
        if (!finished && !finishing_ && !stopFlag && !RunFailed) {
            p.AddResult(c->Pressure.data(), c->SPL.data(), c->Phase.data(), f,
                        c->ImpedanceMagnitude, c->ImpedancePhase, std::nullopt, c->SettleChange);
            ++computed_;
        }
        finishing_ = true;
        c->Stop();
        SetStatusFrequency(StopRequested ? QStringLiteral("Stopped after %1 of %2 frequencies")
                                               .arg(computed_)
                                               .arg(std::max(planLength_, computed_))
                                         : QStringLiteral("Finished"));
        // A stopped run's time says nothing of a whole one.
        if (finished && runOwner_ && !RunFailed && !StopRequested) {
            // The time it took, and the speed of this machine for the next estimate.
            const double seconds = double(runClock_.elapsed()) / 1000.0;
            QString took = QStringLiteral("Took ") + QString::fromStdString(DurationText(seconds));
            if (expected_.seconds > 0)
                took += QStringLiteral(" (expected %1)")
                            .arg(QString::fromStdString(DurationText(expected_.seconds)));
            // What the designer must know of the numbers: the grid's
            // resolution and results that had not settled.
            QStringList notes(took);
            if (const std::string line = ResolutionText(PlanResolution(p), ""); !line.empty())
                notes << QString::fromStdString(line);
            if (const std::string line = SettleSummary(p); !line.empty())
                notes << QString::fromStdString(line);
            status1_->setText(notes.join(QStringLiteral(" \u2014 ")));
            status1_->setToolTip(notes.join(QStringLiteral("\n")));
            if (p.Job.trace == 0) // the trace pauses on purpose
                RecordSpeed(DoneCellUpdates(p, computed_, !c->BroadbandPlan.empty(),
                                            double(c->BroadbandSeconds)),
                            seconds);
        }
        if (finished) {
            runOwner_ = false;
            runLock_.reset();
            pBar->setVisible(false);
            RunNotifier::Instance().NotifyFinished();
        }
        UpdateControls();
    } else {
        p.AddResult(c->Pressure.data(), c->SPL.data(), c->Phase.data(), f, c->ImpedanceMagnitude,
                    c->ImpedancePhase, std::nullopt, c->SettleChange);
        ++computed_;
        c->SetFrequency(f * p.FreqStep);
        ShowRunProgress(0);
    }
    NotifyResultsChanged();
}

void TfrmProject::StopCalc() {
    StopRequested = true;
    // Straight to the worker: a run without progress reports would otherwise
    // see the stop only after its current frequency.
    if (TTarvoClass* c = TTarvoClass::Existing(); c != nullptr && runOwner_) c->Stop();
}

void TfrmProject::ShowRunProgress(int percent) {
    TTarvoClass* c = TTarvoClass::Existing();
    if (c == nullptr || finishing_ || !runOwner_) return;
    const int total = std::max(planLength_, computed_ + 1);
    // A broadband run computes every frequency at once and hands them over
    // at its end: its progress is the simulation's.
    const bool broadband = !c->BroadbandPlan.empty();
    QString text = broadband ? QStringLiteral("Broadband, %1 frequencies").arg(total)
                             : QStringLiteral("Frequency %1 of %2 \u2014 %3 Hz")
                                   .arg(computed_ + 1)
                                   .arg(total)
                                   .arg(double(c->GetFrequency()), 0, 'f', 1);
    const double done = broadband ? std::clamp(percent, 0, 100) / 100.0
                                  : (computed_ + std::clamp(percent, 0, 100) / 100.0) / total;
    const double elapsed = double(runClock_.elapsed()) / 1000.0;
    if (done > 0.01 && elapsed > 1.0) {
        const double left = elapsed * (1.0 - done) / done;
        text += left < 90 ? QStringLiteral(" \u2014 about %1 s left").arg(qRound(left))
                          : QStringLiteral(" \u2014 about %1 min left").arg(qRound(left / 60));
    } else {
        // Until the run itself tells: the estimate made before it.
        text +=
            QStringLiteral(" \u2014 expected ") + QString::fromStdString(EstimateText(expected_));
    }
    SetStatusFrequency(text);
}

void TfrmProject::ShowState(int32_t kind, int32_t value, const QString& text, int32_t& stop) {
    if (destroying_) return;
    if (cbTrace->isChecked() && kind != 0)
        AddLog(MessageKindName(kind) + QStringLiteral(": ") + text);
    if (kind == 0) {
        pBar->setVisible(value < 99 && !StopRequested);
        pBar->setValue(value);
        ShowRunProgress(value);
    } else if (kind == 2 || kind == 1000) {
        // Warnings and errors are for the user; traces stay in the Trace tab.
        status1_->setText(text);
        status1_->setToolTip(text);
    }
    // The event loop is free while the solver runs, so a Stop press has been
    // seen already: pending events are not run from here, which would nest
    // the next report inside this one.
    if (StopRequested) {
        pBar->setVisible(false);
        stop = -1;
    }
}

void TfrmProject::ShowError(const QString& solverText) {
    if (destroying_) return;
    RunFailed = true;
    // The solver names cell offsets; the user needs to know what to change.
    const std::string advice =
        EnclosureErrorAdvice(solverText.toStdString(), project_->Driver.Radius, project_->GridSize);
    const QString text = advice.empty()
                             ? solverText
                             : solverText + QStringLiteral("\n") + QString::fromStdString(advice);
    status1_->setText(text);
    status1_->setToolTip(text);
    AddLog(QStringLiteral("Error: ") + text);
    pBar->setVisible(false);
    ShowTraceTab();
    ShowMessage(text, QMessageBox::Critical);
}

void TfrmProject::AddLog(const QString& text) {
    // Every append runs on the main thread, so no lock is needed.
    if (text.isEmpty() || destroying_) return;
    // A traced run sends thousands of lines a second: they are gathered and
    // written to the memo a few times a second, and only as many as the memo
    // keeps are gathered at all.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != logSecond_) {
        logSecond_ = second;
        logStamp_ =
            QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
            QStringLiteral(" :");
    }
    pendingLog_.push_back(logStamp_ + text);
    if (pendingLog_.size() > kLogLines) pendingLog_.pop_front();
    if (!logFlush_.isActive()) logFlush_.start();
}

void TfrmProject::FlushLog() {
    logFlush_.stop();
    if (pendingLog_.empty() || memLog == nullptr) return;
    QStringList lines;
    for (QString& line : pendingLog_) lines << std::move(line);
    pendingLog_.clear();
    memLog->appendPlainText(lines.join(QLatin1Char('\n')));
    // Beyond 1100 lines the oldest go, 101 at a time, in one edit.
    QTextDocument* doc = memLog->document();
    if (doc->blockCount() > int(kLogLines)) {
        const int excess = doc->blockCount() - int(kLogLines);
        const int drop = ((excess + 100) / 101) * 101;
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                            std::min(drop, doc->blockCount() - 1));
        cursor.removeSelectedText();
        cursor.endEditBlock();
    }
}

void TfrmProject::ShowTraceTab() {
    FlushLog();
    // The log has to be visible to be read, so its tab is shown too.
    pages_->setTabVisible(pages_->indexOf(tbTrace_), true);
    pages_->setCurrentWidget(tbTrace_);
}

void TfrmProject::UpdateProject() {
    Modified = true;
    ControlsToProject();
    NotifyProjectChanged();
}

void TfrmProject::Optimize() {
    // Goes on when the grid does not hold the enclosure: that is what this fixes.
    ControlsToProject();
    try {
        OptimizeForEnclosure(*project_);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(e.what()), QMessageBox::Critical);
        return;
    }
    ProjectToControls();
    Modified = true;
}

void TfrmProject::AutoPlaceDriver() {
    if (!ControlsToProject()) return;
    AutoPlace(*project_);
    ProjectToControls();
    Modified = true;
}

void TfrmProject::LoadSample() {
    // The sample is another grid, driver and enclosure: results of this
    // project would no longer fit it.
    if (!AgreeToClearResults()) return;
    ClearResults();
    Modified = true;
    try {
        // Its baffle's layers stay in memory until the project is saved.
        MakeSampleProject(*project_, *GetTarvoClass());
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(e.what()), QMessageBox::Critical);
    }
    ProjectToControls();
}

bool TfrmProject::AgreeToClearResults() {
    return !project_->HasResults() ||
           Ask(QStringLiteral("The results were computed with the present enclosure. Change "
                              "the enclosure and clear the results?"),
               QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, {}) == QMessageBox::Yes;
}

bool TfrmProject::ReplaceEnclosure(const std::function<void(TTarvoProject&)>& generate) {
    if (!AgreeToClearResults()) return false;
    generate(*project_);
    // Results of another enclosure would be shown as this one's.
    ClearResults();
    Modified = true;
    ProjectToControls();
    NotifyProjectChanged();
    return true;
}

void TfrmProject::ClearProject() {
    // Results may have taken hours to compute: the button asks first.
    if (project_->HasResults() && Ask(QStringLiteral("Clear All Data ?"), QMessageBox::Warning,
                                      QMessageBox::Yes | QMessageBox::No, {}) != QMessageBox::Yes)
        return;
    ClearResults();
}

void TfrmProject::ClearResults() {
    if (!project_->HasResults()) return;
    // The status of the run whose results go would speak of nothing.
    SetStatusFrequency(QString());
    status1_->clear();
    status1_->setToolTip(QString());
    project_->ClearResults();
    NotifyProjectChanged();
    NotifyResultsChanged();
    LetPendingRun();
    Modified = true;
    UpdateControls();
}

void TfrmProject::DataModeClicked(int index) {
    if (index < 0) return;
    project_->SetDataMode(static_cast<uint8_t>(index));
    NotifyResultsChanged();
    Modified = true;
}

void TfrmProject::CalculateDriver() {
    if (!ControlsToProject()) return;
    TTarvoClass* c = GetTarvoClass();
    if (c->Solver == nullptr) {
        ShowMessage(QStringLiteral("Cannot Load Library"), QMessageBox::Critical);
        return;
    }
    // The solver's check messages come back as state messages: to this window
    // unless another one is running.
    if (!RunInProgress()) BindRunEvents();
    project_->ComputeDriverParameters(*c);
    ProjectToControls();
    Modified = true;
    const DriverParameters& d = project_->Driver;
    const float sum = d.Qes + d.Qms;
    if (sum != 0.0f) {
        const float qts = d.Qes * d.Qms / sum;
        driverEdits_.at(QStringLiteral("edQts"))->setText(QString::asprintf("%.2f", double(qts)));
    }
}

void TfrmProject::OpenDriverDatabase() {
    std::map<QString, QString> values;
    if (!ChooseDriver(values)) return;
    for (const char* name : {"edRe", "edSd", "edFs", "edVas", "edQes", "edQms", "edMms", "edCms",
                             "edRms", "edBL", "edLe", "edQts"}) {
        const auto it = values.find(QString::fromLatin1(name));
        driverEdits_.at(QString::fromLatin1(name))
            ->setText(it != values.end() ? it->second : QString());
    }
    // The values that follow from the chosen driver (R among them) are shown
    // at once, as Calculate would show them.
    CalculateDriver();
}

// --- Status ----------------------------------------------------------------

void TfrmProject::SetStatusFrequency(const QString& text) {
    status0_->setText(text);
}
QString TfrmProject::StatusFrequency() const {
    return status0_->text();
}
QString TfrmProject::StatusText() const {
    return status1_->text();
}
QString TfrmProject::LogText() {
    FlushLog();
    return memLog->toPlainText();
}

// --- Seams -----------------------------------------------------------------

QString TfrmProject::ProjectName() const {
    if (project_->FileName.empty()) return QStringLiteral("New project");
    return QFileInfo(PathText(project_->FileName)).fileName();
}

void TfrmProject::ShowMessage(const QString& text, QMessageBox::Icon icon) {
    // With several projects open the title tells which one speaks.
    QMessageBox box(icon, QStringLiteral("Aurivo \u2014 ") + ProjectName(), text, QMessageBox::Ok,
                    this);
    box.exec();
}

QMessageBox::StandardButton TfrmProject::Ask(const QString& text, QMessageBox::Icon icon,
                                             QMessageBox::StandardButtons buttons,
                                             const QString& detail) {
    QMessageBox box(icon, QStringLiteral("Aurivo \u2014 ") + ProjectName(), text, buttons, this);
    box.setInformativeText(detail);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString TfrmProject::ChooseOpenFile() {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Open Project"), ProjectsFolder(),
                                        kProjectFilter);
}

QString TfrmProject::ChooseSaveFile() {
    if (ChooseSaveFileHook != nullptr) return ChooseSaveFileHook(this);
    QFileDialog dialog(this, QStringLiteral("Save Project"), ProjectsFolder(), kProjectFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("avo"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

bool TfrmProject::ChooseDriver(std::map<QString, QString>& values) {
    TfrmDriverDataBase dialog(this);
    if (!dialog.Execute()) return false;
    for (const char* name : {"edRe", "edSd", "edFs", "edVas", "edQes", "edQms", "edMms", "edCms",
                             "edRms", "edBL", "edLe", "edQts"})
        values[QString::fromLatin1(name)] = dialog.Value(QString::fromLatin1(name));
    return true;
}

// --- Window events ---------------------------------------------------------

void TfrmProject::closeEvent(QCloseEvent* event) {
    if (Modified) {
        // Closing the main window asks once per project: the full name says which.
        const QString detail = project_->FileName.empty()
                                   ? ProjectName()
                                   : QDir::toNativeSeparators(PathText(project_->FileName));
        const auto answer = Ask(QStringLiteral("Save Project?"), QMessageBox::Question,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, detail);
        if (answer == QMessageBox::Yes) {
            SaveProject();
            // Not saved (cancelled or failed): closing would lose the changes.
            if (Modified) {
                event->ignore();
                return;
            }
        } else if (answer != QMessageBox::No) {
            event->ignore();
            return;
        }
    }
    emit projectClosing(this);
    StopRequested = true;
    DetachFromRun();
    results_->Close();
    event->accept();
}

void TfrmProject::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange) {
        // The result windows name the project by its file name.
        results_->SetProjectName(ProjectName());
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        emit projectActivated(this);
    } else if (event->type() == QEvent::ParentChange) {
        // Inside the main window's MDI area activation is the sub-window's.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            connect(sub, &QMdiSubWindow::aboutToActivate, this, &TfrmProject::Activated,
                    Qt::UniqueConnection);
    }
    QWidget::changeEvent(event);
}

void TfrmProject::Activated() {
    emit projectActivated(this);
}

} // namespace aurivo

namespace aurivo {

void TfrmProject::NotifyResultsChanged() {
    results_->ResultsChanged(project_.get());
    emit resultsChanged(this);
}

void TfrmProject::NotifyProjectChanged() {
    results_->ProjectChanged(project_.get());
    emit projectChanged(this);
}

void TfrmProject::ShowResultClicked() {
    if (cbVisualResult->isChecked()) {
        results_->Open(*project_);
    } else {
        results_->Close();
    }
}

} // namespace aurivo
