// The visual result window's controls set what the scene shows (no display
// needed: without OpenGL the window has no renderer, the bindings still run).
#include "visual_result.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>

#include <gtest/gtest.h>

namespace aurivo {
namespace {

TEST(VisualControls, EachBoxSetsItsPartOfTheScene) {
    TfrmVisualResult w;
    const VisualDisplay& d = w.Scene().display;
    // The scene starts as the boxes do.
    EXPECT_EQ(d.layers, (std::array<bool, 3>{true, false, false}));
    EXPECT_TRUE(d.microphone);
    EXPECT_TRUE(d.driver);
    EXPECT_FALSE(d.enclosure);
    struct Case {
        QCheckBox* box;
        const bool* flag;
    } cases[] = {
        {w.cbXYvisible, &d.layers[0]},       {w.cbXZvisible, &d.layers[1]},
        {w.cbYZvisible, &d.layers[2]},       {w.cbShowGridXY, &d.grids[0]},
        {w.cbShowGridXZ, &d.grids[1]},       {w.cbShowGridYZ, &d.grids[2]},
        {w.cbColored, &d.colored},           {w.cbMicVisible, &d.microphone},
        {w.cbDriverVisible, &d.driver},      {w.cbEnclosureVisible, &d.enclosure},
        {w.sCheckBox10, &d.layerAxes},       {w.sCheckBox4, &d.microphoneAxes},
        {w.sCheckBox6, &d.driverAxes},       {w.sCheckBox8, &d.enclosureAxes},
        {w.cbRelative, &w.Scene().relative}, {w.cb3Dwave, &w.Scene().threeD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        for (bool on : {!c.box->isChecked(), c.box->isChecked()}) {
            c.box->setChecked(on);
            EXPECT_EQ(*c.flag, on);
        }
    }
    for (int field : {2, 1, 0}) {
        w.srDataType->button(field)->click();
        EXPECT_EQ(w.Scene().field, static_cast<FieldKind>(field));
    }
}

} // namespace
} // namespace aurivo
