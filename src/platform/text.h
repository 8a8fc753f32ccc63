#pragma once
// Text rasterising: fonts found through fontconfig, glyphs drawn by FreeType into white-on-
// transparent textures (row 0 at the bottom) that widgets tint.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "math.h"
#include "result.h"
#include "texture.h"

namespace eng {

class Runtime;

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    std::string family;        // empty: the library's default family
    float pixelSize = 18;      // em size in pixels
    float wrapWidth = 0;       // pixels; 0 or less: no wrapping (only explicit line breaks)
    TextAlign align = TextAlign::Left;
    float lineSpacing = 1.0f;  // multiplies the font's line height
    bool bold = false;
    bool italic = false;
};

// The result of laying out text: one entry per printed line.
struct TextLayout {
    struct Line {
        std::string text;  // UTF-8
        float width = 0;   // pixels
    };
    std::vector<Line> lines;
    float width = 0;       // widest line, pixels
    float height = 0;      // all lines, pixels
    float lineHeight = 0;
    float ascender = 0;
};

// One font face at one size, owned by the library.
class Font;

class FontLibrary {
public:
    // `defaultFamily` is used for styles that name no family.
    explicit FontLibrary(std::string defaultFamily = "DejaVu Sans");
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;
    // The runtime's service, made (with config "ui.font" as the default family) when missing.
    static FontLibrary& ensure(Runtime& rt);

    const std::string& defaultFamily() const { return defaultFamily_; }
    void setDefaultFamily(std::string family) { defaultFamily_ = std::move(family); }

    // The font file fontconfig picks for a family: the family itself when installed, otherwise
    // any font it finds; an error when there is none at all.
    Result<std::filesystem::path> findFontFile(const std::string& family, bool bold = false, bool italic = false);
    // True when fontconfig knows this family exactly (no substitution).
    bool hasFamily(const std::string& family);
    // Installed family names, sorted, without duplicates.
    std::vector<std::string> families();
    // True when the family's own face (not a substitute) has a glyph for every character of
    // the text but blanks: drawn in it, the text shows no missing-glyph boxes.
    bool hasGlyphs(const std::string& family, const std::string& utf8);
    // Makes a font file known under a family name (bundled fonts, tests); it wins over fontconfig.
    Status registerFontFile(const std::string& family, const std::filesystem::path& file);

    // Line breaking and measuring, without drawing.
    Result<TextLayout> layout(const std::string& utf8, const TextStyle& style);
    // Printed size in pixels (width of the widest line, height of all lines).
    Result<Vec2> measure(const std::string& utf8, const TextStyle& style);
    // Draws the text white on transparent into a texture of the printed size (rounded up; at
    // least 1 x 1, so empty text gives one transparent pixel). Lines are aligned within the
    // widest line.
    Result<TexturePtr> render(const std::string& utf8, const TextStyle& style);

private:
    struct Impl;
    Result<Font*> face(const TextStyle& style);
    std::string defaultFamily_;
    std::unique_ptr<Impl> impl_;
};

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::u32string decodeUtf8(const std::string& s);
std::string encodeUtf8(const std::u32string& s);

}  // namespace eng
