// The list of recent projects: at most four paths, most recent first, no
// duplicates.
#pragma once

#include <QStringList>

namespace aurivo {

class RecentList {
public:
    static constexpr int kMaxEntries = 4;

    // Puts path on top, removing an earlier entry of it and the oldest beyond four.
    void Add(const QString& path);
    void Clear() { paths_.clear(); }
    [[nodiscard]] const QStringList& Paths() const { return paths_; }

private:
    QStringList paths_;
};

// "Available Memory: Physical aM - Virtual bM" from /proc/meminfo-style text
// (MemAvailable and SwapFree, in kB); empty values count as 0.
QString MemoryLine(const QString& meminfo);
// The same for this machine.
QString MemoryLine();

} // namespace aurivo
