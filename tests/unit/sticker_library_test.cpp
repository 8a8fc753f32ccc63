/*
 * Covers the rules for custom stickers: scaling, listing and deleting files, choosing names, the
 * "new" badges, and which pictures and addresses are accepted. File tests work in a TempDir of
 * their own, filled with small real PNGs or with bare headers that only claim a size. The last
 * test is about the eyedropper's snapshot, which needs no files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "platform/settings.h"
#include "stickers/StickerLibrary.h"
#include "tools/PickerBehavior.h"

namespace fs = std::filesystem;
using namespace StickerLibrary;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = ::testing::TempDir() + "dapple-stickers-XXXXXX";
        // If mkdtemp fails, path stays empty and the destructor's remove_all has nothing to
        // remove.
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir() {
        // The error_code overload reports a failure instead of throwing, which a destructor must
        // not do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a test reads it.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> smallPng(int w = 3, int h = 2) {
    auto t = eng::Texture::create(w, h);
    t->fill({10, 20, 30, 255});
    return *eng::encodePng(*t);
}

// A PNG signature and IHDR that claim w x h, without any pixel data.
std::vector<std::uint8_t> pngHeaderClaiming(std::uint32_t w, std::uint32_t h) {
    // The four bytes before "IHDR" are the chunk's length, 13, in big-endian order.
    std::vector<std::uint8_t> d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Width and height go out high byte first: 9000 is 0x2328 and becomes 00 00 23 28.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<std::uint8_t>(v >> s));
    // Bit depth 8, colour type 6 (RGBA), three zero bytes for compression, filter and interlace,
    // then four zeros in the place of the CRC.
    for (int i = 0; i < 9; ++i) d.push_back(i == 0 ? 8 : (i == 1 ? 6 : 0));
    return d;
}

}  // namespace

TEST(StickerLibrary, FittingKeepsTheAspectWithin900By512) {
    // 4000 x 600 is cut to width 900, and 600 * 900 / 4000 gives 135. 3000 x 2000 first becomes
    // 900 x 600, still too high, so height 512 brings the width to 900 * 512 / 600 = 768. 20000 x
    // 5 would get a height of 0.225, which is held at 1.
    struct Case {
        int w, h, ew, eh;
    } cases[] = {
        {4000, 600, 900, 135},   // wide
        {1000, 2000, 256, 512},  // tall
        {800, 400, 800, 400},    // fits
        {3000, 2000, 768, 512},  // both too big: width first, then height
        {1, 1, 1, 1},            // tiny
        {20000, 5, 900, 1},      // would truncate to no height at all
        {900, 512, 900, 512},    // exactly the bounds
    };
    for (const auto& c : cases) {
        const Size s = fittedSize(c.w, c.h);
        EXPECT_EQ(s, (Size{c.ew, c.eh})) << c.w << " x " << c.h << " gave " << s.w << " x " << s.h;
    }
    auto big = eng::Texture::create(1000, 2000);
    const auto fitted = fit(big);
    EXPECT_EQ(fitted->width(), 256);
    EXPECT_EQ(fitted->height(), 512);
    auto small = eng::Texture::create(80, 40);
    // A picture that already fits comes back as the same texture, not as a scaled copy.
    EXPECT_EQ(fit(small), small);
}

TEST(StickerLibrary, ListingTakesRegularDatFilesDirectlyInTheFolder) {
    TempDir t;
    const fs::path dir = t.path / "Stickers";
    // A folder whose name looks like a sticker file: it must be neither listed nor deleted.
    fs::create_directories(dir / "sub.dat");
    fs::create_directories(t.path / "outside");
    for (const char* n : {"CustomSticker0.dat", "CustomText-12.dat", "old.dat.bak", "photo.png", "notes.txt"})
        writeBytes(dir / n, smallPng());
    writeBytes(dir / "sub.dat" / "inner.dat", smallPng());
    writeBytes(t.path / "outside" / "secret.dat", smallPng());
    fs::create_symlink(t.path / "outside" / "secret.dat", dir / "link.dat");
    std::vector<std::string> names;
    for (const auto& p : listStickerFiles(dir)) names.push_back(p.filename().string());
    // ".dat" anywhere in the name is enough, hence "old.dat.bak". The order is part of the
    // expectation, though a directory iterator promises none.
    EXPECT_EQ(names, (std::vector<std::string>{"CustomSticker0.dat", "CustomText-12.dat", "old.dat.bak"}));
    EXPECT_TRUE(isTextFile("CustomText-12.dat"));
    EXPECT_FALSE(isTextFile("CustomSticker0.dat"));
    // A folder that is itself a link to elsewhere lists nothing.
    fs::create_directory_symlink(t.path / "outside", t.path / "linked");
    EXPECT_TRUE(listStickerFiles(t.path / "linked").empty());
    EXPECT_TRUE(listStickerFiles(t.path / "missing").empty());

    // Text stickers go at the next start; the clean button takes every ".dat" file, no more.
    EXPECT_EQ(deleteTextStickers(dir), 1);
    // The three are CustomSticker0.dat, old.dat.bak and link.dat; CustomText-12.dat went with the
    // call before. Cleaning thus removes a link that listing leaves out.
    EXPECT_EQ(cleanCustomStickers(dir), 3);  // the link itself goes, not what it points at
    EXPECT_TRUE(fs::exists(dir / "photo.png"));
    EXPECT_TRUE(fs::exists(dir / "sub.dat" / "inner.dat"));
    EXPECT_TRUE(fs::exists(t.path / "outside" / "secret.dat"));
}

TEST(StickerLibrary, NewNamesSkipTakenOnes) {
    TempDir t;
    EXPECT_EQ(freeStickerName(t.path, 3), "CustomSticker3");
    writeBytes(t.path / "CustomSticker3.dat", {1});
    writeBytes(t.path / "CustomSticker4.dat", {1});
    // The search counts upwards from the given number: 3 and 4 are taken, so 5 is next.
    EXPECT_EQ(freeStickerName(t.path, 3), "CustomSticker5");
    EXPECT_EQ(freeStickerName(t.path, 0), "CustomSticker0");
}

TEST(StickerLibrary, BadgesFollowTheStoredTicks) {
    TempDir t;
    const std::int64_t now = ticksOf(2026, 12, 23);
    EXPECT_EQ(ticksOf(1, 1, 1), 0);
    // Ticks are 100 ns steps from 1 January of year 1: 719162 days up to 1970, times 864000000000
    // ticks a day.
    EXPECT_EQ(ticksOf(1970, 1, 1), 621355968000000000);
    struct Case {
        const char* stored;  // null: absent
        std::int64_t now;
        bool shown;
    } cases[] = {
        {nullptr, now, false},  // after 2018-10-01 nothing is stored
        {nullptr, ticksOf(2018, 9, 30), true},
    };
    // The stored value is the last tick at which badges show, so equality still counts; text that
    // is not a number hides them.
    std::vector<std::string> stored = {std::to_string(now + 1), std::to_string(now), std::to_string(now - 1),
                                       "soon"};
    std::vector<bool> expect = {true, true, false, false};
    for (size_t i = 0; i < stored.size(); ++i) {
        // A file for each case, so no stored end time reaches the next one.
        eng::Settings s(t.path / ("s" + std::to_string(i) + ".json"));
        s.SetString(newStickersKey, stored[i]);
        EXPECT_EQ(newBadgesShown(s, now), expect[i]) << stored[i];
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        eng::Settings s(t.path / ("c" + std::to_string(i) + ".json"));
        EXPECT_EQ(newBadgesShown(s, cases[i].now), cases[i].shown) << i;
        // Asking has a side effect here: with nothing stored, the call made on 30 September 2018
        // also saves an end ten days later, 10 October.
        if (cases[i].shown)
            EXPECT_EQ(s.GetString(newStickersKey), std::to_string(cases[i].now + 10 * ticksPerDay));
        else
            EXPECT_FALSE(s.HasKey(newStickersKey));
    }
}

TEST(StickerLibrary, OutsidePicturesAreCheckedBeforeDecoding) {
    TempDir t;
    writeBytes(t.path / "ok.dat", smallPng(5, 4));
    writeBytes(t.path / "text.dat", {'h', 'e', 'l', 'l', 'o'});
    writeBytes(t.path / "huge.dat", pngHeaderClaiming(9000, 10));
    // One side is exactly at the bound and the other a single pixel over, so both have to be
    // checked.
    writeBytes(t.path / "heavier.dat", pngHeaderClaiming(8192, 8193));
    auto ok = readPicture(t.path / "ok.dat");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ((*ok)->width(), 5);
    EXPECT_FALSE(readPicture(t.path / "text.dat"));
    auto huge = readPicture(t.path / "huge.dat");
    ASSERT_FALSE(huge);
    // The file holds no pixel data, so an error that names the bound shows that the claimed size
    // was judged before decoding.
    EXPECT_NE(huge.error().find("8192 a side"), std::string::npos) << huge.error();
    auto heavier = readPicture(t.path / "heavier.dat");
    ASSERT_FALSE(heavier);
    EXPECT_NE(heavier.error().find("8192 a side"), std::string::npos) << heavier.error();
    // Within the side bound but over the decoded size.
    PictureLimits tight;
    // 64 bytes, while 5 x 4 pixels at 4 bytes each need 80.
    tight.maxDecodedBytes = 4 * 4 * 4;
    EXPECT_FALSE(readPicture(t.path / "ok.dat", tight));
    PictureLimits smallFiles;
    // The PNG signature and IHDR alone take 33 bytes, so this limit refuses the same file by its
    // size on disk.
    smallFiles.maxDownloadBytes = 10;
    EXPECT_FALSE(readPicture(t.path / "ok.dat", smallFiles));
}

TEST(StickerLibrary, OnlyHttpAndHttpsAddressesAreFetched) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://example.org/a.png", true},
        {"HTTP://example.org:8080/a.png?x=1", true},
        {"https://user@example.org/a.png", true},
        {"file:///etc/passwd", false},
        {"ftp://example.org/a.png", false},
        {"javascript:alert(1)", false},
        {"data:image/png;base64,AAAA", false},
        {"gopher://example.org/", false},
        {"https://", false},
        {"https:///a.png", false},
        {"https://exa mple.org/a.png", false},
        {"example.org/a.png", false},
        {"", false},
    };
    // The scheme is matched without regard to case, port and user name are allowed, but an empty
    // host or a space in it is refused.
    for (const auto& c : cases) EXPECT_EQ(fetchableAddress(c.url), c.ok) << c.url;
}

TEST(Eyedropper, SnapshotReadsOnlyInsideItsBounds) {
    PickerSnapshot s;
    s.w = 4;
    s.h = 3;
    // Red carries the pixel's index in sixteenths, which float holds exactly; alpha is 0.25 so
    // that a result of 1 proves it was replaced.
    for (int i = 0; i < 12; ++i) s.colors.push_back({i / 16.f, 0, 0, 0.25f});
    struct Case {
        eng::Vec2 p;
        int index;  // -1: nothing
    } cases[] = {
        {{0, 0}, 0},          {{3.99f, 2.99f}, 11}, {{10.5f / 4, 0.5f}, 2}, {{1.5f, 1.5f}, 5},
        {{4, 0}, -1},         // past the right edge: not the next row
        {{-0.01f, 1}, -1},    // before the left edge: not the row below
        {{0, 3}, -1},         {{0, -0.5f}, -1},
        {{NAN, 1}, -1},       {{1e30f, 1}, -1},
    };
    // Positions are floored and the index is y * 4 + x: {3.99, 2.99} is column 3 of row 2, so 11.
    // NaN and 1e30 have no int value, so the bounds must be tested before any conversion.
    for (const auto& c : cases) {
        const auto got = s.colourAt(c.p);
        if (c.index < 0) {
            EXPECT_FALSE(got) << c.p.x << ", " << c.p.y;
        } else {
            ASSERT_TRUE(got) << c.p.x << ", " << c.p.y;
            EXPECT_FLOAT_EQ(got->r, c.index / 16.f);
            EXPECT_EQ(got->a, 1.f);  // always opaque
        }
    }
    EXPECT_FALSE(PickerSnapshot{}.colourAt({0, 0}));
}
