// The driver database dialog: pick a maker's driver model from the read-only
// SQLite database "drivers.db" and show its parameters in the Driver tab's units.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace aurivo {

class TfrmDriverDataBase : public QDialog {
    Q_OBJECT

public:
    // An empty path looks the database up with FindDataItem("drivers.db").
    explicit TfrmDriverDataBase(QWidget* parent = nullptr, const QString& databasePath = {});
    ~TfrmDriverDataBase() override;

    // Shows the dialog modally; true exactly when it was closed with "Select".
    bool Execute();

    // The text of one of the twelve value edits ("edRe" ... "edQts"), or empty.
    QString Value(const QString& editName) const;

    int CompanyCount() const;
    // Models of a maker once its section has been opened; -1 while not built yet
    // or when there is no such maker.
    int LoadedModelCount(const QString& company) const;
    // Opens the maker's section and chooses the model, as a click would.
    bool SelectModel(const QString& company, const QString& model);
    // Why the list is empty (database missing or unreadable); empty when fine.
    QString Message() const;

    QTreeWidget* FrameBar = nullptr;
    QLineEdit* edCompany = nullptr;
    QLineEdit* edModel = nullptr;
    QLineEdit* edRe = nullptr;
    QLineEdit* edSd = nullptr;
    QLineEdit* edFs = nullptr;
    QLineEdit* edVas = nullptr;
    QLineEdit* edQes = nullptr;
    QLineEdit* edQms = nullptr;
    QLineEdit* edMms = nullptr;
    QLineEdit* edCms = nullptr;
    QLineEdit* edRms = nullptr;
    QLineEdit* edBL = nullptr;
    QLineEdit* edLe = nullptr;
    QLineEdit* edQts = nullptr;
    QLabel* lbMessage = nullptr;
    QPushButton* sButton1 = nullptr; // "Select"
    QPushButton* sButton2 = nullptr; // "Cancel"

private:
    void BuildControls();
    void FormCreate(const QString& databasePath);
    void BuildSection(QTreeWidgetItem* maker);
    void ShowDriver(QTreeWidgetItem* item);
    void ShowMessage(const QString& text);
    QTreeWidgetItem* FindCompany(const QString& company) const;

    QString connectionName_;
    QMap<QString, QLineEdit*> valueEdits_;
};

} // namespace aurivo
