/*
 * Checks the index of the built-in stickers against the picture files it names. Each entry's
 * picture is decoded, its size compared with the listed one, and its pixels counted by
 * transparency and tested for colour. Names and categories are gathered on the way and checked at
 * the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/image_codec.h"

namespace fs = std::filesystem;

// The built-in stickers: listed, drawn white or grey on transparency (so the colour tints them),
// with the shapes, lettering and emblems the library offers.
TEST(BuiltInStickers, ListedGreyWithAlpha) {
    const fs::path dir = fs::path(DAPPLE_BUILD_ASSET_DIR) / "stickers";
    auto bytes = eng::readFileBytes(dir / "index.json");
    ASSERT_TRUE(bytes) << bytes.error();
    // With exceptions off, malformed JSON gives a discarded value; contains is then false and the
    // next assertion reports it.
    const auto doc = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    ASSERT_TRUE(doc.contains("stickers") && doc["stickers"].is_array());
    const auto& list = doc["stickers"];
    EXPECT_GE(list.size(), 40u);
    std::set<std::string> names, categories;
    for (const auto& s : list) {
        const std::string name = s.value("name", ""), file = s.value("file", "");
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << name << " listed twice";
        categories.insert(s.value("category", ""));
        auto img = eng::loadImageFile(dir / file);
        ASSERT_TRUE(img) << file;
        EXPECT_EQ((*img)->width(), s.value("w", 0)) << file;
        EXPECT_EQ((*img)->height(), s.value("h", 0)) << file;
        int opaque = 0, clear = 0;
        bool grey = true;
        for (const auto& p : (*img)->pixels32()) {
            // Partly transparent edge pixels count as neither opaque nor clear.
            if (p.a == 255) ++opaque;
            if (p.a == 0) ++clear;
            // Fully transparent pixels are skipped, since their colour is never seen.
            if (p.a > 0 && !(p.r == p.g && p.g == p.b)) grey = false;
        }
        EXPECT_TRUE(grey) << file;
        EXPECT_GT(opaque, 500) << file << " is almost empty";
        EXPECT_GT(clear, 500) << file << " has no transparent ground";
    }
    for (const char* c : {"stripes", "swooshes", "stars", "chevrons", "cheatlines", "emblems", "letters", "digits"})
        EXPECT_TRUE(categories.count(c)) << c;
    for (const char* n : {"letter_A", "letter_Z", "digit_0", "digit_9", "star"}) EXPECT_TRUE(names.count(n)) << n;
}
