/*
 * Composes a template image and a stack of painted layers into one RGBA picture on the CPU, and
 * redoes as little as possible when a layer changes. The free functions do the pixel work and keep
 * no state. LiveryView compares a key per layer with the keys of the picture it shows, finds the
 * lowest layer that differs, and starts again from a cached picture of what lies beneath it. If
 * just that layer's pixels changed, a snapshot of them narrows the work to a rectangle. The keys,
 * cache, snapshot and composite must stay in step, because each shortcut trusts the others to
 * describe the same picture.
 */
#include "livery_view.h"

#include <algorithm>

#include "node.h"

namespace eng {
namespace {

// Rounded a * b / 255, exact for every pair of bytes.
inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
    // Replaces the division by shifts. For 255 and 128, t is 32768, adding t >> 8 gives 32896, and
    // the final shift yields 128.
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Index tables mapping picture pixels to source pixels at the same normalised position.
struct Sampler {
    const Texture* tex = nullptr;
    bool identity = true;
    std::vector<int> xs, ys;

    // A null or empty texture leaves tex null, which callers test through operator bool before
    // asking for rows. With equal sizes no tables are built. Otherwise, 4 target columns over a
    // 2-pixel source map to 0, 0, 1, 1. The last index stays in range because (2w - 1) / 2w is
    // below 1.
    Sampler(const Texture* t, int w, int h) : tex(t) {
        if (!tex || tex->empty()) {
            tex = nullptr;
            return;
        }
        identity = tex->width() == w && tex->height() == h;
        if (identity) return;
        xs.resize(static_cast<size_t>(w));
        ys.resize(static_cast<size_t>(h));
        // Nearest source pixel to the centre of each target pixel.
        for (int x = 0; x < w; ++x)
            xs[static_cast<size_t>(x)] = static_cast<int>((2LL * x + 1) * tex->width() / (2LL * w));
        for (int y = 0; y < h; ++y)
            ys[static_cast<size_t>(y)] = static_cast<int>((2LL * y + 1) * tex->height() / (2LL * h));
    }
    explicit operator bool() const { return tex != nullptr; }
    // Row pointer of the source row for target row y, and the source column for target column x.
    const Colour32* row(int y) const {
        const int sy = identity ? y : ys[static_cast<size_t>(y)];
        return tex->pixels32().data() + static_cast<size_t>(sy) * static_cast<size_t>(tex->width());
    }
    int col(int x) const { return identity ? x : xs[static_cast<size_t>(x)]; }
};

bool isWhite(const Material* m) { return m && m->shader == "white"; }

}  // namespace

// Opaque and empty sources return early, so the later branches see a source alpha from 1 to 254.
// An opaque destination stays opaque and needs one weighted mean per channel; other destinations
// also need their alpha worked out.
Colour32 blendOver(Colour32 dst, Colour32 src) {
    const std::uint32_t sa = src.a;
    if (sa == 255) return src;
    if (sa == 0) return dst;
    const std::uint32_t inv = 255 - sa;
    if (dst.a == 255) {
        auto mix = [&](std::uint32_t s, std::uint32_t d) {
            // Adding 127 rounds to nearest. With alpha 128, 255 over 0 gives (32640 + 127) / 255 =
            // 128.
            return static_cast<std::uint8_t>((s * sa + d * inv + 127) / 255);
        };
        return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), 255};
    }
    // General case, kept in units of 255 * 255 so the division happens once per channel.
    const std::uint32_t dw = dst.a * inv;            // weight of dst, x 255
    // Cannot be zero, since sa is at least 1 here, so dividing by it is defined. With both alphas
    // at 128, dw is 128 * 127 = 16256, the sum is 48896, and the resulting alpha is 192.
    const std::uint32_t outA255 = sa * 255 + dw;     // result alpha x 255
    auto mix = [&](std::uint32_t s, std::uint32_t d) {
        return static_cast<std::uint8_t>((s * sa * 255 + d * dw + outA255 / 2) / outA255);
    };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b),
            static_cast<std::uint8_t>((outA255 + 127) / 255)};
}

// Resets the array to w x h transparent pixels first, so a missing template still leaves a valid
// base to draw layers on.
void fillLiveryTemplate(std::vector<Colour32>& pixels, int w, int h, const Texture* templateImage) {
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), Colour32{0, 0, 0, 0});
    Sampler t(templateImage, w, h);
    if (!t) return;
    if (t.identity) {
        pixels = t.tex->pixels32();
        return;
    }
    for (int y = 0; y < h; ++y) {
        const Colour32* src = t.row(y);
        Colour32* dst = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int x = 0; x < w; ++x) dst[x] = src[t.col(x)];
    }
}

void drawLiveryLayer(std::vector<Colour32>& pixels, int w, int h, const LiveryLayer& layer) {
    drawLiveryLayer(pixels, w, h, layer, RectInt{0, 0, w, h});
}

// Blends one layer into the pixels already there, so layers must be drawn bottom to top. Sampling
// depends on the full picture size and not on the area, which makes a partial redraw produce the
// same pixels as a full one.
void drawLiveryLayer(std::vector<Colour32>& pixels, int w, int h, const LiveryLayer& layer, RectInt area) {
    const int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
    const int x1 = std::min(w, area.x + area.w), y1 = std::min(h, area.y + area.h);
    if (x1 <= x0 || y1 <= y0) return;
    Sampler paint(layer.texture, w, h);
    // A pixel array that does not match w x h is left untouched, because the row arithmetic below
    // would index outside it.
    if (!paint || w <= 0 || h <= 0 || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        return;
    const bool white = isWhite(layer.material);
    const Material* m = layer.material;
    // For a "white" or missing material both samplers get null and test false, which switches
    // masking and shading off in the loop.
    Sampler mask(white || !m ? nullptr : m->texture("_AlphaMap").get(), w, h);
    Sampler shade(white || !m ? nullptr : m->texture("_BlendTex").get(), w, h);

    for (int y = y0; y < y1; ++y) {
        const Colour32* src = paint.row(y);
        const Colour32* mrow = mask ? mask.row(y) : nullptr;
        const Colour32* srow = shade ? shade.row(y) : nullptr;
        Colour32* dst = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int x = x0; x < x1; ++x) {
            Colour32 s = src[paint.col(x)];
            if (s.a == 0) continue;  // most of a layer is empty: skip it cheaply
            if (mrow) {
                const std::uint32_t ma = mrow[mask.col(x)].a;
                if (ma == 0) continue;
                s.a = static_cast<std::uint8_t>(mul255(s.a, ma));
                // A product can round down to zero although both alphas are positive: 1 and 127
                // give 0.
                if (s.a == 0) continue;
            }
            if (srow) {
                const Colour32 b = srow[shade.col(x)];
                // Shading over white: transparent template pixels leave the paint unchanged.
                const std::uint32_t ba = b.a, bi = 255 - b.a;
                // The factor cannot exceed 255, because the first term is at most ba and bi is the
                // rest. A black shading pixel with alpha 128 gives 0 + 127, which turns a paint
                // value of 200 into 100.
                const std::uint32_t fr = mul255(b.r, ba) + bi, fg = mul255(b.g, ba) + bi,
                                    fb = mul255(b.b, ba) + bi;
                s.r = static_cast<std::uint8_t>(mul255(s.r, fr));
                s.g = static_cast<std::uint8_t>(mul255(s.g, fg));
                s.b = static_cast<std::uint8_t>(mul255(s.b, fb));
            }
            dst[x] = blendOver(dst[x], s);
        }
    }
}

// If either dimension is zero or negative, both are replaced, so a single positive value is not
// kept.
TexturePtr composeLivery(const Texture* templateImage, std::span<const LiveryLayer> layers, int width,
                         int height) {
    if (width <= 0 || height <= 0) {
        if (templateImage && !templateImage->empty()) {
            width = templateImage->width();
            height = templateImage->height();
        } else {
            width = kLiveryWidth;
            height = kLiveryHeight;
        }
    }
    std::vector<Colour32> px;
    fillLiveryTemplate(px, width, height, templateImage);
    for (const auto& l : layers) drawLiveryLayer(px, width, height, l);
    auto out = Texture::create(width, height, std::move(px));
    out->name = "LiveryComposite";
    if (templateImage) out->filter = templateImage->filter;
    return out;
}

// ---------------------------------------------------------------------------------------------

LiveryView::LiveryView() { size = {static_cast<float>(kLiveryWidth), static_cast<float>(kLiveryHeight)}; }

const Texture* LiveryView::templateImage() const {
    if (!material) return nullptr;
    auto t = material->texture("_BlendTex");
    return t && !t->empty() ? t.get() : nullptr;
}

std::vector<CanvasLayer*> LiveryView::layers() const {
    std::vector<CanvasLayer*> out;
    if (!node()) return out;
    for (auto* l : node()->getComponentsInChildren<CanvasLayer>(false))
        if (l->visible()) out.push_back(l);
    // The stable sort keeps layers of equal depth in the order the search found them. Otherwise
    // ties could swap between calls and look like a changed stack.
    std::stable_sort(out.begin(), out.end(),
                     [](const CanvasLayer* a, const CanvasLayer* b) { return a->depth < b->depth; });
    return out;
}

// Describes what a layer contributes to the picture, so equal keys mean it need not be redrawn.
// Textures are identified by id and version, which lets an edit of the pixels show up as a
// difference; absent ones stay 0. Depth is left out because reordering already shows in the
// sequence of keys.
LiveryView::LayerKey LiveryView::keyOf(const CanvasLayer& layer) {
    LayerKey k;
    if (layer.texture) {
        k.texId = layer.texture->id();
        k.texVersion = layer.texture->version();
    }
    const Material* m = layer.material.get();
    k.material = m;
    k.white = isWhite(m);
    if (m) {
        if (auto b = m->texture("_BlendTex")) {
            k.blendId = b->id();
            k.blendVersion = b->version();
        }
        if (auto a = m->texture("_AlphaMap")) {
            k.maskId = a->id();
            k.maskVersion = a->version();
        }
    }
    return k;
}

static LiveryLayer toLiveryLayer(const CanvasLayer* l) { return {l->texture.get(), l->material.get()}; }

TexturePtr LiveryView::capture() const {
    const auto ls = layers();
    std::vector<LiveryLayer> in;
    in.reserve(ls.size());
    for (auto* l : ls) in.push_back(toLiveryLayer(l));
    return composeLivery(templateImage(), in);
}

// Brings composite_ up to date by the cheapest route that applies: nothing to do, the changed
// rectangle, or all layers from the first difference upwards on top of the cache.
void LiveryView::recompose() {
    const auto ls = layers();
    std::vector<LayerKey> keys;
    keys.reserve(ls.size());
    for (auto* l : ls) keys.push_back(keyOf(*l));

    const Texture* templ = templateImage();
    const int w = templ ? templ->width() : kLiveryWidth;
    const int h = templ ? templ->height() : kLiveryHeight;
    const std::uint64_t tid = templ ? templ->id() : 0, tver = templ ? templ->version() : 0;
    // The template lies under all layers, so a new size or template makes both the shown keys and
    // the cache useless.
    if (w != width_ || h != height_ || tid != templateId_ || tver != templateVersion_) {
        haveState_ = false;
        cacheValid_ = false;
    }
    if (haveState_ && keys == keys_) return;

    // First position where the stack differs from what is shown.
    size_t d = 0;
    // Counts the unchanged layers at the bottom. Keys A B C against A X C give d = 1; appending D
    // to A B C gives d = 3, the old count. Without state d stays 0 and the whole stack is drawn.
    if (haveState_) {
        const size_t n = std::min(keys.size(), keys_.size());
        while (d < n && keys[d] == keys_[d]) ++d;
    }
    lastLayersDrawn_ = 0;
    auto draw = [&](std::vector<Colour32>& px, size_t i) {
        drawLiveryLayer(px, w, h, toLiveryLayer(ls[i]));
        ++lastLayersDrawn_;
    };

    if (recomposeChangedPart(ls, d)) {
        keys_ = std::move(keys);
        ++recomposeCount_;
        return;
    }

    // Bring the cache to "template + layers below d".
    if (!cacheValid_ || cacheBelow_ < 0 || static_cast<size_t>(cacheBelow_) > d) {
        // Layers cannot be taken back out of a blended picture, so a cache reaching above d is
        // rebuilt from the template.
        fillLiveryTemplate(cache_, w, h, templ);
        cacheBelow_ = 0;
        cacheValid_ = true;
    }
    // Extends the cache upwards when it is short: with cacheBelow_ at 1 and d at 3, layers 1 and 2
    // are added. Those below 1 are known to be unchanged, since d is the first difference.
    for (size_t i = static_cast<size_t>(cacheBelow_); i < d; ++i) draw(cache_, i);
    cacheBelow_ = static_cast<int>(d);

    if (!composite_ || composite_->width() != w || composite_->height() != h) {
        composite_ = Texture::create(w, h);
        composite_->name = "LiveryComposite";
    }
    if (templ) composite_->filter = templ->filter;
    auto& px = composite_->mutablePixels32();
    // Copies the cache instead of drawing into it, so it still holds the picture below d for the
    // next change.
    px = cache_;
    for (size_t i = d; i < ls.size(); ++i) draw(px, i);
    composite_->apply();
    takeSnapshot(ls, d);

    keys_ = std::move(keys);
    width_ = w;
    height_ = h;
    templateId_ = tid;
    templateVersion_ = tver;
    haveState_ = true;
    ++recomposeCount_;
}

// Keeps a copy of layer d's pixels for the next comparison. If d is past the top, or the texture
// is missing or not of the picture's size, the snapshot is emptied, and its size then no longer
// matches in recomposeChangedPart.
void LiveryView::takeSnapshot(const std::vector<CanvasLayer*>& ls, size_t d) {
    snapshotTexId_ = 0;
    if (d >= ls.size() || !ls[d]->texture || ls[d]->texture->width() != width_ || ls[d]->texture->height() != height_) {
        snapshot_.clear();
        return;
    }
    snapshot_ = ls[d]->texture->pixels32();
    snapshotTexId_ = ls[d]->texture->id();
    snapshotVersion_ = ls[d]->texture->version();
}

// Only layer d's pixels changed since the last picture, and it is the layer last changed: the
// changed pixels are found against its snapshot and only they are composed again.
bool LiveryView::recomposeChangedPart(const std::vector<CanvasLayer*>& ls, size_t d) {
    // Returning false hands the work back to recompose's full path, so these tests must come
    // before anything is modified. Equal counts also make it valid to index keys_ by the positions
    // in ls.
    if (!haveState_ || !cacheValid_ || !composite_ || d >= ls.size() || ls.size() != keys_.size()) return false;
    // The rectangle is restored from the cache, so the cache must hold exactly the layers below d,
    // no more and no fewer.
    if (cacheBelow_ != static_cast<int>(d)) return false;
    const Texture* t = ls[d]->texture.get();
    // The snapshot has to be of this texture at the version last shown; a comparison with any
    // other pixels could miss changes.
    if (!t || t->id() != snapshotTexId_ || keys_[d].texVersion != snapshotVersion_) return false;
    const int w = width_, h = height_;
    if (t->width() != w || t->height() != h || snapshot_.size() != t->pixels32().size()) return false;
    // Everything else must be as shown: the same layers, only this one's pixels changed.
    LayerKey now = keyOf(*ls[d]);
    // Puts the old version back so the comparison ignores the pixel edit but still catches a
    // changed material, mask or shading image.
    now.texVersion = keys_[d].texVersion;
    if (!(now == keys_[d])) return false;
    for (size_t i = d + 1; i < ls.size(); ++i)
        if (!(keyOf(*ls[i]) == keys_[i])) return false;

    // The bounds of what changed.
    const Colour32* a = snapshot_.data();
    const Colour32* b = t->pixels32().data();
    // Starts as an inverted rectangle, so x1 <= x0 still holds after the scan if no row differed.
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
        // Skipping equal rows also guarantees that the two scans below stop within the row.
        // Differences at columns 10 and 14 give l = 10 and r = 14, and so the half-open range 10
        // to 15.
        if (std::equal(a + row, a + row + static_cast<size_t>(w), b + row)) continue;
        int l = 0, r = w - 1;
        while (a[row + static_cast<size_t>(l)] == b[row + static_cast<size_t>(l)]) ++l;
        while (a[row + static_cast<size_t>(r)] == b[row + static_cast<size_t>(r)]) --r;
        x0 = std::min(x0, l);
        x1 = std::max(x1, r + 1);
        y0 = std::min(y0, y);
        y1 = y + 1;
    }
    // Updated even when no pixel differs, because recompose stores the new key on success and the
    // next call checks this version against it.
    snapshotVersion_ = t->version();
    lastLayersDrawn_ = 0;
    if (x1 <= x0) return true;  // applied, but no pixel changed
    const RectInt area{x0, y0, x1 - x0, y1 - y0};
    auto& px = composite_->mutablePixels32();
    for (int y = y0; y < y1; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
        // Puts the picture from below layer d back first. Blending over the old result would leave
        // the previous paint showing through.
        std::copy(cache_.begin() + static_cast<std::ptrdiff_t>(row + static_cast<size_t>(x0)),
                  cache_.begin() + static_cast<std::ptrdiff_t>(row + static_cast<size_t>(x1)),
                  px.begin() + static_cast<std::ptrdiff_t>(row + static_cast<size_t>(x0)));
        // Refreshes the snapshot inside the rectangle; outside it the pixels are already equal, so
        // the whole copy matches the texture again.
        std::copy(b + row + static_cast<size_t>(x0), b + row + static_cast<size_t>(x1),
                  snapshot_.begin() + static_cast<std::ptrdiff_t>(row + static_cast<size_t>(x0)));
    }
    // Layers above d are drawn again too, since restoring the cache removed them from the
    // rectangle.
    for (size_t i = d; i < ls.size(); ++i) {
        drawLiveryLayer(px, w, h, toLiveryLayer(ls[i]), area);
        ++lastLayersDrawn_;
    }
    composite_->applyRect(area);
    return true;
}

TexturePtr LiveryView::composite() {
    recompose();
    return composite_;
}

void LiveryView::collect(DrawList& out, float parentAlpha) {
    if (!node()) return;
    const Rect r = localRect();
    addQuad(out, r, Rect{0, 0, 1, 1}, composite(), parentAlpha);
}

}  // namespace eng
