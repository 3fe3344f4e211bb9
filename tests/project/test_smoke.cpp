/*
 * Checks that an aurivo::Error returns the text it was built with.
 */
#include "project_types.h"

#include <gtest/gtest.h>

TEST(ProjectTypes, ErrorCarriesItsText) {
    const aurivo::Error e("Load Data Error: x");
    EXPECT_STREQ(e.what(), "Load Data Error: x");
}
