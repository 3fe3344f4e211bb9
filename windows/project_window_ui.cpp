// The controls of the project window and their layout.
#include "project_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace aurivo {

namespace {

QPushButton* NamedButton(const QString& name, const QString& text, const QString& hint,
                         QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

// Driver tab: edit name, label, unit.
struct DriverRow {
    const char* name;
    const char* label;
    const char* unit;
};
constexpr DriverRow kDriverRows[] = {
    {"edRe", "Re", "Ohm"},      {"edSd", "Sd", "cm2"},     {"edFs", "Fs", "Hz"},
    {"edVas", "Vas", "Liters"}, {"edQes", "Qes", ""},      {"edQms", "Qms", ""},
    {"edLe", "Le", "mH"},       {"edMms", "Mms", "Gramm"}, {"edCms", "Cms", "mm/N"},
    {"edRms", "Rms", "Ns/m"},   {"edBL", "BL", "T*m"},     {"edR", "R", "cm"},
    {"edQts", "Qts", ""}};

} // namespace

QSpinBox* TfrmProject::AddSpin(const QString& name, int step, int maximum) {
    auto* s = new QSpinBox(this);
    s->setObjectName(name);
    s->setRange(0, maximum);
    s->setSingleStep(step);
    return s;
}

QLineEdit* TfrmProject::AddEdit(QWidget* page, const QString& name, const QString& label,
                                const QString& unit, int row) {
    auto* grid = static_cast<QGridLayout*>(page->layout());
    auto* e = new QLineEdit(page);
    e->setObjectName(name);
    grid->addWidget(new QLabel(label, page), row, 0);
    grid->addWidget(e, row, 1);
    if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, page), row, 2);
    return e;
}

QWidget* TfrmProject::BuildProjectTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbProject"));
    auto* layout = new QGridLayout(page);

    auto* global = new QGroupBox(QStringLiteral(" Global Dimension "), page);
    auto* g = new QGridLayout(global);
    edXp = AddSpin(QStringLiteral("edXp"), 10, 1000000);
    edYp = AddSpin(QStringLiteral("edYp"), 10, 1000000);
    edZp = AddSpin(QStringLiteral("edZp"), 10, 512);
    const QString axes[3] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    QSpinBox* sizes[3] = {edXp, edYp, edZp};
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

    auto* storage = new QGroupBox(QStringLiteral("3Ddata"), page);
    auto* dl = new QVBoxLayout(storage);
    auto* mode = new QGroupBox(QStringLiteral(" Mode "), storage);
    mode->setObjectName(QStringLiteral("rgDataStoreMode"));
    auto* ml = new QVBoxLayout(mode);
    rgDataStoreMode = new QButtonGroup(mode);
    const QString modes[3] = {QStringLiteral("None"), QStringLiteral("File"),
                              QStringLiteral("Memory")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(modes[i], mode);
        r->setObjectName(QStringLiteral("rbDataMode%1").arg(i));
        rgDataStoreMode->addButton(r, i);
        ml->addWidget(r);
    }
    rgDataStoreMode->button(2)->setChecked(true);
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
    cbCompressionLevel->addItems({QStringLiteral("None"), QStringLiteral("Fastest"),
                                  QStringLiteral("Default"), QStringLiteral("Max")});
    for (int i = 1; i <= 9; ++i) cbCompressionLevel->addItem(QStringLiteral("Level%1").arg(i));
    cbCompressionLevel->setCurrentIndex(2);
    // A compression change alone is not a change worth saving.
    connect(cbCompressionLevel, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) {
                if (index >= 0) project_->Compression = static_cast<uint8_t>(index);
            });
    bottom->addWidget(cbCompressionLevel);
    cbVisualResult = new QCheckBox(QStringLiteral("Show Result"), page);
    cbVisualResult->setObjectName(QStringLiteral("cbVisualResult"));
    connect(cbVisualResult, &QCheckBox::clicked, this, [this] { Modified = true; });
    bottom->addWidget(cbVisualResult);
    btnDefault = NamedButton(QStringLiteral("btnDefault"), QStringLiteral("Load Sample"),
                             QStringLiteral("Load Sample Data"), page);
    btnDefault->setVisible(false);
    connect(btnDefault, &QPushButton::clicked, this, &TfrmProject::LoadSample);
    bottom->addWidget(btnDefault);
    bottom->addStretch();
    layout->addLayout(bottom, 1, 0, 1, 3);
    layout->setRowStretch(2, 1);
    return page;
}

QWidget* TfrmProject::BuildDriverTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbDriver"));
    auto* grid = new QGridLayout(page);
    int row = 0;
    for (const DriverRow& r : kDriverRows) {
        QLineEdit* e = AddEdit(page, QString::fromLatin1(r.name), QString::fromLatin1(r.label),
                               QString::fromLatin1(r.unit), row++);
        driverEdits_[e->objectName()] = e;
    }
    auto* calculate = NamedButton(QStringLiteral("btnUpdateDriver"), QStringLiteral("Calculate"),
                                  QString(), page);
    connect(calculate, &QPushButton::clicked, this, &TfrmProject::CalculateDriver);
    auto* database = NamedButton(QStringLiteral("btnDriverDatabase"), QStringLiteral("Database"),
                                 QString(), page);
    connect(database, &QPushButton::clicked, this, &TfrmProject::OpenDriverDatabase);
    grid->addWidget(calculate, 0, 3);
    grid->addWidget(database, 1, 3);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TfrmProject::BuildJobTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbJob"));
    new QGridLayout(page);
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
    auto* sl = new QVBoxLayout(steps);
    srFreqSteps = new QButtonGroup(steps);
    const char* items[] = {"1/1  Octave", "1/2  Octave", "1/3  Octave", "1/6  Octave",
                           "1/12 Octave", "1/24 Octave", "1/48 Octave"};
    int id = 0;
    for (const char* item : items) {
        auto* r = new QRadioButton(QString::fromLatin1(item), steps);
        r->setObjectName(QStringLiteral("rbFreqStep%1").arg(id));
        srFreqSteps->addButton(r, id++);
        sl->addWidget(r);
    }
    srFreqSteps->button(3)->setChecked(true);
    static_cast<QGridLayout*>(page->layout())->addWidget(steps, 0, 3, 7, 1);
    static_cast<QGridLayout*>(page->layout())->setRowStretch(6, 1);
    return page;
}

QWidget* TfrmProject::BuildTraceTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbTrace"));
    auto* layout = new QVBoxLayout(page);
    cbTrace = new QCheckBox(QStringLiteral("Trace"), page);
    cbTrace->setObjectName(QStringLiteral("cbTrace"));
    layout->addWidget(cbTrace);
    memLog = new QPlainTextEdit(page);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    layout->addWidget(memLog);
    return page;
}

void TfrmProject::BuildControls() {
    setWindowTitle(QStringLiteral("Aurivo Project"));
    resize(467, 310);
    setMinimumSize(460, 310);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl"));
    pages_->setUsesScrollButtons(false);
    tbProject_ = BuildProjectTab();
    tbEnclosure_ = new QWidget(this); // its layer list and preview come later
    tbEnclosure_->setObjectName(QStringLiteral("tbEnclosure"));
    tbDriver_ = BuildDriverTab();
    tbJob_ = BuildJobTab();
    tbTrace_ = BuildTraceTab();
    pages_->addTab(tbProject_, QStringLiteral(" Project "));
    pages_->addTab(tbEnclosure_, QStringLiteral("Enclosure"));
    pages_->addTab(tbDriver_, QStringLiteral(" Driver "));
    pages_->addTab(tbJob_, QStringLiteral(" Job "));
    pages_->addTab(tbTrace_, QStringLiteral("Trace"));
    pages_->setTabVisible(4, false);
    pages_->setCurrentIndex(0);
    layout->addWidget(pages_, 1);

    auto* panel = new QWidget(this);
    panel->setFixedHeight(41);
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
    connect(btnUpdate, &QPushButton::clicked, this, &TfrmProject::UpdateProject);
    connect(btnCalc, &QPushButton::clicked, this, &TfrmProject::Calc);
    connect(btnStop, &QPushButton::clicked, this, &TfrmProject::StopCalc);
    pl->addWidget(btnUpdate);
    pl->addWidget(btnCalc);
    pl->addWidget(btnStop);
    layout->addWidget(panel);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    status0_ = new QLabel(status);
    status0_->setObjectName(QStringLiteral("status0"));
    status0_->setFixedWidth(100);
    status1_ = new QLabel(status);
    status1_->setObjectName(QStringLiteral("status1"));
    status1_->setMinimumWidth(200);
    status->addWidget(status0_);
    status->addWidget(status1_, 1);
    layout->addWidget(status);

    // Ctrl+Shift+F12 reveals the Trace tab.
    auto* chord = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), this);
    chord->setContext(Qt::WidgetWithChildrenShortcut);
    connect(chord, &QShortcut::activated, this, &TfrmProject::ShowTraceTab);

    ConnectModified();
}

void TfrmProject::ConnectModified() {
    // Every edit of the three tabs and a "Freq Steps" click mark the project.
    auto mark = [this] { Modified = true; };
    for (QSpinBox* s : {edXp, edYp, edZp, edXd, edYd, edZd})
        connect(s, &QSpinBox::textChanged, this, mark);
    for (auto& [name, e] : driverEdits_)
        if (name != QStringLiteral("edQts")) connect(e, &QLineEdit::textChanged, this, mark);
    for (QLineEdit* e : {edTimeStart, edTimeEnd, edFreqStart, edFreqEnd, edEo, edRg})
        connect(e, &QLineEdit::textChanged, this, mark);
    connect(srFreqSteps, &QButtonGroup::idClicked, this, mark);
}

} // namespace aurivo
