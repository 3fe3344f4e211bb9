// The enclosure of a project: a stack of black-and-white layer bitmaps, each
// repeated a number of times, stamped into the solver's wall array at the
// driver position.
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

class QString;

namespace aurivo {

// Bounds of a layer bitmap that is read at all; a larger one is refused before
// its pixels are allocated.
inline constexpr int kMaxLayerBitmapSide = 16384;
inline constexpr int64_t kMaxLayerBitmapPixels = int64_t{16} * 1024 * 1024;
// Bound of the pixels of all layers together: every layer keeps its own
// picture, and a small file can list one large, well-compressed bitmap any
// number of times.
inline constexpr int64_t kMaxEnclosurePixels = int64_t{64} * 1024 * 1024;

// Bound of the boxes a preview draws one by one. A layer bitmap can hold
// millions of runs (a 4096-pixel checkerboard has eight million), each a box
// of its own; past this many the preview shows the enclosure's outline.
inline constexpr std::size_t kMaxPreviewBoxes = 100000;

// One box of the 3D preview, in the coordinates of the preview's root object.
struct PreviewBox {
    float centre[3];
    float size[3];
    float colour[4];   // diffuse colour; its alpha is the enclosure's Alpha
    float emission[4]; // (1, 0, 0, 1) for the driver marker, else all 0
    bool marker;       // the marker box also shows its axes
};

struct EnclosurePreview {
    std::vector<PreviewBox> boxes;
    float markerPosition[3];
    // The runs of the layers, one box each unless there were too many: then
    // `boxes` holds one box of the enclosure's outline and the marker.
    std::size_t runs = 0;
    bool outlineOnly = false;
};

class TEnclosure {
public:
    // A horizontal run of cells in one row of one layer.
    struct Segment {
        int32_t c0, length, row, offset, count;
        bool marker;
    };

    explicit TEnclosure(std::filesystem::path folder = {});

    void SetFolder(const std::filesystem::path& folder) { folder_ = folder; }
    const std::filesystem::path& Folder() const { return folder_; }

    int LayerCount() const { return static_cast<int>(layers_.size()); }
    std::string LayerCountText(int index) const;
    std::string LayerFileName(int index) const;
    const QImage& LayerImage(int index) const;

    void ClearLayers() { layers_.clear(); }
    // Nothing happens when path names no existing file; a file that is not a
    // readable bitmap raises aurivo::Error.
    void InsertLayer(int index, const std::filesystem::path& path, const std::string& countText);
    void AddLayer(const std::filesystem::path& path, int32_t count);
    void DeleteLayer(int index);
    // Inserts the bitmap file at `path` as a layer kept in memory, as
    // AddUnsavedLayer does, unless it lies in Folder already. Raises
    // aurivo::Error for a file that is no readable bitmap.
    void InsertUnsavedLayer(int index, const std::filesystem::path& path,
                            const std::string& countText);
    // Appends a layer whose bitmap is kept in memory, not yet in Folder: the
    // project's Save writes it (WriteUnsavedBitmaps), so an enclosure that is
    // never saved leaves the folder as it was. Raises aurivo::Error for a name
    // that is not a plain file name or a bitmap beyond the bounds above.
    void AddUnsavedLayer(const std::string& fileName, const QImage& image, int32_t count);
    [[nodiscard]] bool HasUnsavedBitmaps() const;
    // The file bytes of the unsaved layer bitmap `fileName`, or nullptr.
    [[nodiscard]] const QByteArray* UnsavedBitmap(const std::string& fileName) const;
    // Writes the unsaved layer bitmaps into `folder`, each file replaced only
    // once complete; raises aurivo::Error, the layers not written staying unsaved.
    void WriteUnsavedBitmaps(const std::filesystem::path& folder);
    // Does nothing when index is not a layer; the bitmap stays.
    void UpdateLayer(int index, const std::string& fileName, const std::string& countText);
    void MoveLayer(int from, int to);
    void SwapLayers(int a, int b);
    // Returns the file-name part of path, copying the file into Folder when it
    // lies in another folder (a failed copy is ignored).
    std::string CopyToFolder(const std::filesystem::path& path);

    // One line per layer whose bitmap could not be read when the list was
    // loaded (such layers are kept, without image, and scan as empty).
    std::vector<std::string> Problems() const;
    // The pixels of all layers' bitmaps together (at most kMaxEnclosurePixels).
    int64_t Pixels() const;

    void ScanSegments(const std::function<void(const Segment&)>& onSegment);
    void BuildWalls(int32_t x1, int32_t x2, int32_t x3, uint8_t* walls, int32_t X, int32_t Y,
                    int32_t Z);
    // The boxes of the 3D preview, at most maxBoxes of them (then the
    // outline); raises aurivo::Error for a bad layer count.
    EnclosurePreview BuildPreview(std::size_t maxBoxes = kMaxPreviewBoxes);

    void SaveToXML(pugi::xml_node element) const;
    // `unsaved`: bitmap files by name, taken in place of the folder's files
    // and kept as unsaved layers (an enclosure file being imported).
    void LoadFromXML(pugi::xml_node element,
                     const std::map<std::string, QByteArray>* unsaved = nullptr);

    float HalfWidth = 0, HalfDepth = 0, HalfHeight = 0;
    int32_t markerColumn = 0, markerOffset = 0, markerRow = 0;
    float MarkerPosition[3] = {0, 0, 0};
    int32_t pos[3] = {0, 0, 0};
    int32_t W = 0, L = 0, H = 0;
    float Alpha = 0.6f;

private:
    struct Layer {
        std::string countText;
        std::string fileName;
        QImage image;
        std::string problem; // why the bitmap could not be read (then no image)
        QByteArray unsaved;  // the bitmap file not yet written to the folder
    };
    void CheckIndex(int index) const;
    // Inserts a layer whose file `bytes` are not in the folder yet; layers
    // of one name must share one picture.
    void InsertUnsaved(int index, const std::string& fileName, QImage picture,
                       const std::string& countText, const QByteArray& bytes);

    std::filesystem::path folder_;
    std::vector<Layer> layers_;
    float markerBoxPosition_[3] = {0, 0, 0};
};

// A layer count or other integer text: optional sign and decimal digits within
// int32, surrounding blanks allowed; anything else raises aurivo::Error.
int32_t ParseInteger(std::string_view text);

// True for a bare file name that stays inside the folder it is joined to: not
// empty, at most 255 bytes, no folder part, no drive, not "." or "..".
bool IsPlainFileName(std::string_view name);

// UTF-8 text of a path and back, the same on every platform.
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(std::string_view text);
QString PathToQString(const std::filesystem::path& path);

// Reads a layer bitmap as 32-bit RGB, refusing one whose announced size is
// beyond the bounds above; raises aurivo::Error naming `what` on failure.
QImage ReadLayerBitmap(const std::filesystem::path& path);
QImage ReadLayerBitmap(const QByteArray& bytes, const std::string& what);

// The bytes of a BMP file of the image; raises aurivo::Error.
QByteArray EncodeLayerBitmap(const QImage& image);

// What is said of a layer that would take the enclosure beyond kMaxEnclosurePixels.
std::string EnclosurePixelsProblem();

} // namespace aurivo
