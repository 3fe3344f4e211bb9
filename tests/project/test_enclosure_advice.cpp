/*
 * Checks EnclosureErrorAdvice, which turns a solver message into advice on what to change. Each
 * case pairs a message with a fragment the advice must contain, and an empty fragment means no
 * advice at all. The two numbers passed produce the "250 mm across (25 cells)" that the expected
 * texts quote.
 */
#include "enclosure_advice.h"

#include <gtest/gtest.h>

#include <string>

namespace aurivo {
namespace {

// The solver's enclosure errors, as the run reports them, become what to
// change; other messages get no advice.
TEST(EnclosureAdvice, SaysWhatToChangeForTheSolversEnclosureErrors) {
    struct Case {
        const char* solver;
        const char* advice; // empty: none
    };
    const Case cases[] = {
        {"Run Call Error: Enclosure error: wall must be drawn inside driver radius: j=-12 k=0",
         "The driver's disc, 250 mm across (25 cells), reaches past the wall it sits on: there is "
         "no wall -12 cells from the driver along Y and 0 along Z. Move the driver (Driver "
         "Position) towards the middle of its wall, choose a smaller driver, or make the wall "
         "larger (Enclosure Creator)"},
        {"Enclosure error: there is a wall right to driver",
         "The driver's disc, 250 mm across (25 cells), needs air on both sides, but there is wall "
         "in the plane X = Xd + 1 within its radius."},
        {"Enclosure error: there is a wall left to driver", "in the plane X = Xd - 1"},
        {"Error: job.time_stop=1e+30 needs more than 1e+09 steps", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.solver);
        const std::string advice = EnclosureErrorAdvice(c.solver, 12.48887f, 0.01f);
        // An empty expectation needs the advice to be exactly empty. Any other expectation is
        // matched as a substring with find, so the advice may carry more text around it.
        if (c.advice[0] == '\0')
            EXPECT_EQ(advice, "");
        else
            EXPECT_NE(advice.find(c.advice), std::string::npos) << advice;
    }
}

} // namespace
} // namespace aurivo
