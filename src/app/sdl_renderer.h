#pragma once
// The SDL2 renderer: draws DrawLists with SDL_RenderGeometry, in a window or headless on a
// software surface. The only place that turns bottom-up screen pixels into SDL's top-down ones.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/render.h"
#include "platform/result.h"

struct SDL_Color;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace dapple {

// Draws onto one SDL_Renderer and keeps its uploaded textures. A target that keeps its pixels
// between frames (software: a surface) redraws only where the new list differs from the last
// one: quads that moved, changed or came and went, and the changed part of a texture that
// changed in place.
//
// On a software target of an opaque format (`format`, an SDL pixel format; 0: unknown), a turned
// or scaled texture whose whole drawn part lies on one opaque colour (a solid quad or the clear
// colour) is drawn from a copy already blended over that colour, in the target's format and
// without blending: SDL then takes its direct triangle loop, with the same geometry and the same
// pixels as its blending one, several times faster.
class SdlDrawTarget {
public:
    explicit SdlDrawTarget(SDL_Renderer* renderer, bool keepsPixels = false, std::uint32_t format = 0);
    ~SdlDrawTarget();
    SdlDrawTarget(const SdlDrawTarget&) = delete;
    SdlDrawTarget& operator=(const SdlDrawTarget&) = delete;

    void draw(const eng::DrawList& list, const eng::ViewTransform& view, eng::Colour clear);
    // The target's pixels as a texture, row 0 at the bottom.
    eng::TexturePtr read(int width, int height);
    size_t cachedTextures() const { return cache_.size(); }
    std::uint64_t uploads() const { return uploads_; }
    // Pixels redrawn by the last draw (all of the target for a full redraw).
    std::uint64_t lastRedrawnPixels() const { return lastRedrawn_; }
    // The box the last draw redrew, in target pixels from the top left (empty: none).
    struct Redrawn {
        int x = 0, y = 0, w = 0, h = 0;
    };
    Redrawn lastRedrawn() const { return redrawnBox_; }
    // The next draw redraws everything.
    void invalidate() { shownValid_ = false; }
    SDL_Renderer* renderer() const { return renderer_; }
    // Off: every turned texture is blended by SDL (the reference the blended copies must match).
    void setFlattening(bool on) { flattening_ = on && flatShift_[0] >= 0; }
    bool flattening() const { return flattening_; }
    // Quads drawn from a blended copy by the last draw.
    int lastFlattened() const { return lastFlattened_; }

private:
    struct Entry {
        std::weak_ptr<eng::Texture> texture;
        SDL_Texture* sdl = nullptr;
        std::uint64_t version = 0;
        eng::FilterMode filter = eng::FilterMode::Bilinear;
    };
    // One quad as drawn: what tells it apart from the last frame's quad at the same place.
    struct Shown {
        std::uint64_t texId = 0, texVersion = 0;
        eng::Vec2 p[4], uv[4];
        std::uint8_t col[4] = {0, 0, 0, 0};  // r, g, b, a
        bool clipped = false;
        int clip[4] = {0, 0, 0, 0};
        int bounds[4] = {0, 0, 0, 0};  // x0, y0, x1, y1 in target pixels (top-down), clipped
        bool operator==(const Shown& o) const;
    };
    // A texture's copy blended over one colour, in the target's format.
    struct Flat {
        std::weak_ptr<eng::Texture> texture;
        SDL_Texture* sdl = nullptr;
        std::uint64_t version = 0;
        std::uint32_t backdrop = 0;  // 0xRRGGBB
    };
    // Uploads the texels changed since the last upload.
    SDL_Texture* upload(const eng::TexturePtr& tex);
    SDL_Texture* uploadFlat(const eng::TexturePtr& tex, std::uint32_t backdrop);
    bool drawAxisAligned(const eng::DrawQuad& q, SDL_Texture* tex, const eng::Vec2 (&p)[4], SDL_Color col);
    void dropDeadTextures();

    SDL_Renderer* renderer_;
    bool keepsPixels_ = false;
    std::vector<Shown> shown_;
    bool shownValid_ = false;
    int shownW_ = 0, shownH_ = 0;
    std::uint8_t shownClear_[4] = {0, 0, 0, 0};
    std::uint64_t lastRedrawn_ = 0;
    Redrawn redrawnBox_;
    std::unordered_map<std::uint64_t, Entry> cache_;
    std::uint64_t uploads_ = 0;
    std::uint64_t frames_ = 0;
    std::vector<std::uint32_t> flipped_;  // upload scratch (ARGB8888, top row first)
    std::unordered_map<std::uint64_t, Flat> flat_;
    std::uint32_t format_ = 0;
    int flatShift_[3] = {-1, -1, -1};  // where r, g, b sit in a target pixel
    bool flattening_ = false;
    int lastFlattened_ = 0;
};

// Where a renderer with a surface of its own shows its frames: the web page's canvas, whose
// pixels SDL's own window surface does not fill on a high-density screen.
struct SurfaceOutput {
    // The pixels to fill, read at every frame; the surface follows it.
    std::function<eng::Vec2()> size;
    // Shows the part of the surface the frame just drawn changed (all of it after a new surface
    // or invalidate()).
    std::function<void(const SDL_Surface& surface, const SdlDrawTarget::Redrawn& changed)> show;
};

class SdlRenderer : public eng::Renderer {
public:
    // A window's renderer: accelerated with vsync when available, else software.
    static eng::Result<std::unique_ptr<SdlRenderer>> forWindow(SDL_Window* window);
    // No display needed: a software renderer on a surface of w x h pixels.
    static eng::Result<std::unique_ptr<SdlRenderer>> headless(int width, int height);
    // A software renderer on a surface of its own (XBGR8888: bytes R, G, B, unused), shown
    // through `output` after each frame.
    static eng::Result<std::unique_ptr<SdlRenderer>> forOutput(SurfaceOutput output);
    ~SdlRenderer() override;

    void drawFrame(const eng::DrawList& list, const eng::ViewTransform& view, eng::Colour clear) override;
    void present() override;
    void invalidate() override { target_->invalidate(); }
    eng::TexturePtr readFrame() override;
    eng::TexturePtr renderToTexture(const eng::DrawList& list, const eng::ViewTransform& view,
                                    eng::Colour clear) override;
    eng::Vec2 outputSize() const override;

    // Headless only: a new surface of that size (window renderers follow their window, and
    // output renderers their output).
    void resizeHeadless(int width, int height);
    bool isHeadless() const { return surface_ != nullptr && !output_.show; }
    bool isSoftware() const { return software_; }
    // Whether presenting waits for the display's refresh.
    bool hasVsync() const { return vsync_; }
    std::string rendererName() const;
    const SdlDrawTarget& target() const { return *target_; }
    SdlDrawTarget& target() { return *target_; }

private:
    SdlRenderer() = default;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // headless or output target
    SurfaceOutput output_;
    // A new surface (and its renderer) of that size; false, the old one kept, if SDL refuses.
    bool replaceSurface(int width, int height, std::uint32_t format);
    bool software_ = false;
    bool vsync_ = false;
    std::unique_ptr<SdlDrawTarget> target_;

    // What the last frame drew: a window's back buffer is gone after present, so reading
    // the frame draws it again.
    eng::DrawList last_;
    eng::ViewTransform lastView_{};
    eng::Colour lastClear_{};
    bool haveLast_ = false;

    // Off-screen captures reuse one software surface while the size stays the same.
    SDL_Surface* offSurface_ = nullptr;
    SDL_Renderer* offRenderer_ = nullptr;
    std::unique_ptr<SdlDrawTarget> offTarget_;
};

}  // namespace dapple
