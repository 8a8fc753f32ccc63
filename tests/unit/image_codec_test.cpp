/*
 * Checks the image codec by encoding and decoding small pictures in memory and comparing exact
 * pixels, sizes and failures. Inputs come from three places: PNGs written directly with libspng,
 * textures filled with a fixed pattern, and a JPEG fixture that some cases cut short or patch.
 * Rows in files and raw buffers run top down while texture row 0 is the bottom one, so expected
 * positions are flipped wherever the two meet. Results are tested as true or false before they are
 * dereferenced, and their error text is printed or searched. File cases work in a folder made for
 * the running test and removed afterwards.
 */
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image_codec.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Writes a PNG in any colour type straight through libspng, rows top first, so decoding is
// checked against files the codec under test did not produce.
Bytes rawPng(std::uint32_t w, std::uint32_t h, std::uint8_t colourType, std::uint8_t depth,
             const std::vector<std::uint8_t>& rows, const spng_plte* plte = nullptr, const spng_trns* trns = nullptr,
             bool interlaced = false) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // This option has to be set before encoding; the finished file can then be fetched with
    // spng_get_png_buffer.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = depth;
    ihdr.color_type = colourType;
    ihdr.interlace_method = interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
    if (plte) {
        // The const_cast is there because libspng's setter takes a non-const pointer.
        EXPECT_EQ(spng_set_plte(ctx, const_cast<spng_plte*>(plte)), 0);
    }
    if (trns) {
        EXPECT_EQ(spng_set_trns(ctx, const_cast<spng_trns*>(trns)), 0);
    }
    // SPNG_FMT_PNG means the rows are already in the file's own layout, so rows.size() must be
    // exactly the image size for the given type and depth. Finalising writes the end chunk,
    // without which the buffer would not be a complete PNG.
    EXPECT_EQ(spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    size_t len = 0;
    int err = 0;
    // Fetching the buffer hands its ownership to the caller, so it is copied into the result and
    // then released with free, separately from the context.
    auto* buf = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &len, &err));
    Bytes out(buf, buf + len);
    std::free(buf);
    spng_ctx_free(ctx);
    return out;
}

// Fills a texture from the pixel index, so neighbouring pixels differ and a swapped, shifted or
// flipped picture shows up. The casts wrap at 256: pixel 40 has red 280, stored as 24. Alpha
// counts 0 to 255 and starts again, so a picture needs at least 256 pixels to hold every value.
TexturePtr patterned(int w, int h) {
    auto t = Texture::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            t->setPixel32(x, y, Colour32(static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13 + 5),
                                         static_cast<std::uint8_t>(x * 31 + y * 17), static_cast<std::uint8_t>(i % 256)));
        }
    return t;
}

// Must be created inside a running test, since the folder name uses the current test's name. The
// process id keeps simultaneous runs of the same test apart.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("dapple-codec-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same id and name left behind, so that a test
        // counting the folder's entries starts from none.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(ImageCodec, PngRoundTripIsExactWithEveryAlpha) {
    auto src = patterned(37, 23);  // odd size, 851 pixels: every alpha value 0..255 occurs
    auto png = encodePng(*src);
    ASSERT_TRUE(png) << png.error();
    auto back = decodePng(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ((*back)->width(), 37);
    EXPECT_EQ((*back)->height(), 23);
    // Compares the colours of fully transparent pixels as well, so an encoder that cleared or
    // premultiplied them would fail here.
    EXPECT_EQ((*back)->pixels32(), src->pixels32());
}

TEST(ImageCodec, EncodedFileStoresTopRowFirst) {
    auto src = patterned(5, 3);
    auto png = encodePng(*src);
    ASSERT_TRUE(png);
    // Reads the file back with libspng and not with decodePng, because a codec that flipped rows
    // wrongly both ways would still pass a round trip.
    spng_ctx* ctx = spng_ctx_new(0);
    // libspng reads from this memory without taking it over, so png has to stay alive until the
    // decoding is done.
    spng_set_png_buffer(ctx, png->data(), png->size());
    std::vector<std::uint8_t> raw(5 * 3 * 4);
    ASSERT_EQ(spng_decode_image(ctx, raw.data(), raw.size(), SPNG_FMT_RGBA8, 0), 0);
    spng_ctx_free(ctx);
    const Colour32 top = src->getPixel32(0, 2), bottom = src->getPixel32(0, 0);
    EXPECT_EQ(Colour32(raw[0], raw[1], raw[2], raw[3]), top);
    // A row is 5 * 4 = 20 bytes, so the third and last stored row starts at byte 40. It must hold
    // texture row 0.
    EXPECT_EQ(Colour32(raw[2 * 20], raw[2 * 20 + 1], raw[2 * 20 + 2], raw[2 * 20 + 3]), bottom);
}

TEST(ImageCodec, DecodesOtherColourTypesToRgba) {
    // Grey 8-bit, 2 x 2: file top row (0, 100), bottom row (200, 255).
    auto grey = decodePng(rawPng(2, 2, SPNG_COLOR_TYPE_GRAYSCALE, 8, {0, 100, 200, 255}));
    ASSERT_TRUE(grey) << grey.error();
    // Texture y = 1 is the upper of the two rows, so the file's first sample, 0, is found here and
    // its 200 at y = 0.
    EXPECT_EQ((*grey)->getPixel32(0, 1), Colour32(0, 0, 0, 255));
    EXPECT_EQ((*grey)->getPixel32(1, 1), Colour32(100, 100, 100, 255));
    EXPECT_EQ((*grey)->getPixel32(0, 0), Colour32(200, 200, 200, 255));

    // Palette with transparency on entry 1; 3 x 1 pixels using entries 0, 1, 2.
    spng_plte plte{};
    plte.n_entries = 3;
    plte.entries[0] = {10, 20, 30, 0};
    plte.entries[1] = {40, 50, 60, 0};
    plte.entries[2] = {70, 80, 90, 0};
    spng_trns trns{};
    // The transparency table is shorter than the palette on purpose: PNG treats entries beyond its
    // end as opaque, which is why entry 2 is expected with alpha 255.
    trns.n_type3_entries = 2;
    trns.type3_alpha[0] = 255;
    trns.type3_alpha[1] = 128;
    auto pal = decodePng(rawPng(3, 1, SPNG_COLOR_TYPE_INDEXED, 8, {0, 1, 2}, &plte, &trns));
    ASSERT_TRUE(pal) << pal.error();
    EXPECT_EQ((*pal)->getPixel32(0, 0), Colour32(10, 20, 30, 255));
    EXPECT_EQ((*pal)->getPixel32(1, 0), Colour32(40, 50, 60, 128));
    EXPECT_EQ((*pal)->getPixel32(2, 0), Colour32(70, 80, 90, 255));

    // RGB 16-bit, one pixel (libspng takes host-order samples): the high bytes survive.
    const std::uint16_t samples[3] = {0xAB12, 0x40FF, 0x0180};
    std::vector<std::uint8_t> deepRow(sizeof samples);
    // Copying the bytes keeps the samples in host order on any machine; writing the bytes out by
    // hand would fix one order.
    std::memcpy(deepRow.data(), samples, sizeof samples);
    auto deep = decodePng(rawPng(1, 1, SPNG_COLOR_TYPE_TRUECOLOR, 16, deepRow));
    ASSERT_TRUE(deep) << deep.error();
    // The low byte is dropped, not rounded: 0x40FF scaled to 8 bits would round to 0x41, but 0x40
    // is expected.
    EXPECT_EQ((*deep)->getPixel32(0, 0), Colour32(0xAB, 0x40, 0x01, 255));
}

TEST(ImageCodec, ReducedPngIsTheAlphaWeightedMeanOfEachBlock) {
    // The pixels as stored (top row first), RGBA.
    auto stored = [](int w, int h) {
        // Widening before the multiplication keeps the byte count in size_t.
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
        for (int i = 0; i < w * h; ++i) {
            rows[i * 4 + 0] = static_cast<std::uint8_t>(i * 37);
            rows[i * 4 + 1] = static_cast<std::uint8_t>(i * 11 + 3);
            rows[i * 4 + 2] = static_cast<std::uint8_t>(200 - i);
            // Every fifth pixel is fully clear yet keeps a colour, so a mean that ignored alpha
            // would let that hidden colour leak in.
            rows[i * 4 + 3] = static_cast<std::uint8_t>(i % 5 == 0 ? 0 : 60 + i * 29);
        }
        return rows;
    };
    // The expected sizes follow one rule: the factor is the smaller of w / minW and h / minH in
    // whole division, at most 16, and the output size is rounded up. For 11 x 7 with minimum 3 x
    // 2, both divisions give 3, so the result is 4 x 3.
    struct Case {
        int w, h, minW, minH, outW, outH;
        bool interlaced;
    } cases[] = {
        {12, 6, 6, 3, 6, 3, false},   // halved
        {11, 7, 3, 2, 4, 3, false},   // thirds, the last blocks partial
        {9, 9, 2, 4, 5, 5, false},    // the height decides
        {10, 4, 6, 2, 10, 4, false},  // no whole reduction keeps enough: as stored
        {13, 9, 4, 3, 5, 3, true},    // interlaced
        {200, 40, 1, 1, 13, 3, false},  // at most 16 times smaller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (c.interlaced ? " interlaced" : ""));
        const auto rows = stored(c.w, c.h);
        const Bytes png = rawPng(static_cast<std::uint32_t>(c.w), static_cast<std::uint32_t>(c.h),
                                 SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, rows, nullptr, nullptr, c.interlaced);
        auto small = decodePngReduced(png, c.minW, c.minH);
        ASSERT_TRUE(small) << small.error();
        ASSERT_EQ((*small)->width(), c.outW);
        ASSERT_EQ((*small)->height(), c.outH);
        // Recovers the reduction factor from the widths by rounding up: 11 to 4 gives 14 / 4 = 3,
        // and 200 to 13 gives 212 / 13 = 16.
        const int f = (c.w + c.outW - 1) / c.outW;
        for (int oy = 0; oy < c.outH; ++oy)
            for (int ox = 0; ox < c.outW; ++ox) {
                double sum[3] = {}, alpha = 0;
                int n = 0;
                // Blocks at the right and bottom edges are cut at the picture's border. At width
                // 11 and factor 3, the fourth block holds only x 9 and 10, and n counts just the
                // pixels really visited.
                for (int y = oy * f; y < std::min(c.h, oy * f + f); ++y)
                    for (int x = ox * f; x < std::min(c.w, ox * f + f); ++x, ++n) {
                        const std::uint8_t* p = &rows[(static_cast<std::size_t>(y) * c.w + x) * 4];
                        // Each colour is weighted by its own alpha, so the sums are later divided
                        // by the total alpha and not by n.
                        for (int k = 0; k < 3; ++k) sum[k] += p[k] * p[3];
                        alpha += p[3];
                    }
                // Stored rows run top down; texture rows bottom up.
                const Colour32 got = (*small)->getPixel32(ox, c.outH - 1 - oy);
                // Alpha is a plain mean over the block. A tolerance of 0.5 admits nothing further
                // off than correct rounding.
                EXPECT_NEAR(got.a, alpha / n, 0.5) << ox << "," << oy;
                // A block with no alpha at all has no defined mean colour, and the division would
                // be by zero, so only its alpha is checked.
                if (alpha > 0) {
                    EXPECT_NEAR(got.r, sum[0] / alpha, 0.5) << ox << "," << oy;
                    EXPECT_NEAR(got.g, sum[1] / alpha, 0.5) << ox << "," << oy;
                    EXPECT_NEAR(got.b, sum[2] / alpha, 0.5) << ox << "," << oy;
                }
            }
    }
    // One opaque red pixel among three clear ones stays red, a quarter opaque.
    auto red = decodePngReduced(rawPng(2, 2, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8,
                                       {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                1, 1);
    ASSERT_TRUE(red) << red.error();
    // Alpha is 255 / 4 = 63.75, rounded to 64. Red is 255 * 255 / 255 = 255, whereas an unweighted
    // mean would have darkened it to 64.
    EXPECT_EQ((*red)->getPixel32(0, 0), Colour32(255, 0, 0, 64));

    // Damaged data and a picture over the bounds fail as the whole decode does.
    auto good = rawPng(12, 6, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, stored(12, 6));
    const Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3));
    EXPECT_FALSE(decodePngReduced(truncated, 6, 3));
    // The picture is 12 wide against a side limit of 8, so it is refused although the reduced 6 x
    // 3 result would fit.
    EXPECT_FALSE(decodePngReduced(good, 6, 3, ImageLimits{8, 1u << 20}));
}

TEST(ImageCodec, BadInputGivesErrors) {
    auto good = encodePng(*patterned(40, 30));
    ASSERT_TRUE(good);
    Bytes truncated(good->begin(), good->begin() + static_cast<long>(good->size() / 2));
    Bytes flipped = *good;
    flipped[flipped.size() / 2] ^= 0x5A;  // inside the image data: its checksum no longer matches
    // Eight bytes are just the PNG signature, with no header chunk after it.
    Bytes headerOnly(good->begin(), good->begin() + 8);
    const Bytes garbage = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};

    // Each of these starts with a valid signature and fails later; besides failing, they must give
    // a message to show.
    for (const Bytes* b : {&truncated, &flipped, &headerOnly}) {
        auto r = decodePng(*b);
        ASSERT_FALSE(r);
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_FALSE(decodePng(Bytes{}));
    EXPECT_FALSE(decodeImage(Bytes{}));
    EXPECT_FALSE(decodeImage(garbage));
    // A valid PNG is still an error for the JPEG decoder, which does not fall back to another
    // format.
    EXPECT_FALSE(decodeJpeg(*good));
    EXPECT_FALSE(encodePng(Texture(0, 0)));
}

TEST(ImageCodec, RefusesHugeDimensions) {
    auto wide = decodePng(rawPng(8193, 1, SPNG_COLOR_TYPE_GRAYSCALE, 8, std::vector<std::uint8_t>(8193)));
    ASSERT_FALSE(wide);
    // The message has to name the limit, so a failure for some other reason does not pass. The
    // next case shows that 8192 itself is allowed.
    EXPECT_NE(wide.error().find("8192"), std::string::npos) << wide.error();
    auto edge = decodePng(rawPng(8192, 1, SPNG_COLOR_TYPE_GRAYSCALE, 8, std::vector<std::uint8_t>(8192)));
    EXPECT_TRUE(edge) << edge.error();
    // A caller may ask for less: sides, or decoded bytes.
    const Bytes square = rawPng(600, 600, SPNG_COLOR_TYPE_GRAYSCALE, 8, std::vector<std::uint8_t>(360000));
    // The byte limit is generous here, so only the side limit of 500 can refuse the 600 x 600
    // picture.
    EXPECT_FALSE(decodePng(square, {500, 1u << 30}));
    // Limits count the decoded RGBA size: 600 * 600 * 4 = 1,440,000 bytes is over 1,048,576,
    // although the 360,000 grey bytes would fit.
    auto small = decodePng(square, {8192, 1u << 20});
    ASSERT_FALSE(small);
    EXPECT_NE(small.error().find("MiB"), std::string::npos) << small.error();
    // Both limits are met exactly, so this pins them as inclusive.
    EXPECT_TRUE(decodePng(square, {600, 600 * 600 * 4}));

    // A tiny JPEG whose header claims 16384 x 16384 is refused from the header, without decoding.
    auto jpeg = readFileBytes(fs::path(DAPPLE_FIXTURE_DIR) / "small.jpg");
    ASSERT_TRUE(jpeg) << jpeg.error();
    Bytes huge = *jpeg;
    bool patched = false;
    for (std::size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {  // SOF0 / SOF2: height, width at +5
            // The marker is followed by two length bytes and one precision byte, which puts the
            // height at +5 and the width at +7, high byte first. 0x4000 is 16384. The loop bound
            // keeps these writes inside the buffer.
            huge[i + 5] = 0x40, huge[i + 6] = 0x00, huge[i + 7] = 0x40, huge[i + 8] = 0x00;
            patched = true;
            break;
        }
    // Without a patched header the checks below would run on the intact fixture and mean nothing.
    ASSERT_TRUE(patched);
    auto claimed = decodeJpeg(huge);
    ASSERT_FALSE(claimed);
    EXPECT_NE(claimed.error().find("16384 x 16384"), std::string::npos) << claimed.error();
    // Within the bounds but far more pixels than its bytes can hold: refused as truncated.
    for (std::size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
            huge[i + 5] = 0x1F, huge[i + 6] = 0x40, huge[i + 7] = 0x1F, huge[i + 8] = 0x40;  // 8000 x 8000
            break;
        }
    auto truncated = decodeJpeg(huge);
    ASSERT_FALSE(truncated);
    EXPECT_NE(truncated.error().find("truncated"), std::string::npos) << truncated.error();
}

TEST(ImageCodec, DecodesJpegFixtureRightWayUp) {
    auto bytes = readFileBytes(fs::path(DAPPLE_FIXTURE_DIR) / "small.jpg");
    ASSERT_TRUE(bytes) << bytes.error();
    auto img = decodeImage(*bytes);
    ASSERT_TRUE(img) << img.error();
    ASSERT_EQ((*img)->width(), 32);
    ASSERT_EQ((*img)->height(), 16);
    // Quadrants as drawn in the file: red top-left, green top-right, blue bottom-left, yellow bottom-right.
    struct Probe { int x, y; Colour32 want; };
    // Each probe lies well inside its quadrant, away from the edges where JPEG compression mixes
    // colours. Texture y runs upwards, so y = 12 is in the upper half of the 16 rows.
    const Probe probes[] = {{4, 12, {220, 30, 30}}, {27, 12, {30, 200, 40}}, {4, 3, {30, 60, 220}}, {27, 3, {240, 220, 30}}};
    for (const auto& p : probes) {
        const Colour32 c = (*img)->getPixel32(p.x, p.y);
        // JPEG is lossy, so colours are compared with a tolerance; alpha, which the format does
        // not store, must be exactly 255.
        EXPECT_NEAR(c.r, p.want.r, 12) << p.x << "," << p.y;
        EXPECT_NEAR(c.g, p.want.g, 12) << p.x << "," << p.y;
        EXPECT_NEAR(c.b, p.want.b, 12) << p.x << "," << p.y;
        EXPECT_EQ(c.a, 255);
    }

    Bytes cut(bytes->begin(), bytes->begin() + static_cast<long>(bytes->size() * 2 / 3));
    EXPECT_FALSE(decodeJpeg(cut));
    Bytes headerOnly(bytes->begin(), bytes->begin() + 4);
    EXPECT_FALSE(decodeJpeg(headerOnly));
}

TEST(ImageCodec, SavesAndLoadsFilesAtomically) {
    TempDir dir;
    auto src = patterned(9, 7);
    const fs::path file = dir.path / "pic.png";
    ASSERT_TRUE(savePngFile(*src, file));
    // A different size from the first picture makes a leftover of the old contents show in the
    // pixel comparison.
    auto other = patterned(3, 3);
    ASSERT_TRUE(savePngFile(*other, file));  // replaces the earlier picture
    auto back = loadImageFile(file);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ((*back)->pixels32(), other->pixels32());
    // Nothing but the picture is left in the folder.
    int entries = 0;
    // A temporary file left beside the picture by either save would raise this count above one.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 1);

    // Saving does not create missing parent folders; it reports failure.
    EXPECT_FALSE(savePngFile(*src, dir.path / "missing" / "pic.png"));
    EXPECT_FALSE(savePngFile(Texture(0, 4), dir.path / "empty.png"));
    // A texture that cannot be encoded must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(dir.path / "empty.png"));
    EXPECT_FALSE(loadImageFile(dir.path / "nothing.png"));
    EXPECT_FALSE(readFileBytes(dir.path));  // a folder is not a file
}
