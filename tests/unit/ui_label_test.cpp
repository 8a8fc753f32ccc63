#include <gtest/gtest.h>

#include <filesystem>

#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/ui/ui.h"
#include "test_font.h"

using namespace eng;

namespace {
struct Labels : ::testing::Test {
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    Node* root = nullptr;
    std::shared_ptr<Localisation> loc = std::make_shared<Localisation>();
    void SetUp() override {
        // At this size one UI unit is one pixel, the baseline that the scale test doubles.
        rt.setScreenSize({1024, 768});
        rt.platform().set<Localisation>(loc);
        root = rt.createNode("UI Root");
        root->addComponent<UIRoot>();
    }
    Label* label(const std::string& name) { return root->addChild(name)->addComponent<Label>(); }
};

// Counts the columns holding at least one inked pixel. The break leaves a column at its first hit,
// so a tall glyph stroke still counts once and the result stays between 0 and the texture width.
int inkColumns(const Texture& t) {
    int cols = 0;
    for (int x = 0; x < t.width(); ++x)
        for (int y = 0; y < t.height(); ++y)
            if (t.getPixel32(x, y).a > 128) {
                ++cols;
                break;
            }
    return cols;
}
}  // namespace

TEST_F(Labels, TermFollowsTheLanguage) {
    loc->addTerm("UI/Save", "en", "Save");
    loc->addTerm("UI/Save", "fr", "Enregistrer");
    auto* l = label("save");
    l->setTerm("UI/Save");
    EXPECT_EQ(l->text, "Save");
    loc->setLanguage("fr");
    EXPECT_EQ(l->text, "Enregistrer");
    // A label that is off misses the change but catches up when it comes back.
    l->node()->setActive(false);
    loc->setLanguage("en");
    l->node()->setActive(true);
    EXPECT_EQ(l->text, "Save");
    // Setting plain text detaches the label from its term, so the language change that follows
    // must leave it alone.
    l->setText("plain");
    loc->setLanguage("fr");
    EXPECT_EQ(l->text, "plain");
}

TEST_F(Labels, TextureIsCachedUntilTheTextChanges) {
    auto* l = label("name");
    l->text = "layer 1";
    TexturePtr first = l->texture();
    ASSERT_TRUE(first);
    // Running a frame in between shows that the cached texture outlives a frame, not just two
    // calls in a row.
    rt.frame();
    EXPECT_EQ(l->texture(), first);
    l->text = "layer 2";
    TexturePtr second = l->texture();
    EXPECT_NE(second, first);
    l->fontSize = 28;
    EXPECT_NE(l->texture(), second);
    EXPECT_GT(l->printedSize().y, 28 * 0.9f);
}

TEST_F(Labels, RasterisedAtTheUiScale) {
    auto* l = label("title");
    l->text = "Dapple";
    const Vec2 atOne = l->printedSize();
    const int widthAtOne = l->texture()->width();
    rt.setScreenSize({2048, 1536});  // scale 2
    const Vec2 atTwo = l->printedSize();
    EXPECT_NEAR(atTwo.x, atOne.x, 2.0);  // same size in UI units
    EXPECT_NEAR(l->texture()->width(), 2 * widthAtOne, 4);  // twice the pixels
    EXPECT_EQ(l->size, atTwo);  // resizes freely by default
}

TEST_F(Labels, WrapsAtMaxWidthAndShrinks) {
    auto* l = label("tip");
    l->text = "a rather long hint that cannot fit on one short line";
    const float oneLine = l->printedSize().y;
    l->maxWidth = 150;
    const Vec2 wrapped = l->printedSize();
    EXPECT_LE(wrapped.x, 151);
    EXPECT_GT(wrapped.y, 2.5f * oneLine);

    l->overflow = LabelOverflow::Shrink;
    l->maxWidth = 0;
    l->size = {150, 30};
    EXPECT_LT(l->effectiveFontSize(), 18);
    EXPECT_LE(l->printedSize().y, 30.5f);
    EXPECT_EQ(l->size, (Vec2{150, 30}));  // keeps its box

    // A button's text: one line, smaller until it is as wide as the box, in a box tall enough to wrap.
    l->text = "Show my planes now";
    l->size = {100, 44};
    const float wrappedHeight = l->printedSize().y;
    l->wrap = false;
    EXPECT_LT(l->printedSize().y, 0.75f * wrappedHeight);
    EXPECT_LE(l->printedSize().x, 100.5f);
    EXPECT_LT(l->effectiveFontSize(), 18);
}

TEST(FontLibraryTest, MeasuresRendersAndAligns) {
    FontLibrary fonts;
    auto file = fonts.findFontFile("DejaVu Sans");
    ASSERT_TRUE(file) << file.error();
    // An unknown family still finds a font.
    EXPECT_TRUE(fonts.findFontFile("No Such Family 123"));
    EXPECT_FALSE(fonts.hasFamily("No Such Family 123"));

    TextStyle st;
    st.pixelSize = 20;
    auto wide = fonts.measure("WWWW", st);
    auto narrow = fonts.measure("iiii", st);
    ASSERT_TRUE(wide && narrow);
    EXPECT_GT(wide->x, narrow->x * 2);

    auto tex = fonts.render("W\ni", st);
    ASSERT_TRUE(tex) << tex.error();
    const Texture& t = **tex;
    // Ink in the top half only on the left side where the W is; the i line below is narrower.
    EXPECT_GT(inkColumns(t), 5);
    // Rows count from the bottom of the texture, so 3/4 of the height crosses the W and 1/4
    // crosses the i.
    bool inkTop = false, inkBottom = false;
    for (int x = 0; x < t.width(); ++x) {
        inkTop |= t.getPixel32(x, t.height() * 3 / 4).a > 128;
        inkBottom |= t.getPixel32(x, t.height() / 4).a > 128;
    }
    EXPECT_TRUE(inkTop && inkBottom);

    // Right alignment puts the short line's ink at the right edge.
    st.align = TextAlign::Right;
    auto right = fonts.render("WWWW\ni", st);
    ASSERT_TRUE(right);
    const Texture& r = **right;
    // Starting at the width means no ink found yet. The outer loop tests for that value because
    // the break leaves only the inner loop.
    int firstInk = r.width();
    for (int x = 0; x < r.width() && firstInk == r.width(); ++x)
        for (int y = 0; y < r.height() / 2; ++y)
            if (r.getPixel32(x, y).a > 128) {
                firstInk = x;
                break;
            }
    EXPECT_GT(firstInk, r.width() / 2);

    auto empty = fonts.render("", st);
    ASSERT_TRUE(empty);
    // Empty text is not an error: it yields a transparent texture one pixel wide.
    EXPECT_EQ((*empty)->width(), 1);
    EXPECT_EQ((*empty)->getPixel32(0, 0).a, 0);
}

// Whether a text drawn in a family shows it or missing-glyph boxes: only the family's own face
// answers, whatever fontconfig would put in its place.
TEST(FontLibraryTest, HasGlyphsAsksTheFamilysOwnFace) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "dapple-glyphs";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(testfont::write(dir / "symbols.ttf", "Dapple Test Symbols", U"\u2605\u2606"));
    ASSERT_TRUE(testfont::write(dir / "letters.ttf", "Dapple Test Letters", U"DapleTstrLÉé"));
    FontLibrary fonts;
    ASSERT_TRUE(fonts.registerFontFile("Dapple Test Symbols", dir / "symbols.ttf"));
    ASSERT_TRUE(fonts.registerFontFile("Dapple Test Letters", dir / "letters.ttf"));
    struct Case {
        const char* family;
        const char* text;
        bool drawn;
    } cases[] = {
        {"Dapple Test Symbols", "Dapple Test Symbols", false},
        {"Dapple Test Symbols", "\u2605 \u2606", true},  // blanks need no glyph
        {"Dapple Test Symbols", "\u2605A", false},
        {"Dapple Test Letters", "Dapple Test Letters", true},
        {"Dapple Test Letters", "Été", true},
        {"Dapple Test Letters", "Dapple Test Letters!", false},
        {"Dapple Test Letters", "Tes\xff", false},     // malformed bytes have no glyph
        {"No Such Family 123", "No Such Family 123", false},  // a stand-in face would have them
        {"", "Dapple", false},
    };
    for (const Case& c : cases) EXPECT_EQ(fonts.hasGlyphs(c.family, c.text), c.drawn) << c.family << ": " << c.text;

    // The symbol family draws its name as boxes indeed: solid blocks, where the letters' family
    // draws the same name as its own (narrow) glyphs.
    auto fill = [&](const char* family) {
        TextStyle st;
        st.family = family;
        st.pixelSize = 30;
        auto t = fonts.render("Dapple", st);
        EXPECT_TRUE(t) << family;
        if (!t) return 0.0;
        int ink = 0;
        for (auto c : (*t)->pixels32()) ink += c.a > 128;
        return static_cast<double>(ink) / static_cast<double>((*t)->pixels32().size());
    };
    EXPECT_GT(fill("Dapple Test Symbols"), 1.5 * fill("Dapple Test Letters"));
    std::filesystem::remove_all(dir);
}

TEST(FontLibraryTest, Utf8RoundTripAndMalformedBytes) {
    // Mixes one-, two- and three-byte sequences, so the round trip covers each of those lengths.
    const std::string s = "caf\xC3\xA9 \xE2\x82\xAC";
    EXPECT_EQ(encodeUtf8(decodeUtf8(s)), s);
    // A lead byte cut off by the end of the string becomes a single U+FFFD, and the letter before
    // it survives.
    EXPECT_EQ(decodeUtf8("a\xC3"), (std::u32string{U'a', 0xFFFD}));
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), (std::u32string{0xFFFD, 0xFFFD}));  // overlong
}
