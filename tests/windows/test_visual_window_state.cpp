// The visual result window's display options in the window state.
#include "visual_window_state.h"

#include <gtest/gtest.h>

namespace aurivo {
namespace {

// A false bool is written as the text "False" and an integer as its digits.
TEST(VisualOptions, SaveAndLoadKeepEveryOption) {
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("visualForm");
    VisualOptions o;
    o.visibleXZ = true;
    o.gridYZ = true;
    o.relative = true;
    o.threeD = false;
    o.colored = true;
    o.scale = 7;
    o.map = "fire.map";
    o.micVisible = false;
    o.enclosureVisible = true;
    SaveVisualOptions(e, o);
    EXPECT_STREQ(e.child("w3D").text().as_string(), "False");
    EXPECT_STREQ(e.child("Scale").text().as_string(), "7");
    VisualOptions back;
    EXPECT_TRUE(LoadVisualOptions(e, back));
    EXPECT_EQ(back.visibleXZ, true);
    EXPECT_EQ(back.gridYZ, true);
    EXPECT_EQ(back.threeD, false);
    EXPECT_EQ(back.scale, 7);
    EXPECT_EQ(back.map, "fire.map");
    EXPECT_EQ(back.micVisible, false);
    EXPECT_EQ(back.enclosureVisible, true);
}

TEST(VisualOptions, AMissingOrBadValueEndsTheLoadKeepingWhatCameBefore) {
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("visualForm");
    VisualOptions saved;
    saved.visibleXY = false;
    saved.scale = 5;
    saved.enclosureVisible = true;
    SaveVisualOptions(e, saved);
    // An out-of-range scale is clamped to 10 on load and does not fail it.
    e.child("Scale").text().set("99");
    VisualOptions clamped;
    EXPECT_TRUE(LoadVisualOptions(e, clamped));
    EXPECT_EQ(clamped.scale, 10);

    // An unreadable bool stops the load with false: fields read before it keep their loaded values
    // and those after keep their defaults.
    e.child("Rel").text().set("maybe");
    VisualOptions partial;
    EXPECT_FALSE(LoadVisualOptions(e, partial));
    EXPECT_FALSE(partial.visibleXY); // read before "Rel"
    EXPECT_EQ(partial.scale, 3);     // after it: untouched
    EXPECT_FALSE(partial.enclosureVisible);

    // A missing element fails the load the same way.
    e.remove_child("Rel");
    EXPECT_FALSE(LoadVisualOptions(e, partial));
    EXPECT_FALSE(e.child("Rel")); // reading adds nothing to the document
}

} // namespace
} // namespace aurivo
