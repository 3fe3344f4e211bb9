/*
 * Keeps an enclosure as an ordered list of layer bitmaps, each repeated a given number of times,
 * and turns them into wall cells, a 3D preview and XML. Each layer holds its count text, a file
 * name, a decoded RGB32 image, a problem text when its bitmap failed, and possibly encoded bytes
 * not yet written to the folder. Layers with the same name share one file, so pending bytes are
 * looked up by name and written once. ScanSegments is the central pass: it parses every count,
 * sets W, H, L and the half sizes, and emits runs of pixels plus one-pixel segments for red
 * markers, which both BuildWalls and BuildPreview consume. Pixel limits apply to each bitmap and
 * to the sum over all layers.
 */
#include "enclosure.h"

#include "project_types.h"
#include "regular_file.h"
#include "safe_write.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace aurivo {

namespace {

// Alpha is masked off before comparing, so only the colour decides: black opens or extends a run,
// and white or red closes one. Other colours neither start nor end a run; they are simply included
// in a run that is already open.
constexpr QRgb kRgbMask = 0x00FFFFFF;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kRed = 0xFF0000;

// A folder compared as text, without a trailing separator, so that "d/p/" and
// "d/p" count as the same folder.
fs::path FolderText(const fs::path& folder) {
    // "d/p/" normalises to a path with an empty filename, and dropping to its parent gives "d/p".
    // A root such as "/" has no relative path and is kept as it is.
    fs::path p = folder.lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

bool IsRegularFile(const fs::path& path) {
    // The error_code form turns a missing file or a denied access into false rather than an
    // exception.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

QImage ReadFrom(QImageReader& reader, const std::string& what) {
    // The size in the header, when the reader gives one, is checked before decoding, so an
    // oversized file is refused without allocating its pixels. The decoded size is checked again
    // in case no size was announced.
    const QSize announced = reader.size();
    const auto tooLarge = [](QSize s) {
        return s.width() > kMaxLayerBitmapSide || s.height() > kMaxLayerBitmapSide ||
               int64_t{s.width()} * s.height() > kMaxLayerBitmapPixels;
    };
    if (announced.isValid() && tooLarge(announced))
        throw Error("Bitmap \"" + what + "\" is too large: " + std::to_string(announced.width()) +
                    " x " + std::to_string(announced.height()) + " pixels");
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw Error("Cannot read bitmap \"" + what + "\": " + reader.errorString().toStdString());
    if (tooLarge(image.size())) throw Error("Bitmap \"" + what + "\" is too large");
    // Every layer image is RGB32, so ScanSegments can read each scan line as QRgb values.
    return image.convertToFormat(QImage::Format_RGB32);
}

void SetInt(pugi::xml_node parent, const char* name, int32_t value) {
    parent.append_child(name).text().set(value);
}

// `where` names the parent in the message, since a missing parent has no name.
int32_t ReadInt(pugi::xml_node parent, const char* where, const char* name) {
    const pugi::xml_node node = parent.child(name);
    if (!node)
        throw Error(std::string("The enclosure's \"") + where + "\" has no value \"" + name + "\"");
    // A missing child throws above; empty or non-numeric text throws inside ParseInteger.
    return ParseInteger(node.text().as_string());
}

// A missing parent or child reads as empty text, which ParseInteger rejects, so any absent or
// malformed value becomes 0.
int32_t ReadIntOrZero(pugi::xml_node parent, const char* name) {
    try {
        return ParseInteger(parent.child(name).text().as_string());
    } catch (const Error&) {
        return 0;
    }
}

} // namespace

int32_t ParseInteger(std::string_view text) {
    // Only these four whitespace characters are trimmed.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::string_view t = text;
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    // from_chars accepts no leading '+', so one is dropped here, while "+-5" keeps its '+' and
    // fails. For example, " +42\n" gives 42, and "4x" throws.
    if (t.size() > 1 && t.front() == '+' && t[1] != '-') t.remove_prefix(1);
    int32_t value = 0;
    const char* const last = t.data() + t.size();
    const auto [end, ec] = std::from_chars(t.data(), last, value);
    // end != last rejects trailing characters such as "12abc", and ec catches values outside the
    // int32 range such as "3000000000".
    if (t.empty() || ec != std::errc() || end != last)
        throw Error("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

bool IsPlainFileName(std::string_view name) {
    // Empty, "." and ".." would name the folder itself or its parent rather than a file in it.
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    // ':' would name a drive or an alternate stream on Windows.
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::string PathToUtf8(const fs::path& path) {
    // u8string gives UTF-8 on every platform, and its bytes are copied unchanged into a
    // std::string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path Utf8ToPath(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// On Windows the native path is wide text; elsewhere its bytes are decoded with Qt's local file
// name encoding.
QString PathToQString(const fs::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

QImage ReadLayerBitmap(const fs::path& path) {
    RequireRegularFile(path);
    QImageReader reader(PathToQString(path));
    // The format comes from the content, not the extension, so a misnamed file still decodes.
    reader.setDecideFormatFromContent(true);
    return ReadFrom(reader, PathToUtf8(path.filename()));
}

QImage ReadLayerBitmap(const QByteArray& bytes, const std::string& what) {
    // QBuffer needs a non-const QByteArray, hence the local copy.
    QByteArray copy(bytes);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return ReadFrom(reader, what);
}

QByteArray EncodeLayerBitmap(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The bytes are always BMP, whatever format the source used.
    if (!image.save(&buffer, "BMP")) throw Error("Cannot encode a layer bitmap");
    return bytes;
}

std::string EnclosurePixelsProblem() {
    std::string text = "the enclosure's bitmaps would exceed ";
    text += std::to_string(kMaxEnclosurePixels);
    text += " pixels in all";
    return text;
}

int64_t TEnclosure::Pixels() const {
    int64_t total = 0;
    // A 64-bit sum, since several large layers together could overflow int.
    for (const Layer& layer : layers_) total += int64_t{layer.image.width()} * layer.image.height();
    return total;
}

TEnclosure::TEnclosure(fs::path folder) : folder_(std::move(folder)) {}

void TEnclosure::CheckIndex(int index) const {
    if (index < 0 || index >= LayerCount())
        throw Error("Layer index out of range (" + std::to_string(index) + ")");
}

std::string TEnclosure::LayerCountText(int index) const {
    CheckIndex(index);
    return layers_[static_cast<size_t>(index)].countText;
}

std::string TEnclosure::LayerFileName(int index) const {
    CheckIndex(index);
    return layers_[static_cast<size_t>(index)].fileName;
}

const QImage& TEnclosure::LayerImage(int index) const {
    CheckIndex(index);
    return layers_[static_cast<size_t>(index)].image;
}

// The index may equal LayerCount, which appends. A path that is not a regular file is skipped
// without an error. The pixel check comes before CopyToFolder, so a refused layer leaves no file
// copied.
void TEnclosure::InsertLayer(int index, const fs::path& path, const std::string& countText) {
    if (index < 0 || index > LayerCount())
        throw Error("Layer index out of range (" + std::to_string(index) + ")");
    if (!IsRegularFile(path)) return;
    QImage image = ReadLayerBitmap(path);
    // Written as a subtraction from the limit, so the sum of the new and existing pixels is never
    // formed.
    if (int64_t{image.width()} * image.height() > kMaxEnclosurePixels - Pixels())
        throw Error("Cannot add the layer: " + EnclosurePixelsProblem());
    std::string name = CopyToFolder(path);
    layers_.insert(layers_.begin() + index,
                   Layer{countText, std::move(name), std::move(image), {}, {}});
}

void TEnclosure::AddLayer(const fs::path& path, int32_t count) {
    InsertLayer(LayerCount(), path, std::to_string(count));
}

void TEnclosure::AddUnsavedLayer(const std::string& fileName, const QImage& image, int32_t count) {
    if (!IsPlainFileName(fileName))
        throw Error("\"" + fileName + "\" is not a plain file name for a layer bitmap");
    // Checks the limits for a single bitmap here, because this image does not pass through
    // ReadFrom.
    if (image.width() > kMaxLayerBitmapSide || image.height() > kMaxLayerBitmapSide ||
        int64_t{image.width()} * image.height() > kMaxLayerBitmapPixels)
        throw Error("Bitmap \"" + fileName + "\" is too large");
    if (int64_t{image.width()} * image.height() > kMaxEnclosurePixels - Pixels())
        throw Error("Cannot add the layer: " + EnclosurePixelsProblem());
    // The layer holds its picture as a loaded file would give it.
    QImage picture = image.convertToFormat(QImage::Format_RGB32);
    // A match needs the same name, pending bytes and identical pixels. The same image added twice
    // under one name reuses the first encoding.
    for (const Layer& layer : layers_)
        if (layer.fileName == fileName && !layer.unsaved.isEmpty() && layer.image == picture) {
            // The same file again: its bytes are shared, not encoded anew.
            InsertUnsaved(LayerCount(), fileName, std::move(picture), std::to_string(count),
                          layer.unsaved);
            return;
        }
    InsertUnsaved(LayerCount(), fileName, std::move(picture), std::to_string(count),
                  EncodeLayerBitmap(image));
}

// A path with no folder, or one in this enclosure's folder, is handled as a saved layer.
void TEnclosure::InsertUnsavedLayer(int index, const fs::path& path, const std::string& countText) {
    if (index < 0 || index > LayerCount())
        throw Error("Layer index out of range (" + std::to_string(index) + ")");
    // A file of the folder itself is a saved layer already.
    if (!path.has_parent_path() ||
        FolderText(path.parent_path()).native() == FolderText(folder_).native()) {
        InsertLayer(index, path, countText);
        return;
    }
    if (!IsRegularFile(path)) return;
    QImage image = ReadLayerBitmap(path);
    // The file is read twice: once decoded for the image and once raw, so Save writes the original
    // bytes rather than a re-encoding.
    QFile file(PathToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot read bitmap \"" + PathToUtf8(path.filename()) +
                    "\": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (int64_t{image.width()} * image.height() > kMaxEnclosurePixels - Pixels())
        throw Error("Cannot add the layer: " + EnclosurePixelsProblem());
    InsertUnsaved(index, PathToUtf8(path.filename()), std::move(image), countText, bytes);
}

// The same name with identical pixels is allowed and simply shares the file.
void TEnclosure::InsertUnsaved(int index, const std::string& fileName, QImage picture,
                               const std::string& countText, const QByteArray& bytes) {
    // Layers of one name share one file: Save can write only one picture.
    for (const Layer& layer : layers_)
        if (layer.fileName == fileName && layer.image != picture)
            throw Error("Two different bitmaps cannot both be named \"" + fileName + "\"");
    layers_.insert(layers_.begin() + index,
                   Layer{countText, fileName, std::move(picture), {}, bytes});
}

bool TEnclosure::HasUnsavedBitmaps() const {
    return std::any_of(layers_.begin(), layers_.end(),
                       [](const Layer& layer) { return !layer.unsaved.isEmpty(); });
}

const QByteArray* TEnclosure::UnsavedBitmap(const std::string& fileName) const {
    // Several layers may share one file: the last one listed is what Save writes.
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if (it->fileName == fileName && !it->unsaved.isEmpty()) return &it->unsaved;
    return nullptr;
}

// UnsavedBitmap returns the last listed bytes for a name, so layers sharing that name get one
// file. Clearing all of them at once makes the later layers of that name skip the write.
void TEnclosure::WriteUnsavedBitmaps(const fs::path& folder) {
    for (Layer& layer : layers_) {
        if (layer.unsaved.isEmpty()) continue;
        // Never null here, because this layer itself holds pending bytes under that name.
        const QByteArray* bytes = UnsavedBitmap(layer.fileName);
        WriteFileSafely(folder / Utf8ToPath(layer.fileName), *bytes, SafeFileWriter::Link::Replace);
        // Every layer of that name now has its file.
        for (Layer& same : layers_)
            if (same.fileName == layer.fileName) same.unsaved.clear();
    }
}

void TEnclosure::DeleteLayer(int index) {
    CheckIndex(index);
    layers_.erase(layers_.begin() + index);
}

void TEnclosure::UpdateLayer(int index, const std::string& fileName, const std::string& countText) {
    // Here an out-of-range index is ignored, while the other index-taking methods raise Error.
    if (index < 0 || index >= LayerCount()) return;
    Layer& layer = layers_[static_cast<size_t>(index)];
    // CopyToFolder may copy the file into the folder, and it returns only the file name.
    layer.fileName = CopyToFolder(Utf8ToPath(fileName));
    layer.countText = countText;
}

void TEnclosure::MoveLayer(int from, int to) {
    CheckIndex(from);
    CheckIndex(to);
    const auto first = layers_.begin();
    // Rotation moves one layer and shifts those in between. Over [A,B,C,D], moving 1 to 3 gives
    // [A,C,D,B], and moving 3 to 1 gives [A,D,B,C].
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

void TEnclosure::SwapLayers(int a, int b) {
    CheckIndex(a);
    CheckIndex(b);
    std::swap(layers_[static_cast<size_t>(a)], layers_[static_cast<size_t>(b)]);
}

std::string TEnclosure::CopyToFolder(const fs::path& path) {
    const fs::path name = path.filename();
    // A bare name already means a file of the folder; copying it from the
    // working folder would pick up an unrelated file.
    if (name.empty() || !path.has_parent_path()) return PathToUtf8(name);
    // The comparison is textual, so only the same folder written in the same way skips the copy.
    if (FolderText(path.parent_path()).native() != FolderText(folder_).native()) {
        std::error_code ec; // the same file reached another way is refused here, not truncated
        // Errors from copy_file are swallowed, and the name is returned either way.
        fs::copy_file(path, folder_ / name, fs::copy_options::overwrite_existing, ec);
    }
    return PathToUtf8(name);
}

std::vector<std::string> TEnclosure::Problems() const {
    std::vector<std::string> lines;
    for (size_t n = 0; n < layers_.size(); ++n)
        if (!layers_[n].problem.empty()) {
            std::string line = "layer ";
            // Layer numbers in these messages start at 1.
            line += std::to_string(n + 1);
            line += " has no bitmap: ";
            line += layers_[n].problem;
            lines.push_back(std::move(line));
        }
    return lines;
}

void TEnclosure::ScanSegments(const std::function<void(const Segment&)>& onSegment) {
    if (layers_.empty()) return;

    // Every count is converted before the first segment goes out, so a bad
    // count leaves no half-done result behind.
    std::vector<int32_t> counts;
    counts.reserve(layers_.size());
    int64_t total = 0;
    for (const Layer& layer : layers_) {
        counts.push_back(ParseInteger(layer.countText));
        total += counts.back();
        // The running sum is checked after every layer, so no partial total, including one with
        // negative counts, may leave the int32 range.
        if (total > std::numeric_limits<int32_t>::max() ||
            total < std::numeric_limits<int32_t>::min())
            throw Error("The layer counts of the enclosure add up beyond the integer range");
    }
    // The first layer that has its bitmap gives the outline.
    const auto outline = std::find_if(layers_.begin(), layers_.end(),
                                      [](const Layer& layer) { return !layer.image.isNull(); });
    // With no decoded layer, W and H are 0 while L still sums all the counts.
    W = outline != layers_.end() ? outline->image.width() : 0;
    H = outline != layers_.end() ? outline->image.height() : 0;
    // Depth runs along the layers: L is the total of the repeat counts.
    L = static_cast<int32_t>(total);
    HalfWidth = static_cast<float>(W) / 2;
    HalfDepth = static_cast<float>(L) / 2;
    HalfHeight = static_cast<float>(H) / 2;

    // The first depth slice of the current layer.
    int32_t offset = 0;
    for (size_t li = 0; li < layers_.size(); ++li) {
        const QImage& image = layers_[li].image;
        const int32_t count = counts[li];
        const int width = image.width();
        // A null image has height 0, so a layer without a bitmap emits nothing but still moves the
        // offset on by its count.
        for (int r = 0; r < image.height(); ++r) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(r));
            // runStart is -1 while no run is open.
            int runStart = -1;
            const auto emitSegment = [&](int c0, int length, bool marker) {
                onSegment(Segment{c0, length, r, offset, count, marker});
            };
            for (int c = 0; c < width; ++c) {
                const QRgb p = line[c] & kRgbMask;
                // At the last column, any non-white pixel closes the open run including itself, so
                // the row never ends with a run still open. For example, black at 8 and 9 in a
                // 10-wide row emits one run from 8 of length 2.
                if (c == width - 1 && p != kWhite) {
                    if (runStart >= 0)
                        emitSegment(runStart, c - runStart + 1, false);
                    else
                        emitSegment(c, 1, false);
                    runStart = -1;
                }
                if (p == kBlack) {
                    if (runStart < 0) runStart = c;
                } else if (p == kWhite) {
                    if (runStart >= 0) emitSegment(runStart, c - runStart, false);
                    runStart = -1;
                } else if (p == kRed) {
                    if (runStart >= 0) emitSegment(runStart, c - runStart, false);
                    runStart = -1;
                    // The last red pixel scanned sets the marker that BuildWalls and BuildPreview
                    // place everything by.
                    markerColumn = c;
                    markerOffset = offset;
                    markerRow = r;
                    emitSegment(c, 1, true);
                }
            }
        }
        offset += count; // cannot overflow: the running sum was checked above
    }
}

void TEnclosure::BuildWalls(int32_t x1, int32_t x2, int32_t x3, uint8_t* walls, int32_t X,
                            int32_t Y, int32_t Z) {
    // On these inputs the function returns without touching walls.
    if (walls == nullptr || layers_.empty() || X <= 0 || Y <= 0 || Z <= 0) return;

    // The whole scan comes first: the marker it finds places every segment,
    // and a bad count raises before the array is touched.
    std::vector<Segment> segments;
    ScanSegments([&](const Segment& s) { segments.push_back(s); });

    // walls must hold X * Y * Z bytes, and all of them are zeroed before stamping.
    const size_t cells = size_t(X) * size_t(Y) * size_t(Z);
    std::fill(walls, walls + cells, uint8_t{0});

    // Values are kept at full width, and each run and repeat is clipped to the
    // grid up front, so huge counts or offsets cost nothing outside it.
    for (const Segment& s : segments) {
        // x comes from columns, y from layer depth and z from image rows, each placed so the
        // marker lands on (x1, x2, x3). Rows count downward, so a segment two rows above the
        // marker sits at z = x3 + 2.
        const int64_t gz = int64_t{x3} + markerRow - s.row;
        if (gz < 0 || gz >= Z) continue;
        const int64_t baseX = int64_t{x1} - markerColumn + s.c0;
        const int64_t iBegin = std::max<int64_t>(0, -baseX);
        const int64_t iEnd = std::min<int64_t>(s.length, int64_t{X} - baseX);
        // Slice k of a segment lies at y = baseY - k, so k is clipped to keep 0 <= y < Y. For
        // example, Y = 10, baseY = 12 and count 5 give kBegin 3 and kEnd 5, which are cells y = 9
        // and y = 8.
        const int64_t baseY = int64_t{x2} + markerOffset - s.offset;
        const int64_t kBegin = std::max<int64_t>(0, baseY - Y + 1);
        const int64_t kEnd = std::min<int64_t>(s.count, baseY + 1);
        for (int64_t k = kBegin; k < kEnd; ++k) {
            const int64_t gy = baseY - k;
            for (int64_t i = iBegin; i < iEnd; ++i) {
                const int64_t gx = baseX + i;
                // The cell index is x-major, then y, with z innermost.
                walls[static_cast<size_t>((gx * Y + gy) * Z + gz)] = 1;
            }
        }
    }
}

// Boxes are centred on the enclosure: depth along x, rows along y and columns along z, each
// shifted by the half sizes that ScanSegments sets.
EnclosurePreview TEnclosure::BuildPreview(std::size_t maxBoxes) {
    EnclosurePreview preview{};
    if (!layers_.empty()) {
        const auto grey = [&](PreviewBox& box) {
            box.colour[0] = box.colour[1] = box.colour[2] = 0.5f;
            box.colour[3] = Alpha;
        };
        PreviewBox marker{};
        bool marked = false;
        ScanSegments([&](const Segment& s) {
            // Counts every segment, markers included, even past the bound.
            ++preview.runs;
            // Past the bound only the marker is kept: the boxes of a huge
            // enclosure would take gigabytes and no screen shows them apart.
            if (preview.runs > maxBoxes && !s.marker) {
                // Once past the bound, the boxes kept so far are released immediately rather than
                // at the end.
                if (!preview.boxes.empty()) std::vector<PreviewBox>().swap(preview.boxes);
                return;
            }
            PreviewBox box{};
            box.centre[0] =
                static_cast<float>(s.offset) + static_cast<float>(s.count) / 2 - HalfDepth;
            box.centre[1] = static_cast<float>(s.row) - HalfHeight;
            box.centre[2] = static_cast<float>(s.c0) + static_cast<float>(s.length) / 2 - HalfWidth;
            box.size[0] = static_cast<float>(s.count);
            box.size[1] = 1;
            box.size[2] = static_cast<float>(s.length);
            grey(box);
            box.marker = s.marker;
            if (s.marker) {
                box.emission[0] = 1;
                box.emission[3] = 1;
                std::copy(box.centre, box.centre + 3, markerBoxPosition_);
                marker = box;
                marked = true;
            }
            if (preview.runs <= maxBoxes) preview.boxes.push_back(box);
        });
        if (preview.runs > maxBoxes) {
            // The outline: the layers' full depth, the rows and the columns.
            std::vector<PreviewBox>().swap(preview.boxes);
            PreviewBox outline{};
            outline.centre[1] = -0.5f;
            outline.size[0] = static_cast<float>(L);
            outline.size[1] = static_cast<float>(H);
            outline.size[2] = static_cast<float>(W);
            grey(outline);
            preview.boxes.push_back(outline);
            if (marked) preview.boxes.push_back(marker); // the last one places the driver
            preview.outlineOnly = true;
        }
        // Only refreshed when there are layers; otherwise the preview reports the previous
        // MarkerPosition.
        std::copy(markerBoxPosition_, markerBoxPosition_ + 3, MarkerPosition);
    }
    std::copy(MarkerPosition, MarkerPosition + 3, preview.markerPosition);
    return preview;
}

// Rewrites the element from scratch. Layers whose bitmap failed are still written with their name
// and count text.
void TEnclosure::SaveToXML(pugi::xml_node element) const {
    element.remove_children();
    pugi::xml_node posNode = element.append_child("pos");
    SetInt(posNode, "x", pos[0]);
    SetInt(posNode, "y", pos[1]);
    SetInt(posNode, "z", pos[2]);
    pugi::xml_node layersNode = element.append_child("layers");
    for (const Layer& layer : layers_) {
        pugi::xml_node node = layersNode.append_child("layer");
        node.append_child("image").text().set(layer.fileName.c_str());
        node.append_child("count").text().set(layer.countText.c_str());
    }
    pugi::xml_node driver = element.append_child("driver");
    SetInt(driver, "x", markerColumn);
    SetInt(driver, "y", markerOffset);
    SetInt(driver, "z", markerRow);
}

void TEnclosure::LoadFromXML(pugi::xml_node element,
                             const std::map<std::string, QByteArray>* unsaved) {
    // The pos values fall back to 0, while each layer's count and the driver's x, y and z are
    // required and raise Error.
    ClearLayers();
    const pugi::xml_node posNode = element.child("pos");
    pos[0] = ReadIntOrZero(posNode, "x");
    pos[1] = ReadIntOrZero(posNode, "y");
    pos[2] = ReadIntOrZero(posNode, "z");

    // The running pixel total of the decoded layers. Once it reaches the limit, later layers are
    // not even decoded.
    int64_t pixels = 0;
    for (pugi::xml_node node : element.child("layers").children("layer")) {
        const std::string name = node.child("image").text().as_string();
        const int32_t count = ReadInt(node, "layer", "count");
        // A layer whose bitmap cannot be read stays in the list without an
        // image: saving keeps it, and building walls refuses rather than
        // stamping an enclosure with a layer missing.
        Layer layer{std::to_string(count), name, {}, {}, {}};
        if (!IsPlainFileName(name)) {
            // Anything but a bare name could reach files outside the folder.
            layer.problem = '"';
            layer.problem += name.substr(0, 60);
            layer.problem += "\" is not a plain file name";
        } else if (pixels >= kMaxEnclosurePixels) {
            layer.problem = EnclosurePixelsProblem(); // not even decoded
        } else {
            const fs::path file = folder_ / Utf8ToPath(name);
            const QByteArray* given = nullptr;
            // Bytes supplied for a name replace the folder file and are kept as the layer's
            // pending bytes, so a later save writes them.
            if (unsaved != nullptr)
                if (const auto it = unsaved->find(name); it != unsaved->end()) given = &it->second;
            try {
                QImage image =
                    given != nullptr ? ReadLayerBitmap(*given, name) : ReadLayerBitmap(file);
                if (given != nullptr) layer.unsaved = *given;
                const int64_t size = int64_t{image.width()} * image.height();
                if (size > kMaxEnclosurePixels - pixels) throw Error(EnclosurePixelsProblem());
                pixels += size;
                layer.image = std::move(image);
            } catch (const std::exception& e) {
                layer.problem = e.what();
            }
        }
        layers_.push_back(std::move(layer));
    }

    const pugi::xml_node driver = element.child("driver");
    markerColumn = ReadInt(driver, "driver", "x");
    markerOffset = ReadInt(driver, "driver", "y");
    markerRow = ReadInt(driver, "driver", "z");
}

} // namespace aurivo
