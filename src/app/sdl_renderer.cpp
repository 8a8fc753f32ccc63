/*
 * Draws a list of tinted, optionally textured quads through SDL's 2D renderer, into a window, an
 * owned surface or an off-screen capture. Each frame goes from drawFrame into the draw target,
 * which uploads changed texels, compares the quads with those it drew last, and repaints only the
 * differing box when its pixels survive between frames; present then hands the result on. Textures
 * and positions come in bottom-up and are turned to SDL's top-down rows on the way in and back
 * again when a frame is read. SDL textures belong to the renderer that made them, so a target is
 * destroyed before its renderer, and the renderer before its surface.
 */
#include "app/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/debug.h"

namespace dapple {
namespace {

SDL_Color toSdl(const eng::Colour& c) {
    const eng::Colour32 b = c.to32();
    return {b.r, b.g, b.b, b.a};
}

// SDL_GetError returns the latest message, so this must be called before another SDL call can
// replace it.
eng::Error sdlError(const std::string& what) { return eng::Error{what + ": " + SDL_GetError()}; }

}  // namespace

SdlDrawTarget::SdlDrawTarget(SDL_Renderer* renderer, bool keepsPixels, std::uint32_t format)
    : renderer_(renderer), keepsPixels_(keepsPixels) {
    int bpp = 0;
    Uint32 m[3] = {0, 0, 0}, a = 0;
    // Flattening needs pixels that stay between frames, four bytes a pixel and no alpha mask. Each
    // early return leaves flattening_ as it was, so such targets blend every texture normally.
    if (!keepsPixels || format == 0 || SDL_BYTESPERPIXEL(format) != 4 ||
        !SDL_PixelFormatEnumToMasks(format, &bpp, &m[0], &m[1], &m[2], &a) || a != 0)
        return;
    for (int i = 0; i < 3; ++i) {
        int shift = 0;
        while (shift < 32 && !((m[i] >> shift) & 1u)) ++shift;
        // An empty mask runs the shift up to 32, and the first test catches that before the mask
        // is shifted by its full width. A mask of 0x00FF0000 stops at 16 and leaves 0xFF, so it
        // passes with a shift of 16.
        if (shift > 24 || (m[i] >> shift) != 0xFFu) return;  // not one byte a channel
        flatShift_[i] = shift;
    }
    format_ = format;
    flattening_ = true;
}

// The renderer must still exist here, because SDL destroys a renderer's textures along with it.
// The owners therefore reset the target first.
SdlDrawTarget::~SdlDrawTarget() {
    for (auto& [id, e] : cache_)
        if (e.sdl) SDL_DestroyTexture(e.sdl);
    for (auto& [id, f] : flat_)
        if (f.sdl) SDL_DestroyTexture(f.sdl);
}

// The caches hold weak references, so they don't keep a texture alive; an entry whose texture has
// gone is found here and its SDL copy freed. A failed upload's entry has no SDL copy but is erased
// all the same.
void SdlDrawTarget::dropDeadTextures() {
    auto drop = [](auto& map) {
        for (auto it = map.begin(); it != map.end();) {
            if (it->second.texture.expired()) {
                if (it->second.sdl) SDL_DestroyTexture(it->second.sdl);
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    };
    drop(cache_);
    drop(flat_);
}

namespace {

// Writes rectangle r of a texture (bottom-up rows) into an SDL texture (top row first), each
// texel converted by `pixel`.
template <class F>
void updateRect(SDL_Texture* sdl, const eng::Texture& tex, const eng::RectInt& r, std::vector<std::uint32_t>& scratch,
                F pixel) {
    // The rectangle must lie inside the texture, as nothing here clamps it. Rows are packed
    // tightly into scratch, which is reused between uploads to save allocations.
    const size_t w = static_cast<size_t>(tex.width()), h = static_cast<size_t>(tex.height());
    const size_t rw = static_cast<size_t>(r.w), rh = static_cast<size_t>(r.h);
    scratch.resize(rw * rh);
    const eng::Colour32* src = tex.pixels32().data();
    for (size_t row = 0; row < rh; ++row) {
        const size_t y = static_cast<size_t>(r.y) + row;  // bottom-up row of the texture
        const eng::Colour32* sp = src + y * w + static_cast<size_t>(r.x);
        // Both the rows and the rectangle turn over. With a texture 10 rows high and r.y = 2, r.h
        // = 3, the target starts at 10 - 2 - 3 = 5; texture row 2 becomes the last scratch row and
        // lands on SDL row 7.
        std::uint32_t* d = scratch.data() + (rh - 1 - row) * rw;
        for (size_t x = 0; x < rw; ++x) d[x] = pixel(sp[x]);
    }
    const SDL_Rect dst{r.x, static_cast<int>(h) - r.y - r.h, r.w, r.h};
    SDL_UpdateTexture(sdl, &dst, scratch.data(), r.w * 4);
}

}  // namespace

// Keeps one copy per texture with its alpha already blended over a plain backdrop, so it can be
// drawn without blending. The copy holds a single backdrop colour: drawing the same texture over
// another colour converts it all again. Null means no copy could be made, and draw falls back to
// the blended texture.
SDL_Texture* SdlDrawTarget::uploadFlat(const eng::TexturePtr& tex, std::uint32_t backdrop) {
    auto [it, fresh] = flat_.try_emplace(tex->id());
    Flat& f = it->second;
    if (fresh) {
        f.texture = tex;
        f.sdl = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STATIC, tex->width(),
                                  tex->height());
        if (f.sdl) SDL_SetTextureBlendMode(f.sdl, SDL_BLENDMODE_NONE);
    }
    if (!f.sdl) return nullptr;
    // The fresh test comes first, so a new entry's version and backdrop are never relied on. With
    // an unchanged backdrop only the texels changed since f.version are converted.
    if (fresh || f.backdrop != backdrop || f.version != tex->version()) {
        const bool whole = fresh || f.backdrop != backdrop;
        const eng::RectInt r = whole ? eng::RectInt{0, 0, tex->width(), tex->height()} : tex->changedSince(f.version);
        if (r.w > 0 && r.h > 0) {
            const std::uint32_t d[3] = {(backdrop >> 16) & 0xFFu, (backdrop >> 8) & 0xFFu, backdrop & 0xFFu};
            const int* sh = flatShift_;
            // SDL's blend of a texel over an opaque pixel: the colour is premultiplied, then
            // the backdrop's share added, each step truncated.
            updateRect(f.sdl, *tex, r, flipped_, [&](eng::Colour32 c) {
                // The result must match what SDL's own blend would give, truncation included. For
                // alpha 128, channel 200 and backdrop 100: 200 * 128 / 255 gives 100, 127 * 100 /
                // 255 gives 49, together 149. The first term is at most a and the second at most
                // 255 - a, so the sum fits a byte and can't carry into the next channel.
                const std::uint32_t a = c.a, inv = 255 - a;
                std::uint32_t s[3] = {c.r, c.g, c.b};
                std::uint32_t out = 0;
                for (int i = 0; i < 3; ++i) {
                    if (a < 255) s[i] = s[i] * a / 255;
                    out |= (s[i] + inv * d[i] / 255) << sh[i];
                }
                return out;
            });
        }
        f.version = tex->version();
        f.backdrop = backdrop;
    }
    return f.sdl;
}

// Returns the cached SDL copy of a texture, brought up to date first. Null means a missing or
// empty texture, or one SDL could not create; draw then leaves the quad out.
SDL_Texture* SdlDrawTarget::upload(const eng::TexturePtr& tex) {
    if (!tex || tex->empty()) return nullptr;
    auto [it, fresh] = cache_.try_emplace(tex->id());
    Entry& e = it->second;
    if (fresh) {
        e.texture = tex;
        e.sdl = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, tex->width(),
                                  tex->height());
        if (!e.sdl) {
            eng::Debug::LogError("texture upload failed (" + std::to_string(tex->width()) + " x " +
                                 std::to_string(tex->height()) + "): " + SDL_GetError());
            return nullptr;  // the entry stays, so the failure is reported once
        }
        SDL_SetTextureBlendMode(e.sdl, SDL_BLENDMODE_BLEND);
        // Version 0 marks an entry with nothing uploaded yet, which makes the code below send the
        // whole texture.
        e.version = 0;
        // Deliberately the opposite of the wanted filter, so the comparison at the end sees a
        // difference and sets the scale mode on first use.
        e.filter = tex->filter == eng::FilterMode::Point ? eng::FilterMode::Bilinear : eng::FilterMode::Point;
    }
    if (!e.sdl) return nullptr;
    if (e.version != tex->version()) {
        // Only the rows and columns changed since the last upload (all of it the first time).
        const eng::RectInt r = e.version == 0 ? eng::RectInt{0, 0, tex->width(), tex->height()}
                                              : tex->changedSince(e.version);
        if (r.w > 0 && r.h > 0) {
            // ARGB8888 is what SDL's surfaces and most GPUs blit fastest.
            updateRect(e.sdl, *tex, r, flipped_, [](eng::Colour32 c) {
                return (std::uint32_t{c.a} << 24) | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
            });
            ++uploads_;
        }
        e.version = tex->version();
    }
    if (e.filter != tex->filter) {
        SDL_SetTextureScaleMode(e.sdl, tex->filter == eng::FilterMode::Point ? SDL_ScaleModeNearest
                                                                           : SDL_ScaleModeLinear);
        e.filter = tex->filter;
    }
    return e.sdl;
}

// Unrotated quads go through the copy path: exact texel mapping and faster in software.
bool SdlDrawTarget::drawAxisAligned(const eng::DrawQuad& q, SDL_Texture* tex, const eng::Vec2 (&p)[4],
                                    SDL_Color col) {
    // Returning true means the quad is dealt with, even if it covers no pixel; false leaves it to
    // the geometry path in draw. The corners must run round the quad with 0-1 and 2-3 as its
    // horizontal edges, so a half turn passes and is drawn with flips, while a quarter turn does
    // not.
    constexpr float eps = 1e-3f;
    auto same = [](float a, float b) { return std::fabs(a - b) < eps; };
    if (!(same(p[0].y, p[1].y) && same(p[1].x, p[2].x) && same(p[2].y, p[3].y) && same(p[3].x, p[0].x)))
        return false;
    // Edges snap to whole pixels: a 900-unit view on an odd-width window would otherwise sit
    // half a pixel off and every texel would be smeared over two pixels.
    auto snap = [](float v) { return std::floor(v + 0.5f); };
    // Edges at 10.5 and 20.5 become 11 and 21, so the width stays 10. opaqueFill and oneToOne
    // round the same way and must change together with this.
    const float x0 = snap(std::min(p[0].x, p[2].x)), x1 = snap(std::max(p[0].x, p[2].x));
    const float y0 = snap(std::min(p[0].y, p[2].y)), y1 = snap(std::max(p[0].y, p[2].y));
    if (x1 - x0 < eps || y1 - y0 < eps) return true;  // nothing to draw
    const SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
    if (!tex) {
        // Blending is the state draw sets up for its quads, so the opaque case has to put it back
        // after the fill.
        SDL_SetRenderDrawColor(renderer_, col.r, col.g, col.b, col.a);
        // An opaque fill is a plain fill: the same pixels as blending it, without the per-pixel blend.
        if (col.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRectF(renderer_, &dst);
        if (col.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        return true;
    }
    const auto& uv = q.uv;
    if (!(uv[0].y == uv[1].y && uv[1].x == uv[2].x && uv[2].y == uv[3].y && uv[3].x == uv[0].x)) return false;
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    const float u0 = std::min(uv[0].x, uv[2].x), u1 = std::max(uv[0].x, uv[2].x);
    const float v0 = std::min(uv[0].y, uv[2].y), v1 = std::max(uv[0].y, uv[2].y);
    if (u0 < 0 || v0 < 0 || u1 > 1 || v1 > 1) return false;  // repeating: leave it to geometry
    // The source is rounded to whole texels. On a texture 64 rows high, v from 0 to 0.25 (its
    // bottom quarter) gives rows 48 to 64. A range that rounds to no texel at all is refused below
    // and goes to geometry instead.
    const int sx0 = static_cast<int>(std::lround(u0 * tw)), sx1 = static_cast<int>(std::lround(u1 * tw));
    // Uploaded top row first, so v (bottom-up) turns around here.
    const int sy0 = static_cast<int>(std::lround((1 - v1) * th)), sy1 = static_cast<int>(std::lround((1 - v0) * th));
    if (sx1 <= sx0 || sy1 <= sy0) return false;
    const SDL_Rect src{sx0, sy0, sx1 - sx0, sy1 - sy0};
    // Mirrored when the texture's left edge is on the quad's right, or its bottom at the top.
    int flip = SDL_FLIP_NONE;
    // Compares directions, not positions: u should grow the same way as x, while v should grow as
    // y falls, because p is top-down and v is bottom-up. A quad with u running 1 to 0 from left to
    // right is therefore flipped horizontally.
    const bool uLeft = (uv[0].x <= uv[1].x) == (p[0].x <= p[1].x);
    const bool vDown = (uv[0].y <= uv[3].y) == (p[0].y >= p[3].y);
    if (!uLeft) flip |= SDL_FLIP_HORIZONTAL;
    if (!vDown) flip |= SDL_FLIP_VERTICAL;
    SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(tex, col.a);
    SDL_RenderCopyExF(renderer_, tex, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    // The SDL texture is cached and shared by other quads, so the tint must not stay on it.
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    return true;
}

// bounds is left out because it follows from the corners, the clip and the target size, and draw
// checks the size separately. A new field that affects the drawn pixels must be compared here, or
// a change in it would not be repainted.
bool SdlDrawTarget::Shown::operator==(const Shown& o) const {
    for (int i = 0; i < 4; ++i)
        if (!(p[i] == o.p[i]) || !(uv[i] == o.uv[i]) || clip[i] != o.clip[i]) return false;
    return texId == o.texId && texVersion == o.texVersion && std::memcmp(col, o.col, 4) == 0 && clipped == o.clipped;
}

namespace {

// A pixel rectangle with x1 and y1 exclusive. Cutting boxes that don't meet gives x1 below x0,
// which empty() reports, so test that before using a width or height. The field order matters: the
// brace initialisers rely on it, and draw copies the four values in sequence.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    // Grows to the bounding box of both, which can take in pixels that lie in neither. An empty
    // box adds nothing, so its coordinates can't stretch the result.
    void add(const Box& b) {
        if (b.empty()) return;
        if (empty()) {
            *this = b;
            return;
        }
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    Box cut(const Box& b) const {
        return {std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
    }
};

// Pixel bounds of points, one pixel wider on each side for filtering and edge snapping.
Box boundsOf(const eng::Vec2* p, int n) {
    // Needs at least one point. An x range of 10.2 to 20.7 gives 9 to 22: rounded outwards to 10
    // and 21, then widened by one.
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, p[i].x);
        x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y);
        y1 = std::max(y1, p[i].y);
    }
    return {static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
            static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1};
}

// Where a changed texel rectangle (bottom-up rows) shows on a quad whose uv is a plain rectangle;
// the whole quad otherwise.
Box changedPart(const eng::DrawQuad& q, const eng::Vec2 (&p)[4], const eng::RectInt& r, int tw, int th,
                const Box& whole) {
    // Falls back to the whole quad when the uv is not a plain rectangle, has no extent, or
    // repeats, since a texel could then show in several places. Too large a box only costs drawing
    // time; too small a one would leave old pixels behind.
    const auto& uv = q.uv;
    const float u0 = uv[0].x, u1 = uv[1].x, v0 = uv[0].y, v1 = uv[3].y;
    if (!(uv[1].y == v0 && uv[3].x == u0 && uv[2].x == u1 && uv[2].y == v1) || u1 == u0 || v1 == v0 || tw <= 0 ||
        th <= 0)
        return whole;
    if (std::min(u0, u1) < 0 || std::max(u0, u1) > 1 || std::min(v0, v1) < 0 || std::max(v0, v1) > 1) return whole;
    // Maps a uv point to the target along the quad's two edges from corner 0, so rotated quads
    // work as well. Corner 0 is where v0 sits, so the bottom-up rows need no turning here.
    auto at = [&](float u, float v) {
        const float a = (u - u0) / (u1 - u0), b = (v - v0) / (v1 - v0);
        return eng::Vec2{p[0].x + (p[1].x - p[0].x) * a + (p[3].x - p[0].x) * b,
                         p[0].y + (p[1].y - p[0].y) * a + (p[3].y - p[0].y) * b};
    };
    // One texel of margin: filtering reads neighbours.
    const float ua = static_cast<float>(r.x - 1) / tw, ub = static_cast<float>(r.x + r.w + 1) / tw;
    const float va = static_cast<float>(r.y - 1) / th, vb = static_cast<float>(r.y + r.h + 1) / th;
    const eng::Vec2 c[4] = {at(ua, va), at(ub, va), at(ub, vb), at(ua, vb)};
    return boundsOf(c, 4).cut(whole);
}

// Whether a quad shows its texture texel for pixel, unrotated (the copy path with no scaling).
bool oneToOne(const eng::DrawQuad& q, const eng::Vec2 (&p)[4], int tw, int th) {
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
    if (!(near(p[0].y, p[1].y) && near(p[1].x, p[2].x) && near(p[2].y, p[3].y) && near(p[3].x, p[0].x))) return false;
    // Counts the texels the uv spans and compares them with the snapped pixel size. 64 texels on
    // 64 pixels pass; 64 texels on 65 pixels, or a span of 63.5 texels, count as scaled.
    const float du = std::fabs(q.uv[2].x - q.uv[0].x) * tw, dv = std::fabs(q.uv[2].y - q.uv[0].y) * th;
    auto snap = [](float v) { return std::floor(v + 0.5f); };
    const float w = std::fabs(snap(p[2].x) - snap(p[0].x)), h = std::fabs(snap(p[2].y) - snap(p[0].y));
    return std::fabs(w - std::round(du)) < 0.5f && std::fabs(h - std::round(dv)) < 0.5f && near(du, std::round(du)) &&
           near(dv, std::round(dv));
}

}  // namespace

// Works in four stages: turn the quads into pixel items, find the damaged box, lay down the clear
// colour, then paint the quads that touch the box in list order. On a target that keeps its
// pixels, nothing else may draw to it between calls, because shown_ is taken as a true record of
// what is there.
void SdlDrawTarget::draw(const eng::DrawList& list, const eng::ViewTransform& view, eng::Colour clear) {
    if ((++frames_ & 31) == 0) dropDeadTextures();
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const float H = static_cast<float>(outH);
    const Box screen{0, 0, outW, outH};
    const SDL_Color cc = toSdl(clear);

    // Every quad in target pixels, with its texture uploaded.
    struct Item {
        const eng::DrawQuad* q;
        SDL_Texture* tex;
        eng::Vec2 p[4];
        Box bounds;
        bool scaled = true;  // textured and not drawn texel for pixel
    };
    // items and shown run in parallel: entry i of both describes the same quad, so a quad is added
    // to both or to neither. Later stages index items and shown_ together.
    std::vector<Item> items;
    std::vector<Shown> shown;
    items.reserve(list.quads.size());
    shown.reserve(list.quads.size());
    for (const auto& q : list.quads) {
        // Skipped quads take no slot. When one disappears from the middle of the list, later quads
        // are compared with their old neighbours, which enlarges the damage but still repaints
        // correctly.
        if (q.tint.a <= 0.f) continue;
        Item it{&q, nullptr, {}, {}, true};
        for (int i = 0; i < 4; ++i) {
            it.p[i] = view.worldToPixels.point(q.corners[i]);
            it.p[i].y = H - it.p[i].y;  // bottom-up to SDL's top-down
        }
        Shown sh;
        const SDL_Color tint = toSdl(q.tint);
        sh.col[0] = tint.r, sh.col[1] = tint.g, sh.col[2] = tint.b, sh.col[3] = tint.a;
        for (int i = 0; i < 4; ++i) {
            sh.p[i] = it.p[i];
            sh.uv[i] = q.uv[i];
        }
        it.bounds = boundsOf(it.p, 4).cut(screen);
        if (q.clip) {
            const eng::Rect& r = *q.clip;
            const eng::Vec2 a = view.worldToPixels.point({r.x, r.y});
            const eng::Vec2 b = view.worldToPixels.point({r.x + r.w, r.y + r.h});
            // The clip is rounded outwards to whole pixels: 10.4 to 20.2 becomes 10 to 21.
            // Subtracting from H swaps top and bottom, hence the maximum y for the upper edge.
            const Box c{static_cast<int>(std::floor(std::min(a.x, b.x))), static_cast<int>(std::floor(H - std::max(a.y, b.y))),
                        static_cast<int>(std::ceil(std::max(a.x, b.x))), static_cast<int>(std::ceil(H - std::min(a.y, b.y)))};
            sh.clipped = true;
            sh.clip[0] = c.x0, sh.clip[1] = c.y0, sh.clip[2] = c.x1, sh.clip[3] = c.y1;
            it.bounds = it.bounds.cut(c);
            if (c.empty()) continue;  // clipped away entirely
        }
        if (q.texture) {
            it.tex = upload(q.texture);
            if (!it.tex) continue;
            sh.texId = q.texture->id();
            sh.texVersion = q.texture->version();
            it.scaled = !oneToOne(q, it.p, q.texture->width(), q.texture->height());
        }
        for (int i = 0; i < 4; ++i) sh.bounds[i] = (&it.bounds.x0)[i];
        items.push_back(it);
        shown.push_back(sh);
    }

    // What differs from the picture on the target.
    Box damage = screen;
    const std::uint8_t clearBytes[4] = {cc.r, cc.g, cc.b, cc.a};
    // Without a valid record of the same size and clear colour, the damage stays the full screen.
    const bool partial = keepsPixels_ && shownValid_ && outW == shownW_ && outH == shownH_ &&
                         std::memcmp(clearBytes, shownClear_, 4) == 0;
    if (partial) {
        damage = {};
        const size_t n = std::max(shown.size(), shown_.size());
        for (size_t i = 0; i < n; ++i) {
            const Shown* now = i < shown.size() ? &shown[i] : nullptr;
            const Shown* was = i < shown_.size() ? &shown_[i] : nullptr;
            if (now && was && *now == *was) continue;
            // Giving the new state the old texture version tests whether the version is the only
            // difference. If so, just the changed texels need repainting, not the whole quad.
            Shown same = now ? *now : Shown{};
            if (now && was) same.texVersion = was->texVersion;
            if (now && was && same == *was) {
                // The same quad; only some of its texels changed.
                const eng::Texture& t = *items[i].q->texture;
                damage.add(changedPart(*items[i].q, items[i].p, t.changedSince(was->texVersion), t.width(), t.height(),
                                       items[i].bounds));
                continue;
            }
            // Both places are needed: the new one to show the quad, the old one to uncover what
            // lay behind it. A move from x 10..20 to 30..40 damages 10..40.
            if (now) damage.add({now->bounds[0], now->bounds[1], now->bounds[2], now->bounds[3]});
            if (was) damage.add({was->bounds[0], was->bounds[1], was->bounds[2], was->bounds[3]});
        }
        // SDL's scaled copies sample differently when cut by a clip: a scaled textured quad is
        // redrawn whole or not at all, so the picture is the one a full redraw gives.
        for (bool grew = true; grew && !damage.empty();) {
            grew = false;
            for (const Item& it : items) {
                if (!it.tex || !it.scaled) continue;
                const Box in = it.bounds.cut(damage);
                if (in.empty() || in.area() == it.bounds.area()) continue;
                damage.add(it.bounds);
                grew = true;
            }
        }
        damage = damage.cut(screen);
        // On a 1000 x 500 target the limit is 450000 pixels; 460000 damaged pixels switch to a
        // full redraw.
        if (damage.area() * 10 > screen.area() * 9) damage = screen;  // nearly all new: draw it all
    }
    // The list is moved away here, so everything below reads shown_. The record is stored before
    // the early return as well, so texture versions and counts match this frame for the next
    // comparison.
    shown_ = std::move(shown);
    shownValid_ = true;
    shownW_ = outW;
    shownH_ = outH;
    std::memcpy(shownClear_, clearBytes, 4);
    lastRedrawn_ = static_cast<std::uint64_t>(damage.area());
    redrawnBox_ = {};
    if (!damage.empty()) redrawnBox_ = {damage.x0, damage.y0, damage.x1 - damage.x0, damage.y1 - damage.y0};
    // No SDL drawing at all happens on an unchanged frame, and the empty redrawnBox_ tells
    // present() there is nothing to show.
    if (damage.empty()) return;

    const SDL_Rect dr{damage.x0, damage.y0, damage.x1 - damage.x0, damage.y1 - damage.y0};
    const bool whole = damage.x0 == 0 && damage.y0 == 0 && damage.x1 == outW && damage.y1 == outH;

    // The pixels of quad j within the damage and its clip (a pixel wider than it draws).
    auto drawnPart = [&](size_t j) {
        Box b = items[j].bounds.cut(damage);
        const Shown& sh = shown_[j];
        return sh.clipped ? b.cut({sh.clip[0], sh.clip[1], sh.clip[2], sh.clip[3]}) : b;
    };
    // The pixels quad j surely fills with one opaque colour (empty unless it is an opaque fill).
    auto opaqueFill = [&](size_t j) -> Box {
        // Only untextured, unrotated quads with full alpha qualify; a texture is never assumed
        // opaque.
        const Item& o = items[j];
        if (o.tex || shown_[j].col[3] != 255) return {};
        const eng::Vec2(&p)[4] = o.p;
        auto same = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
        if (!(same(p[0].y, p[1].y) && same(p[1].x, p[2].x) && same(p[2].y, p[3].y) && same(p[3].x, p[0].x)))
            return {};
        // The rect drawAxisAligned fills.
        auto snap = [](float v) { return static_cast<int>(std::floor(v + 0.5f)); };
        const Box fill{snap(std::min(p[0].x, p[2].x)), snap(std::min(p[0].y, p[2].y)), snap(std::max(p[0].x, p[2].x)),
                       snap(std::max(p[0].y, p[2].y))};
        return drawnPart(j).cut(fill);
    };

    // The clear colour goes only where the largest opaque fill does not paint over it anyway.
    Box covered;
    // The fill's place in the order doesn't matter. Quads below it may blend with stale pixels
    // there, but the fill is painted after them and overwrites the result.
    for (size_t j = 0; j < items.size(); ++j)
        if (const Box f = opaqueFill(j); f.area() > covered.area()) covered = f;
    SDL_SetRenderDrawColor(renderer_, cc.r, cc.g, cc.b, cc.a);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (covered.empty()) {
        if (whole) SDL_RenderClear(renderer_);
        else SDL_RenderFillRect(renderer_, &dr);
    } else {
        // Above and below at full width, then left and right between them, so no pixel is filled
        // twice. Damage of 0..100 both ways with x 20..80, y 30..60 covered leaves y 0..30, y
        // 60..100, and x 0..20 and 80..100 for y 30..60.
        const Box strips[4] = {{damage.x0, damage.y0, damage.x1, covered.y0},
                               {damage.x0, covered.y1, damage.x1, damage.y1},
                               {damage.x0, covered.y0, covered.x0, covered.y1},
                               {covered.x1, covered.y0, damage.x1, covered.y1}};
        for (const Box& b : strips) {
            if (b.empty()) continue;
            const SDL_Rect r{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
            SDL_RenderFillRect(renderer_, &r);
        }
    }
    if (!whole) SDL_RenderSetClipRect(renderer_, &dr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

    // clipped and currentClip mirror SDL's clip state so that equal clips are not set again. Any
    // clip change in the loop must update both, as setClip does.
    bool clipped = !whole;
    SDL_Rect currentClip = dr;
    // Where quad k is drawn over one opaque colour: the part of its drawn pixels that the first
    // quad below reaching them fills with an opaque colour (the clear colour if none reaches them).
    struct Backdrop {
        std::uint32_t rgb = 0;  // 0xRRGGBB
        Box part;
    };
    auto rgbOf = [](const std::uint8_t* c) {
        return (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
    };
    auto backdropOf = [&](size_t k) -> std::optional<Backdrop> {
        const Box need = drawnPart(k);
        if (need.empty()) return std::nullopt;
        // Walks down from the quad just below k. The first one that reaches these pixels decides:
        // if it isn't an opaque fill there, the backdrop isn't one known colour and the quad is
        // blended normally. Lower quads are not looked at, since this one may have changed their
        // pixels.
        for (size_t j = k; j-- > 0;) {
            if (drawnPart(j).cut(need).empty()) continue;
            const Box fill = opaqueFill(j).cut(need);
            if (fill.empty()) return std::nullopt;
            return Backdrop{rgbOf(shown_[j].col), fill};
        }
        return Backdrop{rgbOf(clearBytes), need};
    };
    auto setClip = [&](const Box& b) {
        const SDL_Rect sr{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
        SDL_RenderSetClipRect(renderer_, &sr);
        currentClip = sr;
        clipped = true;
    };

    lastFlattened_ = 0;
    static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
    for (size_t k = 0; k < items.size(); ++k) {
        const Item& it = items[k];
        // Quads outside the damage keep the pixels they already have; off-screen ones have empty
        // bounds and end here too.
        if (it.bounds.cut(damage).empty()) continue;
        const eng::DrawQuad& q = *it.q;
        const Shown& sh = shown_[k];
        Box clip = damage;
        if (sh.clipped) clip = clip.cut({sh.clip[0], sh.clip[1], sh.clip[2], sh.clip[3]});
        const bool needClip = !whole || sh.clipped;
        if (needClip) {
            const SDL_Rect sr{clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0};
            if (!clipped || std::memcmp(&sr, &currentClip, sizeof sr) != 0) {
                SDL_RenderSetClipRect(renderer_, &sr);
                currentClip = sr;
                clipped = true;
            }
        } else if (clipped) {
            SDL_RenderSetClipRect(renderer_, nullptr);
            clipped = false;
        }
        const SDL_Color col{sh.col[0], sh.col[1], sh.col[2], sh.col[3]};
        if (drawAxisAligned(q, it.tex, it.p, col)) continue;
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) {
            v[i].position = {it.p[i].x, it.p[i].y};
            v[i].color = col;
            // v turns over because the SDL copy has its top row first.
            v[i].tex_coord = {q.uv[i].x, 1.f - q.uv[i].y};
        }
        // One triangle per call: SDL 2.26's software renderer mis-samples some two-triangle quads.
        auto geometry = [&](SDL_Texture* tex) {
            SDL_RenderGeometry(renderer_, tex, v, 4, kIndices, 3);
            SDL_RenderGeometry(renderer_, tex, v, 4, kIndices + 3, 3);
        };
        // A flattened copy already contains the backdrop, so a tint would colour the backdrop as
        // well, and a partial alpha would be lost without blending. Only an untinted, fully opaque
        // quad can use it.
        const bool plainTint = col.r == 255 && col.g == 255 && col.b == 255 && col.a == 255;
        const auto backdrop = it.tex && flattening_ && plainTint ? backdropOf(k) : std::nullopt;
        SDL_Texture* flat = backdrop ? uploadFlat(q.texture, backdrop->rgb) : nullptr;
        if (!flat) {
            geometry(it.tex);
            continue;
        }
        // A triangle's pixels do not depend on the clip (integer edge steps), so the parts
        // drawn separately make the same picture.
        ++lastFlattened_;
        // The part over the known colour is drawn from the flattened copy and the remaining strips
        // with the normal blended texture. The pieces don't overlap, so no pixel is blended twice.
        const Box need = drawnPart(k), in = backdrop->part;
        setClip(in);
        geometry(flat);
        const Box rest[4] = {{need.x0, need.y0, need.x1, in.y0},
                             {need.x0, in.y1, need.x1, need.y1},
                             {need.x0, in.y0, in.x0, in.y1},
                             {in.x1, in.y0, need.x1, in.y1}};
        for (const Box& b : rest) {
            if (b.empty()) continue;
            setClip(b);
            geometry(it.tex);
        }
    }
    if (clipped) SDL_RenderSetClipRect(renderer_, nullptr);
}

// Copies the target's pixels into a new texture, turning the rows back to bottom-up. A size of
// zero or less gives an empty texture, a failed read gives null, so callers must tell the two
// apart.
eng::TexturePtr SdlDrawTarget::read(int width, int height) {
    if (width <= 0 || height <= 0) return eng::Texture::create(0, 0);
    std::vector<eng::Colour32> top(static_cast<size_t>(width) * static_cast<size_t>(height));
    SDL_Rect all{0, 0, width, height};
    if (SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_RGBA32, top.data(), width * 4) != 0) {
        eng::Debug::LogError(std::string("reading the frame failed: ") + SDL_GetError());
        return nullptr;
    }
    auto tex = eng::Texture::create(width, height);
    auto& px = tex->mutablePixels32();
    for (int y = 0; y < height; ++y)
        std::memcpy(px.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                    top.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width),
                    static_cast<size_t>(width) * sizeof(eng::Colour32));
    tex->apply();
    return tex;
}

// ---------------------------------------------------------------------------------------------

eng::Result<std::unique_ptr<SdlRenderer>> SdlRenderer::forWindow(SDL_Window* window) {
    // Owned from the start, so an early error return runs the destructor and frees whatever was
    // already created.
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    r->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r->renderer_) {
        eng::Debug::LogWarning(std::string("no accelerated renderer, using software: ") + SDL_GetError());
        r->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r->renderer_) return sdlError("SDL_CreateRenderer");
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r->renderer_, &info) == 0) {
        r->software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        r->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    // A software window draws into a surface that keeps its pixels; a GPU's back buffer does not.
    r->target_ = std::make_unique<SdlDrawTarget>(r->renderer_, r->software_, SDL_GetWindowPixelFormat(window));
    return r;
}

eng::Result<std::unique_ptr<SdlRenderer>> SdlRenderer::headless(int width, int height) {
    if (width <= 0 || height <= 0) return eng::Error{"headless renderer needs a positive size"};
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    // Like a window, the surface has no transparency.
    if (!r->replaceSurface(width, height, SDL_PIXELFORMAT_RGB888)) return sdlError("software surface");
    return r;
}

eng::Result<std::unique_ptr<SdlRenderer>> SdlRenderer::forOutput(SurfaceOutput output) {
    if (!output.size || !output.show) return eng::Error{"an output renderer needs a size and a way to show"};
    // Asked before output is moved into the renderer. The size is raised to at least 1 x 1 below,
    // so a surface exists even if the output has no size yet; drawFrame replaces it once there is
    // one.
    const eng::Vec2 size = output.size();
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    r->output_ = std::move(output);
    const int w = std::max(1, static_cast<int>(size.x)), h = std::max(1, static_cast<int>(size.y));
    if (!r->replaceSurface(w, h, SDL_PIXELFORMAT_XBGR8888)) return sdlError("software surface");
    return r;
}

// Builds the new surface and renderer before touching the old ones, so a failure leaves the
// previous set working. The new draw target starts with no textures and no record of a frame, so
// the next draw uploads what it needs and paints everything.
bool SdlRenderer::replaceSurface(int width, int height, std::uint32_t format) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
    if (!s) return false;
    SDL_Renderer* rr = SDL_CreateSoftwareRenderer(s);
    if (!rr) {
        SDL_FreeSurface(s);
        return false;
    }
    target_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = s;
    renderer_ = rr;
    software_ = true;
    target_ = std::make_unique<SdlDrawTarget>(renderer_, true, surface_->format->format);
    return true;
}

// Each set goes in the order target, renderer, surface, because each uses the next. The window
// passed to forWindow is not destroyed here.
SdlRenderer::~SdlRenderer() {
    offTarget_.reset();
    if (offRenderer_) SDL_DestroyRenderer(offRenderer_);
    if (offSurface_) SDL_FreeSurface(offSurface_);
    target_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void SdlRenderer::resizeHeadless(int width, int height) {
    if (!isHeadless() || width <= 0 || height <= 0) return;
    if (surface_->w == width && surface_->h == height) return;
    replaceSurface(width, height, surface_->format->format);
}

std::string SdlRenderer::rendererName() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "unknown";
    return info.name;
}

void SdlRenderer::drawFrame(const eng::DrawList& list, const eng::ViewTransform& view, eng::Colour clear) {
    if (output_.show) {
        // The output changed size since the last frame: a surface of the new size, drawn whole.
        const eng::Vec2 want = output_.size();
        const int w = static_cast<int>(want.x), h = static_cast<int>(want.y);
        // An output that reports no size, or whose new surface can't be made, is drawn at the old
        // size.
        if (w > 0 && h > 0 && (w != surface_->w || h != surface_->h)) replaceSurface(w, h, surface_->format->format);
    }
    target_->draw(list, view, clear);
    // Without a surface of its own the renderer draws to a window, whose pixels may not be
    // readable after presenting. The frame's input is kept so that readFrame can draw it again.
    if (!surface_) {
        last_ = list;
        lastView_ = view;
        lastClear_ = clear;
        haveLast_ = true;
    }
}

void SdlRenderer::present() {
    if (output_.show) {
        // The box describes the latest draw only, so present after each drawFrame; a second draw
        // first would drop the earlier frame's changes from what the output is told.
        const SdlDrawTarget::Redrawn changed = target_->lastRedrawn();
        if (changed.w > 0 && changed.h > 0) output_.show(*surface_, changed);
    } else if (!surface_) {
        SDL_RenderPresent(renderer_);
    }
}

eng::TexturePtr SdlRenderer::readFrame() {
    // A surface of its own holds the last frame at its size, which its output may have left.
    const eng::Vec2 s =
        surface_ ? eng::Vec2{static_cast<float>(surface_->w), static_cast<float>(surface_->h)} : outputSize();
    // Draws the last frame again without presenting it. On a window that keeps its pixels the
    // comparison finds nothing changed, unless a texture has been modified since, and the existing
    // picture is read.
    if (!surface_ && haveLast_) target_->draw(last_, lastView_, lastClear_);
    return target_->read(static_cast<int>(s.x), static_cast<int>(s.y));
}

eng::TexturePtr SdlRenderer::renderToTexture(const eng::DrawList& list, const eng::ViewTransform& view,
                                             eng::Colour clear) {
    const int w = view.pixelWidth, h = view.pixelHeight;
    if (w <= 0 || h <= 0) return eng::Texture::create(0, 0);
    // Surface, renderer and texture uploads are kept for further captures of the same size. They
    // are separate from the on-screen set, so a capture doesn't disturb its record of the last
    // frame.
    if (!offSurface_ || offSurface_->w != w || offSurface_->h != h) {
        offTarget_.reset();
        if (offRenderer_) SDL_DestroyRenderer(offRenderer_);
        if (offSurface_) SDL_FreeSurface(offSurface_);
        // Cleared so that a failed surface creation is caught by the test on offRenderer_ below.
        // After a failure both pointers are null, and the next call tries again.
        offRenderer_ = nullptr;
        // Captures keep their transparency.
        offSurface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (offSurface_) offRenderer_ = SDL_CreateSoftwareRenderer(offSurface_);
        if (!offRenderer_) {
            eng::Debug::LogError(std::string("off-screen target failed: ") + SDL_GetError());
            if (offSurface_) SDL_FreeSurface(offSurface_);
            offSurface_ = nullptr;
            return nullptr;
        }
        offTarget_ = std::make_unique<SdlDrawTarget>(offRenderer_);
    }
    offTarget_->draw(list, view, clear);
    return offTarget_->read(w, h);
}

eng::Vec2 SdlRenderer::outputSize() const {
    if (output_.show) {
        // The output's live size can already differ from the surface, which follows only at the
        // next drawFrame. Without a positive size, the renderer's own size is used.
        const eng::Vec2 want = output_.size();
        if (want.x > 0 && want.y > 0) return want;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace dapple
