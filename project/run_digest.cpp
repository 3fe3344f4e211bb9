/*
 * Folds a project's run inputs into one 64-bit FNV-1a value. The inputs are each non-ignored key
 * with its value as the project file writes it, then each enclosure layer's count text and bitmap
 * bytes. Every piece goes through Digest::Add, which ends it with a separator. The order of
 * ProjectKeys and of the layers therefore fixes the result.
 */
#include "run_digest.h"

#include "project_keys.h"
#include "tarvo_project.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace aurivo {

namespace {

// FNV-1a: the same bits on every machine of a job.
class Digest {
public:
    void Add(std::string_view bytes) {
        for (const char c : bytes) {
            value_ ^= static_cast<unsigned char>(c);
            value_ *= 1099511628211ULL;
        }
        // A separator, so that "ab" + "c" and "a" + "bc" differ.
        value_ ^= 0xFF;
        value_ *= 1099511628211ULL;
    }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_ = 14695981039346656037ULL;
};

// Storage and display keys: changing only these leaves the digest unchanged.
bool IgnoredKey(const std::string& key) {
    for (const char* name : {"project.DataMode", "project.Compression", "project.VisualResult",
                             "job.trace", "job.step"})
        if (key == name) return true;
    return false;
}

} // namespace

uint64_t RunInputsDigest(const TTarvoProject& p) {
    Digest digest;
    for (const std::string& key : ProjectKeys()) {
        if (IgnoredKey(key)) continue;
        // The key goes in with its value, so the same text moved to another key still changes the
        // digest.
        digest.Add(key);
        digest.Add(GetProjectValue(p, key));
    }
    const TEnclosure& e = p.Enclosure;
    for (int n = 0; n < e.LayerCount(); ++n) {
        const std::string name = e.LayerFileName(n);
        digest.Add(e.LayerCountText(n));
        // An unsaved bitmap is hashed from memory, since the file on disk may not hold it. A file
        // that cannot be opened adds empty bytes, still followed by the separator.
        if (const QByteArray* unsaved = e.UnsavedBitmap(name)) {
            digest.Add(std::string_view(unsaved->constData(), std::size_t(unsaved->size())));
            continue;
        }
        QFile file(QString::fromStdString(PathToUtf8(e.Folder() / Utf8ToPath(name))));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        digest.Add(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    return digest.Value();
}

} // namespace aurivo
