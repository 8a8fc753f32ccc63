/*
 * Keeps an image in memory as one pixel array, with whole-array, rectangle and single-pixel
 * access, and records which areas have changed. Writing pixels leaves the version alone: a caller
 * edits first, then calls apply() or applyRect(), which raises the version and stores the
 * rectangle. A cache that remembers the version it last saw passes it to changedSince() to learn
 * the area it has to redo.
 */
#include "texture.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace eng {

namespace {
std::atomic<std::uint64_t> nextTextureId{1};
// n must be above zero, so callers test empty() first. C++ gives a negative remainder for a
// negative index, hence the added n: with n = 4, Repeat turns -1 into 3 and 5 into 1, while Clamp
// gives 0 and 3.
int wrapIndex(int i, int n, WrapMode m) {
    if (m == WrapMode::Repeat) {
        int r = i % n;
        return r < 0 ? r + n : r;
    }
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}
}  // namespace

// Negative sizes count as 0. The pixel count is taken from the members, not the parameters, so
// that it follows the corrected size.
Texture::Texture(int width, int height)
    : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height),
      px_(static_cast<size_t>(width_) * static_cast<size_t>(height_)), id_(nextTextureId++) {}

Texture::Texture(int width, int height, std::vector<Colour32> pixels) : Texture(width, height) {
    if (pixels.size() != px_.size()) throw std::invalid_argument("Texture: pixel count does not match size");
    px_ = std::move(pixels);
}

std::shared_ptr<Texture> Texture::create(int width, int height) { return std::make_shared<Texture>(width, height); }
std::shared_ptr<Texture> Texture::create(int width, int height, std::vector<Colour32> pixels) {
    return std::make_shared<Texture>(width, height, std::move(pixels));
}

void Texture::setPixels32(const std::vector<Colour32>& p) {
    if (p.size() != px_.size()) throw std::invalid_argument("Texture::setPixels32: wrong pixel count");
    px_ = p;
}

std::vector<Colour> Texture::getPixels() const {
    std::vector<Colour> out(px_.size());
    for (size_t i = 0; i < px_.size(); ++i) out[i] = px_[i].toColour();
    return out;
}

void Texture::setPixels(const std::vector<Colour>& p) {
    if (p.size() != px_.size()) throw std::invalid_argument("Texture::setPixels: wrong pixel count");
    for (size_t i = 0; i < px_.size(); ++i) px_[i] = p[i].to32();
}

// The block keeps its full w x h size even where it hangs over the edge; pixels outside the
// texture keep their default value. With x = -1 and w = 3, column 0 stays default and columns 1
// and 2 come from texture columns 0 and 1.
std::vector<Colour32> Texture::getPixels32(int x, int y, int w, int h) const {
    std::vector<Colour32> out;
    if (w <= 0 || h <= 0) return out;
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int sx = x + i, sy = y + j;
            if (sx >= 0 && sy >= 0 && sx < width_ && sy < height_)
                out[static_cast<size_t>(j) * w + i] = px_[static_cast<size_t>(sy) * width_ + sx];
        }
    return out;
}

void Texture::setPixels32(int x, int y, int w, int h, const std::vector<Colour32>& block) {
    if (w <= 0 || h <= 0) return;
    if (block.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
        throw std::invalid_argument("Texture::setPixels32: block too small");
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int dx = x + i, dy = y + j;
            if (dx >= 0 && dy >= 0 && dx < width_ && dy < height_)
                px_[static_cast<size_t>(dy) * width_ + dx] = block[static_cast<size_t>(j) * w + i];
        }
}

std::vector<Colour> Texture::getPixels(int x, int y, int w, int h) const {
    auto b = getPixels32(x, y, w, h);
    std::vector<Colour> out(b.size());
    for (size_t i = 0; i < b.size(); ++i) out[i] = b[i].toColour();
    return out;
}

void Texture::setPixels(int x, int y, int w, int h, const std::vector<Colour>& block) {
    if (w <= 0 || h <= 0) return;
    if (block.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
        throw std::invalid_argument("Texture::setPixels: block too small");
    std::vector<Colour32> b(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < b.size(); ++i) b[i] = block[i].to32();
    setPixels32(x, y, w, h, b);
}

Colour32 Texture::getPixel32(int x, int y) const {
    if (empty()) return {};
    x = wrapIndex(x, width_, wrap);
    y = wrapIndex(y, height_, wrap);
    return px_[static_cast<size_t>(y) * width_ + x];
}

void Texture::setPixel32(int x, int y, Colour32 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    px_[static_cast<size_t>(y) * width_ + x] = c;
}

// Pixel centres lie at half positions, hence the 0.5 shift. In a texture 4 wide, u = 0.5 gives fx
// = 1.5, an even mix of columns 1 and 2. u = 0 gives -0.5, so column -1 is read through the wrap
// mode: Clamp repeats column 0, Repeat blends in column 3.
Colour Texture::sampleBilinear(float u, float v) const {
    if (empty()) return {};
    const float fx = u * width_ - 0.5f, fy = v * height_ - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - x0, ty = fy - y0;
    const Colour c00 = getPixel(x0, y0), c10 = getPixel(x0 + 1, y0);
    const Colour c01 = getPixel(x0, y0 + 1), c11 = getPixel(x0 + 1, y0 + 1);
    return Colour::lerp(Colour::lerp(c00, c10, tx), Colour::lerp(c01, c11, tx), ty);
}

void Texture::fill(Colour32 c) { std::fill(px_.begin(), px_.end(), c); }

void Texture::applyRect(RectInt r) {
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(width_, r.x + r.w), y1 = std::min(height_, r.y + r.h);
    ++version_;
    // An empty rectangle still takes a slot, because changedSince() counts back one entry per
    // version step.
    head_ = (head_ + 1) % kChangeHistory;
    changes_[head_] = x1 > x0 && y1 > y0 ? RectInt{x0, y0, x1 - x0, y1 - y0} : RectInt{};
    known_ = std::min(known_ + 1, kChangeHistory);
}

RectInt Texture::changedSince(std::uint64_t since) const {
    if (since >= version_) return {};
    const std::uint64_t steps = version_ - since;
    if (steps > static_cast<std::uint64_t>(known_)) return {0, 0, width_, height_};
    // Starts as an inside-out box, so the first real entry sets all four edges. The result bounds
    // all entries: 2 x 2 changes at (0, 0) and (6, 6) give 8 x 8.
    int x0 = width_, y0 = height_, x1 = 0, y1 = 0;
    for (std::uint64_t i = 0; i < steps; ++i) {
        const RectInt& c = changes_[(head_ - static_cast<int>(i) + kChangeHistory) % kChangeHistory];
        if (c.w <= 0 || c.h <= 0) continue;
        x0 = std::min(x0, c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, c.x + c.w);
        y1 = std::max(y1, c.y + c.h);
    }
    return x1 > x0 && y1 > y0 ? RectInt{x0, y0, x1 - x0, y1 - y0} : RectInt{};
}

}  // namespace eng
