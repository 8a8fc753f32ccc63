/*
 * Checks the static helpers of DappleTool and the resampling of TextureScaler against values
 * worked out by hand. Most inputs are literals, and images come from numbered() or are painted in
 * the test, so each expected pixel can be traced to its source. Two helpers leave static state
 * behind: setAircraftMaskSize supplies the mask for the node form of convertedPos, and TimeStamp
 * stores its span in t. Those calls must therefore come before the lines that depend on them.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "platform/image_codec.h"
#include "platform/node.h"
#include "platform/runtime.h"
#include "tools/DappleTool.h"
#include "tools/TextureScaler.h"

using eng::Colour;
using eng::Colour32;
using eng::Vec2;

namespace {

// Red holds x and green holds y, so a moved pixel tells where it came from, as long as neither
// side exceeds 256. The opaque alpha sets it apart from a cleared pixel.
eng::TexturePtr numbered(int w, int h) {
    auto t = eng::Texture::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->setPixel32(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
    return t;
}

}  // namespace

TEST(DappleToolGeometry, RotateRadiansTurnsCounterClockwiseInDegrees) {
    // The angle is in degrees despite the method's name: 90 takes (1, 0) to (0, 1). The tolerance
    // is there because the cosine of a quarter turn is not exactly 0 in floating point.
    const Vec2 r = DappleTool::RotateRadians({1, 0}, 90);
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
}

TEST(DappleToolGeometry, ConvertedPosMapsViewCentreToMaskMiddleUnderZoomAndRotation) {
    // pos is the touch in the view's parent space divided by the view's scale.
    const eng::Vec3 p{100, 50, 0}, s{2, 2, 1};
    const Vec2 mask{900, 260};
    // The touch (50, 25) equals the view position divided by its scale, so the offset is zero and
    // half the mask, (450, 130), remains.
    const Vec2 centre = DappleTool::convertedPos({100 / 2.f, 50 / 2.f}, p, s, 0, mask);
    EXPECT_NEAR(centre.x, 450, 1e-4);
    EXPECT_NEAR(centre.y, 130, 1e-4);
    // Ten canvas pixels to the right of the centre, on a view turned by 90 degrees and zoomed 2x,
    // sit at world (100, 70).
    const Vec2 right = DappleTool::convertedPos({100 / 2.f, 70 / 2.f}, p, s, 90, mask);
    // The touch (50, 35) lies (0, 10) from the centre (50, 25). Turning that back by 90 degrees
    // gives (10, 0), and adding half the mask gives (460, 130).
    EXPECT_NEAR(right.x, 460, 1e-3);
    EXPECT_NEAR(right.y, 130, 1e-3);
}

TEST(DappleToolGeometry, ConvertedPosReadsTheReferenceNode) {
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    eng::Node* view = rt.createNode("planeSprite");
    view->localPosition = {-30, 10, 0};
    // The overload that takes a node has no mask argument and uses this stored size, so it must be
    // set before the call.
    DappleTool::setAircraftMaskSize({900, 260});
    const Vec2 r = DappleTool::convertedPos({-30, 10}, *view);
    EXPECT_NEAR(r.x, 450, 1e-4);
    EXPECT_NEAR(r.y, 130, 1e-4);
}

TEST(DappleToolGeometry, NearestPointClampsToTheSegment) {
    const Vec2 a{0, 0}, b{10, 0};
    // The foot of (15, 3) on the line is x = 15, beyond b, so b itself is returned; (-4, -2) falls
    // before a in the same way. For (4, 5) the foot (4, 0) lies inside the segment.
    EXPECT_EQ(DappleTool::NearestPoint(a, b, {15, 3}), b);
    EXPECT_EQ(DappleTool::NearestPoint(a, b, {-4, -2}), a);
    const Vec2 mid = DappleTool::NearestPoint(a, b, {4, 5});
    EXPECT_NEAR(mid.x, 4, 1e-6);
    EXPECT_NEAR(mid.y, 0, 1e-6);
    // A zero vector has no direction and gives NaN rather than zero, so a caller has to rule out
    // zero length first.
    EXPECT_TRUE(std::isnan(DappleTool::Normalize({0, 0}).x));
}

TEST(DappleToolGeometry, FlouGaussienFallsOffOverTheRadius) {
    EXPECT_NEAR(DappleTool::FlouGaussien(0, 10), 0.9428f, 1e-4);
    EXPECT_NEAR(DappleTool::FlouGaussien(5, 10), 0.3331f, 1e-4);
    // The curve is not cut off at the radius: about 0.0026 is left there, and it keeps fading
    // beyond.
    EXPECT_NEAR(DappleTool::FlouGaussien(10, 10), 0.0026f, 1e-4);
    EXPECT_NEAR(DappleTool::FlouGaussien(13, 10), 0, 5e-5);
    EXPECT_NEAR(DappleTool::FlouGaussien(30, 10), 0, 1e-12);
}

TEST(DappleToolGeometry, CloseEnoughCountsEqualityOfTheDifference) {
    // 1, 1.5 and 0.5 are exact in binary, so the difference equals the tolerance exactly and the
    // limit itself can be tested.
    EXPECT_TRUE(DappleTool::CloseEnoughForMe(1, 1.5, 0.5));
    EXPECT_FALSE(DappleTool::CloseEnoughForMe(1, 1.6, 0.5));
}

TEST(DappleToolImage, RotateByZeroCopiesExactly) {
    auto src = numbered(7, 4);
    auto out = DappleTool::RotateImage(*src, 0);
    // Even without a turn the result is a new texture, so changing it leaves the source alone.
    ASSERT_NE(out, src);
    EXPECT_EQ(out->pixels32(), src->pixels32());
}

TEST(DappleToolImage, RotateBy90KeepsSizeAndClearsWhatFallsOutside) {
    auto src = numbered(6, 4);  // hw = 3, hh = 2
    // An output pixel (3 + dx, 2 + dy) reads source pixel (3 + dy, 2 - dx). For output (5, 3), dx
    // is 2 and dy is 1, which gives source (4, 0); for column 0, dx is -3 and the source row would
    // be 5, outside the image.
    auto out = DappleTool::RotateImage(*src, 90);
    ASSERT_EQ(out->width(), 6);
    ASSERT_EQ(out->height(), 4);
    EXPECT_EQ(out->getPixel32(3, 2), src->getPixel32(3, 2));  // the centre stays
    EXPECT_EQ(out->getPixel32(4, 2), src->getPixel32(3, 1));  // below the centre turns to its right
    EXPECT_EQ(out->getPixel32(3, 3), src->getPixel32(4, 2));  // right of the centre turns upwards
    for (int y = 0; y < 4; ++y) {  // the two left columns would come from source rows 4 and 5
        EXPECT_EQ(out->getPixel32(0, y), (Colour32{0, 0, 0, 0}));
        EXPECT_EQ(out->getPixel32(1, y), (Colour32{0, 0, 0, 0}));
    }
    EXPECT_EQ(out->getPixel32(5, 3), src->getPixel32(4, 0));
}

TEST(DappleToolColour, HexTextOfColours) {
    struct Case {
        Colour c;
        const char* hex;
    };
    // Channels are not simply truncated: 0.5 * 255 is 127.5, which would give 7F, but 80 is
    // expected.
    for (const Case& k : {Case{{1, 0, 0, 1}, "FF0000"}, Case{{0.5f, 0.25f, 0.125f, 1}, "804020"},
                          Case{{1, 1, 1, 1}, "FFFFFF"}, Case{{0, 0, 0, 1}, "000000"}})
        EXPECT_EQ(DappleTool::ColorToHexRGB(k.c), k.hex);
    EXPECT_EQ(DappleTool::ColorToHexHSV({}, 0, 1, 1), "FF0000");
    EXPECT_EQ(DappleTool::ColorToHexHSV({}, 0.5f, 1, 1), "00FFFF");
    // This hue lies halfway through the sector from blue to magenta, so the channels are 0.75, 0.5
    // and 1. The first must come out as C0 (192); rounding 0.75 * 255 would give BF.
    EXPECT_EQ(DappleTool::ColorToHexHSV({}, 0.75f, 0.5f, 1), "C080FF");
    EXPECT_EQ(DappleTool::ColorToHexHSV({0.3f, 0.3f, 0.3f, 1}, 0, 0, 0.5f), "808080");
    // Numbers from outside: not finite counts as 0 (the sanitizer build catches a bad cast).
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(DappleTool::ColorToHexHSV({}, nan, 1, 1), "FF0000");
    EXPECT_EQ(DappleTool::ColorToHexHSV({}, inf, 1, 1), "FF0000");
    // An infinite brightness also counts as 0 and gives black; it is not clamped to full
    // brightness.
    EXPECT_EQ(DappleTool::ColorToHexHSV({}, 0, nan, inf), "000000");
}

TEST(DappleToolColour, SetColor32KeepsLowBytes) {
    Colour32 c;
    // Values wrap modulo 256 instead of being clamped: 261 becomes 5, -1 becomes 255 and 512
    // becomes 0.
    DappleTool::SetColor32(c, 261, -1, 128, 512);
    EXPECT_EQ(c, (Colour32{5, 255, 128, 0}));
}

TEST(DappleToolHash, Md5InLowerCaseHex) {
    EXPECT_EQ(DappleTool::MD5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(DappleTool::MD5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The strings are joined without a separator, so different splits of the same text share one
    // hash.
    EXPECT_EQ(DappleTool::HashStringArray({"a", "b"}), DappleTool::MD5Hash("ab"));
    // The two bytes of one UTF-8 character are split over two strings; equal hashes show that raw
    // bytes are joined before hashing, with no conversion of each piece.
    EXPECT_EQ(DappleTool::MD5Hash("\xc3\xa9"), DappleTool::HashStringArray({"\xc3", "\xa9"}));
}

TEST(DappleToolTime, TimeStampCountsSecondsSinceTheEpoch) {
    EXPECT_EQ(DappleTool::TimeStamp(DappleTool::makeDate(1970, 1, 1)), 0);
    EXPECT_EQ(DappleTool::TimeStamp(DappleTool::makeDate(1970, 1, 2)), 86400);
    // t keeps the span of the latest call with a date, so this check has to follow the 2 January
    // call directly.
    EXPECT_EQ(DappleTool::t, std::chrono::seconds{86400});
    // The last argument counts units of 100 nanoseconds, so this is 1.9999999 seconds.
    EXPECT_EQ(DappleTool::TimeStamp(DappleTool::makeDate(1970, 1, 1, 0, 0, 1, 9'999'999)), 1);  // truncated
    const int now = DappleTool::TimeStamp();
    EXPECT_GT(now, 1'600'000'000);
}

TEST(DappleToolTime, GetDateTimeReadsServerAndUsForms) {
    using D = DappleTool;
    struct Case {
        const char* text;
        D::Date expected;
    };
    // Text without a zone gives the same date as text ending in Z, and an offset is subtracted:
    // 09:09:33+01:00 becomes 08:09:33. The fraction .250000 is 2,500,000 units of 100 nanoseconds.
    // On the 12-hour clock 12:05 AM is hour 0 and 9 PM is hour 21.
    const Case cases[] = {
        {"2020-12-16 09:09:33.000000", D::makeDate(2020, 12, 16, 9, 9, 33)},
        {"2020-12-16 09:09:33.250000", D::makeDate(2020, 12, 16, 9, 9, 33, 2'500'000)},
        {"2020-12-16T09:09:33Z", D::makeDate(2020, 12, 16, 9, 9, 33)},
        {"2020-12-16T09:09:33+01:00", D::makeDate(2020, 12, 16, 8, 9, 33)},
        {"2020-12-16", D::makeDate(2020, 12, 16)},
        {"12/16/2020 9:09:33 PM", D::makeDate(2020, 12, 16, 21, 9, 33)},
        {"12/16/2020 12:05 AM", D::makeDate(2020, 12, 16, 0, 5, 0)},
        {"2/29/2024", D::makeDate(2024, 2, 29)},
        {"December 16, 2020", D::makeDate(2020, 12, 16)},
        {"Wednesday, December 16, 2020 9:09 AM", D::makeDate(2020, 12, 16, 9, 9, 0)},
        {"Wed, 16 Dec 2020 09:09:33 GMT", D::makeDate(2020, 12, 16, 9, 9, 33)},
    };
    for (const Case& k : cases) {
        auto r = D::GetDateTime(k.text);
        ASSERT_TRUE(r.ok()) << k.text;
        EXPECT_EQ(*r, k.expected) << k.text;
    }
    // Dates are checked against the calendar, so 29 February passes for 2024 but not for 2023, and
    // text left over after a complete date is refused.
    for (const char* bad : {"", "hello", "2020-13-01", "2/30/2020", "2/29/2023", "2020-12-16 25:00:00",
                            "12/16/2020 13:00 PM", "2020-12-16 09:09:33 trailing"})
        EXPECT_FALSE(D::GetDateTime(bad).ok()) << bad;
}

TEST(DappleToolText, Base64DecodesStandardTextAndRefusesOthers) {
    EXPECT_EQ(*DappleTool::Base64Decode("SGVsbG8="), "Hello");
    EXPECT_EQ(*DappleTool::Base64Decode("eyJhIjoxfQ=="), "{\"a\":1}");
    EXPECT_EQ(*DappleTool::Base64Decode(""), "");
    // In order: missing padding, a character outside the alphabet, padding in the middle, and a
    // character of the URL-safe alphabet.
    for (const char* bad : {"SGVsbG8", "SGV*bG8=", "S=Vs", "SGVsbG8-"}) EXPECT_FALSE(DappleTool::Base64Decode(bad).ok()) << bad;
    // Valid Base64 of bytes that are not UTF-8 text: a lone continuation byte, an overlong
    // slash, a surrogate, a truncated sequence.
    for (const char* notText : {"gA==", "wK8=", "7aCA", "4oI="})
        EXPECT_FALSE(DappleTool::Base64Decode(notText).ok()) << notText;
    EXPECT_EQ(*DappleTool::Base64Decode("w6k="), "\xC3\xA9");  // é
}

TEST(DappleToolFiles, StickerFileIsAReadablePngInsideTheStickerFolder) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("dapple_tool_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Stickers");
    auto tex = numbered(5, 3);
    ASSERT_TRUE(DappleTool::saveToPersistentData(*tex, "mine", dir).ok());
    ASSERT_TRUE(DappleTool::saveToPersistentData(*tex, "mine", dir).ok());  // replaces
    auto back = eng::loadImageFile(dir / "Stickers" / "mine.dat");
    ASSERT_TRUE(back.ok()) << back.error();
    // PNG is lossless, so the pixels must match exactly.
    EXPECT_EQ((*back)->pixels32(), tex->pixels32());
    // Joined to the sticker folder, this name would land one level up, in dir; the next line
    // checks that no file was left there.
    EXPECT_FALSE(DappleTool::saveToPersistentData(*tex, "../escape", dir).ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.dat"));
    std::filesystem::remove_all(dir);
}

TEST(TextureScalerTest, NeverEmptyAndExactSize) {
    auto src = numbered(4, 4);
    // Sizes below 1 are raised to 1.
    auto zero = TextureScaler::scaled(*src, 0, -3);
    EXPECT_EQ(zero->width(), 1);
    EXPECT_EQ(zero->height(), 1);
    auto big = TextureScaler::scaled(*src, 9, 5);
    EXPECT_EQ(big->width(), 9);
    EXPECT_EQ(big->height(), 5);
}

TEST(TextureScalerTest, InterpolatesBilinearlyWhenEnlarging) {
    auto src = eng::Texture::create(2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}});
    // Sampling goes by pixel centres: output x maps to (x + 0.5) * 2 / 4 - 0.5, that is -0.25,
    // 0.25, 0.75 and 1.25. The outer two clamp to the end pixels; the inner two give 63.75 and
    // 191.25, rounded to 64 and 191.
    auto out = TextureScaler::scaled(*src, 4, 1);
    EXPECT_EQ(out->getPixel32(0, 0).r, 0);
    EXPECT_EQ(out->getPixel32(1, 0).r, 64);
    EXPECT_EQ(out->getPixel32(2, 0).r, 191);
    EXPECT_EQ(out->getPixel32(3, 0).r, 255);
}

TEST(TextureScalerTest, TransparentAreasKeepNoDarkFringe) {
    // Opaque red beside transparent black: the blended edge must stay red, only its alpha falls.
    auto src = eng::Texture::create(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) src->setPixel32(x, y, {255, 0, 0, 255});
    // 3 and 5 shrink, 13 and 20 enlarge. With an odd size the middle output pixel lies across the
    // border at x = 4; with 20, interpolation between columns 3 and 4 makes the edge.
    for (int size : {3, 5, 13, 20}) {
        auto out = TextureScaler::scaled(*src, size, size);
        bool sawEdge = false;
        for (const Colour32& p : out->pixels32()) {
            if (p.a == 0) continue;
            // Colours must be weighted by alpha: a plain average of the two sides would darken red
            // to about 128.
            EXPECT_EQ(p.r, 255);
            EXPECT_EQ(p.g, 0);
            if (p.a < 255) sawEdge = true;
        }
        EXPECT_TRUE(sawEdge) << size;
        EXPECT_EQ(out->getPixel32(size - 1, 0).a, 0) << size;
    }
}

TEST(TextureScalerTest, ShrinkingAveragesInsteadOfSkipping) {
    // A one-pixel checkerboard shrunk 8x must come out mid-grey, not one of its two colours.
    auto src = eng::Texture::create(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) src->setPixel32(x, y, ((x + y) % 2) ? Colour32{255, 255, 255, 255} : Colour32{0, 0, 0, 255});
    // Each output pixel covers 8 by 8 source pixels, 32 black and 32 white, whose mean is 127.5.
    // The tolerance leaves room for a filter that weights them unevenly.
    auto out = TextureScaler::scaled(*src, 8, 8);
    EXPECT_NEAR(out->getPixel32(4, 4).r, 128, 8);
}
