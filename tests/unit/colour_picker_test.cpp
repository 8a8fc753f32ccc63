// Colour conversions, the saved-colour ring, harmonies and the colour panel as built in the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "app/app.h"
#include "canvas/NewLayerManager.h"
#include "colour/ColorpickerBehavior.h"
#include "platform/colour_convert.h"
#include "platform/runtime.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ui.h"
#include "tools/DappleTool.h"
#include "editor_fixture.h"

namespace {

bool near(const eng::Colour& a, const eng::Colour& b, float eps = 1.5f / 255) {
    return std::fabs(a.r - b.r) < eps && std::fabs(a.g - b.g) < eps && std::fabs(a.b - b.b) < eps &&
           std::fabs(a.a - b.a) < eps;
}

TEST(ColourConvert, HsvRoundTripsAndEdges) {
    struct Case {
        eng::Colour rgb;
        float h, s, v;
    } cases[] = {
        {{1, 0, 0, 1}, 0, 1, 1},         {{0, 1, 0, 1}, 1 / 3.f, 1, 1},   {{0, 0, 1, 1}, 2 / 3.f, 1, 1},
        {{1, 0, 1, 1}, 5 / 6.f, 1, 1},   {{0.5f, 0.5f, 0.5f, 1}, 0, 0, 0.5f},  // grey: no hue
        {{0, 0, 0, 1}, 0, 0, 0},         {{1, 1, 1, 1}, 0, 0, 1},
        {{1, 0, 0.02f, 1}, 1 - 0.02f / 6, 1, 1},  // just below the wrap: near 1, never 1
    };
    for (const auto& c : cases) {
        const eng::Hsv h = eng::rgbToHsv(c.rgb);
        EXPECT_NEAR(h.h, c.h, 1e-5f);
        EXPECT_NEAR(h.s, c.s, 1e-5f);
        EXPECT_NEAR(h.v, c.v, 1e-5f);
        EXPECT_LT(h.h, 1.f);
        EXPECT_TRUE(near(eng::hsvToRgb(h), c.rgb));
    }
    // Hue 0 and 1 are both red; hue wraps; alpha is 1.
    EXPECT_EQ(eng::hsvToRgb(1, 1, 1), eng::Colour(1, 0, 0, 1));
    EXPECT_EQ(eng::hsvToRgb(0, 1, 1), eng::Colour(1, 0, 0, 1));
    EXPECT_TRUE(near(eng::hsvToRgb(1.25f, 1, 1), eng::hsvToRgb(0.25f, 1, 1)));
    EXPECT_TRUE(near(eng::hsvToRgb(-0.75f, 1, 1), eng::hsvToRgb(0.25f, 1, 1)));
    EXPECT_EQ(eng::hsvToRgb(0.3f, 2, -1), eng::Colour(0, 0, 0, 1));  // clamped
}

TEST(ColourConvert, HexFormatsAndParses) {
    EXPECT_EQ(eng::htmlRgb({1, 1, 1, 1}), "FFFFFF");
    EXPECT_EQ(eng::htmlRgb({0, 0.5f, 2, 1}), "0080FF");  // rounded, clamped
    for (const char* code : {"000000", "FFFFFF", "3A7FC2", "010203"}) {
        auto c = eng::parseHtmlColour(std::string("#") + code);
        ASSERT_TRUE(c) << code;
        EXPECT_EQ(eng::htmlRgb(*c), code);
        EXPECT_EQ(DappleTool::ColorToHexHSV(*c, eng::rgbToHsv(*c).h, eng::rgbToHsv(*c).s, eng::rgbToHsv(*c).v), code);
    }
    struct Case {
        const char* text;
        bool ok;
        eng::Colour32 c;
    } cases[] = {
        {"#fa0", true, {255, 170, 0, 255}},   {"#FA08", true, {255, 170, 0, 136}},
        {"#ff000080", true, {255, 0, 0, 128}}, {"#a1B2c3", true, {161, 178, 195, 255}},
        {"ff0000", false, {}},  {"#", false, {}},       {"#12345", false, {}}, {"#1234567", false, {}},
        {"#GG0000", false, {}}, {"#ff 000", false, {}}, {"", false, {}},       {"#ff0000ff00", false, {}},
    };
    for (const auto& c : cases) {
        auto got = eng::parseHtmlColour(c.text);
        EXPECT_EQ(got.has_value(), c.ok) << c.text;
        if (got && c.ok) {
            EXPECT_EQ(got->to32(), c.c) << c.text;
        }
    }
}

TEST(SavedColourRing, FillsWrapsAndTrashesInRange) {
    SavedColourRing ring;
    auto grey = [](int i) { return eng::Colour(i / 40.f, 0, 0, 1); };
    // Trash on an empty ring at index 0 leaves the index at 0.
    EXPECT_FALSE(ring.trash(0));
    EXPECT_EQ(ring.savedColor(), 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ring.save(grey(i)), i);
    EXPECT_EQ(ring.savedColor(), 0);
    // The 21st colour goes to the first swatch.
    EXPECT_EQ(ring.save(grey(20)), 0);
    EXPECT_EQ(ring.colours()[0], grey(20));
    EXPECT_EQ(ring.size(), 20);
    EXPECT_EQ(ring.savedColor(), 1);

    // Trashing the first swatch: index stays inside the ring, the next save fills the gap.
    EXPECT_TRUE(ring.trash(0));
    EXPECT_EQ(ring.savedColor(), 0);
    EXPECT_EQ(ring.size(), 19);
    ring.save(grey(30));
    EXPECT_EQ(ring.size(), 20);
    EXPECT_EQ(ring.colours()[0], grey(30));
    EXPECT_EQ(ring.colours()[1], grey(1));  // nothing older was overwritten

    // The last swatch: trashed at both ends of the index.
    SavedColourRing end;
    for (int i = 0; i < 20; ++i) end.save(grey(i));
    for (int i = 0; i < 19; ++i) end.save(grey(100 + i));  // index now 19
    EXPECT_EQ(end.savedColor(), 19);
    EXPECT_TRUE(end.trash(19));
    EXPECT_EQ(end.savedColor(), 19);
    EXPECT_EQ(end.save(grey(200)), 19);
    EXPECT_EQ(end.savedColor(), 0);
    // Emptying the ring from the front never drives the index below 0 or past the swatches.
    while (end.size() > 0) {
        end.trash(0);
        EXPECT_GE(end.savedColor(), 0);
        EXPECT_LE(end.savedColor(), end.size());
    }
    EXPECT_FALSE(end.trash(-1));
    EXPECT_FALSE(end.trash(20));
}

TEST(ComplementaryColors, KeepsSaturationAndValueOfTheBase) {
    std::mt19937 rng(7);
    auto grey = ComplementaryColors::GenerateColors_Harmony(6, 180, 0, 0, 360, 0, 0, 0.4f, rng);
    ASSERT_EQ(grey.size(), 6u);
    for (const auto& c : grey) EXPECT_EQ(c, grey[0]);
    EXPECT_NEAR(grey[0].r, 0.4f, 1e-6f);
    auto vivid = ComplementaryColors::GenerateColors_Harmony(6, 180, 0, 0, 360, 0, 0.8f, 0.6f, rng);
    bool differ = false;
    for (const auto& c : vivid) {
        const eng::Hsv h = eng::rgbToHsv(c);
        EXPECT_NEAR(h.s, 0.8f, 1e-4f);
        EXPECT_NEAR(h.v, 0.6f, 1e-4f);
        differ = differ || !(c == vivid[0]);
    }
    EXPECT_TRUE(differ);
}

TEST(NewColorPicker, SamplesInsideThePicture) {
    EXPECT_EQ(NewColorPicker::samplePoint({0, 0}), eng::Vec2(158, 102.5f));
    EXPECT_EQ(NewColorPicker::samplePoint({500, -500}), eng::Vec2(316, 0));
    EXPECT_EQ(NewColorPicker::markerPoint({500, 120}), eng::Vec2(158, 100));
    // The picture covers the far edges: x 316 and y 205 are real pixels.
    auto pic = NewColorPicker::makePicture();
    EXPECT_GT(pic->width(), 316);
    EXPECT_GT(pic->height(), 205);
    NewColorPicker p;
    p.tex = pic;
    p.touchLocal({500, 0});
    EXPECT_EQ(p.value.to32(), pic->getPixel32(316, 102));
    EXPECT_EQ(p.value.to32(), eng::Colour32(255, 0, 0, 255));  // the far right is red again
    p.touchLocal({0, 500});
    EXPECT_EQ(p.value.to32(), eng::Colour32(255, 255, 255, 255));  // top: white
}

// ---- the panel in the editor ----

class ColourPanelTest : public EditorAppTest {
protected:
    ColorpickerBehavior* cp = nullptr;
    void SetUp() override {
        EditorAppTest::SetUp();
        eng::Node* panel = app->runtime().findNode("UI Root/BottomStrip/Left/ColourPanel");
        ASSERT_NE(panel, nullptr);
        cp = panel->getComponent<ColorpickerBehavior>();
        ASSERT_NE(cp, nullptr);
        app->runtime().findNode("UI Root/BottomStrip/Left/ColourButton")->getComponent<ColorpickerButton>()
            ->activateDeactivateColorPicker();
        app->runFrames(2);
    }
};

TEST_F(ColourPanelTest, EveryPathSetsTheBrushColour) {
    NewLayerManager* lm = ed->layerManager;
    EXPECT_EQ(cp->colorPickerMode, "rgb");
    EXPECT_EQ(cp->hexInput->value(), "FF0000");

    cp->sliderGreen->setValue(1);  // as a drag would
    EXPECT_TRUE(near(lm->selectedColor, {1, 1, 0, 1}));
    EXPECT_EQ(cp->hexInput->value(), "FFFF00");

    EXPECT_TRUE(cp->submitHexColor("3a7fc2"));
    EXPECT_EQ(lm->selectedColor.to32(), eng::Colour32(0x3A, 0x7F, 0xC2, 255));
    EXPECT_NEAR(cp->sliderBlue->value(), 0xC2 / 255.f, 1e-5f);
    // A code that is not a colour keeps the colour and shows its code again.
    EXPECT_FALSE(cp->submitHexColor("zz12"));
    EXPECT_EQ(lm->selectedColor.to32(), eng::Colour32(0x3A, 0x7F, 0xC2, 255));
    EXPECT_EQ(cp->hexInput->value(), "3A7FC2");

    cp->switchToHSV();
    EXPECT_EQ(cp->colorPickerMode, "hsv");
    EXPECT_FALSE(cp->rgbObject->activeSelf());
    EXPECT_TRUE(cp->hsvObject->activeSelf());
    cp->sliderVal->setValue(0);
    EXPECT_TRUE(near(lm->selectedColor, {0, 0, 0, 1}));
    // Black keeps the hue the user had, so raising the value brings the colour back.
    cp->sliderVal->setValue(1);
    EXPECT_GT(lm->selectedColor.b, 0.9f);

    // White shows FFFFFF in both modes.
    cp->setClickedColor(eng::Colour::white());
    EXPECT_EQ(cp->hexInput->value(), "FFFFFF");
    cp->switchToRBG();
    cp->setClickedColor(eng::Colour::white());
    EXPECT_EQ(cp->hexInput->value(), "FFFFFF");
    EXPECT_EQ(lm->selectedColor, eng::Colour::white());
}

TEST_F(ColourPanelTest, SliderMovedDuringRefreshIsIgnored) {
    cp->switchToHSV();
    cp->setClickedColor({0, 0, 1, 1});
    const eng::Colour before = ed->layerManager->selectedColor;
    cp->canSlider = false;
    cp->listenToColorChange("hue", 0.1f);
    cp->canSlider = true;
    EXPECT_EQ(ed->layerManager->selectedColor, before);
}

TEST_F(ColourPanelTest, SwitchSnapsToTheSideItWasLetGo) {
    cp->switchRGBHSV->setValue(0.4f);
    cp->switchRGBorHSV();
    EXPECT_EQ(cp->colorPickerMode, "hsv");
    EXPECT_TRUE(cp->hsvObject->activeSelf());
    app->runFrames(40);
    EXPECT_NEAR(cp->switchRGBHSV->value(), 0.1f, 1e-4f);
    cp->switchRGBHSV->setValue(0.6f);
    cp->switchRGBorHSV();
    EXPECT_EQ(cp->colorPickerMode, "rgb");
    EXPECT_TRUE(cp->rgbObject->activeSelf());
    app->runFrames(40);
    EXPECT_NEAR(cp->switchRGBHSV->value(), 0.9f, 1e-4f);
    cp->switchRGBHSV->setValue(1.f);
    EXPECT_NEAR(cp->switchRGBHSV->value(), 0.9f, 1e-4f);  // kept inside 0.1 .. 0.9
}

// The harmony row follows the current colour however it is chosen: a navy or a grey gives navy-
// dark or grey swatches at once, with no press on refresh; the hues stay until refresh is pressed.
TEST_F(ColourPanelTest, HarmonyRowFollowsTheCurrentColour) {
    eng::Node* panel = cp->node();
    auto* harmony = panel->getComponent<ComplementaryColors>();
    ASSERT_TRUE(harmony && harmony->colorCubes.size() == 6);
    auto swatch = [&](int i) { return harmony->colorCubes[static_cast<size_t>(i)]->colour; };
    cp->setClickedColor({1, 0, 0, 1});  // vivid
    harmony->createHarmony(cp->currentColor);
    std::vector<float> hues;
    for (int i = 0; i < 6; ++i) hues.push_back(eng::rgbToHsv(swatch(i)).h);
    struct Case {
        const char* how;
        std::function<void()> choose;
    };
    const Case cases[] = {
        {"code", [&] { cp->submitHexColor("1B2A4A"); }},  // navy
        {"value slider", [&] { cp->switchToHSV(); cp->sliderVal->setValue(0.3f); }},
        {"grey", [&] { cp->setClickedColor({0.5f, 0.5f, 0.5f, 1}); }},
        {"vivid again", [&] { cp->setClickedColor({0, 0, 1, 1}); }},
    };
    for (const Case& c : cases) {
        c.choose();
        app->runFrames(1);
        const eng::Hsv base = eng::rgbToHsv(ed->layerManager->selectedColor);
        for (int i = 0; i < 6; ++i) {
            const eng::Hsv h = eng::rgbToHsv(swatch(i));
            EXPECT_NEAR(h.s, base.s, 2e-3f) << c.how << ", swatch " << i;
            EXPECT_NEAR(h.v, base.v, 2e-3f) << c.how << ", swatch " << i;
            if (h.s > 0.01f) EXPECT_NEAR(h.h, hues[static_cast<size_t>(i)], 2e-3f) << c.how << ", swatch " << i;
            EXPECT_TRUE(near(harmony->colorArray[static_cast<size_t>(i)], swatch(i))) << c.how;
        }
        EXPECT_TRUE(near(harmony->colorCubeLocked->colour, ed->layerManager->selectedColor)) << c.how;
    }
    // After a grey the hues come back as they were; refresh draws new ones.
    harmony->createHarmony(cp->currentColor);
    bool changed = false;
    for (int i = 0; i < 6; ++i) changed = changed || std::fabs(eng::rgbToHsv(swatch(i)).h - hues[static_cast<size_t>(i)]) > 1e-3f;
    EXPECT_TRUE(changed);
}

TEST_F(ColourPanelTest, SavedSwatchesAndTrash) {
    cp->setClickedColor({0, 1, 0, 1});
    cp->saveSelectedColor();
    cp->setClickedColor({0, 0, 1, 1});
    cp->saveSelectedColor();
    app->runFrames(1);
    auto swatches = [&] {
        int n = 0;
        for (const auto& c : cp->colorBoxes->children()) n += c->destroyPending() ? 0 : 1;
        return n;
    };
    EXPECT_EQ(swatches(), 2);
    // Tapping the first swatch brings its colour back.
    cp->colorBoxes->child(0)->getComponent<eng::EventListener>()->onClick.invoke();
    EXPECT_EQ(ed->layerManager->selectedColor, eng::Colour(0, 1, 0, 1));
    // Dropping it on the trash removes it.
    eng::Node* first = cp->colorBoxes->child(0);
    first->localPosition = cp->colorBoxes->inverseTransformPoint(cp->trash->position().xy());
    first->getComponent<eng::EventListener>()->onDragEnd.invoke();
    app->runFrames(1);
    EXPECT_EQ(swatches(), 1);
    EXPECT_EQ(cp->saved.colours()[0], eng::Colour(0, 0, 1, 1));
    EXPECT_EQ(cp->saved.savedColor(), 1);
}

}  // namespace
