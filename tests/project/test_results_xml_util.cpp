/*
 * Tests the results XML helpers: turning numbers and bools into text and back, and reading and
 * writing child elements of pugixml nodes. The tests check that formatted reals read back as the
 * same float and do not change with the C numeric locale. Parsing must use the whole text, and on
 * failure it leaves the output variable unchanged. Child lookups append missing elements and leave
 * existing ones where they are. Typed reads throw Error naming the element, and very long values
 * are shortened in the message.
 */
#include "xml_util.h"

#include "project_types.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace aurivo;

// The cases show the float widened to double and printed with 15 significant digits, with trailing
// zeros dropped. An uppercase E exponent is used below 1e-5 or from 1e16 up, so 1e15f prints
// plainly and 1e16f does not.
TEST(ResultsXmlUtil, FormatRealGShortestGeneralForm) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {20.0f, "20"},
        {22.82f, "22.8199996948242"},
        {3.4e38f, "3.39999995214436E38"},
        {-3.4e38f, "-3.39999995214436E38"},
        {0.0f, "0"},
        {0.5f, "0.5"},
        {-255.0f, "-255"},
        {1e-5f, "9.99999974737875E-6"}, // just below 0.00001 once widened
        {2e-5f, "0.0000199999994947575"},
        {1e15f, "999999986991104"},
        {1e16f, "1.00000002725642E16"},
        {1e-30f, "1.00000000317108E-30"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatRealG(c.value), c.text) << c.value;
}

// Values keep five decimals where those hold them, and otherwise as many
// digits as give the same float back: nothing set is stored otherwise.
TEST(ResultsXmlUtil, RealsAreStoredAsSet) {
    // Five decimals are kept when they give the same float back, as "-2.50000" for -2.5f.
    // Otherwise the shortest text that does is used, as "4e-06" or the six decimals of 1.000004f.
    const std::pair<float, const char*> cases[] = {
        {0.01f, "0.01000"},        {9.62706f, "9.62706"},   {-2.5f, "-2.50000"},
        {4e-6f, "4e-06"},          {1.000004f, "1.000004"}, {0.00067196609f, "0.0006719661"},
        {12.488869f, "12.488869"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(FormatReal(value), text);
        float back = 0;
        EXPECT_TRUE(ParseReal(FormatReal(value), back));
        EXPECT_EQ(back, value) << text;
    }
}

TEST(ResultsXmlUtil, FixedFormatsIgnoreTheLocale) {
    // A program that takes the user's locale may get "," as decimal separator.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale can be overwritten by the next setlocale call, so the name is
    // copied before the locale is changed.
    const std::string saved = old ? old : "C";
    // In this locale the C library's decimal separator is a comma, so a locale-aware printf would
    // write "0,01000".
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(FormatReal5(0.01f), "0.01000");
    EXPECT_EQ(FormatReal5(1.141f), "1.14100");
    EXPECT_EQ(FormatReal5(-2.5f), "-2.50000");
    // 22.82f is really 22.8199996…, so rounding to three decimals gives "22.820".
    EXPECT_EQ(FormatFixed(22.82f, 3), "22.820");
    EXPECT_EQ(FormatFixed(20.0004f, 3), "20.000");
    float f = 0;
    EXPECT_TRUE(ParseReal("1.5", f));
    EXPECT_EQ(f, 1.5f);
    // Restores the saved locale so later tests in the same process see the original numeric
    // format.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ResultsXmlUtil, ParseRealWholeTextMustConvert) {
    const struct {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {"1.5", true, 1.5f},
        {" -2.25 ", true, -2.25f},
        {"+3", true, 3.0f},
        {"1E3", true, 1000.0f},
        {"3.39999995214436E38", true, 3.4e38f},
        {"9.99999974737875E-6", true, 1e-5f},
        {".5", true, 0.5f},
        {"", false, 0},
        {"   ", false, 0},
        {"1,5", false, 0},
        {"1.5x", false, 0},
        {"abc", false, 0},
        {"+-1", false, 0},
        {"1e39", false, 0}, // beyond float
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        // The -7 sentinel shows that a rejected text leaves the output untouched, not zeroed.
        // Surrounding spaces, a leading '+' and ".5" are accepted. A comma, trailing characters, a
        // doubled sign, hex and values beyond float range are rejected.
        float value = -7.0f;
        EXPECT_EQ(ParseReal(c.text, value), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.ok ? c.value : -7.0f) << "'" << c.text << "'";
    }
    // What FormatRealG writes reads back as the same float.
    for (float v : {20.0f, 22.82f, 3.4e38f, -3.4e38f, 1e-30f, 0.1f, 123456.7f}) {
        float back = 0;
        ASSERT_TRUE(ParseReal(FormatRealG(v), back)) << FormatRealG(v);
        EXPECT_EQ(back, v);
    }
}

TEST(ResultsXmlUtil, ParseIntAndBool) {
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } ints[] = {{"10", true, 10},
                {"-3", true, -3},
                {" 7 ", true, 7},
                {"+4", true, 4},
                {"2147483647", true, 2147483647},
                {"2147483648", false, 0},
                {"1.0", false, 0},
                {"", false, 0},
                {"12a", false, 0}};
    for (const auto& c : ints) {
        // 2147483648 is one past the int32 maximum, so it is rejected rather than wrapped.
        int32_t value = -99;
        EXPECT_EQ(ParseInt(c.text, value), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.ok ? c.value : -99) << "'" << c.text << "'";
    }

    const struct {
        const char* text;
        bool ok;
        bool value;
    } bools[] = {{"True", true, true},   {"true", true, true},   {"TRUE", true, true},
                 {"False", true, false}, {"fAlSe", true, false}, {"-1", true, true},
                 {"0", true, false},     {"1", true, true},      {"0.0", true, false},
                 {"", false, false},     {"yes", false, false},  {"Truex", false, false}};
    for (const auto& c : bools) {
        // Starting from the opposite of the expected value makes both a successful write and an
        // untouched failure visible. Case does not matter for the words, any nonzero number
        // including -1 is true, and "0.0" is false.
        bool value = !c.value;
        EXPECT_EQ(ParseBool(c.text, value), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.ok ? c.value : !c.value) << "'" << c.text << "'";
    }
    // Writing uses the capitalised words, which ParseBool also accepts.
    EXPECT_EQ(FormatBool(true), "True");
    EXPECT_EQ(FormatBool(false), "False");
}

TEST(ResultsXmlUtil, ChildCreatesMissingAndKeepsExistingInPlace) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<trv><a>1</a><b>2</b></trv>"));
    pugi::xml_node root = doc.child("trv");

    SetChildText(root, "a", "x");        // existing: stays first
    SetChildText(root, "c", "3");        // missing: appended
    EXPECT_EQ(ChildText(root, "d"), ""); // reading creates it too
    EXPECT_EQ(Child(root, "b"), root.child("b"));

    std::string order;
    // The names concatenate to "abcd": the existing a and b stay in front, and c and d follow in
    // the order they were created.
    for (pugi::xml_node n : root.children()) order += n.name();
    EXPECT_EQ(order, "abcd");
    EXPECT_STREQ(root.child("a").text().get(), "x");
}

// Text split by a comment reads as its first piece; a write replaces every
// piece, so the written document reads back as the value written.
TEST(ResultsXmlUtil, SetChildTextReplacesEveryPieceOfTheText) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<r><v>10<!-- note -->5<keep/>7</v></r>"));
    pugi::xml_node r = doc.child("r");
    // Only the first text piece "10" is read, not the pieces after the comment.
    EXPECT_EQ(ChildInt(r, "v"), 10);
    SetChildText(r, "v", "12");
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw);
    // Both text pieces and the comment are removed, the <keep/> element stays, and the new text
    // comes after it.
    EXPECT_EQ(text.str(), "<?xml version=\"1.0\"?><r><v><keep/>12</v></r>");
    pugi::xml_document again;
    ASSERT_TRUE(again.load_string(text.str().c_str()));
    EXPECT_EQ(ChildInt(again.child("r"), "v"), 12);
}

TEST(ResultsXmlUtil, TypedChildReadsNameTheBadElement) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<r><v>2.5</v><n>12</n><b>false</b><bad>1,5</bad></r>"));
    pugi::xml_node r = doc.child("r");
    EXPECT_EQ(ChildReal(r, "v"), 2.5f);
    EXPECT_EQ(ChildInt(r, "n"), 12);
    EXPECT_FALSE(ChildBool(r, "b"));
    try {
        ChildReal(r, "bad");
        FAIL() << "no error";
    } catch (const Error& e) {
        // The quoted name lets a reader of the error find the bad element.
        EXPECT_NE(std::strstr(e.what(), "\"bad\""), nullptr) << e.what();
    }
    EXPECT_THROW(ChildInt(r, "missing"), Error);
    // A failed typed read still leaves the looked-up element added to the node.
    EXPECT_TRUE(r.child("missing")); // created by the lookup

    // A huge value is quoted by its start only.
    r.child("bad").text().set(std::string(1'000'000, 'x').c_str());
    try {
        ChildReal(r, "bad");
        FAIL() << "no error";
    } catch (const Error& e) {
        // A million-character value yields a message under 200 characters that reports the full
        // length.
        EXPECT_LT(std::strlen(e.what()), 200u);
        EXPECT_NE(std::strstr(e.what(), "(1000000 characters)"), nullptr) << e.what();
    }
}
