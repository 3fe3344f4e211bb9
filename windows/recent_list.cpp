/*
 * Keeps RecentList paths unique and newest first, and builds a memory summary from
 * /proc/meminfo-style text.
 */
#include "recent_list.h"

#include <QFile>
#include <QRegularExpression>

namespace aurivo {

void RecentList::Add(const QString& path) {
    // Dropping an existing copy first moves a re-added path to the top instead of listing it
    // twice.
    paths_.removeOne(path);
    paths_.prepend(path);
    while (paths_.size() > kMaxEntries) paths_.removeLast();
}

QString MemoryLine(const QString& meminfo) {
    auto megabytes = [&](const char* key) -> qint64 {
        // The multiline option lets ^ match at the start of every line.
        const QRegularExpression line(
            QStringLiteral("^%1:\\s*(\\d+)\\s*kB").arg(QLatin1String(key)),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(meminfo);
        // Integer division truncates: 2047 kB gives 1M, and a missing key gives 0.
        return m.hasMatch() ? m.captured(1).toLongLong() / 1024 : 0;
    };
    return QStringLiteral("Available Memory: Physical %1M - Virtual %2M")
        .arg(megabytes("MemAvailable"))
        .arg(megabytes("SwapFree"));
}

QString MemoryLine() {
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return MemoryLine(QString());
    return MemoryLine(QString::fromLatin1(file.readAll()));
}

} // namespace aurivo
