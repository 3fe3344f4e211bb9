/*
 * Reads STL, OBJ and PLY surface models into one Mesh. ReadMeshFile picks the format by extension,
 * bounds and reads the whole file, and ParseMesh hands the bytes to a format parser. Each parser
 * feeds vertices and polygons to a MeshBuilder, which merges equal positions and fans polygons
 * into triangles. The text parsers split their input with Words. Every bad input ends in Fail,
 * which throws Error naming the file. OpenEdgeCount then tells whether the merged triangles close
 * a surface.
 */
#include "mesh_file.h"

#include "enclosure.h"
#include "project_types.h"
#include "regular_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <unordered_map>

namespace fs = std::filesystem;

namespace aurivo {

namespace {

// Every parse failure passes through here, so all messages start with the model's name; it never
// returns, which lets callers use it as a branch's last statement.
[[noreturn]] void Fail(const std::string& what, const std::string& why) {
    std::string text = "Cannot read the model \"";
    text += what;
    text += "\": ";
    text += why;
    throw Error(text);
}

// Collects faces, merging vertices of equal position.
class MeshBuilder {
public:
    explicit MeshBuilder(std::string what) : what_(std::move(what)) {}

    // Non-finite coordinates are refused before the lookup, since a NaN has no consistent order
    // under the map's key comparison.
    uint32_t Vertex(double x, double y, double z) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            Fail(what_, "a vertex has a coordinate that is not a finite number");
        // -0 and 0 are the same position.
        const std::array<double, 3> p{x + 0.0, y + 0.0, z + 0.0};
        // try_emplace proposes the next free index; for a known position the map keeps the earlier
        // index, so the vertex list grows only on a new position.
        const auto [it, added] =
            index_.try_emplace(p, static_cast<uint32_t>(mesh_.vertices.size()));
        if (added) mesh_.vertices.push_back(p);
        return it->second;
    }
    // A polygon of merged vertex indices, as a fan of triangles; triangles
    // that collapse onto an edge or a point add nothing.
    void Polygon(const std::vector<uint32_t>& v) {
        // For n vertices this yields n - 2 triangles (v0, vi, vi+1): a quad 0,1,2,3 gives (0,1,2)
        // and (0,2,3), and fewer than three vertices give none.
        for (std::size_t i = 1; i + 1 < v.size(); ++i) {
            const uint32_t a = v[0], b = v[i], c = v[i + 1];
            if (a != b && b != c && a != c) mesh_.triangles.push_back({a, b, c});
        }
    }
    Mesh Take() {
        // Fails when every polygon collapsed or none came, so callers never get an empty mesh; the
        // mesh is moved out, so Take is meant to be called once.
        if (mesh_.triangles.empty()) Fail(what_, "it holds no faces");
        return std::move(mesh_);
    }

private:
    std::string what_;
    Mesh mesh_;
    // Keyed by exact coordinates: only bit-equal positions, after folding -0 into 0, share a
    // vertex; nearby ones stay apart.
    std::map<std::array<double, 3>, uint32_t> index_;
};

// What separates the words of a text model. A NUL is a character of a word
// (which then fails as one), not a separator: counted as one by one side
// and not the other, it would stop the reader without moving it.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whitespace-separated words of a text, line ends reported on request.
class Words {
public:
    explicit Words(std::string_view text) : text_(text) {}
    // Skips line ends too, so trailing blanks and newlines count as the end of the text.
    bool AtEnd() {
        SkipBlanks(true);
        return pos_ >= text_.size();
    }
    // The next word of the current line, empty at its end.
    std::string_view InLine() {
        // Line ends are not skipped, and '\n' stops Take at once, so a caller looping until an
        // empty word stops at the line's end.
        SkipBlanks(false);
        return Take();
    }
    // The next word anywhere, empty at the end of the text.
    std::string_view Next() {
        SkipBlanks(true);
        return Take();
    }
    // Moves past the next '\n' from the current position, dropping whatever words remain on the
    // line.
    void SkipLine() {
        const std::size_t end = text_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    }

private:
    void SkipBlanks(bool lineEnds) {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || (lineEnds && c == '\n'))
                ++pos_;
            else
                break;
        }
    }
    // Returns an empty word without moving when the current character is a separator.
    std::string_view Take() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsSeparator(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool ToDouble(std::string_view word, double& value) {
    // from_chars rejects a leading '+', so one is dropped first; the whole word must be consumed,
    // so "1.5x" fails. Words such as "inf" or "nan" convert here and are refused later by
    // MeshBuilder::Vertex.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

template <typename T> bool ToInt(std::string_view word, T& value) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    // Same rules for integers; a value that does not fit T gives result_out_of_range and fails.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

double Number(std::string_view word, const std::string& what) {
    double value = 0;
    if (!ToDouble(word, value)) {
        std::string why = "\"";
        // Control characters (a NUL above all) would cut or garble the message.
        for (const char c : word.substr(0, 40))
            why += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        why += "\" is not a number";
        Fail(what, why);
    }
    return value;
}

// The word must be followed by a separator or the end, so "solidx" does not count as "solid".
bool StartsWithWord(std::string_view text, std::string_view word) {
    return text.substr(0, word.size()) == word &&
           (text.size() == word.size() || IsSeparator(text[word.size()]));
}

// ---- STL ----

float LittleFloat(const char* p) {
    uint32_t bits = 0;
    // Builds the value least significant byte first, so the result does not depend on the host's
    // byte order.
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(p[i]);
    return std::bit_cast<float>(bits);
}

uint32_t LittleU32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

Mesh ParseStl(std::string_view bytes, const std::string& what) {
    MeshBuilder builder(what);
    // A binary file may begin with "solid" too: its size, fixed by the
    // triangle count, tells them apart.
    if (bytes.size() >= 84 && (bytes.size() - 84) % 50 == 0 &&
        LittleU32(bytes.data() + 80) == (bytes.size() - 84) / 50) {
        // Each record is 50 bytes: a 12-byte normal, three 12-byte vertices and a 2-byte
        // attribute. For example, a 134-byte file with count 1 holds (134 - 84) / 50 = 1 triangle.
        const std::size_t n = (bytes.size() - 84) / 50;
        for (std::size_t t = 0; t < n; ++t) {
            const char* p = bytes.data() + 84 + t * 50 + 12; // after the normal
            std::vector<uint32_t> v(3);
            for (int k = 0; k < 3; ++k)
                v[k] = builder.Vertex(LittleFloat(p + 12 * k), LittleFloat(p + 12 * k + 4),
                                      LittleFloat(p + 12 * k + 8));
            builder.Polygon(v);
        }
        return builder.Take();
    }
    // A size that does not match its count leaves only ASCII STL, which must start with the word
    // "solid".
    if (!StartsWithWord(bytes, "solid")) {
        // The two messages tell a count that disagrees with the size from a file shorter than the
        // 84-byte binary header.
        if (bytes.size() >= 84)
            Fail(what, "its triangle count does not match its size, and it is no ASCII STL");
        Fail(what, "it is too short for a binary STL and is no ASCII STL");
    }
    Words words(bytes);
    std::vector<uint32_t> facet;
    while (!words.AtEnd()) {
        const std::string_view word = words.Next();
        // Only "vertex" and "endloop" act; facet, normal, loop and solid words and the normal's
        // numbers pass as unknown words.
        if (word == "vertex") {
            double c[3];
            for (double& x : c) x = Number(words.Next(), what);
            facet.push_back(builder.Vertex(c[0], c[1], c[2]));
        } else if (word == "endloop") {
            // Loops of more than three vertices are accepted and fanned like any polygon.
            if (facet.size() < 3) Fail(what, "a facet has fewer than three vertices");
            builder.Polygon(facet);
            facet.clear();
        }
    }
    // Vertices read after the last endloop were never turned into a face.
    if (!facet.empty()) Fail(what, "the last facet is not complete");
    return builder.Take();
}

// ---- OBJ ----

Mesh ParseObj(std::string_view bytes, const std::string& what) {
    MeshBuilder builder(what);
    // OBJ numbers each vertex line, but merging may give two lines one index, so this list maps
    // between them.
    std::vector<uint32_t> merged; // OBJ vertex number - 1 -> merged vertex
    // Faces kept flat until every vertex is known (a face may name a later one).
    std::vector<int64_t> indices;
    // Face f occupies indices from the previous entry's value, or 0 for the first face, up to
    // faceEnds[f].
    std::vector<std::size_t> faceEnds;
    Words words(bytes);
    while (!words.AtEnd()) {
        // Only the line's first word decides; lines such as vn, vt or comments match no key and
        // are dropped by SkipLine.
        const std::string_view key = words.InLine();
        if (key == "v") {
            double c[3];
            // Exactly three numbers are read from the line; a missing one gives an empty word that
            // Number refuses, and a fourth is dropped with the rest of the line.
            for (double& x : c) x = Number(words.InLine(), what);
            merged.push_back(builder.Vertex(c[0], c[1], c[2]));
        } else if (key == "f") {
            const std::size_t start = indices.size();
            for (std::string_view w = words.InLine(); !w.empty(); w = words.InLine()) {
                int64_t index = 0;
                // Only the part before the first '/' counts, so "3/1/2" and "3//2" both name
                // vertex 3; 0 names no vertex in OBJ.
                if (!ToInt(w.substr(0, w.find('/')), index) || index == 0)
                    Fail(what, "a face has a vertex reference that is not a vertex number");
                // Negative numbers count back from the vertices read so far.
                if (index < 0) index += static_cast<int64_t>(merged.size()) + 1;
                // With 5 vertices read, -1 becomes 5 and -6 becomes 0, which fails here.
                if (index <= 0) Fail(what, "a face refers to a vertex before the first one");
                // Stored zero-based; the upper bound waits until every vertex is known.
                indices.push_back(index - 1);
            }
            if (indices.size() - start < 3) Fail(what, "a face has fewer than three vertices");
            faceEnds.push_back(indices.size());
        }
        // Runs after every line, handled or not, so extra words on a v or f line are ignored.
        words.SkipLine();
    }
    std::vector<uint32_t> polygon;
    std::size_t start = 0;
    for (const std::size_t end : faceEnds) {
        polygon.clear();
        for (std::size_t k = start; k < end; ++k) {
            const int64_t index = indices[k];
            // A positive index may name a later vertex, so its upper bound is checked only now: "f
            // 1 2 9" with 8 vertices fails as vertex 9 of 8.
            if (index >= static_cast<int64_t>(merged.size()))
                Fail(what, "a face refers to vertex " + std::to_string(index + 1) + " of " +
                               std::to_string(merged.size()));
            polygon.push_back(merged[static_cast<std::size_t>(index)]);
        }
        builder.Polygon(polygon);
        start = end;
    }
    return builder.Take();
}

// ---- PLY ----

struct PlyProperty {
    std::string name;
    int size = 0;      // bytes of the value (of the items for a list)
    char kind = 'f';   // 'i' signed, 'u' unsigned, 'f' floating
    int countSize = 0; // bytes of a list's count, 0 for a single value
    char countKind = 'u';
};

struct PlyElement {
    std::string name;
    uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

// Maps a PLY type name to its byte size and kind; an unknown name returns false and leaves size
// and kind as they were.
bool PlyType(std::string_view name, int& size, char& kind) {
    static const std::pair<const char*, std::pair<int, char>> types[] = {
        {"char", {1, 'i'}},  {"int8", {1, 'i'}},    {"uchar", {1, 'u'}},  {"uint8", {1, 'u'}},
        {"short", {2, 'i'}}, {"int16", {2, 'i'}},   {"ushort", {2, 'u'}}, {"uint16", {2, 'u'}},
        {"int", {4, 'i'}},   {"int32", {4, 'i'}},   {"uint", {4, 'u'}},   {"uint32", {4, 'u'}},
        {"float", {4, 'f'}}, {"float32", {4, 'f'}}, {"double", {8, 'f'}}, {"float64", {8, 'f'}},
    };
    for (const auto& [n, t] : types)
        if (name == n) {
            size = t.first;
            kind = t.second;
            return true;
        }
    return false;
}

double ReadBinary(const char* p, int size, char kind) {
    uint64_t bits = 0;
    // Assembles `size` bytes little-endian into the low bits.
    for (int i = size - 1; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(p[i]);
    if (kind == 'f')
        return size == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits)))
                         : std::bit_cast<double>(bits);
    if (kind == 'u') return static_cast<double>(bits);
    // For example, the 2-byte value 0xFFFE is shifted left 48 and arithmetically right 48, giving
    // -2.
    const int shift = 64 - 8 * size; // sign-extend
    return static_cast<double>(static_cast<int64_t>(bits << shift) >> shift);
}

Mesh ParsePly(std::string_view bytes, const std::string& what) {
    // The first "end_header" anywhere is taken; the body begins after the line that holds it.
    const std::size_t headerEnd = bytes.find("end_header");
    if (!StartsWithWord(bytes, "ply") || headerEnd == std::string_view::npos)
        Fail(what, "it has no PLY header");
    std::size_t body = bytes.find('\n', headerEnd);
    if (body == std::string_view::npos) Fail(what, "its header does not end");
    ++body;
    // Bytes after the header: the bound for every element count and list length.
    const std::uint64_t bodySize = bytes.size() - body;

    bool binary = false;
    std::vector<PlyElement> elements;
    // Header words stop where "end_header" begins; the first SkipLine drops the "ply" line.
    Words header(bytes.substr(0, headerEnd));
    header.SkipLine();
    while (!header.AtEnd()) {
        const std::string_view key = header.InLine();
        if (key == "format") {
            const std::string_view format = header.InLine();
            // Any format other than these two, such as big-endian, is refused by name.
            if (format == "binary_little_endian")
                binary = true;
            else if (format != "ascii")
                Fail(what, "PLY format \"" + std::string(format.substr(0, 30)) +
                               "\" is not read (ascii and binary_little_endian are)");
        } else if (key == "element") {
            PlyElement element;
            element.name = header.InLine();
            // Every record takes at least a byte: a larger count is a lie
            // that would only make the reader loop or reserve in vain.
            if (!ToInt(header.InLine(), element.count) || element.count > bodySize)
                Fail(what, "element \"" + element.name.substr(0, 30) +
                               "\" has a count beyond the size of the file");
            elements.push_back(std::move(element));
        } else if (key == "property") {
            if (elements.empty()) Fail(what, "a property comes before any element");
            PlyProperty p;
            std::string_view type = header.InLine();
            bool ok = true;
            if (type == "list") {
                // A list needs an integer count type; its item type and then its name follow.
                ok = PlyType(header.InLine(), p.countSize, p.countKind) && p.countKind != 'f';
                type = header.InLine();
            }
            ok = ok && PlyType(type, p.size, p.kind);
            p.name = header.InLine();
            // Tested only after the name is read, so the message can name the property.
            if (!ok) Fail(what, "property \"" + p.name.substr(0, 30) + "\" has an unknown type");
            elements.back().properties.push_back(std::move(p));
        }
        // The rest of each header line, such as comment text or extra words, is dropped.
        header.SkipLine();
    }

    MeshBuilder builder(what);
    std::vector<uint32_t> vertexIndex;
    bool haveVertices = false, haveFaces = false;
    Words text(bytes.substr(body));
    // Absolute offset into bytes for the binary reader; ASCII reading uses text instead, so only
    // one of the two advances.
    std::size_t at = body;
    // One value of a property: the next word, or the next bytes.
    const auto value = [&](int size, char kind) -> double {
        if (!binary) {
            const std::string_view word = text.Next();
            if (word.empty()) Fail(what, "it ends too early");
            return Number(word, what);
        }
        // Bounds-checks every binary read, so a short file fails instead of reading past the end.
        if (bytes.size() - at < static_cast<std::size_t>(size)) Fail(what, "it ends too early");
        const double v = ReadBinary(bytes.data() + at, size, kind);
        at += static_cast<std::size_t>(size);
        return v;
    };
    if (binary)
        for (const PlyElement& element : elements) {
            // Lists add only their count field: a vertex of three floats takes at least 12 bytes,
            // so 1000 of them need 12000 body bytes.
            uint64_t record = 0; // the least bytes one record takes
            for (const PlyProperty& p : element.properties)
                record += static_cast<uint64_t>(p.countSize != 0 ? p.countSize : p.size);
            if (record * element.count > bodySize)
                Fail(what, "element \"" + element.name.substr(0, 30) +
                               "\" has a count beyond the size of the file");
        }
    for (const PlyElement& element : elements) {
        // Elements other than vertex and face are still read value by value so that later elements
        // start in the right place.
        const bool isVertex = element.name == "vertex", isFace = element.name == "face";
        int xyz[3] = {-1, -1, -1};
        int list = -1;
        for (std::size_t i = 0; i < element.properties.size(); ++i) {
            const PlyProperty& p = element.properties[i];
            // x, y and z are found by name among single-valued properties in any order; if a name
            // repeats, the later property wins.
            for (int k = 0; k < 3; ++k)
                if (p.countSize == 0 && p.name == std::string(1, static_cast<char>('x' + k)))
                    xyz[k] = static_cast<int>(i);
            if (p.countSize != 0 && (p.name == "vertex_indices" || p.name == "vertex_index"))
                list = static_cast<int>(i);
        }
        if (isVertex && (xyz[0] < 0 || xyz[1] < 0 || xyz[2] < 0))
            Fail(what, "its vertices have no x, y and z");
        if (isFace && list < 0) Fail(what, "its faces have no vertex_indices");
        haveVertices |= isVertex;
        haveFaces |= isFace;
        // Holds one record's single values; list slots keep 0.
        std::vector<double> values(element.properties.size());
        std::vector<uint32_t> polygon;
        for (uint64_t r = 0; r < element.count; ++r) {
            for (std::size_t i = 0; i < element.properties.size(); ++i) {
                const PlyProperty& p = element.properties[i];
                if (p.countSize == 0) {
                    values[i] = value(p.size, p.kind);
                    continue;
                }
                const double n = value(p.countSize, p.countKind);
                // A count beyond the file's size is refused before looping. Binary lists are
                // bounded again by each value's bounds check.
                if (n < 0 || n > static_cast<double>(bytes.size()))
                    Fail(what, "a list is longer than the file");
                // Lists other than the chosen vertex list are read to keep the position, then
                // dropped.
                const bool keep = isFace && static_cast<int>(i) == list;
                if (keep) polygon.clear();
                for (uint64_t k = 0; k < static_cast<uint64_t>(n); ++k) {
                    const double index = value(p.size, p.kind);
                    if (!keep) continue;
                    // Indices name vertices read so far, so a face element placed before the
                    // vertex element fails, as do fractional or negative indices.
                    if (index < 0 || index >= static_cast<double>(vertexIndex.size()) ||
                        index != std::floor(index))
                        Fail(what, "a face refers to a vertex that is not there");
                    polygon.push_back(vertexIndex[static_cast<std::size_t>(index)]);
                }
                if (keep) {
                    if (polygon.size() < 3) Fail(what, "a face has fewer than three vertices");
                    builder.Polygon(polygon);
                }
            }
            // vertexIndex maps PLY vertex numbers, in file order, to merged indices.
            if (isVertex)
                vertexIndex.push_back(builder.Vertex(values[static_cast<std::size_t>(xyz[0])],
                                                     values[static_cast<std::size_t>(xyz[1])],
                                                     values[static_cast<std::size_t>(xyz[2])]));
        }
    }
    // Both a vertex and a face element are required, even when the face element is empty.
    if (!haveVertices || !haveFaces) Fail(what, "it has no vertex and face elements");
    return builder.Take();
}

} // namespace

MeshFormat MeshFormatOf(const fs::path& path) {
    // The extension is lowercased byte by byte, so ".STL" matches; a path with no extension throws
    // below.
    std::string ext = PathToUtf8(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".stl") return MeshFormat::Stl;
    if (ext == ".obj") return MeshFormat::Obj;
    if (ext == ".ply") return MeshFormat::Ply;
    std::string text = "The model \"";
    text += PathToUtf8(path.filename());
    text += "\" is not an STL, OBJ or PLY file (by its extension)";
    throw Error(text);
}

Mesh ReadMeshFile(const fs::path& path) {
    const MeshFormat format = MeshFormatOf(path);
    RequireRegularFile(path);
    const std::string what = PathToUtf8(path.filename());
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) Fail(what, ec.message());
    // The limit appears in mebibytes: 256 MiB shifted right by 20 gives 256.
    if (size > kMaxMeshFileBytes)
        Fail(what, "it is larger than " + std::to_string(kMaxMeshFileBytes >> 20) + " MiB");
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    // Exactly `size` bytes are read; if the file holds fewer now, the read fails instead of
    // parsing zero bytes.
    bytes.resize(static_cast<std::size_t>(size));
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
        Fail(what, "it cannot be read");
    return ParseMesh(bytes, format, what);
}

Mesh ParseMesh(std::string_view bytes, MeshFormat format, const std::string& what) {
    switch (format) {
    case MeshFormat::Stl:
        return ParseStl(bytes, what);
    case MeshFormat::Obj:
        return ParseObj(bytes, what);
    case MeshFormat::Ply:
        return ParsePly(bytes, what);
    }
    // Reached only by a value outside the enum; Fail never returns, so no return statement is
    // needed.
    Fail(what, "unknown format");
}

// Each undirected edge is keyed with the smaller index in the high 32 bits and the larger in the
// low bits, so (3,7) and (7,3) meet. A closed tetrahedron uses all 6 edges twice and gives 0; a
// lone triangle gives 3.
std::size_t OpenEdgeCount(const Mesh& mesh) {
    std::unordered_map<uint64_t, uint32_t> uses;
    uses.reserve(mesh.triangles.size() * 2);
    for (const auto& t : mesh.triangles)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = t[k], b = t[(k + 1) % 3];
            ++uses[(uint64_t{std::min(a, b)} << 32) | std::max(a, b)];
        }
    return static_cast<std::size_t>(
        std::count_if(uses.begin(), uses.end(), [](const auto& u) { return u.second != 2; }));
}

} // namespace aurivo
