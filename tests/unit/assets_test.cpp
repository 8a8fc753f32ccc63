/*
 * Checks the asset files under the build asset directory: aircraft records, template and mask
 * images, the brush tip, the UI atlas and the logo. Two helpers turn a path into parsed JSON or
 * decoded pixels and record a failure when the file can't be read. Each test then asserts on plain
 * values and pixels, with no runtime or screen started. The two aircraft tests both begin at
 * index.json, whose ids name the folder of each aircraft. The tests share only a constant path, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/image_codec.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

const fs::path kAssets = DAPPLE_BUILD_ASSET_DIR;

// An unreadable file gives a null value after the recorded failure. Exceptions are turned off in
// parse, so malformed text gives a discarded value instead of a throw. Callers therefore check
// contains() or is_object() before they index the result.
nlohmann::json readJson(const fs::path& file) {
    auto bytes = readFileBytes(file);
    EXPECT_TRUE(bytes) << bytes.error();
    if (!bytes) return {};
    return nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
}

// EXPECT does not stop the test, so a failed load returns null and callers assert on the pointer
// before they use it.
TexturePtr load(const fs::path& file) {
    auto t = loadImageFile(file);
    EXPECT_TRUE(t) << t.error();
    return t ? *t : nullptr;
}

}  // namespace

TEST(BuiltInAssets, CatalogueRecordsCoverEveryHaulType) {
    const auto index = readJson(kAssets / "AircraftFullData" / "index.json");
    ASSERT_TRUE(index.contains("ids") && index["ids"].is_array());
    ASSERT_GE(index["ids"].size(), 12u);
    std::set<std::string> ranges, names;
    int classics = 0;
    for (const auto& idValue : index["ids"]) {
        ASSERT_TRUE(idValue.is_number_integer());
        const int id = idValue.get<int>();
        const fs::path dir = kAssets / "AircraftFullData" / std::to_string(id);
        for (const char* f : {"mainTexture.png", "mask.png", "card.png", "data.json"})
            EXPECT_TRUE(fs::is_regular_file(dir / f)) << dir / f;
        const auto rec = readJson(dir / "data.json");
        ASSERT_TRUE(rec.is_object()) << id;
        EXPECT_TRUE(rec["name"].is_string() && !rec["name"].get<std::string>().empty()) << id;
        EXPECT_TRUE(rec["brand"].is_string() && !rec["brand"].get<std::string>().empty()) << id;
        EXPECT_TRUE(rec["year"].is_number_integer()) << id;
        // Asserted, not just expected, because get<bool>() further down throws on any other type.
        ASSERT_TRUE(rec["classic"].is_boolean()) << id;
        EXPECT_EQ(rec["aircraftId"], id);
        ranges.insert(rec["rangeType"].get<std::string>());
        names.insert(rec["name"].get<std::string>());
        classics += rec["classic"].get<bool>() ? 1 : 0;
    }
    // Set equality works both ways: each of the four codes must occur at least once, and a fifth
    // code fails.
    EXPECT_EQ(ranges, (std::set<std::string>{"CC", "MC", "LC", "CG"}));
    EXPECT_GE(classics, 2);
    // The set drops duplicates, so 12 ids with one repeated name give 11 names and fail.
    EXPECT_EQ(names.size(), index["ids"].size()) << "model names repeat";
}

TEST(BuiltInAssets, TemplateAndMaskShareOneShadedSilhouette) {
    const auto index = readJson(kAssets / "AircraftFullData" / "index.json");
    ASSERT_TRUE(index.contains("ids"));
    for (const auto& idValue : index["ids"]) {
        const fs::path dir = kAssets / "AircraftFullData" / std::to_string(idValue.get<int>());
        auto shading = load(dir / "mainTexture.png");
        auto mask = load(dir / "mask.png");
        auto card = load(dir / "card.png");
        ASSERT_TRUE(shading && mask && card);
        ASSERT_EQ(shading->width(), 900);
        ASSERT_EQ(shading->height(), 260);
        ASSERT_EQ(mask->width(), 900);
        ASSERT_EQ(mask->height(), 260);
        EXPECT_FALSE(card->empty());

        // The last column is 900 - 1 and the last row 260 - 1. An image exported with a filled
        // background fails here.
        for (auto [x, y] : {std::pair{0, 0}, {899, 0}, {0, 259}, {899, 259}})
            EXPECT_EQ(shading->getPixel32(x, y).a, 0) << dir << " corner " << x << "," << y;

        const auto& s = shading->pixels32();
        const auto& m = mask->pixels32();
        size_t mismatched = 0, opaque = 0;
        std::set<int> greys;
        for (size_t i = 0; i < s.size(); ++i) {
            // Only zero against non-zero alpha counts: 1 against 255 matches, 0 against 1 does
            // not. Indexing both arrays with i relies on the sizes asserted above.
            if ((s[i].a > 0) != (m[i].a > 0)) ++mismatched;
            if (s[i].a == 255) {
                ++opaque;
                // Shades are taken from fully opaque pixels, so a soft edge can't add to the
                // count.
                greys.insert(s[i].r);
            }
        }
        EXPECT_EQ(mismatched, 0u) << dir;
        // 900 x 260 is 234000 pixels, so more than 29250 must be opaque.
        EXPECT_GT(opaque, s.size() / 8) << dir << ": the aircraft should fill a good part of the template";
        EXPECT_GE(greys.size(), 40u) << dir << ": the inside should be shaded, not one flat colour";
    }
}

TEST(BuiltInAssets, BrushTipIsWhiteWithSoftRoundAlpha) {
    auto tip = load(kAssets / "brush" / "tip.png");
    ASSERT_TRUE(tip);
    ASSERT_EQ(tip->width(), 128);
    ASSERT_EQ(tip->height(), 128);
    for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}}) EXPECT_EQ(tip->getPixel32(x, y).a, 0);
    EXPECT_EQ(tip->getPixel32(64, 64).a, 255);
    // An even width of 128 has no middle pixel; the centre lies between 63 and 64, so both are
    // checked.
    EXPECT_EQ(tip->getPixel32(63, 63).a, 255);
    // Falls off smoothly along a radius.
    int previous = 256, levels = 0;
    // Starting at 256, above any alpha, makes the first pixel count as a level. A hard edge would
    // give only two levels, 255 and 0, far below the 20 required.
    for (int x = 64; x < 128; ++x) {
        const int a = tip->getPixel32(x, 64).a;
        EXPECT_LE(a, previous);
        if (a != previous) ++levels;
        previous = a;
    }
    EXPECT_GE(levels, 20);
    // Transparent pixels are included, so alpha alone carries the shape of the tip.
    for (const auto& p : tip->pixels32()) {
        ASSERT_EQ(p.r, 255);
        ASSERT_EQ(p.g, 255);
        ASSERT_EQ(p.b, 255);
    }
}

TEST(BuiltInAssets, AtlasNamesEverySpriteInsideItsTexture) {
    const auto doc = readJson(kAssets / "ui" / "atlas.json");
    auto atlas = load(kAssets / "ui" / "atlas.png");
    ASSERT_TRUE(atlas && doc.contains("sprites"));
    const auto& sprites = doc["sprites"];
    const char* icons[] = {"brush", "eraser", "sticker", "bucket", "line", "edit", "move", "rotate", "zoom", "undo",
                           "lockPixels", "lockLayer", "eye", "eyeOff", "mask", "maskOff", "trash", "plus", "save", "cloud",
                           "upload", "import", "search", "sort", "filter", "close", "check", "colour", "quit", "reset",
                           "menu", "tick"};
    const char* sliced[] = {"bt_blc", "bt_blc_appuye", "panel", "frame", "slider_track"};
    const char* plain[] = {"circle", "slider_thumb", "gradient_h"};
    // An ASSERT in a lambda returns from the lambda only: a missing sprite skips its own remaining
    // checks and the loops go on to the next name.
    auto check = [&](const std::string& name, bool nineSlice) {
        ASSERT_TRUE(sprites.contains(name)) << name;
        const auto& s = sprites[name];
        const int x = s["x"], y = s["y"], w = s["w"], h = s["h"];
        EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= atlas->width() && y + h <= atlas->height()) << name;
        ASSERT_EQ(s["border"].size(), 4u) << name;
        const int l = s["border"][0], b = s["border"][1], r = s["border"][2], t = s["border"][3];
        if (nineSlice) {
            // The borders are read as left, bottom, right, top. The strict comparison leaves at
            // least one pixel between opposite borders: with a width of 20, borders of 10 and 10
            // fail.
            EXPECT_TRUE(l > 0 && b > 0 && r > 0 && t > 0 && l + r < w && b + t < h) << name;
        } else {
            EXPECT_EQ(l + b + r + t, 0) << name;
        }
        // Something is drawn there, in white.
        int drawn = 0;
        for (const auto& p : atlas->getPixels32(x, y, w, h))
            if (p.a > 128) {
                ++drawn;
                EXPECT_GE(p.r, 180) << name;
            }
        // The division is on integers: a 64 x 64 sprite gives 4096 / 20 = 204, so it needs 205
        // drawn pixels.
        EXPECT_GT(drawn, w * h / 20) << name;
    };
    for (const char* n : icons) check(n, false);
    for (const char* n : sliced) check(n, true);
    for (const char* n : plain) check(n, false);
}

TEST(BuiltInAssets, LogoIsAnEmblemOnTransparency) {
    auto logo = load(kAssets / "ui" / "logo.png");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->getPixel32(0, 0).a, 0);
    int opaque = 0;
    std::set<int> hues;
    for (const auto& p : logo->pixels32())
        if (p.a == 255) {
            ++opaque;
            // Each channel is cut to four steps, giving bucket numbers 0 to 63; (200, 30, 30)
            // becomes 3 * 16 + 0 + 0 = 48. Close shades mostly share a bucket, so a gentle
            // gradient adds few entries.
            hues.insert((p.r / 64) * 16 + (p.g / 64) * 4 + p.b / 64);
        }
    EXPECT_GT(opaque, logo->width() * logo->height() / 5);
    EXPECT_GE(hues.size(), 5u) << "the emblem should be colourful";
}
