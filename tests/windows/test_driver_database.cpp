/*
 * Tests a dialog that lists driver makers from an SQLite file and shows one model's parameters in
 * read-only edits. The fixture creates a fresh temporary database in SetUp for each test, and each
 * test builds the dialog from that path. The tests check that makers are ordered by name and that
 * models load only when a maker's section opens. They also check the unit conversions of the shown
 * values, when Execute returns true, and that each dialog's database connection is released.
 * Finally they check behaviour on unusable files and the contents of the database built beside the
 * executables.
 */
#include "driver_database.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using aurivo::TfrmDriverDataBase;

namespace {

// Same tables as data/drivers.sql, with makers inserted out of name order and
// one maker without models.
void CreateFixture(const QString& path) {
    // The handles live in an inner scope so that the database object and its query are destroyed
    // before removeDatabase. Qt requires this before a connection can be removed.
    const QString name = QStringLiteral("driver_db_fixture");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        // Makers are inserted out of name order, with IDs 3, 1 and 2. Bravo, with ID 1, gets no
        // drivers, ACME gets two and Zeta gets one.
        const char* statements[] = {
            "create table companies (CompanyID integer primary key, name text not null)",
            "create index Company on companies (name)",
            "create table drivers (DriversID integer primary key, CompanyID integer, Model text,"
            " Re real, Sd real, Fs real, Vas real, Qes real, Qms real, Mms real, Cms real,"
            " Rms real, BL real, Le real, Qts real)",
            "insert into companies values (3, 'Zeta')",
            "insert into companies values (1, 'Bravo')",
            "insert into companies values (2, 'ACME')",
            "insert into drivers values (10, 2, 'A-100', 6.2, 0.0133, 40, 0.05, 0.5, 5.1,"
            " 0.0205, 1.2, 0.9, 7.1, 0.45, 0.46)",
            "insert into drivers values (11, 2, 'A-200', 3.3, 0.02, 30, 0.1, 0.4, 4, 0.03, 1.5,"
            " 1.1, 8, 0.7, 0.36)",
            "insert into drivers values (12, 3, 'Z-1', 7, 0.005, 80, 0.004, 0.6, 3, 0.004, 0.9,"
            " 0.5, 4.5, 0, 0.5)",
        };
        // A failing statement is printed together with SQLite's error text.
        for (const char* s : statements)
            ASSERT_TRUE(q.exec(QLatin1String(s))) << s << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// Each test gets its own temporary folder and database. Both go away when the test object is
// destroyed.
class DriverDataBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("drivers.db"));
        CreateFixture(path);
    }
    QTemporaryDir dir;
    QString path;
};

// Returns the makers in the order the tree shows them.
QStringList Makers(const TfrmDriverDataBase& dlg) {
    QStringList names;
    for (int i = 0; i < dlg.FrameBar->topLevelItemCount(); ++i)
        names << dlg.FrameBar->topLevelItem(i)->text(0);
    return names;
}

} // namespace

TEST_F(DriverDataBaseTest, ListsMakersByNameAndBuildsModelsOnDemand) {
    TfrmDriverDataBase dlg(nullptr, path);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Driver DataBase"));
    EXPECT_TRUE(dlg.Message().isEmpty());
    EXPECT_EQ(dlg.CompanyCount(), 3);
    EXPECT_EQ(Makers(dlg), (QStringList{"ACME", "Bravo", "Zeta"}));
    // -1 means a maker's models have not been loaded yet. This is distinct from 0, which means
    // loaded and empty.
    for (const char* maker : {"ACME", "Bravo", "Zeta"}) EXPECT_EQ(dlg.LoadedModelCount(maker), -1);

    // Opening a section by hand loads that maker's models only.
    dlg.FrameBar->topLevelItem(0)->setExpanded(true);
    EXPECT_EQ(dlg.LoadedModelCount("ACME"), 2);
    EXPECT_EQ(dlg.FrameBar->topLevelItem(0)->child(0)->text(0), QStringLiteral("A-100"));
    EXPECT_EQ(dlg.LoadedModelCount("Zeta"), -1);
    dlg.FrameBar->topLevelItem(0)->setExpanded(false);
    dlg.FrameBar->topLevelItem(0)->setExpanded(true); // reopening adds nothing twice
    EXPECT_EQ(dlg.LoadedModelCount("ACME"), 2);

    // A maker without models: an empty section, nothing to choose.
    EXPECT_FALSE(dlg.SelectModel("Bravo", "A-100"));
    EXPECT_EQ(dlg.LoadedModelCount("Bravo"), 0);
    EXPECT_FALSE(dlg.sButton1->isEnabled());
    // An unknown maker also fails.
    EXPECT_FALSE(dlg.SelectModel("Nobody", "A-100"));
}

// Sd is shown in cm² (0.0133 × 10000 = 133). Vas is shown in litres and Mms in grams (0.05 × 1000
// = 50 and 0.0205 × 1000 = 20.5). The other values appear as stored.
TEST_F(DriverDataBaseTest, ShowsTheChosenDriverInTheDialogUnits) {
    TfrmDriverDataBase dlg(nullptr, path);
    EXPECT_FALSE(dlg.sButton1->isEnabled()); // nothing chosen yet
    ASSERT_TRUE(dlg.SelectModel("ACME", "A-100"));
    EXPECT_TRUE(dlg.sButton1->isEnabled());
    EXPECT_EQ(dlg.edCompany->text(), QStringLiteral("ACME"));
    EXPECT_EQ(dlg.edModel->text(), QStringLiteral("A-100"));

    const struct {
        const char* edit;
        const char* text;
    } expected[] = {
        {"edRe", "6.2"},  {"edSd", "133"},  {"edFs", "40"},    {"edVas", "50"},
        {"edQes", "0.5"}, {"edQms", "5.1"}, {"edMms", "20.5"}, {"edCms", "1.2"},
        {"edRms", "0.9"}, {"edBL", "7.1"},  {"edLe", "0.45"},  {"edQts", "0.46"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(dlg.Value(e.edit), QLatin1String(e.text)) << e.edit;
        EXPECT_FALSE(dlg.findChild<QLineEdit*>(e.edit)->isEnabled()) << e.edit;
    }
    // Asking for an edit that does not exist gives an empty string.
    EXPECT_TRUE(dlg.Value("edNothing").isEmpty());

    // Choosing another maker's model replaces every value, the maker included.
    ASSERT_TRUE(dlg.SelectModel("Zeta", "Z-1"));
    EXPECT_EQ(dlg.edCompany->text(), QStringLiteral("Zeta"));
    EXPECT_EQ(dlg.Value("edSd"), QStringLiteral("50"));
    EXPECT_EQ(dlg.Value("edVas"), QStringLiteral("4"));
    EXPECT_EQ(dlg.Value("edMms"), QStringLiteral("4"));
    EXPECT_EQ(dlg.Value("edLe"), QStringLiteral("0"));
}

TEST_F(DriverDataBaseTest, ExecuteIsTrueOnlyForSelect) {
    TfrmDriverDataBase dlg(nullptr, path);
    ASSERT_TRUE(dlg.SelectModel("ACME", "A-200"));

    // The zero-delay timer fires only once Execute's event loop is running, and then presses the
    // dialog's second button.
    QTimer::singleShot(0, &dlg, [&] { dlg.sButton2->click(); });
    EXPECT_FALSE(dlg.Execute());
    QTimer::singleShot(0, &dlg, [&] { dlg.reject(); }); // Escape or the close box
    EXPECT_FALSE(dlg.Execute());
    QTimer::singleShot(0, &dlg, [&] { dlg.sButton1->click(); });
    // Only the first button makes Execute return true, and the chosen values stay in place
    // afterwards (0.02 m² shows as 200).
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Value("edSd"), QStringLiteral("200"));
}

// Each dialog opens its own named connection, so two dialogs add two connection names. Both are
// removed when the dialogs are destroyed.
TEST_F(DriverDataBaseTest, ReleasesItsConnection) {
    const QStringList before = QSqlDatabase::connectionNames();
    {
        TfrmDriverDataBase first(nullptr, path);
        TfrmDriverDataBase second(nullptr, path); // its own connection, not a shared one
        ASSERT_TRUE(first.SelectModel("ACME", "A-100"));
        ASSERT_TRUE(second.SelectModel("ACME", "A-200"));
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before.size() + 2);
    }
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

// Four sources cannot be used: a missing file, a file of arbitrary bytes, a zero-byte file and a
// folder. Each must give an empty dialog with a message and a disabled select button. Execute must
// still return false on cancel, and no connection may be left behind.
TEST(DriverDataBaseUnusable, StaysUsableAndEmptyWithAMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("missing.db");
    const QString damaged = dir.filePath("damaged.db");
    const QString empty = dir.filePath("empty.db");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(4096, '\0');
        // Fills the file with patterned bytes, so it is neither empty nor readable as a database.
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
        f.write(bytes);
    }
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // zero bytes: SQLite's empty database
    }
    for (const QString& file : {missing, damaged, empty, dir.path()}) {
        SCOPED_TRACE(file.toStdString());
        const QStringList before = QSqlDatabase::connectionNames();
        {
            TfrmDriverDataBase dlg(nullptr, file);
            EXPECT_EQ(dlg.CompanyCount(), 0);
            EXPECT_FALSE(dlg.Message().isEmpty());
            EXPECT_FALSE(dlg.sButton1->isEnabled());
            EXPECT_FALSE(dlg.SelectModel("ACME", "A-100"));
            EXPECT_TRUE(dlg.Value("edRe").isEmpty());
            // The cancel button still closes the dialog when nothing could be loaded.
            QTimer::singleShot(0, &dlg, [&] { dlg.sButton2->click(); });
            EXPECT_FALSE(dlg.Execute());
        }
        EXPECT_EQ(QSqlDatabase::connectionNames(), before);
    }
    // Read-only: looking at a missing database must not create it.
    EXPECT_FALSE(QFile::exists(missing));
}

// The database the build makes from data/drivers.sql, beside the executables.
TEST(DriverDataBaseBuilt, HoldsCompleteRealDrivers) {
    // The built database is expected beside the test executable.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/drivers.db");
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    const QString name = QStringLiteral("built_drivers_db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // The database is opened read-only so that the checks cannot change the built file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // next() moves to the single result row before its count is read.
        ASSERT_TRUE(q.exec("select count(*) from drivers") && q.next());
        EXPECT_GT(q.value(0).toInt(), 300);
        // Counts the rows where any of these parameters is not positive. Le alone may be zero.
        ASSERT_TRUE(q.exec("select count(*) from drivers where not (Re > 0 and Sd > 0 and Fs > 0"
                           " and Vas > 0 and Qes > 0 and Qms > 0 and Le >= 0)") &&
                    q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        ASSERT_TRUE(q.exec("select count(*) from drivers where not (Mms > 0 and Cms > 0"
                           " and Rms > 0 and BL > 0 and Qts > 0)") &&
                    q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        // The left join leaves name null for drivers whose CompanyID matches no company.
        ASSERT_TRUE(q.exec("select count(*) from drivers d left join companies c"
                           " on c.CompanyID = d.CompanyID where c.name is null") &&
                    q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    // This runs after the scope above, once no handle to the connection remains.
    QSqlDatabase::removeDatabase(name);

    // A published driver end to end: qspeakers gives Sd 0.005075 m², Vas 8.13 l,
    // Mms 3.23 g, Cms 2.25 mm/N; the dialog must show them in cm², litres, grams.
    TfrmDriverDataBase dlg(nullptr, path);
    EXPECT_GE(dlg.CompanyCount(), 10);
    ASSERT_TRUE(dlg.SelectModel("AUDAX", "HM100X0"));
    EXPECT_EQ(dlg.Value("edRe"), QStringLiteral("6.2"));
    // 0.005075 m² × 10000 = 50.75 cm².
    EXPECT_EQ(dlg.Value("edSd"), QStringLiteral("50.75"));
    EXPECT_EQ(dlg.Value("edVas"), QStringLiteral("8.13"));
    EXPECT_EQ(dlg.Value("edMms"), QStringLiteral("3.23"));
    EXPECT_EQ(dlg.Value("edCms"), QStringLiteral("2.25"));
    EXPECT_EQ(dlg.Value("edLe"), QStringLiteral("0.26"));
    EXPECT_EQ(dlg.Value("edFs"), QStringLiteral("59"));
}
