#include "app/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/debug.h"

namespace dapple {
namespace {

SDL_Color toSdl(const eng::Colour& c) {
    const eng::Colour32 b = c.to32();
    return {b.r, b.g, b.b, b.a};
}

eng::Error sdlError(const std::string& what) { return eng::Error{what + ": " + SDL_GetError()}; }

}  // namespace

SdlDrawTarget::~SdlDrawTarget() {
    for (auto& [id, e] : cache_)
        if (e.sdl) SDL_DestroyTexture(e.sdl);
}

void SdlDrawTarget::dropDeadTextures() {
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.texture.expired()) {
            if (it->second.sdl) SDL_DestroyTexture(it->second.sdl);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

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
        e.version = 0;
        e.filter = tex->filter == eng::FilterMode::Point ? eng::FilterMode::Bilinear : eng::FilterMode::Point;
    }
    if (!e.sdl) return nullptr;
    if (e.version != tex->version()) {
        // SDL's first row is the top one, ours the bottom one; ARGB8888 is what SDL's surfaces
        // and most GPUs blit fastest.
        const size_t w = static_cast<size_t>(tex->width()), h = static_cast<size_t>(tex->height());
        flipped_.resize(w * h);
        const eng::Colour32* src = tex->pixels32().data();
        for (size_t y = 0; y < h; ++y) {
            const eng::Colour32* s = src + y * w;
            std::uint32_t* d = flipped_.data() + (h - 1 - y) * w;
            for (size_t x = 0; x < w; ++x)
                d[x] = (std::uint32_t{s[x].a} << 24) | (std::uint32_t{s[x].r} << 16) | (std::uint32_t{s[x].g} << 8) |
                       s[x].b;
        }
        SDL_UpdateTexture(e.sdl, nullptr, flipped_.data(), tex->width() * 4);
        e.version = tex->version();
        ++uploads_;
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
    constexpr float eps = 1e-3f;
    auto same = [](float a, float b) { return std::fabs(a - b) < eps; };
    if (!(same(p[0].y, p[1].y) && same(p[1].x, p[2].x) && same(p[2].y, p[3].y) && same(p[3].x, p[0].x)))
        return false;
    // Edges snap to whole pixels: a 900-unit view on an odd-width window would otherwise sit
    // half a pixel off and every texel would be smeared over two pixels.
    auto snap = [](float v) { return std::floor(v + 0.5f); };
    const float x0 = snap(std::min(p[0].x, p[2].x)), x1 = snap(std::max(p[0].x, p[2].x));
    const float y0 = snap(std::min(p[0].y, p[2].y)), y1 = snap(std::max(p[0].y, p[2].y));
    if (x1 - x0 < eps || y1 - y0 < eps) return true;  // nothing to draw
    const SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
    if (!tex) {
        SDL_SetRenderDrawColor(renderer_, col.r, col.g, col.b, col.a);
        SDL_RenderFillRectF(renderer_, &dst);
        return true;
    }
    const auto& uv = q.uv;
    if (!(uv[0].y == uv[1].y && uv[1].x == uv[2].x && uv[2].y == uv[3].y && uv[3].x == uv[0].x)) return false;
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    const float u0 = std::min(uv[0].x, uv[2].x), u1 = std::max(uv[0].x, uv[2].x);
    const float v0 = std::min(uv[0].y, uv[2].y), v1 = std::max(uv[0].y, uv[2].y);
    if (u0 < 0 || v0 < 0 || u1 > 1 || v1 > 1) return false;  // repeating: leave it to geometry
    const int sx0 = static_cast<int>(std::lround(u0 * tw)), sx1 = static_cast<int>(std::lround(u1 * tw));
    // Uploaded top row first, so v (bottom-up) turns around here.
    const int sy0 = static_cast<int>(std::lround((1 - v1) * th)), sy1 = static_cast<int>(std::lround((1 - v0) * th));
    if (sx1 <= sx0 || sy1 <= sy0) return false;
    const SDL_Rect src{sx0, sy0, sx1 - sx0, sy1 - sy0};
    // Mirrored when the texture's left edge is on the quad's right, or its bottom at the top.
    int flip = SDL_FLIP_NONE;
    const bool uLeft = (uv[0].x <= uv[1].x) == (p[0].x <= p[1].x);
    const bool vDown = (uv[0].y <= uv[3].y) == (p[0].y >= p[3].y);
    if (!uLeft) flip |= SDL_FLIP_HORIZONTAL;
    if (!vDown) flip |= SDL_FLIP_VERTICAL;
    SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(tex, col.a);
    SDL_RenderCopyExF(renderer_, tex, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    return true;
}

void SdlDrawTarget::draw(const eng::DrawList& list, const eng::ViewTransform& view, eng::Colour clear) {
    if ((++frames_ & 31) == 0) dropDeadTextures();
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const float H = static_cast<float>(outH);

    SDL_RenderSetClipRect(renderer_, nullptr);
    const SDL_Color cc = toSdl(clear);
    SDL_SetRenderDrawColor(renderer_, cc.r, cc.g, cc.b, cc.a);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

    bool clipped = false;
    SDL_Rect currentClip{};
    static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
    for (const auto& q : list.quads) {
        if (q.tint.a <= 0.f) continue;
        if (q.clip) {
            const eng::Rect& r = *q.clip;
            const eng::Vec2 a = view.worldToPixels.point({r.x, r.y});
            const eng::Vec2 b = view.worldToPixels.point({r.x + r.w, r.y + r.h});
            const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
            const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
            SDL_Rect sr{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(H - y1)),
                        static_cast<int>(std::ceil(x1) - std::floor(x0)),
                        static_cast<int>(std::ceil(y1) - std::floor(y0))};
            if (sr.w <= 0 || sr.h <= 0) continue;  // clipped away entirely
            if (!clipped || std::memcmp(&sr, &currentClip, sizeof sr) != 0) {
                SDL_RenderSetClipRect(renderer_, &sr);
                currentClip = sr;
                clipped = true;
            }
        } else if (clipped) {
            SDL_RenderSetClipRect(renderer_, nullptr);
            clipped = false;
        }

        SDL_Texture* tex = nullptr;
        if (q.texture) {
            tex = upload(q.texture);
            if (!tex) continue;
        }
        eng::Vec2 p[4];
        for (int i = 0; i < 4; ++i) {
            p[i] = view.worldToPixels.point(q.corners[i]);
            p[i].y = H - p[i].y;  // bottom-up to SDL's top-down
        }
        const SDL_Color col = toSdl(q.tint);
        if (drawAxisAligned(q, tex, p, col)) continue;
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) {
            v[i].position = {p[i].x, p[i].y};
            v[i].color = col;
            v[i].tex_coord = {q.uv[i].x, 1.f - q.uv[i].y};
        }
        // One triangle per call: SDL 2.26's software renderer mis-samples some two-triangle quads.
        SDL_RenderGeometry(renderer_, tex, v, 4, kIndices, 3);
        SDL_RenderGeometry(renderer_, tex, v, 4, kIndices + 3, 3);
    }
    if (clipped) SDL_RenderSetClipRect(renderer_, nullptr);
}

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
    r->target_ = std::make_unique<SdlDrawTarget>(r->renderer_);
    return r;
}

eng::Result<std::unique_ptr<SdlRenderer>> SdlRenderer::headless(int width, int height) {
    if (width <= 0 || height <= 0) return eng::Error{"headless renderer needs a positive size"};
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    // Like a window, the surface has no transparency.
    r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (!r->surface_) return sdlError("SDL_CreateRGBSurfaceWithFormat");
    r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
    if (!r->renderer_) return sdlError("SDL_CreateSoftwareRenderer");
    r->software_ = true;
    r->target_ = std::make_unique<SdlDrawTarget>(r->renderer_);
    return r;
}

SdlRenderer::~SdlRenderer() {
    offTarget_.reset();
    if (offRenderer_) SDL_DestroyRenderer(offRenderer_);
    if (offSurface_) SDL_FreeSurface(offSurface_);
    target_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void SdlRenderer::resizeHeadless(int width, int height) {
    if (!surface_ || width <= 0 || height <= 0) return;
    if (surface_->w == width && surface_->h == height) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (!s) return;
    SDL_Renderer* rr = SDL_CreateSoftwareRenderer(s);
    if (!rr) {
        SDL_FreeSurface(s);
        return;
    }
    target_.reset();
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
    surface_ = s;
    renderer_ = rr;
    target_ = std::make_unique<SdlDrawTarget>(renderer_);
}

std::string SdlRenderer::rendererName() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "unknown";
    return info.name;
}

void SdlRenderer::drawFrame(const eng::DrawList& list, const eng::ViewTransform& view, eng::Colour clear) {
    target_->draw(list, view, clear);
    if (!surface_) {
        last_ = list;
        lastView_ = view;
        lastClear_ = clear;
        haveLast_ = true;
    }
}

void SdlRenderer::present() {
    if (!surface_) SDL_RenderPresent(renderer_);
}

eng::TexturePtr SdlRenderer::readFrame() {
    const eng::Vec2 s = outputSize();
    if (!surface_ && haveLast_) target_->draw(last_, lastView_, lastClear_);
    return target_->read(static_cast<int>(s.x), static_cast<int>(s.y));
}

eng::TexturePtr SdlRenderer::renderToTexture(const eng::DrawList& list, const eng::ViewTransform& view,
                                             eng::Colour clear) {
    const int w = view.pixelWidth, h = view.pixelHeight;
    if (w <= 0 || h <= 0) return eng::Texture::create(0, 0);
    if (!offSurface_ || offSurface_->w != w || offSurface_->h != h) {
        offTarget_.reset();
        if (offRenderer_) SDL_DestroyRenderer(offRenderer_);
        if (offSurface_) SDL_FreeSurface(offSurface_);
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
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace dapple
