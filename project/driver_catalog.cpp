/*
 * Reads the SQLite driver database through Qt SQL and copies a chosen driver's parameters into a
 * project. Each lookup opens its own read-only connection, reads every driver with its maker's
 * name ordered by maker and model, and then filters in memory by case-insensitive matching. Exact
 * matches are used for DriverByName and substrings for FindDrivers, with up to five substring
 * suggestions when no exact match exists.
 */
#include "driver_catalog.h"

#include "project_types.h"
#include "regular_file.h"
#include "tarvo_project.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cctype>

namespace aurivo {

namespace {

// Messages built piece by piece: GCC 12 warns falsely on "text" + string.
std::string Message(const char* head, const QString& path, const QString& reason) {
    std::string text = head;
    text += " \"";
    text += path.toStdString();
    text += "\": ";
    text += reason.toStdString();
    return text;
}

// The character is passed through unsigned char so that tolower never sees a negative value. Only
// single-byte letters are folded.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// One read-only connection for the life of a call; removed afterwards, which
// Qt allows only once no query of it is alive.
class Connection {
public:
    explicit Connection(const QString& path) {
        // An atomic counter gives each Connection its own name, so concurrent or nested lookups
        // never share a Qt connection.
        static QAtomicInteger<int> counter = 0;
        name_ = QStringLiteral("aurivo_catalog_%1").arg(counter.fetchAndAddRelaxed(1));
        if (const QString why = NotARegularFile(path); !why.isEmpty())
            throw Error(Message("Cannot open the driver database", path, why));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw Error(Message("Cannot open the driver database", path, db.lastError().text()));
    }
    // The QSqlDatabase handle lives in an inner scope and is destroyed before removeDatabase, so
    // no handle of the connection is left alive at removal.
    ~Connection() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    QSqlDatabase Database() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

std::vector<DriverRecord> AllDrivers(const QString& path) {
    std::vector<DriverRecord> drivers;
    Connection connection(path);
    {
        QSqlQuery q(connection.Database());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral(
                "select c.name, d.Model, d.Re, d.Sd, d.Fs, d.Vas, d.Qes, d.Qms, d.Le, d.Qts "
                "from drivers d join companies c on c.CompanyID = d.CompanyID "
                "order by c.name, d.Model")))
            throw Error(Message("Cannot read the driver database", path, q.lastError().text()));
        while (q.next()) {
            DriverRecord r;
            r.maker = q.value(0).toString().toStdString();
            r.model = q.value(1).toString().toStdString();
            double* fields[] = {&r.Re, &r.Sd, &r.Fs, &r.Vas, &r.Qes, &r.Qms, &r.Le};
            // Columns 2 to 8 of the select map in order onto Re, Sd, Fs, Vas, Qes, Qms and Le.
            for (int n = 0; n < 7; ++n) *fields[n] = q.value(n + 2).toDouble();
            // A NULL Qts leaves the record's own default in place instead of becoming 0.
            if (!q.value(9).isNull()) r.Qts = q.value(9).toDouble();
            drivers.push_back(std::move(r));
        }
    }
    return drivers;
}

} // namespace

// The folders are tried in order, and the first one holding a regular drivers.db wins. An empty
// string means none was found.
QString FindDriverDatabase(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString path = QDir(folder).absoluteFilePath(QStringLiteral("drivers.db"));
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

std::vector<DriverRecord> FindDrivers(const QString& database, const std::string& text) {
    std::vector<DriverRecord> found;
    // An empty search text matches every driver, since every string contains the empty string.
    const std::string wanted = Lower(text);
    for (DriverRecord& r : AllDrivers(database))
        if (Lower(r.Name()).find(wanted) != std::string::npos) found.push_back(std::move(r));
    return found;
}

DriverRecord DriverByName(const QString& database, const std::string& name) {
    std::vector<DriverRecord> all = AllDrivers(database);
    const std::string wanted = Lower(name);
    for (DriverRecord& r : all)
        if (Lower(r.Name()) == wanted) return std::move(r);
    // The name is cut to 60 characters in the message. Suggestions are drivers whose name contains
    // the text, shown up to five, with ", ..." when there are more.
    std::string text = "No driver \"";
    text += name.substr(0, 60);
    text += "\" in the database";
    std::vector<std::string> close;
    for (const DriverRecord& r : all)
        if (!wanted.empty() && Lower(r.Name()).find(wanted) != std::string::npos)
            close.push_back(r.Name());
    if (!close.empty()) {
        text += "; did you mean ";
        for (size_t n = 0; n < close.size() && n < 5; ++n) {
            if (n > 0) text += ", ";
            text += '"';
            text += close[n];
            text += '"';
        }
        if (close.size() > 5) text += ", ...";
    }
    text += " (aurivo-cli drivers TEXT lists them)";
    throw Error(text);
}

void ApplyDriver(TTarvoProject& project, const DriverRecord& driver) {
    // Only these seven parameters are copied. Qts is not copied, and any other field of the
    // project's driver keeps its value.
    DriverParameters& d = project.Driver;
    d.Re = float(driver.Re);
    d.Sd = float(driver.Sd); // m²
    d.Fs = float(driver.Fs);
    d.Vas = float(driver.Vas * 1000.0); // m³ to litres
    d.Qes = float(driver.Qes);
    d.Qms = float(driver.Qms);
    d.Le = float(driver.Le / 1000.0); // mH to H
}

} // namespace aurivo
