/*
 * Turns UTF-8 text into measured lines and into textures. A TextStyle is resolved to a font file,
 * by registered fonts first and then by fontconfig or the web page's preloaded fonts; the file is
 * opened once with FreeType and cached as a Font. layout() decodes the text, splits it into
 * paragraphs, wraps them and measures each line; measure() returns only the size, and render()
 * draws the same lines into pixels. Fonts are shared per file and carry a current size, so face()
 * has to run before a Font is used for a given style.
 */
#include "text.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#ifndef DAPPLE_WEB
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H

#include "config.h"
#include "runtime.h"

namespace eng {

// ---- UTF-8 ----

std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    // Each code point uses up at least one byte, so the byte count is an upper bound.
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { out.push_back(0xFFFD); ++i; continue; }
        // A malformed sequence costs one byte and gives one U+FFFD, then decoding resumes at the
        // next byte. The truncated pair E2 82 therefore gives two U+FFFD, and valid text after a
        // bad byte is not swallowed.
        if (i + len > n) { out.push_back(0xFFFD); ++i; continue; }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        static constexpr char32_t minFor[5] = {0, 0, 0x80, 0x800, 0x10000};
        // minFor is indexed by sequence length. C0 AF decodes to 0x2F, below the two-byte minimum
        // 0x80, and is refused.
        if (!ok || cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The inverse of decodeUtf8: 0x20AC becomes E2 82 AC. Code points are not checked here; the text
// passed in by layout() has been through decodeUtf8, which lets no surrogate or value past
// U+10FFFF out.
std::string encodeUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) {
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---- Font ----

class Font {
public:
    // Takes ownership of the face and closes it in the destructor, which is why copying is
    // disabled.
    explicit Font(FT_Face f) : face(f) {}
    ~Font() { FT_Done_Face(face); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    void setSize(float px) {
        // FreeType sizes are in 1/64 units: 13.5 px becomes 864. Anything below 1 px counts as 1
        // px. Comparing the rounded value skips needless resizing.
        const FT_F26Dot6 s = static_cast<FT_F26Dot6>(std::lround(std::max(px, 1.f) * 64.f));
        if (s == size26) return;
        // At 72 dpi one point is one pixel, so the pixel size can be passed as points. The zero
        // width means "same as the height".
        FT_Set_Char_Size(face, 0, s, 72, 72);
        size26 = s;
        // Cached advances belong to the old size and would give wrong widths.
        advances.clear();
    }
    float advance(char32_t cp) {
        auto it = advances.find(cp);
        if (it != advances.end()) return it->second;
        float a = 0;
        // A character that fails to load gets advance 0, and that is cached too, so it is not
        // tried again at this size.
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) a = face->glyph->advance.x / 64.f;
        advances.emplace(cp, a);
        return a;
    }
    float kerning(char32_t left, char32_t right) {
        // A left value of 0 means the start of a line, where there is no pair to kern.
        if (!FT_HAS_KERNING(face) || !left) return 0;
        FT_Vector k{};
        if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT, &k))
            return 0;
        return k.x / 64.f;
    }
    float ascender() const { return face->size->metrics.ascender / 64.f; }
    float descender() const { return face->size->metrics.descender / 64.f; }
    float lineHeight() const { return face->size->metrics.height / 64.f; }

    FT_Face face;
    FT_F26Dot6 size26 = 0;
    std::unordered_map<char32_t, float> advances;
};

// Holds the FreeType library, the font file lookups and the open fonts of one FontLibrary. A
// failed FreeType start is remembered in ftError and returned later by the methods that need it.
struct FontLibrary::Impl {
    FT_Library ft = nullptr;
    std::string ftError;
    std::unordered_map<std::string, std::filesystem::path> registered;  // family|b|i -> file
    // Results of earlier lookups, under the same keys as registered, so that the system is asked
    // once per family and style.
    std::unordered_map<std::string, std::filesystem::path> resolved;
    // Two families that resolve to one file share a single Font, including its current size.
    std::unordered_map<std::string, std::unique_ptr<Font>> faces;  // by file
    bool fcReady = false;

    Impl() {
        if (FT_Init_FreeType(&ft)) {
            ft = nullptr;
            ftError = "FreeType could not start";
        }
#ifndef DAPPLE_WEB
        fcReady = FcInit() == FcTrue;
        if (fcReady) ++fcUsers;
#endif
    }
    ~Impl() {
        // Fonts must close their faces while the library still exists; FT_Done_FreeType would free
        // them first and ~Font would then touch freed memory.
        faces.clear();
        if (ft) FT_Done_FreeType(ft);
        // Fontconfig's configuration is global: the last library lets it go, so nothing is left behind.
#ifndef DAPPLE_WEB
        if (fcReady && --fcUsers == 0) FcFini();
#endif
    }
    // Counts the live Impl objects whose FcInit succeeded; only those count down again.
    static inline int fcUsers = 0;
};

namespace {
// Characters that hasGlyphs() does not look up in the font, the no-break space (0xA0) included.
bool isBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xA0; }

std::string styleKey(const std::string& family, bool bold, bool italic) {
    // Plain "Foo" gives "Foo|", bold "Foo|b", italic "Foo|i" and both "Foo|bi".
    return family + (bold ? "|b" : "|") + (italic ? "i" : "");
}
}  // namespace

FontLibrary::FontLibrary(std::string defaultFamily)
    : defaultFamily_(std::move(defaultFamily)), impl_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
FontLibrary::~FontLibrary() = default;

// Returns the library stored in the runtime's platform, creating and storing it on first use. The
// "ui.font" setting is read only at that moment, so a later change to it does not affect an
// existing library.
FontLibrary& FontLibrary::ensure(Runtime& rt) {
    if (auto* f = rt.platform().get<FontLibrary>()) return *f;
    std::string family = "DejaVu Sans";
    if (auto* cfg = rt.platform().get<Config>()) {
        auto v = cfg->getString("ui.font");
        if (v && !v->empty()) family = *v;
    }
    auto lib = std::make_shared<FontLibrary>(family);
    rt.platform().set<FontLibrary>(lib);
    return *lib;
}

// Looks for the exact registered style, then the family's registered regular file, then an earlier
// result, and only then asks the system. Registered fonts come first, so registering a family
// overrides a result already cached for it.
Result<std::filesystem::path> FontLibrary::findFontFile(const std::string& family, bool bold, bool italic) {
    const std::string key = styleKey(family, bold, italic);
    if (auto it = impl_->registered.find(key); it != impl_->registered.end()) return it->second;
    // registerFontFile() stores only the regular key, so a bold or italic request for a registered
    // family ends here with the regular file.
    if (auto it = impl_->registered.find(styleKey(family, false, false)); it != impl_->registered.end())
        return it->second;
    if (auto it = impl_->resolved.find(key); it != impl_->resolved.end()) return it->second;
#ifdef DAPPLE_WEB
    // The page has no font lookup: its fonts are preloaded into /fonts under Debian's file names
    // ("DejaVu Sans" bold is "DejaVuSans-Bold.ttf"); a missing style takes the regular face.
    std::string stem;
    // Spaces are removed to form the file name; the loop below tries the styled name before the
    // plain one.
    for (char c : family.empty() ? defaultFamily_ : family)
        if (c != ' ') stem += c;
    const std::string style = bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : "";
    for (const std::string& name : {stem + style, stem}) {
        const std::filesystem::path file = "/fonts/" + name + ".ttf";
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) {
            impl_->resolved[key] = file;
            return file;
        }
    }
    return Error{"no font found for \"" + family + "\" in the page's fonts"};
#else
    if (!impl_->fcReady) return Error{"no font found: fontconfig could not start"};

    FcPattern* pat = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Both substitutions have to be applied before FcFontMatch: they add the configured aliases
    // and fill in defaults the pattern left open.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    // This picks the closest font, so an unknown family usually yields a different one instead of
    // failing. hasFamily() is the way to ask whether a family really exists.
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    std::filesystem::path file;
    if (match) {
        FcChar8* f = nullptr;
        // The string belongs to match, so it is copied into file before the pattern is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch && f) file = reinterpret_cast<const char*>(f);
        FcPatternDestroy(match);
    }
    std::error_code ec;
    // Failures are not cached; the next call searches again.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return Error{"no font found for \"" + family + "\": fontconfig knows no usable font"};
    impl_->resolved[key] = file;
    return file;
#endif
}

bool FontLibrary::hasFamily(const std::string& family) {
    if (impl_->registered.count(styleKey(family, false, false))) return true;
    if (!impl_->fcReady || family.empty()) return false;
#ifdef DAPPLE_WEB
    return false;
#else
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Unlike FcFontMatch, listing returns only fonts that carry this family name, with no
    // substitutes.
    FcFontSet* set = FcFontList(nullptr, pat, os);
    const bool found = set && set->nfont > 0;
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return found;
#endif
}

std::vector<std::string> FontLibrary::families() {
    std::vector<std::string> out;
    // Cuts the style suffix off the key, "Foo|" becoming "Foo".
    for (auto& [key, file] : impl_->registered) out.push_back(key.substr(0, key.find('|')));
#ifndef DAPPLE_WEB
    if (impl_->fcReady) {
        FcPattern* pat = FcPatternCreate();
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(nullptr, pat, os);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* fam = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
                    out.emplace_back(reinterpret_cast<const char*>(fam));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(os);
        FcPatternDestroy(pat);
    }
#endif
    // A family is listed once per font file, for instance regular and bold; sorting puts the
    // repeats side by side, as unique needs.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool FontLibrary::hasGlyphs(const std::string& family, const std::string& utf8) {
    // Without this check face() could succeed with a substitute font, and the answer would be
    // about the wrong family.
    if (family.empty() || !hasFamily(family)) return false;
    TextStyle style;
    style.family = family;
    auto f = face(style);
    if (!f) return false;
    for (char32_t cp : decodeUtf8(utf8)) {
        if (isBlank(cp)) continue;
        // Glyph index 0 means the font lacks the character. U+FFFD, which is also what malformed
        // input decodes to, counts as missing.
        if (cp == 0xFFFD || FT_Get_Char_Index((*f)->face, cp) == 0) return false;
    }
    return true;
}

Status FontLibrary::registerFontFile(const std::string& family, const std::filesystem::path& file) {
    if (!impl_->ft) return Error{impl_->ftError};
    FT_Face f = nullptr;
    // The face is opened only to prove that FreeType can read the file, and closed at once; face()
    // opens it again when it is needed.
    if (FT_New_Face(impl_->ft, file.c_str(), 0, &f)) return Error{"not a font file: " + file.string()};
    FT_Done_Face(f);
    impl_->registered[styleKey(family, false, false)] = file;
    return {};
}

// Returns a font set to the style's size. The library keeps ownership, and a later call for the
// same file with another size changes the same object, so use the result before asking for another
// style.
Result<Font*> FontLibrary::face(const TextStyle& style) {
    if (!impl_->ft) return Error{impl_->ftError};
    const std::string& family = style.family.empty() ? defaultFamily_ : style.family;
    auto file = findFontFile(family, style.bold, style.italic);
    if (!file) return Error{file.error()};
    const std::string key = file->string();
    auto it = impl_->faces.find(key);
    if (it == impl_->faces.end()) {
        FT_Face f = nullptr;
        if (FT_New_Face(impl_->ft, key.c_str(), 0, &f)) return Error{"cannot open font " + key};
        it = impl_->faces.emplace(key, std::make_unique<Font>(f)).first;
    }
    Font* font = it->second.get();
    font->setSize(style.pixelSize);
    return font;
}

// ---- Layout ----

namespace {

// Sums advances and kerning over the half-open range from..to. The first character has no left
// neighbour and gets no kerning.
float runWidth(Font& font, const std::u32string& s, size_t from, size_t to) {
    float w = 0;
    char32_t prev = 0;
    for (size_t i = from; i < to; ++i) {
        w += font.kerning(prev, s[i]) + font.advance(s[i]);
        prev = s[i];
    }
    return w;
}

// The only places where a line may wrap. The no-break space is absent, so it holds its neighbours
// together.
bool isSpace(char32_t c) { return c == U' ' || c == U'\t'; }

// Greedy word wrap of one paragraph (no line breaks inside).
void wrapParagraph(Font& font, const std::u32string& p, float wrap, std::vector<std::u32string>& lines) {
    // A width of zero or less turns wrapping off.
    if (wrap <= 0) {
        lines.push_back(p);
        return;
    }
    std::u32string line;
    bool wrapped = false;  // spaces at a wrap point are dropped, leading ones of the paragraph kept
    size_t i = 0;
    const size_t n = p.size();
    while (i < n) {
        // Each round takes one run of blanks and the word after it, so the original spacing
        // survives inside a line.
        const size_t spaceStart = i;
        while (i < n && isSpace(p[i])) ++i;
        const size_t wordStart = i;
        while (i < n && !isSpace(p[i])) ++i;
        const std::u32string spaces = p.substr(spaceStart, wordStart - spaceStart);
        const std::u32string word = p.substr(wordStart, i - wordStart);
        std::u32string candidate = line.empty() ? (wrapped ? word : spaces + word) : line + spaces + word;
        // If six equally wide characters fit, "aaa bb cc" grows to "aaa bb"; adding " cc" makes
        // nine, so "aaa bb" is stored and "cc" starts the next line. An empty line accepts any
        // word, and the loop below cuts it if it is too wide.
        if (line.empty() || runWidth(font, candidate, 0, candidate.size()) <= wrap) {
            line = std::move(candidate);
        } else {
            lines.push_back(line);
            wrapped = true;
            line = word;
        }
        // A word wider than the wrap width is cut between characters.
        while (line.size() > 1 && runWidth(font, line, 0, line.size()) > wrap) {
            // At least one character is taken each time, so the loop ends even when a single glyph
            // is wider than the wrap width.
            size_t cut = 1;
            while (cut < line.size() && runWidth(font, line, 0, cut + 1) <= wrap) ++cut;
            if (cut >= line.size()) break;
            lines.push_back(line.substr(0, cut));
            wrapped = true;
            line.erase(0, cut);
        }
    }
    // An empty paragraph also adds one empty line, which is how blank lines keep their height.
    lines.push_back(line);
}

std::u32string trimRight(std::u32string s) {
    while (!s.empty() && isSpace(s.back())) s.pop_back();
    return s;
}

}  // namespace

Result<TextLayout> FontLibrary::layout(const std::string& utf8, const TextStyle& style) {
    auto f = face(style);
    if (!f) return Error{f.error()};
    Font& font = **f;
    const std::u32string text = decodeUtf8(utf8);
    std::vector<std::u32string> lines;
    std::u32string para;
    // The index runs one past the end so that the last paragraph is flushed without a closing line
    // break; "a\n" therefore gives two lines. Carriage returns are dropped, so CR LF acts as one
    // break.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == U'\n') {
            wrapParagraph(font, para, style.wrapWidth, lines);
            para.clear();
        } else if (text[i] != U'\r') {
            para.push_back(text[i]);
        }
    }
    TextLayout out;
    out.ascender = font.ascender();
    out.lineHeight = font.lineHeight() * style.lineSpacing;
    // Empty text gives no lines and zero height, although the loop above has produced one empty
    // line for it.
    if (text.empty()) {
        out.height = 0;
        return out;
    }
    for (auto& l : lines) {
        // Trailing blanks would widen the block and push centred or right-aligned lines off their
        // place.
        std::u32string t = trimRight(l);
        const float w = runWidth(font, t, 0, t.size());
        out.lines.push_back({encodeUtf8(t), w});
        out.width = std::max(out.width, w);
    }
    // The descender is normally negative, so subtracting it adds the part below the baseline.
    const float glyphBox = font.ascender() - font.descender();
    // Line spacing applies only between lines: three lines at line height 20, ascender 15 and
    // descender -4 give 20 * 2 + 19 = 59.
    out.height = out.lineHeight * static_cast<float>(out.lines.size() - 1) + glyphBox;
    return out;
}

Result<Vec2> FontLibrary::measure(const std::string& utf8, const TextStyle& style) {
    auto l = layout(utf8, style);
    if (!l) return Error{l.error()};
    return Vec2{l->width, l->height};
}

Result<TexturePtr> FontLibrary::render(const std::string& utf8, const TextStyle& style) {
    auto l = layout(utf8, style);
    if (!l) return Error{l.error()};
    auto f = face(style);
    if (!f) return Error{f.error()};
    Font& font = **f;
    // Rounded up so that fractions are not cut off, and at least 1, so empty text still gets a
    // valid texture.
    const int w = std::max(1, static_cast<int>(std::ceil(l->width)));
    const int h = std::max(1, static_cast<int>(std::ceil(l->height)));
    auto tex = Texture::create(w, h);
    auto& px = tex->mutablePixels32();
    for (size_t li = 0; li < l->lines.size(); ++li) {
        const auto& line = l->lines[li];
        float pen = 0;
        // In a block 100 wide, a line of 60 starts at 20 when centred and at 40 when
        // right-aligned.
        if (style.align == TextAlign::Center) pen = (l->width - line.width) * 0.5f;
        else if (style.align == TextAlign::Right) pen = l->width - line.width;
        const float baselineFromTop = l->ascender + l->lineHeight * static_cast<float>(li);
        const int baseline = static_cast<int>(std::lround(baselineFromTop));
        char32_t prev = 0;
        for (char32_t cp : decodeUtf8(line.text)) {
            // Kerning before the glyph and advance after it, as in runWidth, so that the drawn
            // line matches its measured width.
            pen += font.kerning(prev, cp);
            prev = cp;
            if (FT_Load_Char(font.face, cp, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = font.face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            // Only the drawing position is rounded; pen keeps its fraction, so rounding errors do
            // not add up along the line.
            const int x0 = static_cast<int>(std::lround(pen)) + g->bitmap_left;
            const int top = baseline - g->bitmap_top;  // rows from the texture's top
            for (unsigned r = 0; r < bm.rows; ++r) {
                const int rowFromTop = top + static_cast<int>(r);
                // Glyph parts that reach outside the measured box are clipped, here by row and
                // below by column.
                if (rowFromTop < 0 || rowFromTop >= h) continue;
                // Texture rows count from the bottom: with h = 20, the top row lands at y = 19.
                const int y = h - 1 - rowFromTop;
                // Rows are pitch bytes apart, which can differ from the glyph's width because of
                // padding.
                const unsigned char* src = bm.buffer + static_cast<long>(r) * bm.pitch;
                for (unsigned c = 0; c < bm.width; ++c) {
                    const int x = x0 + static_cast<int>(c);
                    if (x < 0 || x >= w) continue;
                    std::uint8_t cov = 0;
                    // Grey bitmaps hold one byte per pixel, mono ones one bit with the leftmost
                    // pixel highest: column 10 is byte 1, mask 0x20. Other modes leave the
                    // coverage at 0.
                    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) cov = src[c];
                    else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) cov = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
                    Colour32& d = px[static_cast<size_t>(y) * w + x];
                    // Taking the larger alpha keeps a glyph's empty box from erasing a neighbour
                    // it overlaps.
                    d = {255, 255, 255, std::max(d.a, cov)};
                }
            }
            // On a cache miss advance() loads the glyph again and overwrites the slot that bm
            // refers to, so it must follow the pixel copy.
            pen += font.advance(cp);
        }
    }
    // Transparent pixels stay white so bilinear filtering does not darken glyph edges.
    for (auto& p : px)
        if (p.a == 0) p = {255, 255, 255, 0};
    tex->name = "text";
    tex->apply();
    return tex;
}

}  // namespace eng
