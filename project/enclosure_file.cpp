/*
 * Writes and reads the .e3z exchange file. It is one zlib stream holding a little-endian int32
 * document length and the CR LF XML text. After that come a name length, name, bitmap length and
 * bitmap bytes for each layer, in the order of the document's layer list. ExportEnclosure gathers
 * and sizes every bitmap before it opens the writer. ReadEnclosureFile checks the whole stream
 * into local values and replaces the enclosure only at its last step. ImportEnclosure reads into a
 * fresh enclosure and writes its bitmaps to the data folder before handing it over.
 */
#include "enclosure_file.h"

#include "project_types.h"
#include "safe_write.h"
#include "zlib_stream.h"

#include <QByteArray>
#include <algorithm>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace aurivo {

namespace {

constexpr const char* kTemplate = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Enclosure/>";
constexpr size_t kChunk = 64 * 1024;

[[noreturn]] void Fail(const fs::path& file, const std::string& what) {
    throw Error("Enclosure file \"" + PathText(file) + "\": " + what);
}

// Bytes go out least significant first on any host; the unsigned cast keeps a negative value's bit
// pattern.
void WriteInt32(ZlibFileWriter& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    out.write(bytes, sizeof bytes);
}

int32_t ReadInt32(ZlibFileReader& in) {
    unsigned char b[4];
    in.read(b, sizeof b);
    // The inverse of WriteInt32: the four little-endian bytes are put back together as unsigned,
    // then cast to int32.
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
}

// A length from the file, checked against its bound and against what the
// compressed file can hold at all.
int32_t ReadLength(ZlibFileReader& in, const std::string& what, int32_t least, int32_t most) {
    const int32_t n = ReadInt32(in);
    if (n < least || n > most)
        Fail(in.path(), what + " announces " + std::to_string(n) + " bytes (allowed " +
                            std::to_string(least) + " to " + std::to_string(most) + ")");
    // The range check comes first, so n is non-negative when it is widened to uint64 here.
    if (static_cast<uint64_t>(n) > in.contentBound())
        Fail(in.path(),
             what + " announces " + std::to_string(n) + " bytes, more than the file holds");
    return n;
}

// Reads n bytes piece by piece, so memory grows only with data that is there.
std::string ReadBytes(ZlibFileReader& in, int32_t n) {
    std::string bytes;
    // At most one chunk is reserved up front, so a large announced length in a short file takes no
    // large allocation before its data turns up.
    bytes.reserve(std::min<size_t>(static_cast<size_t>(n), kChunk));
    size_t left = static_cast<size_t>(n);
    while (left > 0) {
        const size_t piece = std::min(left, kChunk);
        const size_t at = bytes.size();
        bytes.resize(at + piece);
        in.read(bytes.data() + at, piece);
        left -= piece;
    }
    return bytes;
}

// The document's text with CR LF line ends, as the file stores it.
std::string DocumentText(const pugi::xml_document& doc) {
    std::ostringstream stream;
    doc.save(stream, "\t", pugi::format_default, pugi::encoding_utf8);
    const std::string lf = stream.str();
    std::string text;
    // The reserve guesses one CR per 16 bytes; the string still grows if there are more line ends.
    text.reserve(lf.size() + lf.size() / 16);
    for (const char c : lf) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

void CheckInteger(const fs::path& file, pugi::xml_node parent, const char* where,
                  const char* name) {
    const pugi::xml_node node = parent.child(name);
    try {
        // A missing element takes the same catch as an unparsable value, so both give one message.
        if (!node) throw Error("missing");
        ParseInteger(node.text().as_string());
    } catch (const Error&) {
        Fail(file, std::string("the value \"") + name + "\" of \"" + where +
                       "\" is missing or not an integer");
    }
}

struct StoredBitmap {
    std::string name;
    std::string bytes;
    int64_t pixels;
};

} // namespace

void ExportEnclosure(const TEnclosure& enclosure, const fs::path& dataFolder,
                     const fs::path& e3zPath) {
    pugi::xml_document doc;
    // The template supplies the XML declaration and the empty root that SaveToXML fills.
    doc.load_string(kTemplate, pugi::parse_default | pugi::parse_declaration);
    enclosure.SaveToXML(doc.child("Enclosure"));
    const std::string text = DocumentText(doc);
    // The reader refuses a larger document, so a file that could not be read back is never
    // written.
    if (text.size() > static_cast<size_t>(kMaxEnclosureDocumentBytes))
        Fail(e3zPath, "the enclosure's document is too large");

    // Every bitmap is looked at before the file is started, so a missing one
    // costs no half-written file.
    struct Source {
        std::string name;
        fs::path path;
        int32_t size;
        const QByteArray* unsaved; // the bitmap not yet in the folder, or nullptr
    };
    std::vector<Source> sources;
    for (pugi::xml_node layer : doc.child("Enclosure").child("layers").children("layer")) {
        const std::string name = layer.child("image").text().as_string();
        if (!IsPlainFileName(name))
            Fail(e3zPath, "the layer name \"" + name + "\" is not a file name");
        // An unsaved in-memory copy is taken before any file of that name in dataFolder.
        if (const QByteArray* bytes = enclosure.UnsavedBitmap(name)) {
            sources.push_back({name, {}, static_cast<int32_t>(bytes->size()), bytes});
            continue;
        }
        const fs::path path = dataFolder / Utf8ToPath(name);
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec)
            throw Error("Cannot read the layer bitmap \"" + PathText(path) + "\": " + ec.message());
        // This is the bound ReadEnclosureFile enforces. A larger bitmap would make a file that
        // cannot be read back.
        if (size > static_cast<uintmax_t>(kMaxEnclosureBitmapBytes))
            throw Error("The layer bitmap \"" + PathText(path) + "\" is too large");
        sources.push_back({name, path, static_cast<int32_t>(size), nullptr});
    }

    ZlibFileWriter out(e3zPath, 9);
    WriteInt32(out, static_cast<int32_t>(text.size()));
    out.write(text.data(), text.size());
    std::vector<char> buffer(kChunk);
    for (const Source& source : sources) {
        WriteInt32(out, static_cast<int32_t>(source.name.size()));
        out.write(source.name.data(), source.name.size());
        WriteInt32(out, source.size);
        if (source.unsaved != nullptr) {
            out.write(source.unsaved->constData(), static_cast<size_t>(source.size));
            continue;
        }
        std::ifstream in(source.path, std::ios::binary);
        int64_t copied = 0;
        // The copy is checked against the size measured above. If the file grew in between (say
        // from 1000 to 1200 bytes), the read that passes 1000 stops before writing and the check
        // below raises. A file that shrank leaves copied short and raises too.
        while (in && copied <= source.size) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto got = in.gcount();
            if (got <= 0) break;
            copied += got;
            if (copied > source.size) break;
            out.write(buffer.data(), static_cast<size_t>(got));
        }
        if (copied != source.size || in.bad())
            throw Error("Cannot read the layer bitmap \"" + PathText(source.path) + "\"");
    }
    out.close();
}

void ReadEnclosureFile(TEnclosure& enclosure, const fs::path& e3zPath) {
    ZlibFileReader in(e3zPath);

    // A length of 0 passes this check but then fails the XML parse below.
    const int32_t textSize = ReadLength(in, "the document", 0, kMaxEnclosureDocumentBytes);
    const std::string text = ReadBytes(in, textSize);
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration);
    if (!parsed)
        Fail(e3zPath, std::string("the document is not well-formed XML: ") + parsed.description());
    const pugi::xml_node element = doc.child("Enclosure");
    if (!element) Fail(e3zPath, "the document has no \"Enclosure\" element");

    // The layer list must load completely once the bitmaps are written.
    std::vector<std::string> names;
    for (pugi::xml_node layer : element.child("layers").children("layer")) {
        const std::string name = layer.child("image").text().as_string();
        if (!IsPlainFileName(name))
            Fail(e3zPath, "the layer name \"" + name + "\" is not a plain file name");
        // Counts must parse by ParseInteger's rules, so LoadFromXML cannot fail on them later.
        CheckInteger(e3zPath, layer, "layer", "count");
        names.push_back(name);
    }
    const pugi::xml_node driver = element.child("driver");
    // A missing driver element yields an empty node, so each coordinate is then reported as
    // missing.
    for (const char* key : {"x", "y", "z"}) CheckInteger(e3zPath, driver, "driver", key);

    std::vector<StoredBitmap> bitmaps;
    int64_t total = 0;
    int64_t pixels = 0;
    // The stream must hold exactly one name and bitmap per document layer, in the same order. A
    // name used by several layers is stored again each time.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string what = "layer " + std::to_string(i + 1);
        const int32_t nameSize = ReadLength(in, "the name of " + what, 1, kMaxEnclosureNameBytes);
        std::string name = ReadBytes(in, nameSize);
        if (!IsPlainFileName(name))
            Fail(e3zPath, "the name of " + what + " is not a plain file name");
        if (name != names[i])
            Fail(e3zPath, "the bitmap \"" + name + "\" of " + what +
                              " does not match the document's \"" + names[i] + "\"");
        const int32_t size = ReadLength(in, "the bitmap of " + what, 0, kMaxEnclosureBitmapBytes);
        // The sum is int64 and is checked before the bytes are read, so the memory for oversized
        // bitmaps is never taken.
        total += size;
        if (total > kMaxEnclosureTotalBitmapBytes)
            Fail(e3zPath, "the bitmaps are too large in all");
        std::string bytes = ReadBytes(in, size);
        // A bitmap that would not load later is refused now, before anything is
        // written, and so are bitmaps that would not load together.
        int64_t area = 0;
        try {
            const QImage image = ReadLayerBitmap(
                QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())), name);
            area = int64_t{image.width()} * image.height();
        } catch (const Error& e) {
            Fail(e3zPath, e.what());
        }
        pixels += area;
        // This sum counts every stored copy, including copies that a later one of the same name
        // replaces.
        if (pixels > kMaxEnclosurePixels) Fail(e3zPath, EnclosurePixelsProblem());
        bitmaps.push_back({std::move(name), std::move(bytes), area});
    }
    // Reading on to the end also checks the stream's checksum.
    if (!in.atEnd()) Fail(e3zPath, "unexpected data after the last layer");

    // Written in file order, the last copy of a name used by several layers wins;
    // the layers then load that copy.
    std::map<std::string, const StoredBitmap*> last;
    // The pointers stay valid because bitmaps is not changed after this point. A later entry of
    // the same name overwrites an earlier one.
    for (const StoredBitmap& bitmap : bitmaps) last[bitmap.name] = &bitmap;
    int64_t loaded = 0;
    // at() always finds the name, since each entry of names was matched against a stored bitmap.
    // Layers a, a, b give twice a's area plus b's.
    for (const std::string& name : names) loaded += last.at(name)->pixels;
    if (loaded > kMaxEnclosurePixels) Fail(e3zPath, EnclosurePixelsProblem());

    std::map<std::string, QByteArray> unsaved;
    for (const auto& [name, bitmap] : last)
        unsaved[name] = QByteArray(bitmap->bytes.data(), static_cast<int>(bitmap->bytes.size()));
    // Loading goes into a fresh enclosure with the same folder. The caller's enclosure is assigned
    // only after LoadFromXML succeeds.
    TEnclosure read(enclosure.Folder());
    read.LoadFromXML(element, &unsaved);
    enclosure = std::move(read);
}

void ImportEnclosure(TEnclosure& enclosure, const fs::path& dataFolder, const fs::path& e3zPath) {
    // The imported enclosure has dataFolder as its folder from the start, so its unsaved layers
    // are written there below.
    TEnclosure imported(dataFolder);
    ReadEnclosureFile(imported, e3zPath);
    std::error_code ec;
    // The folder is created only after the whole file has passed ReadEnclosureFile's checks.
    fs::create_directories(dataFolder, ec);
    if (ec)
        throw Error("Cannot create the folder \"" + PathText(dataFolder) + "\": " + ec.message());
    // If writing raises, the caller's enclosure stays unassigned and unchanged.
    imported.WriteUnsavedBitmaps(dataFolder);
    enclosure = std::move(imported);
}

} // namespace aurivo
