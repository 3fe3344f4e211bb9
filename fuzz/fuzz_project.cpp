// The project file (*.avo): read as the program opens a project (results
// from the data folder included), then the values it hands on are used as a
// run and the views would use them, and the project is written back. What the
// program writes it must read again to the same values, and a second write
// must change nothing.
//
// The data folder holds two layer bitmaps and one result file (100 Hz), so
// inputs naming them reach the bitmap and result readers too.
#include "fuzz_support.h"

#include "project_types.h"
#include "single_freq.h"
#include "tarvo_project.h"
#include "xml_util.h"

#include <QImage>

#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
using namespace aurivo;

namespace {

fs::path ProjectPath() {
    return fuzz::WorkFolder() / "p.avo";
}

void SaveLayer(const fs::path& path, bool marker) {
    QImage image(9, 9, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int i = 0; i < 9; ++i) {
        image.setPixel(i, 0, 0);
        image.setPixel(i, 8, 0);
        image.setPixel(0, i, 0);
        image.setPixel(8, i, 0);
    }
    if (marker) image.setPixel(4, 4, 0xFF0000);
    if (!image.save(QString::fromStdString(path.string()), "BMP"))
        fuzz::Fail("cannot write the layer bitmap " + path.string());
}

void SaveResult(const fs::path& folder) {
    constexpr int32_t kSide = 4;
    std::vector<float> pressure(kSide * kSide * kSide), spl(8), phase(8);
    for (size_t i = 0; i < pressure.size(); ++i) pressure[i] = static_cast<float>(i % 7) - 3;
    for (size_t i = 0; i < spl.size(); ++i) {
        spl[i] = 60 + static_cast<float>(i);
        phase[i] = 20 * static_cast<float>(i) - 70;
    }
    TTarvoSingleFreq result(kDataModeMemory, folder, 2);
    result.SetFieldData(pressure.data(), spl.data(), phase.data(), 100, kSide, kSide, kSide, 0.01f);
    result.MicSPL = 70;
    result.SaveToFile();
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a run and the project window take from a loaded project.
void UseProject(TTarvoProject& p) {
    if (p.HasResults()) p.LoadResults();
    for (int n = 0; n < p.Data.Count(); ++n) {
        p.Data.Select(n);
        TTarvoSingleFreq* r = p.Data.At(n);
        float spl = 0, phase = 0, normalised = 0;
        r->GetMicResponse(p.MicX, p.MicY, p.MicZ, spl, phase);
        r->GetWaves(p.MicX, p.MicY, p.MicZ, normalised);
        for (int field = 0; field < 3; ++field) (void)r->FieldText(field);
    }
    p.Data.Deselect();
    (void)p.FillFrequencyList();
    (void)p.PlanProblem();
    (void)GridProblem(p.Xsize, p.Ysize, p.Zsize);
    (void)FrequencyPlan(p.FreqMin, p.FreqMax, p.FreqStep, 64);
    fuzz::Refusable([&] { (void)p.Enclosure.BuildPreview(); });
    // The walls of a small grid: the driver position and the layers come from
    // the file, the grid is kept small so that only the reading is tested.
    constexpr int32_t kGrid = 12;
    std::vector<uint8_t> walls(kGrid * kGrid * kGrid);
    fuzz::Refusable([&] {
        p.Enclosure.BuildWalls(p.Driver.x1, p.Driver.x2, p.Driver.x3, walls.data(), kGrid, kGrid,
                               kGrid);
    });
}

// The values a project hands on, as text: numbers as the file writes them,
// so that what a save rounds by design does not count as a change.
std::string Values(TTarvoProject& p) {
    std::string text;
    const auto add = [&](const std::string& value) {
        text += value;
        text += ';';
    };
    for (int32_t v : {p.Xsize,
                      p.Ysize,
                      p.Zsize,
                      p.MicX,
                      p.MicY,
                      p.MicZ,
                      p.Driver.x1,
                      p.Driver.x2,
                      p.Driver.x3,
                      p.Job.progress_step,
                      int32_t{p.Compression},
                      int32_t{p.DataMode},
                      int32_t{p.Symmetry},
                      int32_t{p.VisualResult},
                      int32_t{p.Job.compensate_phase != 0},
                      int32_t{p.Job.down_sample_phase != 0},
                      int32_t{p.Job.down_sample_SPL != 0},
                      int32_t{p.Job.trace != 0},
                      p.Enclosure.pos[0],
                      p.Enclosure.pos[1],
                      p.Enclosure.pos[2],
                      p.Enclosure.markerColumn,
                      p.Enclosure.markerOffset,
                      p.Enclosure.markerRow})
        add(std::to_string(v));
    for (float v : {p.GridSize,      p.FreqMin,        p.FreqMax,       p.FreqStep,   p.Driver.Re,
                    p.Driver.Sd,     p.Driver.Fs,      p.Driver.Vas,    p.Driver.Qes, p.Driver.Qms,
                    p.Driver.Le,     p.Driver.Mms,     p.Driver.Cms,    p.Driver.Rms, p.Driver.BL,
                    p.Driver.Radius, p.Job.time_start, p.Job.time_stop, p.Job.Eo,     p.Job.Rg})
        add(FormatReal5(v));
    for (int n = 0; n < p.Enclosure.LayerCount(); ++n) {
        add(p.Enclosure.LayerFileName(n));
        add(p.Enclosure.LayerCountText(n));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path data = fuzz::WorkFolder() / "p";
    fs::create_directories(data);
    SaveLayer(data / "box.bmp", false);
    SaveLayer(data / "driver.bmp", true);
    SaveResult(data);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path path = ProjectPath();
    fuzz::WriteBytes(path, data, size);
    bool loaded = false;
    std::string values;
    {
        TTarvoProject p;
        fuzz::Refusable([&] {
            p.LoadFromFile(path);
            loaded = true;
            UseProject(p);
        });
        if (!loaded) return 0;
        values = Values(p); // after the preview's scan, which places the enclosure's marker
        try {
            p.SaveToFile();
        } catch (const Error& e) {
            fuzz::Fail(std::string("a loaded project cannot be saved: ") + e.what());
        }
    }
    const std::string first = ReadAll(path);
    TTarvoProject again;
    try {
        again.LoadFromFile(path);
        again.SaveToFile();
    } catch (const Error& e) {
        fuzz::Fail(std::string("a saved project cannot be read or saved again: ") + e.what());
    }
    if (const std::string back = Values(again); back != values)
        fuzz::Fail("a saved project reads back to other values:\n" + values + "\n" + back);
    fuzz::Expect(ReadAll(path) == first, "saving a saved project again changes it");
    return 0;
}
