// The visual result window's geometry, built without OpenGL: which parts a
// change builds again, and what they hold.
#include "tarvo_project.h"
#include "visual_geometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include <vtkCellArray.h>

namespace aurivo {
namespace {

// A 20 x 14 x 10 room with two results in memory, the second current.
class VisualGeometryTest : public ::testing::Test {
protected:
    // The shared state for both tests. It holds a full 20 x 14 x 10 pressure grid and stored SPL
    // and phase fields of 10 x 7 x 5. Some parts are switched on, and one Update is done so that
    // build counts start from a built scene.
    void SetUp() override {
        p.Xsize = 20;
        p.Ysize = 14;
        p.Zsize = 10;
        p.DataMode = kDataModeMemory;
        p.SetDimensions(20, 14, 10);
        std::vector<float> pressure(20 * 14 * 10), spl(10 * 7 * 5), phase(spl.size());
        // The pressure values cycle from −6 to 6, and the SPL values from 60 to 89.
        for (std::size_t n = 0; n < pressure.size(); ++n) pressure[n] = float(n % 13) - 6;
        for (std::size_t n = 0; n < spl.size(); ++n) spl[n] = 60 + float(n % 30);
        p.AddResult(pressure.data(), spl.data(), phase.data(), 100.0f, 8, 0);
        // Negating the pressure makes the second result differ from the first.
        for (float& v : pressure) v = -v;
        p.AddResult(pressure.data(), spl.data(), phase.data(), 114.1f, 8, 0);
        s.Setup(p);
        s.UpdateScales(3, p.Data);
        s.display.grids[0] = true;
        s.display.layerAxes = true;
        s.ShowCloud(s.Cloud(*p.Data.Current(), 0, 6), 8);
        s.ShowEnclosure({{{0, 0, 0}, {1, 2, 3}}, {{1, 1, 1}, {2, 2, 2}}});
        // This first Update builds every shown part, so the tests measure only the builds their
        // own changes cause.
        g.Update(s, &p);
    }

    // One build count per part, indexed by the numeric value of VisualPart from 0 to kVisualParts
    // − 1.
    std::vector<int> Builds() const {
        std::vector<int> builds;
        for (std::size_t n = 0; n < kVisualParts; ++n)
            builds.push_back(g.Builds(static_cast<VisualPart>(n)));
        return builds;
    }

    TTarvoProject p;
    VisualScene s;
    VisualGeometry g;
};

TEST_F(VisualGeometryTest, ACameraMoveBuildsNothingAndEachChangeOnlyWhatDependsOnIt) {
    using P = VisualPart;
    // ColorTable() is a shared table that the colour map case writes into. It is saved here and
    // restored at the end so that other tests see the original table.
    const ColorTableArray table = ColorTable();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::set<VisualPart> built;
    } cases[] = {
        {"orbit", [&] { s.Drag(30, 10); }, {}},
        {"zoom", [&] { s.Wheel(240); }, {}},
        {"resize", [&] { s.Resize(800); }, {}},
        {"frequency", [&] { p.Data.Select(0); }, {P::LayerXY}},
        {"data type", [&] { s.field = FieldKind::SPL; }, {P::LayerXY}},
        {"scale", [&] { s.UpdateScales(6, p.Data); }, {P::LayerXY}},
        {"relative", [&] { s.relative = true; }, {P::LayerXY}},
        {"colour map",
         [&] {
             // Changing the contents of a single entry must be enough to rebuild the layer, even
             // though the table stays the same object.
             ColorTable()[128] = {1, 2, 3, 4};
         },
         {P::LayerXY}},
        {"colored", [&] { s.display.colored = true; }, {P::LayerXY}},
        {"layer drag", [&] { s.DragLayers(0, 8, false); }, {P::LayerXY, P::GridXY, P::AxesLayerXY}},
        {"microphone",
         [&] { s.PlaceMicrophoneAtCell(3, 4, 5); },
         {P::Microphone, P::MicrophoneStick}},
        {"cloud", [&] { s.ShowCloud(s.Cloud(*p.Data.Current(), 60, 70), 4); }, {P::Cloud}},
        {"enclosure",
         [&] {
             s.ShowEnclosure({{{0, 0, 0}}, {{1, 1, 1}}});
         },
         {P::Enclosure}},
        {"a layer shown", [&] { s.display.layers[1] = true; }, {P::LayerXZ, P::AxesLayerXZ}},
        {"results replaced", [&] { g.ResultsChanged(); }, {P::LayerXY, P::LayerXZ}},
        {"nothing", [] {}, {}},
    };
    // The cases run in order on the same fixture, so each change starts from the state the earlier
    // ones left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> before = Builds();
        c.change();
        g.Update(s, &p);
        const std::vector<int> after = Builds();
        // Each listed part must be built exactly once, and every other part not at all. A camera
        // move or no change at all therefore costs no build.
        for (std::size_t n = 0; n < kVisualParts; ++n)
            EXPECT_EQ(after[n] - before[n], c.built.count(static_cast<VisualPart>(n)) ? 1 : 0)
                << "part " << n;
    }
    // Puts back the shared colour table that the colour map case altered.
    ColorTable() = table;
}

TEST_F(VisualGeometryTest, HiddenPartsWaitAndShownPartsHoldTheirScene) {
    // Shown at the start: room, microphone, driver, enclosure, layer XY with
    // its grid and axes, cloud; the rest is neither shown nor built.
    for (VisualPart part : {VisualPart::LayerXZ, VisualPart::LayerYZ, VisualPart::GridXZ,
                            VisualPart::AxesMicrophone, VisualPart::AxesEnclosure}) {
        // A part that was never shown was never built, so it has no poly data.
        EXPECT_FALSE(g.Shown(part));
        EXPECT_EQ(g.Poly(part), nullptr);
    }
    const LayerRange r = s.Range(LayerKind::XY);
    ASSERT_TRUE(g.Shown(VisualPart::LayerXY));
    // One point per layer cell and one polygon per square between four of them. For example, a
    // range of 10 columns and 7 rows would give 70 points and 54 polygons.
    EXPECT_EQ(g.Poly(VisualPart::LayerXY)->GetNumberOfPoints(), r.Columns() * r.Rows());
    EXPECT_EQ(g.Poly(VisualPart::LayerXY)->GetNumberOfPolys(), (r.Columns() - 1) * (r.Rows() - 1));
    // The two entries given in SetUp yield 16 points and 12 polygons, that is 8 points and 6
    // polygons for each.
    EXPECT_EQ(g.Poly(VisualPart::Enclosure)->GetNumberOfPoints(), 16);
    EXPECT_EQ(g.Poly(VisualPart::Enclosure)->GetNumberOfPolys(), 12);
    // Each cloud point becomes one vertex.
    EXPECT_EQ(g.Poly(VisualPart::Cloud)->GetNumberOfVerts(),
              static_cast<vtkIdType>(s.CloudPoints().size()));
    EXPECT_EQ(g.Poly(VisualPart::AxesLayerXY)->GetNumberOfLines(), 3);

    // Hiding keeps what was built; showing again builds only what changed.
    vtkPolyData* layer = g.Poly(VisualPart::LayerXY);
    s.display.layers[0] = false;
    s.display.microphone = false;
    s.ShowEnclosure({});
    s.ShowCloud({}, 8);
    g.Update(s, &p);
    // The grid and axes of layer XY are hidden along with the layer, even though their own flags
    // stay set.
    for (VisualPart part : {VisualPart::LayerXY, VisualPart::GridXY, VisualPart::AxesLayerXY,
                            VisualPart::Microphone, VisualPart::Enclosure, VisualPart::Cloud})
        EXPECT_FALSE(g.Shown(part)) << static_cast<int>(part);
    s.display.layers[0] = true;
    g.Update(s, &p);
    // Nothing the layer depends on changed while it was hidden, so showing it again reuses the
    // same poly data without a rebuild.
    EXPECT_EQ(g.Poly(VisualPart::LayerXY), layer);
}

} // namespace
} // namespace aurivo
