// The sprite table of an atlas. Every sprite it accepts must lie inside the image, with borders
// that fit the sprite, so drawing never samples outside the atlas.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "platform/texture.h"
#include "platform/ui/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const eng::TexturePtr image = eng::Texture::create(64, 32);
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto atlas = eng::Atlas::parse(text, image);
    if (!atlas) return 0;
    const auto doc = nlohmann::json::parse(text);
    const auto& table = doc.at("sprites");
    for (const auto& [name, s] : (*atlas)->sprites) {
        FUZZ_CHECK(s.name == name);
        // Exactly the numbers of the file, not wrapped ones.
        const auto& entry = table.at(name);
        FUZZ_CHECK(entry.at("x").get<std::int64_t>() == s.rect.x && entry.at("y").get<std::int64_t>() == s.rect.y);
        FUZZ_CHECK(entry.at("w").get<std::int64_t>() == s.rect.w && entry.at("h").get<std::int64_t>() == s.rect.h);
        FUZZ_CHECK(s.rect.x >= 0 && s.rect.y >= 0 && s.rect.w > 0 && s.rect.h > 0);
        FUZZ_CHECK(s.rect.x <= 64 - s.rect.w && s.rect.y <= 32 - s.rect.h);
        for (int b : s.border) FUZZ_CHECK(b >= 0);
        FUZZ_CHECK(s.border[0] <= s.rect.w - s.border[2] && s.border[1] <= s.rect.h - s.border[3]);
        FUZZ_CHECK((*atlas)->find(name) == &s);
    }
    return 0;
}
