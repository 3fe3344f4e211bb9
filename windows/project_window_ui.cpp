// The controls of the project window and their layout.
#include "project_window.h"

#include "app_paths.h"
#include "enclosure_file.h"
#include "enclosure_view.h"
#include "result_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace aurivo {

namespace {

// Shared by the Trace tab's box and its twin on the Job tab, so both show the same tooltip.
QString TraceTip() {
    return QStringLiteral("Show the solver's step-by-step reports on the Trace tab. A traced run "
                          "pauses on purpose at each report so that it can be read: it takes "
                          "much longer. Leave it off for real runs");
}

// Each button gets an object name, which is how Control<T>() finds it through findChild.
QPushButton* NamedButton(const QString& name, const QString& text, const QString& hint,
                         QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

// Driver tab: edit name, label, unit.
struct DriverRow {
    // Used three ways: as the edit's object name, as its key in driverEdits_, and as the name
    // ChooseDriver's values are keyed by.
    const char* name;
    const char* label;
    // An empty unit adds no unit label; see AddEdit.
    const char* unit;
};
// Thirteen rows. BuildDriverTab lays them out seven to a column, so they fill rows 0 to 6 of the
// first column and rows 0 to 5 of the second.
constexpr DriverRow kDriverRows[] = {
    {"edRe", "Re", "Ohm"},      {"edSd", "Sd", "cm2"},     {"edFs", "Fs", "Hz"},
    {"edVas", "Vas", "Liters"}, {"edQes", "Qes", ""},      {"edQms", "Qms", ""},
    {"edLe", "Le", "mH"},       {"edMms", "Mms", "Gramm"}, {"edCms", "Cms", "mm/N"},
    {"edRms", "Rms", "Ns/m"},   {"edBL", "BL", "T*m"},     {"edR", "R", "cm"},
    {"edQts", "Qts", ""}};

} // namespace

// The range always starts at 0. The caller sets the start value and places the spin box in a
// layout; only the parent is set here.
QSpinBox* TfrmProject::AddSpin(const QString& name, int step, int maximum) {
    auto* s = new QSpinBox(this);
    s->setObjectName(name);
    s->setRange(0, maximum);
    s->setSingleStep(step);
    return s;
}

// The page must already have a QGridLayout, because the static_cast does not check. The label goes
// in `column`, the edit in column + 1 and the unit, if any, in column + 2. So one entry takes up
// to three grid columns.
QLineEdit* TfrmProject::AddEdit(QWidget* page, const QString& name, const QString& label,
                                const QString& unit, int row, int column) {
    auto* grid = static_cast<QGridLayout*>(page->layout());
    auto* e = new QLineEdit(page);
    e->setObjectName(name);
    // Numbers of a few digits: wide enough for "10000.000", no wider.
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000.000")) + 12);
    grid->addWidget(new QLabel(label, page), row, column);
    grid->addWidget(e, row, column + 1);
    if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, page), row, column + 2);
    return e;
}

// Three group boxes across row 0 (grid size, driver position, 3D data storage). Row 1 holds
// compression, "Show Result", the hidden sample button and the walls edit.
QWidget* TfrmProject::BuildProjectTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbProject"));
    auto* layout = new QGridLayout(page);
    // Compact, so that the tab keeps the window's size.
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setVerticalSpacing(4);

    auto* global = new QGroupBox(QStringLiteral(" Global Dimension "), page);
    auto* g = new QGridLayout(global);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(2);
    // X and Y may go up to 1000000 cells; Z is capped at 512. All three step by 10, against 1 for
    // the driver position.
    edXp = AddSpin(QStringLiteral("edXp"), 10, 1000000);
    edYp = AddSpin(QStringLiteral("edYp"), 10, 1000000);
    edZp = AddSpin(QStringLiteral("edZp"), 10, 512);
    const QString axes[3] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    QSpinBox* sizes[3] = {edXp, edYp, edZp};
    // All three axes start at 50, and the driver position starts at 20 on each axis.
    for (int i = 0; i < 3; ++i) {
        sizes[i]->setValue(50);
        g->addWidget(new QLabel(axes[i], global), i, 0);
        g->addWidget(sizes[i], i, 1);
    }
    auto* optimize = NamedButton(QStringLiteral("sButton3"), QStringLiteral("Optimize"),
                                 QStringLiteral("Optimize project Dimension"), global);
    g->addWidget(optimize, 3, 0, 1, 2);
    connect(optimize, &QPushButton::clicked, this, &TfrmProject::Optimize);
    layout->addWidget(global, 0, 0);

    auto* position = new QGroupBox(QStringLiteral(" Driver Position "), page);
    auto* d = new QGridLayout(position);
    d->setContentsMargins(6, 4, 6, 4);
    d->setVerticalSpacing(2);
    edXd = AddSpin(QStringLiteral("edXd"), 1, 1000000);
    edYd = AddSpin(QStringLiteral("edYd"), 1, 1000000);
    edZd = AddSpin(QStringLiteral("edZd"), 1, 1000000);
    QSpinBox* places[3] = {edXd, edYd, edZd};
    for (int i = 0; i < 3; ++i) {
        places[i]->setValue(20);
        d->addWidget(new QLabel(axes[i], position), i, 0);
        d->addWidget(places[i], i, 1);
    }
    auto* autoPlace = NamedButton(QStringLiteral("sButton1"), QStringLiteral("Auto"),
                                  QStringLiteral("Auto Place Driver And Microphone"), position);
    d->addWidget(autoPlace, 3, 0, 1, 2);
    connect(autoPlace, &QPushButton::clicked, this, &TfrmProject::AutoPlaceDriver);
    layout->addWidget(position, 0, 1);

    // The button ids 0, 1 and 2 stand for None, File and Memory. DataModeClicked receives that id.
    auto* storage = new QGroupBox(QStringLiteral("3Ddata"), page);
    auto* dl = new QVBoxLayout(storage);
    dl->setContentsMargins(6, 4, 6, 4);
    dl->setSpacing(2);
    auto* mode = new QGroupBox(QStringLiteral(" Mode "), storage);
    mode->setObjectName(QStringLiteral("rgDataStoreMode"));
    auto* ml = new QVBoxLayout(mode);
    ml->setContentsMargins(6, 2, 6, 2);
    ml->setSpacing(0);
    rgDataStoreMode = new QButtonGroup(mode);
    const QString modes[3] = {QStringLiteral("None"), QStringLiteral("File"),
                              QStringLiteral("Memory")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(modes[i], mode);
        r->setObjectName(QStringLiteral("rbDataMode%1").arg(i));
        rgDataStoreMode->addButton(r, i);
        ml->addWidget(r);
    }
    // Memory is the default mode. setChecked does not emit idClicked, so this line does not call
    // DataModeClicked.
    rgDataStoreMode->button(2)->setChecked(true);
    // idClicked fires only on a user click. Code that checks a button, such as ProjectToControls,
    // does not run DataModeClicked.
    connect(rgDataStoreMode, &QButtonGroup::idClicked, this, &TfrmProject::DataModeClicked);
    dl->addWidget(mode);
    auto* clear = NamedButton(QStringLiteral("btnClearProject"), QStringLiteral("Clear"),
                              QStringLiteral("Clear All Data"), storage);
    connect(clear, &QPushButton::clicked, this, &TfrmProject::ClearProject);
    dl->addWidget(clear);
    layout->addWidget(storage, 0, 2);

    auto* bottom = new QHBoxLayout();
    bottom->addWidget(new QLabel(QStringLiteral("Compression"), page));
    cbCompressionLevel = new QComboBox(page);
    cbCompressionLevel->setObjectName(QStringLiteral("cbCompressionLevel"));
    // Thirteen items in all: None, Fastest, Default and Max at indices 0 to 3, then Level1 to
    // Level9 at 4 to 12. Compression stores the index, not the text.
    cbCompressionLevel->addItems({QStringLiteral("None"), QStringLiteral("Fastest"),
                                  QStringLiteral("Default"), QStringLiteral("Max")});
    for (int i = 1; i <= 9; ++i) cbCompressionLevel->addItem(QStringLiteral("Level%1").arg(i));
    // "Default" (index 2) is selected when the window opens.
    cbCompressionLevel->setCurrentIndex(2);
    // A compression change alone is not a change worth saving.
    connect(cbCompressionLevel, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) {
                // The index is -1 only when the box has no current item. That value is skipped so
                // that 255 is never stored.
                if (index >= 0) project_->Compression = static_cast<uint8_t>(index);
            });
    bottom->addWidget(cbCompressionLevel);
    cbVisualResult = new QCheckBox(QStringLiteral("Show Result"), page);
    cbVisualResult->setObjectName(QStringLiteral("cbVisualResult"));
    // clicked, unlike toggled, is not emitted by setChecked, so loading a project's setting
    // neither marks it nor opens the result windows.
    connect(cbVisualResult, &QCheckBox::clicked, this, [this] {
        Modified = true;
        ShowResultClicked();
    });
    bottom->addWidget(cbVisualResult);
    btnDefault = NamedButton(QStringLiteral("btnDefault"), QStringLiteral("Load Sample"),
                             QStringLiteral("Load Sample Data"), page);
    // Hidden, but still connected: the LoadSample action can be reached by calling it or by
    // showing the button.
    btnDefault->setVisible(false);
    connect(btnDefault, &QPushButton::clicked, this, &TfrmProject::LoadSample);
    bottom->addWidget(btnDefault);
    // The room's walls share the row, so that the tab keeps the window's size.
    bottom->addWidget(new QLabel(QStringLiteral("Room walls"), page));
    edFaces = new QLineEdit(page);
    edFaces->setObjectName(QStringLiteral("edFaces"));
    // A single 0 applies to all faces; the tooltip gives the six-value form.
    edFaces->setText(QStringLiteral("0"));
    edFaces->setToolTip(
        QStringLiteral("The room's walls: the reflection factor of the grid's faces, from 0 "
                       "(absorbing, a free field) to 1 (rigid). One value for all faces, or six "
                       "separated by commas: X low, X high, Y low, Y high, Z low, Z high"));
    edFaces->setMinimumWidth(
        edFaces->fontMetrics().horizontalAdvance(QStringLiteral("0.5,0.5,0.5")) + 12);
    // Stretch 1 gives the walls edit the row's spare width.
    bottom->addWidget(edFaces, 1);
    layout->addLayout(bottom, 1, 0, 1, 3);
    // The empty row 2 takes the spare height, so the groups stay pressed to the top.
    layout->setRowStretch(2, 1);
    return page;
}

// The edits are laid out seven to a column. Their labels and units share the grid with the
// Calculate and Database buttons, which sit in the second column's free last row.
QWidget* TfrmProject::BuildDriverTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbDriver"));
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    // Two columns, so that the tab keeps the window's size.
    constexpr int kRowsPerColumn = 7;
    // For example, index 8 (edCms) goes to row 8 % 7 = 1 at column 4, so its edit is in grid
    // column 5 and its unit in column 6.
    int index = 0;
    for (const DriverRow& r : kDriverRows) {
        QLineEdit* e = AddEdit(page, QString::fromLatin1(r.name), QString::fromLatin1(r.label),
                               QString::fromLatin1(r.unit), index % kRowsPerColumn,
                               index < kRowsPerColumn ? 0 : 4);
        // Keyed by object name, so ConnectModified and the driver dialog's values can find each
        // edit by its name.
        driverEdits_[e->objectName()] = e;
        ++index;
    }
    // Row 6 of the second column is empty because only six entries reach it (indices 7 to 12). The
    // buttons take that row across columns 4 to 6.
    const int row = kRowsPerColumn - 1;
    // Column 3 is a 12-pixel gap between the first column's unit labels and the second column's
    // labels.
    grid->setColumnMinimumWidth(3, 12);
    auto* calculate = NamedButton(QStringLiteral("btnUpdateDriver"), QStringLiteral("Calculate"),
                                  QString(), page);
    connect(calculate, &QPushButton::clicked, this, &TfrmProject::CalculateDriver);
    auto* database = NamedButton(QStringLiteral("btnDriverDatabase"), QStringLiteral("Database"),
                                 QString(), page);
    connect(database, &QPushButton::clicked, this, &TfrmProject::OpenDriverDatabase);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(calculate);
    buttons->addWidget(database);
    grid->addLayout(buttons, row, 4, 1, 3);
    grid->setRowStretch(kRowsPerColumn, 1);
    grid->setColumnStretch(7, 1);
    return page;
}

// The edits fill rows 0 to 5 in columns 0 to 2. The step group sits in column 3, and the Broadband
// and Trace switches take row 6.
QWidget* TfrmProject::BuildJobTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbJob"));
    (new QGridLayout(page))->setVerticalSpacing(2);
    edTimeStart =
        AddEdit(page, QStringLiteral("edTimeStart"), QStringLiteral("Time Start "), QString(), 0);
    edTimeEnd =
        AddEdit(page, QStringLiteral("edTimeEnd"), QStringLiteral("Time End"), QString(), 1);
    edFreqStart =
        AddEdit(page, QStringLiteral("edFreqStart"), QStringLiteral("Freq Start"), QString(), 2);
    edFreqEnd =
        AddEdit(page, QStringLiteral("edFreqEnd"), QStringLiteral("Freq End"), QString(), 3);
    edEo = AddEdit(page, QStringLiteral("edEo"), QStringLiteral("Eo"), QStringLiteral("V"), 4);
    edRg = AddEdit(page, QStringLiteral("edRg"), QStringLiteral("Rg"), QStringLiteral("Ohm"), 5);
    auto* steps = new QGroupBox(QStringLiteral("Freq Steps"), page);
    steps->setObjectName(QStringLiteral("srFreqSteps"));
    // Two columns of items: one column would not fit the window's height.
    auto* sl = new QGridLayout(steps);
    sl->setVerticalSpacing(2);
    srFreqSteps = new QButtonGroup(steps);
    // Seven items with ids 0 to 6, one per octave fraction. ShowFreqStep maps a stored ratio to
    // one of these ids or to the custom one.
    const char* items[] = {"1/1  Octave", "1/2  Octave", "1/3  Octave", "1/6  Octave",
                           "1/12 Octave", "1/24 Octave", "1/48 Octave"};
    int id = 0;
    for (const char* item : items) {
        auto* r = new QRadioButton(QString::fromLatin1(item), steps);
        r->setObjectName(QStringLiteral("rbFreqStep%1").arg(id));
        // id % 4 gives the row and id / 4 the column. Ids 0 to 3 fill column 0, ids 4 to 6 fill
        // rows 0 to 2 of column 1, and the cell at row 3, column 1 is left for the custom item.
        sl->addWidget(r, id % 4, id / 4);
        srFreqSteps->addButton(r, id++);
    }
    // A ratio of the file that is none of the items: shown as it is, so that
    // saving the project does not quietly change its plan.
    auto* custom = new QRadioButton(steps);
    custom->setObjectName(QStringLiteral("rbFreqStepCustom"));
    custom->setVisible(false);
    // Id 7 (kCustomFreqStep) follows the seven real items. It stays hidden until a file's ratio
    // matches none of them.
    srFreqSteps->addButton(custom, kCustomFreqStep);
    sl->addWidget(custom, 3, 1);
    // "1/6 Octave" (id 3) is the default step.
    srFreqSteps->button(3)->setChecked(true);
    // It spans rows 0 to 6 in column 3, to the right of the edits and their units.
    static_cast<QGridLayout*>(page->layout())->addWidget(steps, 0, 3, 7, 1, Qt::AlignTop);
    cbBroadband = new QCheckBox(QStringLiteral("Broadband"), page);
    cbBroadband->setObjectName(QStringLiteral("cbBroadband"));
    cbBroadband->setToolTip(
        QStringLiteral("The whole plan in one simulation driven by a voltage pulse, instead of "
                       "one simulation a frequency: many times faster; the time window is not "
                       "used"));
    // The job's trace switch, here where a run is set up; the Trace tab holds
    // its twin, which stays the one read and written.
    cbJobTrace = new QCheckBox(QStringLiteral("Trace"), page);
    cbJobTrace->setObjectName(QStringLiteral("cbJobTrace"));
    cbJobTrace->setToolTip(TraceTip());
    auto* switches = new QWidget(page);
    auto* switchRow = new QHBoxLayout(switches);
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->addWidget(cbBroadband);
    switchRow->addWidget(cbJobTrace);
    switchRow->addStretch();
    // Column 4's stretch and the empty row 7 take the spare room, keeping the controls at the top
    // left.
    static_cast<QGridLayout*>(page->layout())->addWidget(switches, 6, 0, 1, 3);
    static_cast<QGridLayout*>(page->layout())->setRowStretch(7, 1);
    static_cast<QGridLayout*>(page->layout())->setColumnStretch(4, 1);
    return page;
}

// BuildJobTab must run first, because cbJobTrace has to exist before it is connected here.
QWidget* TfrmProject::BuildTraceTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbTrace"));
    auto* layout = new QVBoxLayout(page);
    cbTrace = new QCheckBox(QStringLiteral("Trace"), page);
    cbTrace->setObjectName(QStringLiteral("cbTrace"));
    cbTrace->setToolTip(TraceTip());
    layout->addWidget(cbTrace);
    // setChecked with the same state emits nothing, so the twins do not loop.
    connect(cbTrace, &QCheckBox::toggled, cbJobTrace, &QCheckBox::setChecked);
    connect(cbJobTrace, &QCheckBox::toggled, cbTrace, &QCheckBox::setChecked);
    // Read-only: only AddLog and FlushLog write lines to it.
    memLog = new QPlainTextEdit(page);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    layout->addWidget(memLog);
    return page;
}

// The tabs are built in an order that matters. The Job tab comes before the Trace tab, which
// connects to its checkbox. ConnectModified runs after all edits exist, and FitToContents runs
// once the layout is complete.
void TfrmProject::BuildControls() {
    setWindowTitle(QStringLiteral("Aurivo Project"));
    resize(467, 310);
    setMinimumSize(460, 310);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl"));
    pages_->setUsesScrollButtons(false);
    tbProject_ = BuildProjectTab();
    tbEnclosure_ = BuildEnclosureTab();
    tbDriver_ = BuildDriverTab();
    tbJob_ = BuildJobTab();
    tbTrace_ = BuildTraceTab();
    pages_->addTab(tbProject_, QStringLiteral(" Project "));
    pages_->addTab(tbEnclosure_, QStringLiteral("Enclosure"));
    pages_->addTab(tbDriver_, QStringLiteral(" Driver "));
    pages_->addTab(tbJob_, QStringLiteral(" Job "));
    pages_->addTab(tbTrace_, QStringLiteral("Trace"));
    // Index 4 is the Trace tab. It stays hidden until ShowTraceTab, which the shortcut below
    // calls.
    pages_->setTabVisible(4, false);
    pages_->setCurrentIndex(0);
    layout->addWidget(pages_, 1);

    auto* panel = new QWidget(this);
    auto* pl = new QHBoxLayout(panel);
    pBar = new QProgressBar(panel);
    pBar->setObjectName(QStringLiteral("pBar"));
    pBar->setRange(0, 100);
    pBar->setFormat(QStringLiteral("%p%"));
    pBar->setVisible(false);
    pl->addWidget(pBar, 1);
    btnUpdate = NamedButton(QStringLiteral("btnUpdate"), QStringLiteral("Update"),
                            QStringLiteral("Update Project Data"), panel);
    btnCalc = NamedButton(QStringLiteral("btnCalc"), QStringLiteral("Calc"),
                          QStringLiteral("Calculate"), panel);
    btnStop = NamedButton(QStringLiteral("btnStop"), QStringLiteral("Stop"),
                          QStringLiteral("Stop Calculation"), panel);
    auto* polar = NamedButton(QStringLiteral("btnPolar"), QStringLiteral("Polar"),
                              QStringLiteral("Directivity: polar plot and map"), panel);
    connect(polar, &QPushButton::clicked, this, [this] {
        // The result windows draw the polar plot from the current project.
        if (project_) results_->OpenPolar(*project_);
    });
    connect(btnUpdate, &QPushButton::clicked, this, &TfrmProject::UpdateProject);
    connect(btnCalc, &QPushButton::clicked, this, &TfrmProject::Calc);
    connect(btnStop, &QPushButton::clicked, this, &TfrmProject::StopCalc);
    pl->addWidget(polar);
    pl->addWidget(btnUpdate);
    pl->addWidget(btnCalc);
    pl->addWidget(btnStop);
    // 41 pixels, or what the buttons need in a larger font.
    panel->setFixedHeight(std::max(41, pl->totalMinimumSize().height()));
    layout->addWidget(panel);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    status0_ = new QLabel(status);
    status0_->setObjectName(QStringLiteral("status0"));
    // Sized by its text: it tells the frequency, the plan and the time left.
    status0_->setMinimumWidth(100);
    status1_ = new QLabel(status);
    status1_->setObjectName(QStringLiteral("status1"));
    // Gives way to the progress text; a warning still shows what fits, and
    // whole in its tooltip.
    status1_->setMinimumWidth(60);
    status->addWidget(status0_);
    // Stretch 1 gives the second label all the width left over in the status bar.
    status->addWidget(status1_, 1);
    layout->addWidget(status);

    // Ctrl+Shift+F12 reveals the Trace tab.
    auto* chord = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), this);
    // The shortcut works only while focus is inside this window, so each open project window has
    // its own.
    chord->setContext(Qt::WidgetWithChildrenShortcut);
    connect(chord, &QShortcut::activated, this, &TfrmProject::ShowTraceTab);

    ConnectModified();
    FitToContents();
}

// Can be called again whenever the layout's needs change, as well as at the end of BuildControls.
void TfrmProject::FitToContents() {
    // The tabs' texts set the smallest size: in a larger font the window
    // grows rather than cutting them short.
    setMinimumSize(layout()->totalMinimumSize().expandedTo(QSize(460, 310)));
    // The window only grows here. A size already above the new minimum is kept.
    resize(size().expandedTo(minimumSize()));
}

// The compression box and "Show Result" are not connected here; their own handlers deal with them.
void TfrmProject::ConnectModified() {
    // Every edit of the three tabs and a "Freq Steps" click mark the project.
    auto mark = [this] { Modified = true; };
    for (QSpinBox* s : {edXp, edYp, edZp, edXd, edYd, edZd})
        connect(s, &QSpinBox::textChanged, this, mark);
    for (auto& [name, e] : driverEdits_)
        if (name != QStringLiteral("edQts")) connect(e, &QLineEdit::textChanged, this, mark);
    for (QLineEdit* e : {edTimeStart, edTimeEnd, edFreqStart, edFreqEnd, edEo, edRg, edFaces})
        connect(e, &QLineEdit::textChanged, this, mark);
    // Like the data mode, this reacts only to clicks, not to setChecked from ShowFreqStep.
    connect(srFreqSteps, &QButtonGroup::idClicked, this, mark);
}

// --- Enclosure tab ---------------------------------------------------------

namespace {

// An auto-raised tool button for the Enclosure tab's compact toolbar row.
QToolButton* SpeedButton(const QString& name, const QString& text, const QString& hint,
                         QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

// Uses the Enclosures folder shipped with the program when FindDataItem finds one. Otherwise it
// uses an Enclosures folder in the user's data folder, created if needed. If that folder cannot be
// created, it falls back to the home folder.
QString EnclosuresFolder() {
    const QString shipped = FindDataItem(QStringLiteral("Enclosures"));
    if (!shipped.isEmpty()) return shipped;
    // The dialogs would offer a folder that does not exist as a file name.
    const QString own = QDir(UserDataFolder()).filePath(QStringLiteral("Enclosures"));
    return QDir().mkpath(own) ? own : QDir::homePath();
}

const QString kEnclosureFilter = QStringLiteral("Enclosures (*.e3z);;All files (*)");

// Goes through wide strings, so file names outside Latin-1 reach std::filesystem whole.
std::filesystem::path QtPath(const QString& text) {
    return std::filesystem::path(text.toStdWString());
}

} // namespace

// The layer table and its buttons are on the left, the preview on the right. The layer picture
// sits as a small overlay in the preview's top-left corner and grows to cover it on a double
// click.
QWidget* TfrmProject::BuildEnclosureTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbEnclosure"));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* left = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    auto* add = SpeedButton(QStringLiteral("btnAddEncBitmap"), QStringLiteral("+"),
                            QStringLiteral("Add Bitmap"), page);
    auto* del = SpeedButton(QStringLiteral("btnAddDelBitmap"), QStringLiteral("-"),
                            QStringLiteral("Delete Bitmap"), page);
    auto* up = SpeedButton(QStringLiteral("btnEncUp"), QString(QChar(0x2191)),
                           QStringLiteral("Move Up"), page);
    auto* down = SpeedButton(QStringLiteral("btnEncDown"), QString(QChar(0x2193)),
                             QStringLiteral("Move Down"), page);
    auto* import = SpeedButton(QStringLiteral("btnImportEnclosure"), QStringLiteral("Import"),
                               QStringLiteral("Import Enclosure"), page);
    auto* exportButton = SpeedButton(QStringLiteral("btnExportEnclosure"), QStringLiteral("Export"),
                                     QStringLiteral("Export Enclosure"), page);
    for (QToolButton* b : {add, del, up, down, import, exportButton}) buttons->addWidget(b);
    buttons->addStretch(1);
    connect(add, &QToolButton::clicked, this, &TfrmProject::AddLayerBitmap);
    connect(del, &QToolButton::clicked, this, &TfrmProject::DeleteLayerBitmap);
    connect(up, &QToolButton::clicked, this, &TfrmProject::MoveLayerUp);
    connect(down, &QToolButton::clicked, this, &TfrmProject::MoveLayerDown);
    connect(import, &QToolButton::clicked, this, &TfrmProject::ImportEnclosureFile);
    connect(exportButton, &QToolButton::clicked, this, &TfrmProject::ExportEnclosureFile);
    left->addLayout(buttons);

    // Two columns: the layer count, which can be edited, and the bitmap's file name, which
    // FillLayerList makes read-only.
    lvEncBitmapList = new QTableWidget(0, 2, page);
    lvEncBitmapList->setObjectName(QStringLiteral("lvEncBitmapList"));
    lvEncBitmapList->setHorizontalHeaderLabels({QStringLiteral("Count"), QStringLiteral("File")});
    lvEncBitmapList->verticalHeader()->setVisible(false);
    lvEncBitmapList->setShowGrid(true);
    lvEncBitmapList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvEncBitmapList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvEncBitmapList->setEditTriggers(QAbstractItemView::DoubleClicked |
                                     QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::SelectedClicked);
    // The count column as wide as its header (and its counts) in any font.
    lvEncBitmapList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lvEncBitmapList->setColumnWidth(1, 200);
    lvEncBitmapList->setMinimumWidth(120);
    lvEncBitmapList->setMaximumWidth(250);
    // itemChanged also fires when FillLayerList and LayerCountEdited set cells themselves.
    // fillingLayers_ tells those changes apart from the user's.
    connect(lvEncBitmapList, &QTableWidget::itemChanged, this, &TfrmProject::LayerCountEdited);
    connect(lvEncBitmapList, &QTableWidget::itemSelectionChanged, this,
            &TfrmProject::ShowSelectedLayer);
    left->addWidget(lvEncBitmapList, 1);
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    GLSView = new EnclosureView(page);
    GLSView->setObjectName(QStringLiteral("EnclosurePreview"));
    right->addWidget(GLSView, 1);
    // A child of the preview rather than of the page, so that it is drawn over the preview at 49
    // by 44 pixels from its top-left corner.
    pnlEncImage = new QFrame(GLSView);
    pnlEncImage->setObjectName(QStringLiteral("pnlEncImage"));
    pnlEncImage->setFrameShape(QFrame::Box);
    pnlEncImage->setGeometry(0, 0, 49, 44);
    auto* imageLayout = new QVBoxLayout(pnlEncImage);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    encImage = new QLabel(pnlEncImage);
    encImage->setObjectName(QStringLiteral("encImage"));
    encImage->setScaledContents(true);
    // The filter routes double clicks on the picture to ToggleLayerPicture; see eventFilter.
    encImage->installEventFilter(this);
    imageLayout->addWidget(encImage);
    // Keeps the overlay above the preview.
    pnlEncImage->raise();

    auto* slices = new QHBoxLayout;
    cbSliceY = new QCheckBox(QStringLiteral("View Slice Y"), page);
    cbSliceY->setObjectName(QStringLiteral("cbSliceY"));
    cbSliceX = new QCheckBox(QStringLiteral("View Slice X"), page);
    cbSliceX->setObjectName(QStringLiteral("cbSliceX"));
    for (QCheckBox* box : {cbSliceY, cbSliceX}) {
        connect(box, &QCheckBox::toggled, this,
                [this] { GLSView->SetSlices(cbSliceY->isChecked(), cbSliceX->isChecked()); });
        slices->addWidget(box);
    }
    slices->addStretch(1);
    right->addLayout(slices);
    layout->addLayout(right, 1);
    return page;
}

void TfrmProject::RebuildEnclosure() {
    FillLayerList();
    RebuildPreview();
}

// Sets fillingLayers_ while the rows are rebuilt, so that the itemChanged signals from setItem do
// not reach LayerCountEdited as if they were edits.
void TfrmProject::FillLayerList() {
    const TEnclosure& enclosure = project_->Enclosure;
    fillingLayers_ = true;
    lvEncBitmapList->clearContents();
    lvEncBitmapList->setRowCount(enclosure.LayerCount());
    for (int row = 0; row < enclosure.LayerCount(); ++row) {
        lvEncBitmapList->setItem(
            row, 0, new QTableWidgetItem(QString::fromStdString(enclosure.LayerCountText(row))));
        auto* file = new QTableWidgetItem(QString::fromStdString(enclosure.LayerFileName(row)));
        file->setFlags(file->flags() & ~Qt::ItemIsEditable);
        lvEncBitmapList->setItem(row, 1, file);
    }
    fillingLayers_ = false;
}

// If BuildPreview throws, the error is shown and the preview keeps what it showed before.
void TfrmProject::RebuildPreview() {
    try {
        GLSView->SetPreview(project_->Enclosure.BuildPreview());
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(e.what()), QMessageBox::Critical);
    }
}

// The table allows one selected row at a time, so the first selected item's row is the layer; -1
// when nothing is selected.
int TfrmProject::SelectedLayer() const {
    const QList<QTableWidgetItem*> items = lvEncBitmapList->selectedItems();
    return items.isEmpty() ? -1 : items.constFirst()->row();
}

void TfrmProject::AddLayerBitmap() {
    // Without a project file there is no data folder: the bitmap would be
    // copied into whatever folder happens to be current.
    if (project_->FileName.empty()) {
        ShowMessage(QStringLiteral("Save Project First"), QMessageBox::Information);
        return;
    }
    const QString chosen = ChooseLayerBitmap();
    // The user is asked before anything changes. The results are cleared only after the layer has
    // really been added.
    if (chosen.isEmpty() || !AgreeToClearResults()) return;
    TEnclosure& enclosure = project_->Enclosure;
    const int before = enclosure.LayerCount();
    try {
        // Kept in memory until the project is saved.
        enclosure.InsertUnsavedLayer(0, QtPath(chosen), "1");
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(e.what()), QMessageBox::Critical);
        return;
    }
    // Marks the project and clears results only when the layer count has actually grown. An insert
    // that leaves the list as it was changes nothing.
    if (enclosure.LayerCount() != before) {
        Modified = true;
        ClearResults(); // computed with the enclosure before
    }
    RebuildEnclosure();
}

void TfrmProject::DeleteLayerBitmap() {
    const int row = SelectedLayer();
    // Returns without asking when no valid row is selected.
    if (row < 0 || row >= project_->Enclosure.LayerCount() || !AgreeToClearResults()) return;
    Modified = true;
    project_->Enclosure.DeleteLayer(row);
    ClearResults();
    // The picture may be the deleted layer's, so it is cleared instead of kept.
    encImage->clear();
    RebuildEnclosure();
}

void TfrmProject::MoveLayerUp() {
    const int row = SelectedLayer();
    // Row 0 is already at the top, so it cannot move up.
    if (row >= 1) SwapLayerRows(row, row - 1);
}

void TfrmProject::MoveLayerDown() {
    const int row = SelectedLayer();
    if (row >= 0 && row + 1 < project_->Enclosure.LayerCount()) SwapLayerRows(row, row + 1);
}

// The table is refilled first, then row b is selected, so the selection follows the moved layer to
// its new place.
void TfrmProject::SwapLayerRows(int a, int b) {
    if (!AgreeToClearResults()) return;
    project_->Enclosure.SwapLayers(a, b);
    ClearResults();
    FillLayerList();
    lvEncBitmapList->selectRow(b);
    RebuildPreview();
}

// Runs only for the user's edits in the count column, and applies them only if the new text parses
// as an integer of 0 or more. A valid change clears the results once the user agrees to it.
// Otherwise the cell gets the stored text back.
void TfrmProject::LayerCountEdited(QTableWidgetItem* item) {
    if (fillingLayers_ || item == nullptr || item->column() != 0) return;
    TEnclosure& enclosure = project_->Enclosure;
    const int row = item->row();
    if (row < 0 || row >= enclosure.LayerCount()) return;
    const std::string text = item->text().trimmed().toStdString();
    bool valid = true;
    try {
        // ParseInteger may throw on text it cannot read, such as "abc", which counts as invalid
        // just like "-3".
        valid = ParseInteger(text) >= 0;
    } catch (const std::exception&) {
        valid = false;
    }
    // Only a valid text that differs from the stored one needs the user's agreement. If the user
    // declines, the cell shows the stored text again.
    if (valid && text != enclosure.LayerCountText(row) && !AgreeToClearResults()) {
        // setText fires itemChanged again; the flag keeps that from coming back into this method.
        fillingLayers_ = true;
        item->setText(QString::fromStdString(enclosure.LayerCountText(row)));
        fillingLayers_ = false;
        return;
    }
    if (!valid) {
        // The model would fail on its next use of the count: keep the old one.
        ShowMessage(QStringLiteral("'%1' is not a valid layer count: enter a whole number of 0 "
                                   "or more.")
                        .arg(item->text()),
                    QMessageBox::Warning);
        fillingLayers_ = true;
        item->setText(QString::fromStdString(enclosure.LayerCountText(row)));
        fillingLayers_ = false;
        return;
    }
    // Text equal to the stored one, such as "2" left as "2", clears nothing. It is still passed to
    // UpdateLayer below with the same file name.
    if (text != enclosure.LayerCountText(row)) ClearResults();
    // The count is stored trimmed, so " 4 " is kept as "4".
    enclosure.UpdateLayer(row, enclosure.LayerFileName(row), text);
    RebuildPreview();
}

void TfrmProject::ShowSelectedLayer() {
    const int row = SelectedLayer();
    if (row < 0 || row >= project_->Enclosure.LayerCount()) return;
    const QTableWidgetItem* count = lvEncBitmapList->item(row, 0);
    // A row whose count cell is missing or empty shows no picture, and the previous picture is
    // left as it was.
    if (count == nullptr || count->text().isEmpty()) return;
    // The layer's bitmap as the model holds it: the same picture as the file
    // in the data folder, without reading that file again.
    encImage->setPixmap(QPixmap::fromImage(project_->Enclosure.LayerImage(row)));
}

// Each side is handled on its own. For example, with a 300 by 200 preview, a 49 by 44 panel
// becomes 300 by 200, and the next call makes it 50 by 50.
void TfrmProject::ToggleLayerPicture() {
    const int w = pnlEncImage->width() == GLSView->width() ? 50 : GLSView->width();
    const int h = pnlEncImage->height() == GLSView->height() ? 50 : GLSView->height();
    pnlEncImage->resize(w, h);
}

void TfrmProject::ExportEnclosureFile() {
    TTarvoProject& p = *project_;
    // The layer bitmaps live in the data folder, which only a saved project has.
    if (p.FileName.empty() && p.Enclosure.LayerCount() > 0) {
        ShowMessage(QStringLiteral("Save Project First"), QMessageBox::Information);
        return;
    }
    const QString chosen = ChooseEnclosureFile(true);
    if (chosen.isEmpty()) return;
    try {
        ExportEnclosure(p.Enclosure, p.DataFolder(), QtPath(chosen));
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(e.what()), QMessageBox::Critical);
    }
}

void TfrmProject::ImportEnclosureFile() {
    TTarvoProject& p = *project_;
    if (p.FileName.empty()) {
        ShowMessage(QStringLiteral("Save Project First"), QMessageBox::Information);
        return;
    }
    const QString chosen = ChooseEnclosureFile(false);
    // The user is asked only after choosing a file, so cancelling the dialog leaves the results
    // alone.
    if (chosen.isEmpty() || !AgreeToClearResults()) return;
    try {
        // Kept in memory until the project is saved.
        ReadEnclosureFile(p.Enclosure, QtPath(chosen));
    } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(e.what()), QMessageBox::Critical);
        return;
    }
    ClearResults(); // computed with the enclosure before
    encImage->clear();
    RebuildEnclosure();
    // Marked only after a successful read. A read that throws returns above without marking the
    // project or clearing results.
    Modified = true;
}

QString TfrmProject::ChooseLayerBitmap() {
    QFileDialog dialog(this, QStringLiteral("Add Bitmap"), QString(),
                       QStringLiteral("Bitmap files (*.bmp);;All files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Empty on cancel, which callers treat as "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString TfrmProject::ChooseEnclosureFile(bool save) {
    QFileDialog dialog(
        this, save ? QStringLiteral("Export Enclosure") : QStringLiteral("Import Enclosure"),
        EnclosuresFolder(), kEnclosureFilter);
    // A file name typed without a suffix gets ".e3z" added.
    dialog.setDefaultSuffix(QStringLiteral("e3z"));
    if (save)
        dialog.setAcceptMode(QFileDialog::AcceptSave);
    else
        dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void TfrmProject::wheelEvent(QWheelEvent* event) {
    // Reaches this window only when the child under the pointer did not accept the wheel. The
    // preview zooms by the vertical angle delta.
    GLSView->Zoom(event->angleDelta().y());
    QWidget::wheelEvent(event); // not marked as handled
}

bool TfrmProject::eventFilter(QObject* watched, QEvent* event) {
    if (watched == encImage && event->type() == QEvent::MouseButtonDblClick) {
        ToggleLayerPicture();
        // Returning true consumes the double click, so the label does not process it too.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace aurivo
