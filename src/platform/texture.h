#pragma once
// CPU-side image that the renderer can draw. Pixels are RGBA8, index y * width + x, row 0 at the bottom.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math.h"

namespace eng {

// The size of a livery layer: the flat unwrap every aircraft is painted on.
inline constexpr int kLiveryWidth = 900;
inline constexpr int kLiveryHeight = 260;

enum class FilterMode { Point, Bilinear };
enum class WrapMode { Clamp, Repeat };

class Texture {
public:
    Texture(int width, int height);
    Texture(int width, int height, std::vector<Colour32> pixels);

    static std::shared_ptr<Texture> create(int width, int height);
    static std::shared_ptr<Texture> create(int width, int height, std::vector<Colour32> pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    FilterMode filter = FilterMode::Bilinear;
    WrapMode wrap = WrapMode::Clamp;
    std::string name;

    // Whole-array access.
    const std::vector<Colour32>& pixels32() const { return px_; }
    std::vector<Colour32>& mutablePixels32() { return px_; }  // caller must apply() afterwards
    std::vector<Colour32> getPixels32() const { return px_; }
    void setPixels32(const std::vector<Colour32>& p);  // size must match
    std::vector<Colour> getPixels() const;
    void setPixels(const std::vector<Colour>& p);

    // Rectangle access; the rectangle is clipped to the texture. Block rows bottom-up.
    std::vector<Colour32> getPixels32(int x, int y, int w, int h) const;
    void setPixels32(int x, int y, int w, int h, const std::vector<Colour32>& block);
    std::vector<Colour> getPixels(int x, int y, int w, int h) const;
    void setPixels(int x, int y, int w, int h, const std::vector<Colour>& block);

    Colour32 getPixel32(int x, int y) const;  // out-of-range reads follow the wrap mode
    Colour getPixel(int x, int y) const { return getPixel32(x, y).toColour(); }
    void setPixel32(int x, int y, Colour32 c);
    void setPixel(int x, int y, const Colour& c) { setPixel32(x, y, c.to32()); }
    Colour sampleBilinear(float u, float v) const;  // u, v in 0..1

    void fill(Colour32 c);

    // Marks the pixels as changed so renderers upload them again.
    void apply() { applyRect({0, 0, width_, height_}); }
    // Marks only a rectangle (bottom-up rows) as changed: a cache that saw a recent version can
    // redo just that part.
    void applyRect(RectInt changed);
    std::uint64_t version() const { return version_; }
    // The bounds of what changed after version `since`: empty when nothing did, the whole
    // texture when the changes are too old to be known.
    RectInt changedSince(std::uint64_t since) const;
    // Stable identity for caches in renderers.
    std::uint64_t id() const { return id_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<Colour32> px_;
    std::uint64_t version_ = 1;
    std::uint64_t id_;
    // The last changes, newest at version_: rectangle of version (version_ - i) at [(head_ - i) % n].
    static constexpr int kChangeHistory = 8;
    RectInt changes_[kChangeHistory]{};
    int head_ = 0, known_ = 0;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace eng
