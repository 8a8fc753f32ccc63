/*
 * Builds the sfnt tables in memory as big-endian byte vectors, then joins them behind a table
 * directory; write() saves the result of make() to disk. The tables depend on each other: loca
 * holds offsets into glyf, cmap maps characters to glyph indices, and the counts in maxp and hhea
 * must match the two glyphs. Adding or reshaping a glyph therefore means updating several tables
 * together.
 */
#pragma once
// A tiny TrueType font made on the spot, so that tests of font choice depend on no installed
// font: it names a family and has a glyph (a diamond) for the given characters only; any other
// character draws its missing-glyph box, a solid block.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testfont {

namespace detail {
// High byte first, as TrueType requires; bits above the low 16 are dropped.
inline void u16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
inline void u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    u16(b, v >> 16);
    u16(b, v & 0xFFFF);
}
// Negative values become two's complement, so -100 is stored as FF 9C.
inline void i16(std::vector<std::uint8_t>& b, int v) { u16(b, static_cast<unsigned>(v) & 0xFFFF); }

// One closed contour of on-curve points.
inline std::vector<std::uint8_t> glyph(const std::vector<std::pair<int, int>>& pts) {
    std::vector<std::uint8_t> g;
    int x0 = pts[0].first, x1 = x0, y0 = pts[0].second, y1 = y0;
    for (auto [x, y] : pts) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    i16(g, 1);
    i16(g, x0), i16(g, y0), i16(g, x1), i16(g, y1);
    u16(g, static_cast<unsigned>(pts.size() - 1));
    u16(g, 0);  // no instructions
    // Only the on-curve bit is set, so a reader expects every x and y delta as a full signed
    // 16-bit word, which is what the loops below write.
    for (size_t i = 0; i < pts.size(); ++i) g.push_back(0x01);
    int px = 0, py = 0;
    // Coordinates are stored as differences from the previous point, the first from 0; all x
    // values come before any y.
    for (auto [x, y] : pts) i16(g, x - px), px = x;
    for (auto [x, y] : pts) i16(g, y - py), py = y;
    // loca stores offsets divided by two, so each glyph must have an even length.
    if (g.size() % 2) g.push_back(0);
    return g;
}

// Sums big-endian 32-bit words modulo 2^32, treating missing bytes at the end as zero, which
// agrees with the padding make() adds.
inline std::uint32_t checksum(const std::vector<std::uint8_t>& t) {
    std::uint32_t sum = 0;
    for (size_t i = 0; i < t.size(); i += 4) {
        std::uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = (v << 8) | (i + k < t.size() ? t[i + k] : 0);
        sum += v;
    }
    return sum;
}
}  // namespace detail

// The font file's bytes: family `family`, glyphs for the code points in `covered` (below U+FFFF).
inline std::vector<std::uint8_t> make(const std::string& family, const std::u32string& covered) {
    using namespace detail;
    // Glyph 0 is what a renderer shows for unmapped characters, so the box must come first. Both
    // outlines run clockwise, the filled direction.
    const std::vector<std::uint8_t> box = glyph({{50, -100}, {50, 700}, {550, 700}, {550, -100}});
    const std::vector<std::uint8_t> diamond = glyph({{300, -50}, {50, 300}, {300, 650}, {550, 300}});
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tables;

    // Three offsets bound two glyphs. Each glyph takes 34 bytes, so loca holds 0, 17, 34.
    std::vector<std::uint8_t> glyf = box, loca;
    u16(loca, 0);
    u16(loca, static_cast<unsigned>(box.size() / 2));
    glyf.insert(glyf.end(), diamond.begin(), diamond.end());
    u16(loca, static_cast<unsigned>(glyf.size() / 2));

    std::vector<std::uint8_t> cmap;
    {
        std::vector<char32_t> cps(covered.begin(), covered.end());
        // Format 4 is searched by end code, so segments must ascend without duplicates.
        std::sort(cps.begin(), cps.end());
        cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
        std::vector<std::uint8_t> sub;
        // One segment per character plus the required 0xFFFF terminator, which stands alone if
        // nothing is covered. Two characters give segs 3, range 2, selector 1, so the search
        // fields are 4, 1 and 2.
        const unsigned segs = static_cast<unsigned>(cps.size() + 1);
        unsigned range = 1, selector = 0;
        while (range * 2 <= segs) range *= 2, ++selector;
        u16(sub, 4), u16(sub, 16 + segs * 8), u16(sub, 0);
        u16(sub, segs * 2), u16(sub, range * 2), u16(sub, selector), u16(sub, segs * 2 - range * 2);
        for (char32_t c : cps) u16(sub, c);
        u16(sub, 0xFFFF), u16(sub, 0);
        for (char32_t c : cps) u16(sub, c);
        u16(sub, 0xFFFF);
        // The delta is added modulo 65536: for 'A' (65) it is 65472, and 65 + 65472 wraps to 1.
        // The terminator's delta of 1 takes 0xFFFF to glyph 0.
        for (char32_t c : cps) u16(sub, (1u - c) & 0xFFFF);  // every covered character: glyph 1
        u16(sub, 1);
        for (unsigned i = 0; i < segs; ++i) u16(sub, 0);
        u16(cmap, 0), u16(cmap, 1), u16(cmap, 3), u16(cmap, 1), u32(cmap, 12);
        cmap.insert(cmap.end(), sub.begin(), sub.end());
    }

    std::vector<std::uint8_t> head;
    u32(head, 0x00010000), u32(head, 0x00010000), u32(head, 0), u32(head, 0x5F0F3CF5);
    u16(head, 0x000B), u16(head, 1000);
    for (int i = 0; i < 4; ++i) u32(head, 0);  // created, modified
    // The union of both glyph boxes, followed further on by the 0 that selects the short loca
    // format.
    i16(head, 50), i16(head, -100), i16(head, 550), i16(head, 700);
    u16(head, 0), u16(head, 8), i16(head, 2), i16(head, 0), i16(head, 0);

    std::vector<std::uint8_t> hhea;
    u32(hhea, 0x00010000), i16(hhea, 800), i16(hhea, -200), i16(hhea, 0), u16(hhea, 600);
    i16(hhea, 50), i16(hhea, 50), i16(hhea, 550), i16(hhea, 1), i16(hhea, 0), i16(hhea, 0);
    for (int i = 0; i < 4; ++i) i16(hhea, 0);
    i16(hhea, 0), u16(hhea, 2);

    std::vector<std::uint8_t> hmtx;
    // Both glyphs advance 600 units and start at x = 50; the final 2 in hhea announces these two
    // entries.
    for (int i = 0; i < 2; ++i) u16(hmtx, 600), i16(hmtx, 50);

    std::vector<std::uint8_t> maxp;
    u32(maxp, 0x00010000), u16(maxp, 2), u16(maxp, 4), u16(maxp, 1), u16(maxp, 0), u16(maxp, 0), u16(maxp, 2);
    for (int i = 0; i < 8; ++i) u16(maxp, 0);

    std::vector<std::uint8_t> name;
    {
        const std::vector<std::pair<unsigned, std::string>> records = {
            {1, family}, {2, "Regular"}, {4, family}, {6, "TestFont-Regular"}};
        std::vector<std::uint8_t> strings;
        // The strings start after the 6-byte header and four 12-byte records, at 54; record
        // offsets count from there.
        u16(name, 0), u16(name, static_cast<unsigned>(records.size())), u16(name, static_cast<unsigned>(6 + 12 * records.size()));
        for (auto& [id, text] : records) {
            const size_t at = strings.size();
            for (unsigned char c : text) u16(strings, c);  // ASCII names, as UTF-16BE
            u16(name, 3), u16(name, 1), u16(name, 0x409), u16(name, id);
            u16(name, static_cast<unsigned>(strings.size() - at)), u16(name, static_cast<unsigned>(at));
        }
        name.insert(name.end(), strings.begin(), strings.end());
    }

    std::vector<std::uint8_t> post;
    // Version 3 carries no glyph names, so the header is the whole table.
    u32(post, 0x00030000);
    for (int i = 0; i < 7; ++i) u32(post, 0);

    // Kept in ascending tag order, which lookup by binary search in the directory relies on.
    tables = {{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},
              {"loca", loca}, {"maxp", maxp}, {"name", name}, {"post", post}};
    std::vector<std::uint8_t> out;
    const unsigned n = static_cast<unsigned>(tables.size());
    unsigned range = 1, selector = 0;
    while (range * 2 <= n) range *= 2, ++selector;
    u32(out, 0x00010000), u16(out, n), u16(out, range * 16), u16(out, selector), u16(out, n * 16 - range * 16);
    // Data begins after the 12-byte header and 16 bytes per table: 156 for nine tables.
    std::uint32_t offset = 12 + 16 * n;
    for (auto& [tag, t] : tables) {
        for (char c : tag) out.push_back(static_cast<std::uint8_t>(c));
        u32(out, checksum(t)), u32(out, offset), u32(out, static_cast<std::uint32_t>(t.size()));
        // Rounds up to a multiple of four, exactly as the padding loop below does; if the two
        // differed, later offsets would point to the wrong bytes.
        offset += static_cast<std::uint32_t>((t.size() + 3) & ~size_t{3});
    }
    for (auto& [tag, t] : tables) {
        out.insert(out.end(), t.begin(), t.end());
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

// Replaces an existing file. If opening fails, the write does nothing and the result is false.
// Binary mode stops Windows from expanding 0x0A bytes.
inline bool write(const std::filesystem::path& file, const std::string& family, const std::u32string& covered) {
    const auto bytes = make(family, covered);
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace testfont
