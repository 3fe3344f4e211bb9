/*
 * Generates simple enclosures as stacks of in-memory layer bitmaps: a baffle two columns wide or a
 * closed box with solid end walls. Each generator first checks its sizes, then draws into a copy
 * through Replace, so refused or failing input leaves the enclosure untouched. The overloads
 * taking a data folder wrap the same drawing in ReplaceAndWrite, which also creates the folder and
 * writes the bitmaps. The extent functions give the generated size in cells, and GridFitProblem
 * compares that size with the project grid.
 */
#include "enclosure_generator.h"

#include "project_types.h"
#include "safe_write.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace aurivo {

namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;

// Sizes are checked before the layers are cleared, so refused input leaves
// the enclosure as it was.
void CheckSize(const char* what, int value) {
    // Each side must lie in 1..kMaxLayerBitmapSide, so at most 16384 cells.
    if (value < 1 || value > kMaxLayerBitmapSide)
        throw Error(std::string("The enclosure's ") + what + " must lie between 1 and " +
                    std::to_string(kMaxLayerBitmapSide) + " cells, not " + std::to_string(value));
}

// Appends the bitmap as the layer "<name>.bmp", kept in memory.
void Add(TEnclosure& enclosure, const QImage& image, const char* name, int count) {
    // Several layers can get the same name. The drawing code below makes sure each such layer gets
    // the same picture.
    enclosure.AddUnsavedLayer(std::string(name) + ".bmp", image, count);
}

// Generates into a copy, so the enclosure changes only when all went well.
template <typename Draw> void Replace(TEnclosure& enclosure, Draw draw) {
    // The copy keeps the folder, the dimensions and the marker fields; only the layer list is
    // rebuilt.
    TEnclosure generated = enclosure;
    generated.ClearLayers();
    draw(generated);
    enclosure = std::move(generated);
}

template <typename Draw>
void ReplaceAndWrite(TEnclosure& enclosure, const fs::path& dataFolder, Draw draw) {
    // There are two copies: Replace builds the layers in one, and the enclosure is assigned only
    // after the folder is prepared and every bitmap has been written.
    TEnclosure generated = enclosure;
    Replace(generated, draw);
    PrepareDataFolder(dataFolder);
    generated.WriteUnsavedBitmaps(dataFolder);
    enclosure = std::move(generated);
}

void DrawFrame(QImage& image) {
    // The result is a one-pixel black border around a white interior.
    image.fill(QColor(Qt::white));
    const int w = image.width(), h = image.height();
    for (int c = 0; c < w; ++c) {
        image.setPixel(c, 0, kBlack);
        image.setPixel(c, h - 1, kBlack);
    }
    for (int r = 0; r < h; ++r) {
        image.setPixel(0, r, kBlack);
        image.setPixel(w - 1, r, kBlack);
    }
}

// The driver pixel sits in column 0 at row H - Y; outside the bitmap there is
// simply no marker.
bool MarkerInside(const QImage& image, int row) {
    return row >= 0 && row < image.height();
}

void SetMarker(QImage& image, int row, QRgb colour) {
    if (MarkerInside(image, row)) image.setPixel(0, row, colour);
}

} // namespace

void PrepareDataFolder(const fs::path& dataFolder) {
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    if (ec)
        throw Error("Cannot create the folder \"" + PathToUtf8(dataFolder) + "\": " + ec.message());
}

void WriteLayerBitmap(const QImage& image, const fs::path& file) {
    // Encoded in memory first, so an encoder failure and a full disk each
    // report their own reason, and the file is replaced only when complete.
    QByteArray bytes;
    try {
        bytes = EncodeLayerBitmap(image);
    } catch (const Error&) {
        throw Error("Cannot save the bitmap \"" + PathToUtf8(file) + "\": cannot encode it");
    }
    SafeFileWriter out(file, SafeFileWriter::Link::Replace);
    if (!out.open() || !out.write(bytes.constData(), static_cast<size_t>(bytes.size())) ||
        !out.commit())
        throw Error("Cannot save the bitmap \"" + PathToUtf8(file) + "\": " + out.error());
}

void GenerateBaffle(TEnclosure& enclosure, int H, int W, int X, int Y) {
    CheckSize("height", H);
    Replace(enclosure, [&](TEnclosure& e) {
        // Column 0 holds the black baffle and column 1 stays white. The layer counts add up to X +
        // 1 + (W - X - 1) = W; for example, W = 10 and X = 4 gives 4 + 1 + 5.
        QImage image(2, H, QImage::Format_RGB888);
        image.fill(QColor(Qt::white));
        for (int r = 0; r < H; ++r) image.setPixel(0, r, kBlack);
        Add(e, image, "box", X);
        // For example, H = 100 and Y = 30 put the marker at row 70. Y = 0 gives row H, which lies
        // outside the bitmap, so that layer gets no marker.
        const int row = H - Y;
        SetMarker(image, row, kRed);
        Add(e, image, "driver", 1);
        // The marker pixel is reset to black, so both "box" layers share one picture.
        SetMarker(image, row, kBlack);
        Add(e, image, "box", W - X - 1);
    });
}

void GenerateBaffle(TEnclosure& enclosure, const fs::path& dataFolder, int H, int W, int X, int Y) {
    ReplaceAndWrite(enclosure, dataFolder, [&](TEnclosure& e) { GenerateBaffle(e, H, W, X, Y); });
}

void GenerateBox(TEnclosure& enclosure, int H, int W, int D, int X, int Y) {
    CheckSize("height", H);
    CheckSize("depth", D);
    // The product is taken in int64 because two sides of up to 16384 would overflow int, and at
    // most kMaxLayerBitmapPixels are allowed.
    if (int64_t{D} * H > kMaxLayerBitmapPixels)
        throw Error("The enclosure's bitmaps of " + std::to_string(D) + " x " + std::to_string(H) +
                    " cells would be too large");
    Replace(enclosure, [&](TEnclosure& e) {
        QImage image(D, H, QImage::Format_RGB888);
        image.fill(QColor(Qt::black));
        Add(e, image, "wall", 1);
        DrawFrame(image);
        // The layers count 1 + (X - 1) + 1 + (W - X - 2) + 1 = W, with solid walls as the first
        // and last layers.
        Add(e, image, "box", X - 1);
        const int row = H - Y;
        SetMarker(image, row, kRed);
        Add(e, image, "driver", 1);
        // As in the baffle, black is restored so the second "box" layer matches the first picture
        // of that name.
        SetMarker(image, row, kBlack);
        Add(e, image, "box", W - X - 2);
        image.fill(QColor(Qt::black));
        Add(e, image, "wall", 1);
    });
}

void GenerateBox(TEnclosure& enclosure, const fs::path& dataFolder, int H, int W, int D, int X,
                 int Y) {
    ReplaceAndWrite(enclosure, dataFolder, [&](TEnclosure& e) { GenerateBox(e, H, W, D, X, Y); });
}

EnclosureExtent GeneratedBaffleExtent(int H, int W) {
    // The order is bitmap width, total layer count, bitmap height, the same order as
    // GridFitProblem's X, Y, Z.
    return {2, W, H};
}

EnclosureExtent GeneratedBoxExtent(int H, int W, int D) {
    return {D, W, H};
}

std::string GridFitProblem(const char* what, EnclosureExtent extent, int32_t X, int32_t Y,
                           int32_t Z) {
    // A side equal to the grid still fits; any larger side on any axis gives the problem text.
    if (extent.x <= X && extent.y <= Y && extent.z <= Z) return {};
    std::string text = what;
    text += " is ";
    text += std::to_string(extent.x) + " x " + std::to_string(extent.y) + " x " +
            std::to_string(extent.z);
    text += " cells (X, Y, Z): larger than the project's grid of ";
    text += std::to_string(X) + " x " + std::to_string(Y) + " x " + std::to_string(Z);
    text += " cells. Make it smaller, or enlarge the grid on the Project tab first";
    return text;
}

} // namespace aurivo
