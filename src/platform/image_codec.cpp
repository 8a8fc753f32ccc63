#include "image_codec.h"

#include "files.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

namespace eng {

static_assert(sizeof(Colour32) == 4, "Colour32 must be four packed bytes");

namespace {

// Nothing is encoded beyond what the default decoder bounds would read back.
constexpr std::uint32_t kMaxImageSide = ImageLimits{}.maxSide;
// Ancillary chunks (text, ICC profiles...) are capped so a small file cannot claim huge buffers.
constexpr std::size_t kMaxChunkBytes = 16u * 1024u * 1024u;

struct SpngDeleter {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngDeleter>;

struct TjDeleter {
    void operator()(void* h) const { tjDestroy(h); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

Error pngError(const char* what, int code) {
    return Error{std::string("PNG ") + what + ": " + spng_strerror(code)};
}

Error sizeError(std::uint64_t w, std::uint64_t h) {
    return Error{"image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; the largest allowed side is " +
                 std::to_string(kMaxImageSide)};
}

bool sizeAllowed(std::uint64_t w, std::uint64_t h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide;
}

// The header's claim against the caller's bounds, before anything is allocated.
Status checkClaim(const char* kind, std::uint64_t w, std::uint64_t h, const ImageLimits& limits) {
    if (w == 0 || h == 0) return Error{std::string(kind) + " has no pixels"};
    if (w > limits.maxSide || h > limits.maxSide)
        return Error{std::string(kind) + " is " + std::to_string(w) + " x " + std::to_string(h) +
                     " pixels; the largest allowed side is " + std::to_string(limits.maxSide)};
    if (w * h * 4 > limits.maxBytes)
        return Error{std::string(kind) + " is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
                     std::to_string(limits.maxBytes >> 20) + " MiB of pixels are allowed"};
    return {};
}

// Files store the top row first; textures keep row 0 at the bottom.
void copyFlipped(const std::uint8_t* src, std::uint8_t* dst, int width, int height) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<std::size_t>(height - 1 - y) * row, src + static_cast<std::size_t>(y) * row, row);
}

bool isPng(const Bytes& d) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return d.size() >= 8 && std::memcmp(d.data(), sig, 8) == 0;
}

bool isJpeg(const Bytes& d) { return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// Whether the frame is Huffman-coded (SOF0-3, 5-7), found by walking the segments to the first SOF.
bool huffmanCoded(const Bytes& d) {
    std::size_t at = 2;
    while (at + 4 <= d.size()) {
        if (d[at] != 0xFF) return false;
        const std::uint8_t m = d[at + 1];
        if (m == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return m <= 0xC7;
        at += 2 + (static_cast<std::size_t>(d[at + 2]) << 8 | d[at + 3]);
    }
    return false;
}

// A Huffman-coded JPEG spends at least one bit on every 8 x 8 block of its largest component, so
// its scan data cannot be shorter than width * height / 512 bytes. A file far shorter than its
// claim is truncated, which the decoder refuses anyway; refusing it from the header spares
// allocating the whole picture first (a few hundred bytes can claim 8192 x 8192). Arithmetic
// coding can go below a bit a block and is left to the decoder.
bool jpegSizePlausible(const Bytes& d, std::uint64_t w, std::uint64_t h) {
    return !huffmanCoded(d) || w * h <= static_cast<std::uint64_t>(d.size()) * 4096;
}

}  // namespace

namespace {

struct OpenPng {
    SpngCtx ctx;
    int width = 0, height = 0;
    bool interlaced = false;
};

// The decoder over `data`, its header read and checked against `limits`.
Result<OpenPng> openPng(const Bytes& data, const ImageLimits& limits) {
    if (data.empty()) return Error{"PNG data is empty"};
    if (!isPng(data)) return Error{"not a PNG file (bad signature)"};
    OpenPng png{SpngCtx(spng_ctx_new(0))};
    spng_ctx* ctx = png.ctx.get();
    if (!ctx) return Error{"PNG decoder could not be created"};
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(ctx, kMaxChunkBytes, kMaxChunkBytes);
    // libspng's own limit is a backstop; the check below gives the clearer message.
    spng_set_image_limits(ctx, limits.maxSide, limits.maxSide);
    if (int e = spng_set_png_buffer(ctx, data.data(), data.size())) return pngError("read failed", e);

    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(ctx, &ihdr)) {
        if (e == SPNG_EUSER_WIDTH || e == SPNG_EUSER_HEIGHT) return Error{"PNG is too large; the largest allowed side is " + std::to_string(limits.maxSide)};
        return pngError("header is invalid", e);
    }
    if (auto st = checkClaim("PNG", ihdr.width, ihdr.height, limits); !st) return Error{st.error()};

    std::size_t outSize = 0;
    if (int e = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &outSize)) return pngError("size is invalid", e);
    png.width = static_cast<int>(ihdr.width);
    png.height = static_cast<int>(ihdr.height);
    png.interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    if (outSize != static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height) * 4)
        return Error{"PNG has an unexpected decoded size"};
    return png;
}

Error outOfMemory(int w, int h) {
    return Error{"not enough memory to decode a " + std::to_string(w) + " x " + std::to_string(h) + " PNG"};
}

// Sums of factor x factor blocks of RGBA rows, top row first; colours weighted by alpha so that
// transparent pixels do not darken the edges of what they border.
class BoxReducer {
public:
    BoxReducer(int width, int height, int factor)
        : w_(width), h_(height), f_(factor), ow_((width + factor - 1) / factor), oh_((height + factor - 1) / factor),
          sums_(static_cast<std::size_t>(ow_) * 4), px_(static_cast<std::size_t>(ow_) * static_cast<std::size_t>(oh_)) {}
    int outWidth() const { return ow_; }
    int outHeight() const { return oh_; }

    void addRow(const std::uint8_t* row) {
        std::uint32_t* b = sums_.data();
        const std::uint8_t* p = row;
        for (int x0 = 0; x0 < w_; x0 += f_, b += 4) {
            std::uint32_t r = 0, g = 0, bl = 0, al = 0;
            for (const std::uint8_t* end = p + std::min(f_, w_ - x0) * 4; p < end; p += 4) {
                const std::uint32_t a = p[3];
                r += p[0] * a;
                g += p[1] * a;
                bl += p[2] * a;
                al += a;
            }
            b[0] += r;
            b[1] += g;
            b[2] += bl;
            b[3] += al;
        }
        if (++y_ % f_ == 0 || y_ == h_) flush();
    }
    std::vector<Colour32> take() { return std::move(px_); }

private:
    void flush() {
        const int rows = (y_ - 1) % f_ + 1;
        const int outRow = (y_ - 1) / f_;
        Colour32* out = px_.data() + static_cast<std::size_t>(oh_ - 1 - outRow) * static_cast<std::size_t>(ow_);
        for (int x = 0; x < ow_; ++x) {
            std::uint32_t* b = sums_.data() + static_cast<std::size_t>(x) * 4;
            const std::uint32_t n = static_cast<std::uint32_t>(std::min(f_, w_ - x * f_) * rows);
            const std::uint32_t a = b[3];
            if (a > 0)
                out[x] = {static_cast<std::uint8_t>((b[0] + a / 2) / a), static_cast<std::uint8_t>((b[1] + a / 2) / a),
                          static_cast<std::uint8_t>((b[2] + a / 2) / a), static_cast<std::uint8_t>((a + n / 2) / n)};
            else
                out[x] = {0, 0, 0, 0};
            b[0] = b[1] = b[2] = b[3] = 0;
        }
    }
    int w_, h_, f_, ow_, oh_, y_ = 0;
    std::vector<std::uint32_t> sums_;
    std::vector<Colour32> px_;
};

}  // namespace

Result<TexturePtr> decodePng(const Bytes& data, const ImageLimits& limits) {
    auto png = openPng(data, limits);
    if (!png) return Error{png.error()};
    const int w = png->width, h = png->height;
    try {
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        // SPNG_DECODE_TRNS turns a tRNS chunk (grey, RGB or palette transparency) into alpha.
        if (int e = spng_decode_image(png->ctx.get(), raw.data(), raw.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
            return pngError("data is corrupt or truncated", e);
        std::vector<Colour32> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        copyFlipped(raw.data(), reinterpret_cast<std::uint8_t*>(px.data()), w, h);
        return Texture::create(w, h, std::move(px));
    } catch (const std::bad_alloc&) {
        return outOfMemory(w, h);
    }
}

Result<TexturePtr> decodePngReduced(const Bytes& data, int minWidth, int minHeight, const ImageLimits& limits) {
    auto png = openPng(data, limits);
    if (!png) return Error{png.error()};
    const int w = png->width, h = png->height;
    const int factor = std::clamp(std::min(w / std::max(minWidth, 1), h / std::max(minHeight, 1)), 1, kMaxReduction);
    if (factor == 1) return decodePng(data, limits);
    try {
        BoxReducer box(w, h, factor);
        std::vector<std::uint8_t> raw;
        if (png->interlaced) {
            // Interlaced rows arrive pass by pass: decoded whole, then reduced.
            raw.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
            if (int e = spng_decode_image(png->ctx.get(), raw.data(), raw.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
                return pngError("data is corrupt or truncated", e);
            for (int y = 0; y < h; ++y) box.addRow(raw.data() + static_cast<std::size_t>(y) * w * 4);
        } else {
            // One row at a time: the picture is never held at its full size.
            raw.resize(static_cast<std::size_t>(w) * 4);
            if (int e = spng_decode_image(png->ctx.get(), nullptr, 0, SPNG_FMT_RGBA8,
                                          SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
                return pngError("data is corrupt or truncated", e);
            for (int y = 0; y < h; ++y) {
                const int e = spng_decode_row(png->ctx.get(), raw.data(), raw.size());
                if (e != 0 && !(e == SPNG_EOI && y == h - 1)) return pngError("data is corrupt or truncated", e);
                box.addRow(raw.data());
            }
        }
        const int ow = box.outWidth(), oh = box.outHeight();
        return Texture::create(ow, oh, box.take());
    } catch (const std::bad_alloc&) {
        return outOfMemory(w, h);
    }
}

Result<Bytes> encodePng(const Texture& texture) {
    const int w = texture.width(), h = texture.height();
    if (texture.empty()) return Error{"cannot encode an empty image as PNG"};
    if (!sizeAllowed(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) return sizeError(w, h);

    SpngCtx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return Error{"PNG encoder could not be created"};
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Layer saves run on the main thread: one cheap filter and a middle zlib level are ~10x
    // faster than the adaptive defaults for paint, at ~15% larger files.
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 3);

    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(w);
    ihdr.height = static_cast<std::uint32_t>(h);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int e = spng_set_ihdr(ctx.get(), &ihdr)) return pngError("header could not be set", e);

    try {
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        copyFlipped(reinterpret_cast<const std::uint8_t*>(texture.pixels32().data()), raw.data(), w, h);
        if (int e = spng_encode_image(ctx.get(), raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
            return pngError("encoding failed", e);
        std::size_t len = 0;
        int err = 0;
        void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
        if (!buf || err) {
            std::free(buf);
            return pngError("encoding failed", err);
        }
        Bytes out(static_cast<const std::uint8_t*>(buf), static_cast<const std::uint8_t*>(buf) + len);
        std::free(buf);
        return out;
    } catch (const std::bad_alloc&) {
        return Error{"not enough memory to encode a " + std::to_string(w) + " x " + std::to_string(h) + " PNG"};
    }
}

Result<TexturePtr> decodeJpeg(const Bytes& data, const ImageLimits& limits) {
    if (data.empty()) return Error{"JPEG data is empty"};
    if (!isJpeg(data)) return Error{"not a JPEG file (bad signature)"};
    TjHandle tj(tjInitDecompress());
    if (!tj) return Error{"JPEG decoder could not be created"};

    int w = 0, h = 0, subsamp = 0, colourspace = 0;
    auto* buf = const_cast<unsigned char*>(data.data());  // TurboJPEG 2 takes a non-const pointer but does not write
    const auto len = static_cast<unsigned long>(data.size());
    if (tjDecompressHeader3(tj.get(), buf, len, &w, &h, &subsamp, &colourspace) != 0)
        return Error{std::string("JPEG header is invalid: ") + tjGetErrorStr2(tj.get())};
    if (w <= 0 || h <= 0) return sizeError(static_cast<std::uint64_t>(std::max(w, 0)), static_cast<std::uint64_t>(std::max(h, 0)));
    if (auto st = checkClaim("JPEG", static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), limits); !st)
        return Error{st.error()};
    if (!jpegSizePlausible(data, static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
        return Error{"JPEG of " + std::to_string(data.size()) + " bytes cannot hold " + std::to_string(w) + " x " +
                     std::to_string(h) + " pixels: it is truncated"};

    try {
        std::vector<Colour32> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        // BOTTOMUP writes the last file row first, which is the texture's row order. Any warning
        // (such as a truncated scan) counts as a failure: half a picture is not a picture. Stopping
        // at the first one keeps a tiny truncated file that claims a huge size from costing seconds.
        const int flags = TJFLAG_BOTTOMUP | TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING;
        if (tjDecompress2(tj.get(), buf, len, reinterpret_cast<unsigned char*>(px.data()), w, 0, h, TJPF_RGBA, flags) != 0)
            return Error{std::string("JPEG data is corrupt or truncated: ") + tjGetErrorStr2(tj.get())};
        return Texture::create(w, h, std::move(px));
    } catch (const std::bad_alloc&) {
        return Error{"not enough memory to decode a " + std::to_string(w) + " x " + std::to_string(h) + " JPEG"};
    }
}

Result<TexturePtr> decodeImage(const Bytes& data, const ImageLimits& limits) {
    if (data.empty()) return Error{"image data is empty"};
    if (isPng(data)) return decodePng(data, limits);
    if (isJpeg(data)) return decodeJpeg(data, limits);
    return Error{"unknown image format (neither PNG nor JPEG)"};
}

Result<Bytes> readFileBytes(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return Error{"not a readable file: " + file.string()};
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error{"cannot open " + file.string()};
    try {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0) return Error{"cannot read " + file.string()};
        in.seekg(0, std::ios::beg);
        Bytes out(static_cast<std::size_t>(size));
        if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) return Error{"cannot read " + file.string()};
        return out;
    } catch (const std::bad_alloc&) {
        return Error{"not enough memory to read " + file.string()};
    }
}

Result<TexturePtr> loadImageFile(const std::filesystem::path& file) {
    auto bytes = readFileBytes(file);
    if (!bytes) return Error{bytes.error()};
    auto image = decodeImage(*bytes);
    if (!image) return Error{file.filename().string() + ": " + image.error()};
    image.value()->name = file.stem().string();
    return image;
}

Status savePngFile(const Texture& texture, const std::filesystem::path& file) {
    auto png = encodePng(texture);
    if (!png) return Error{png.error()};
    // Temp file and rename: a crash never leaves a half-written picture behind.
    return writeFileAtomic(file, *png, std::filesystem::perms(0644));
}

}  // namespace eng
