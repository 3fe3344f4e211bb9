/*
 * A modal dialog that browses a SQLite driver database. Each instance opens its own read-only
 * connection, and the constructor lists every company as a top-level tree item. A company's models
 * are queried only when its section is first expanded. Making a model the current item reads its
 * full row and fills the display edits, scaling some fields to the dialog's units, and that first
 * successful read enables "Select". The public query and selection methods drive the same tree
 * paths a user's clicks take, and the destructor closes and unregisters the connection.
 */
#include "driver_database.h"

#include "app_paths.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace aurivo {

namespace {

constexpr int kIdRole = Qt::UserRole;          // CompanyID of a maker, DriversID of a model
constexpr int kIsModelRole = Qt::UserRole + 1; // true on model items
// Only maker items carry this role, so LoadedModelCount reads it from a maker alone.
constexpr int kBuiltRole = Qt::UserRole + 2;   // a maker's models have been loaded

QString NewConnectionName() {
    // Every dialog gets its own connection so that two dialogs (or a test's
    // fixture connection) never share or remove each other's.
    static QAtomicInteger<int> counter = 0;
    // fetchAndAddRelaxed returns the old value, so the first dialog gets "aurivo_drivers_0", the
    // next "aurivo_drivers_1", and so on.
    return QStringLiteral("aurivo_drivers_%1").arg(counter.fetchAndAddRelaxed(1));
}

// The field's own text ("." decimals whatever the locale); empty for NULL.
QString FieldText(const QSqlQuery& q, const char* field) {
    const QVariant v = q.value(QLatin1String(field));
    return v.isNull() ? QString() : v.toString();
}

// The field scaled to the dialog's unit, in the shortest form of up to 15 digits.
QString ScaledText(const QSqlQuery& q, const char* field, double factor) {
    const QVariant v = q.value(QLatin1String(field));
    bool ok = false;
    const double x = v.toDouble(&ok);
    // A non-numeric or NULL field gives an empty text. The 15-digit 'g' form drops floating noise:
    // a product of 51.99999999999999 prints as "52".
    return v.isNull() || !ok ? QString() : QString::number(x * factor, 'g', 15);
}

} // namespace

TfrmDriverDataBase::TfrmDriverDataBase(QWidget* parent, const QString& databasePath)
    : QDialog(parent), connectionName_(NewConnectionName()) {
    // The controls come first because FormCreate clears FrameBar and reports problems through
    // lbMessage.
    BuildControls();
    FormCreate(databasePath);
}

TfrmDriverDataBase::~TfrmDriverDataBase() {
    // removeDatabase wants no QSqlDatabase or QSqlQuery of the connection alive.
    if (QSqlDatabase::contains(connectionName_)) {
        {
            // The handle lives in its own block, so it is destroyed before removeDatabase runs.
            QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

void TfrmDriverDataBase::BuildControls() {
    setObjectName(QStringLiteral("frmDriverDataBase"));
    setWindowTitle(QStringLiteral("Driver DataBase"));
    resize(615, 399);

    FrameBar = new QTreeWidget(this);
    FrameBar->setObjectName(QStringLiteral("FrameBar"));
    FrameBar->setHeaderHidden(true);
    FrameBar->setColumnCount(1);
    FrameBar->setRootIsDecorated(true);
    FrameBar->setFixedWidth(226);
    FrameBar->setMinimumHeight(324);
    // Expanding a maker loads its models; a model becoming the current item shows its values.
    connect(FrameBar, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { BuildSection(item); });
    connect(FrameBar, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { ShowDriver(item); });
    connect(FrameBar, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        // A double click accepts only on a model whose values were read, which is what enables
        // "Select".
        if (item != nullptr && item->data(0, kIsModelRole).toBool() && sButton1->isEnabled())
            accept();
    });

    auto makeEdit = [this](const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setEnabled(false); // display only
        return edit;
    };
    edCompany = makeEdit(QStringLiteral("edCompany"));
    edModel = makeEdit(QStringLiteral("edModel"));
    for (QLineEdit* e : {edCompany, edModel}) {
        e->setFrame(false);
        e->setFixedWidth(150);
    }

    struct Row {
        QLineEdit** edit;
        const char* name;
        const char* label;
        const char* unit;
    };
    // Each row holds the address of its member pointer, so the loop below can create the edit and
    // store it in the right field.
    const Row rows[] = {
        {&edRe, "edRe", "Re", "Ohm"},      {&edSd, "edSd", "Sd", "cm2"},
        {&edFs, "edFs", "Fs", "Hz"},       {&edVas, "edVas", "Vas", "Liters"},
        {&edQes, "edQes", "Qes", ""},      {&edQms, "edQms", "Qms", ""},
        {&edMms, "edMms", "Mms", "Gramm"}, {&edCms, "edCms", "Cms", "mm/N"},
        {&edRms, "edRms", "Rms", "Ns/m"},  {&edBL, "edBL", "BL", "T*m"},
        {&edLe, "edLe", "Le", "mH"},       {&edQts, "edQts", "Qts", ""},
    };

    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("Company"), this), 0, 0);
    head->addWidget(edCompany, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("Model"), this), 1, 0);
    head->addWidget(edModel, 1, 1);
    head->setColumnStretch(2, 1);

    // Two columns of six: label, edit, unit.
    auto* values = new QGridLayout;
    constexpr int kPerColumn = 6;
    for (int i = 0; i < 12; ++i) {
        const Row& r = rows[i];
        *r.edit = makeEdit(QLatin1String(r.name));
        // These entries are keyed by object name, which is how Value finds an edit.
        valueEdits_.insert(QLatin1String(r.name), *r.edit);
        const int row = i % kPerColumn;
        // For example, i = 7 ("Mms") goes to row 1, with its label in column 3, the edit in column
        // 4 and the unit in column 5.
        const int col = (i / kPerColumn) * 3;
        values->addWidget(new QLabel(QLatin1String(r.label), this), row, col);
        values->addWidget(*r.edit, row, col + 1);
        values->addWidget(new QLabel(QLatin1String(r.unit), this), row, col + 2);
    }

    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setWordWrap(true);
    lbMessage->setStyleSheet(QStringLiteral("color: #b00000;"));
    lbMessage->setVisible(false);

    auto* right = new QVBoxLayout;
    right->addLayout(head);
    right->addSpacing(8);
    right->addLayout(values);
    right->addWidget(lbMessage);
    right->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(FrameBar);
    top->addLayout(right, 1);

    sButton1 = new QPushButton(QStringLiteral("Select"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setDefault(true);
    sButton1->setEnabled(false); // until a model is chosen: nothing to copy before
    sButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    connect(sButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(sButton2, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(41);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->addStretch(1);
    buttons->addWidget(sButton1);
    buttons->addWidget(sButton2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(bottom);
}

void TfrmDriverDataBase::FormCreate(const QString& databasePath) {
    FrameBar->clear();
    const QString path =
        databasePath.isEmpty() ? FindDataItem(QStringLiteral("drivers.db")) : databasePath;
    // An empty path means FindDataItem found nothing.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ShowMessage(path.isEmpty()
                        ? QStringLiteral("The driver database \"drivers.db\" was not found.")
                        : QStringLiteral("The driver database \"%1\" was not found.").arg(path));
        return;
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path);
    // The connection is read-only, so nothing the dialog does can change the database.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        ShowMessage(QStringLiteral("Cannot open the driver database \"%1\": %2")
                        .arg(path, db.lastError().text()));
        return;
    }

    // Index order of "Company" (by name); the id only breaks ties.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select CompanyID, name from companies order by name, CompanyID"))) {
        // A damaged file opens lazily and fails here ("file is not a database").
        ShowMessage(QStringLiteral("Cannot read the driver database \"%1\": %2")
                        .arg(path, q.lastError().text()));
        return;
    }
    while (q.next()) {
        // Column 1 is the name and column 0 is the id, as ordered in the select above.
        auto* maker = new QTreeWidgetItem(FrameBar, QStringList{q.value(1).toString()});
        maker->setData(0, kIdRole, q.value(0));
        maker->setData(0, kIsModelRole, false);
        maker->setData(0, kBuiltRole, false);
        // Models are loaded when the section is first opened.
        maker->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

void TfrmDriverDataBase::BuildSection(QTreeWidgetItem* maker) {
    if (maker == nullptr || maker->data(0, kIsModelRole).toBool() ||
        maker->data(0, kBuiltRole).toBool())
        return;
    // The section is marked built before the query, so a failed query is not repeated on the next
    // expansion; the section then stays empty.
    maker->setData(0, kBuiltRole, true);
    // A maker without models loses its expand arrow once the query has run.
    maker->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);

    // The connection already exists and is open here, because maker items are only created after
    // FormCreate opened it.
    QSqlQuery q(QSqlDatabase::database(connectionName_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "select DriversID, Model from drivers where CompanyID = ? order by DriversID"));
    q.addBindValue(maker->data(0, kIdRole));
    if (!q.exec()) {
        ShowMessage(QStringLiteral("Cannot read the models of \"%1\": %2")
                        .arg(maker->text(0), q.lastError().text()));
        return;
    }
    while (q.next()) {
        auto* model = new QTreeWidgetItem(maker, QStringList{q.value(1).toString()});
        model->setData(0, kIdRole, q.value(0));
        model->setData(0, kIsModelRole, true);
    }
}

void TfrmDriverDataBase::ShowDriver(QTreeWidgetItem* item) {
    // Maker items and cleared selections leave the edits as they are.
    if (item == nullptr || !item->data(0, kIsModelRole).toBool()) return;

    QSqlQuery q(QSqlDatabase::database(connectionName_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select * from drivers where DriversID = ?"));
    q.addBindValue(item->data(0, kIdRole));
    // A missing row also lands here, and then lastError may have no text.
    if (!q.exec() || !q.next()) {
        ShowMessage(QStringLiteral("Cannot read the driver \"%1\": %2")
                        .arg(item->text(0), q.lastError().text()));
        return;
    }
    // The company is taken from the tree, not from the row.
    edCompany->setText(item->parent() != nullptr ? item->parent()->text(0) : QString());
    edModel->setText(FieldText(q, "Model"));
    edRe->setText(FieldText(q, "Re"));
    edSd->setText(ScaledText(q, "Sd", 10000.0)); // m² -> cm²
    edFs->setText(FieldText(q, "Fs"));
    edVas->setText(ScaledText(q, "Vas", 1000.0)); // m³ -> litres
    edQes->setText(FieldText(q, "Qes"));
    edQms->setText(FieldText(q, "Qms"));
    edMms->setText(ScaledText(q, "Mms", 1000.0)); // kg -> g
    edCms->setText(FieldText(q, "Cms"));
    edRms->setText(FieldText(q, "Rms"));
    edBL->setText(FieldText(q, "BL"));
    edLe->setText(FieldText(q, "Le"));
    edQts->setText(FieldText(q, "Qts"));
    // Once enabled, "Select" stays enabled for the rest of the dialog's life.
    sButton1->setEnabled(true);
}

void TfrmDriverDataBase::ShowMessage(const QString& text) {
    lbMessage->setText(text);
    // An empty text hides the label.
    lbMessage->setVisible(!text.isEmpty());
}

// Names are compared exactly; with duplicate company names the first one in the list wins.
QTreeWidgetItem* TfrmDriverDataBase::FindCompany(const QString& company) const {
    for (int i = 0; i < FrameBar->topLevelItemCount(); ++i) {
        QTreeWidgetItem* maker = FrameBar->topLevelItem(i);
        if (maker->text(0) == company) return maker;
    }
    return nullptr;
}

bool TfrmDriverDataBase::Execute() {
    return exec() == QDialog::Accepted;
}

QString TfrmDriverDataBase::Value(const QString& editName) const {
    const QLineEdit* edit = valueEdits_.value(editName, nullptr);
    return edit != nullptr ? edit->text() : QString();
}

int TfrmDriverDataBase::CompanyCount() const {
    return FrameBar->topLevelItemCount();
}

int TfrmDriverDataBase::LoadedModelCount(const QString& company) const {
    const QTreeWidgetItem* maker = FindCompany(company);
    // Returns -1 when the company is unknown or its section is not built yet, and 0 when it is
    // built but has no models.
    if (maker == nullptr || !maker->data(0, kBuiltRole).toBool()) return -1;
    return maker->childCount();
}

bool TfrmDriverDataBase::SelectModel(const QString& company, const QString& model) {
    QTreeWidgetItem* maker = FindCompany(company);
    if (maker == nullptr) return false;
    maker->setExpanded(true); // builds the section through itemExpanded
    BuildSection(maker);      // in case the view did not signal (already expanded)
    for (int i = 0; i < maker->childCount(); ++i) {
        QTreeWidgetItem* item = maker->child(i);
        if (item->text(0) != model) continue;
        // When the item is already current, currentItemChanged does not fire, so the values are
        // read directly.
        if (FrameBar->currentItem() == item)
            ShowDriver(item);
        else
            FrameBar->setCurrentItem(item);
        // The result checks that the edits now show the requested model. With duplicate model
        // names only the first one is tried.
        return edModel->text() == model;
    }
    return false;
}

QString TfrmDriverDataBase::Message() const {
    return lbMessage->text();
}

} // namespace aurivo
