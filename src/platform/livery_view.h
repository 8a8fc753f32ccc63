#pragma once
// The livery compositor: the aircraft's template image with the painted layers over it, on the CPU.
//
// How a picture is made (every capture uses the same code, so what is saved is what is shown):
//  1. The template shading image ("_BlendTex"; its alpha is the aircraft's silhouette) is copied.
//  2. Each visible layer, bottom to top, is drawn "over" the result:
//     - shader "normal": the layer's alpha is multiplied by the mask ("_AlphaMap" alpha), and its
//       colour by the layer material's shading image, so paint keeps the panel lines and shading.
//       The shading factor is the shading image composited over white, so a transparent shading
//       pixel leaves the paint as it is. A missing input means no clipping / no shading.
//     - shader "white": the layer as it is, without mask and shading.
// Integer arithmetic throughout; opaque pixels come out exact. Inputs of another size than the
// picture are sampled at the same normalised position (nearest pixel).
#include <cstdint>
#include <span>
#include <vector>

#include "math.h"
#include "render.h"
#include "texture.h"
#include "ui/widget.h"

namespace eng {

// One layer as the compositor sees it (already known to be visible).
struct LiveryLayer {
    const Texture* texture = nullptr;    // null: nothing drawn
    const Material* material = nullptr;  // null: drawn like "normal" without inputs
};

// A fresh picture of `width` x `height` (0: the template's size, or 900 x 260 without template).
TexturePtr composeLivery(const Texture* templateImage, std::span<const LiveryLayer> layers,
                         int width = 0, int height = 0);

// The two steps, on a pixel array of w x h (row 0 at the bottom), for callers that cache.
void fillLiveryTemplate(std::vector<Colour32>& pixels, int w, int h, const Texture* templateImage);
void drawLiveryLayer(std::vector<Colour32>& pixels, int w, int h, const LiveryLayer& layer);
// The same, only over `area` (clipped to the picture).
void drawLiveryLayer(std::vector<Colour32>& pixels, int w, int h, const LiveryLayer& layer, RectInt area);

// Non-premultiplied "over" of one pixel, integer, exact when src is opaque or fully transparent.
Colour32 blendOver(Colour32 dst, Colour32 src);

// A painted layer under the canvas view. It draws nothing itself: the LiveryView above it
// draws the composite. Visible while its node is active and the component enabled.
class CanvasLayer : public Graphic {
public:
    TexturePtr texture;
    MaterialPtr material;  // shader "normal" or "white"; inputs "_BlendTex", "_AlphaMap"

    bool visible() const { return isActiveAndEnabled(); }
    void collect(DrawList&, float) override {}
};

// The canvas view's picture (a 900 x 260 widget): one quad showing its template with every CanvasLayer below its
// node composed in depth order (ties: tree order). Recomposes only when something changed;
// the composite of the layers under the one last changed is kept, so painting a layer does
// not redo the layers below it, and while the same layer is painted again only the pixels it
// changed are composed again (and told to the renderer as the changed part).
class LiveryView : public Widget {
public:
    MaterialPtr material;  // "_BlendTex": the template image drawn under the layers

    LiveryView();

    const Texture* templateImage() const;
    // The visible layers in drawing order.
    std::vector<CanvasLayer*> layers() const;
    // The picture as shown now (recomposed first if needed). Never null.
    TexturePtr composite();
    // A fresh picture of the current state, built without any cache (previews, final picture).
    TexturePtr capture() const;
    // How many layer draws the last recompose did (the cache skips the layers below a change).
    int lastLayersDrawn() const { return lastLayersDrawn_; }
    std::uint64_t recomposeCount() const { return recomposeCount_; }

    void collect(DrawList& out, float parentAlpha) override;

private:
    struct LayerKey {
        std::uint64_t texId = 0, texVersion = 0;
        const Material* material = nullptr;
        bool white = false;
        std::uint64_t blendId = 0, blendVersion = 0, maskId = 0, maskVersion = 0;
        bool operator==(const LayerKey&) const = default;
    };
    static LayerKey keyOf(const CanvasLayer& layer);
    void recompose();

    TexturePtr composite_;
    std::uint64_t templateId_ = 0, templateVersion_ = 0;
    int width_ = 0, height_ = 0;
    bool haveState_ = false;
    std::vector<LayerKey> keys_;  // what composite_ shows
    // The picture of the template and layers [0, cacheBelow_), valid when cacheValid_.
    std::vector<Colour32> cache_;
    int cacheBelow_ = -1;
    bool cacheValid_ = false;
    int lastLayersDrawn_ = 0;
    std::uint64_t recomposeCount_ = 0;
    // The pixels of the layer last changed, as last composed: what its next change is told from.
    std::vector<Colour32> snapshot_;
    std::uint64_t snapshotTexId_ = 0, snapshotVersion_ = 0;
    bool recomposeChangedPart(const std::vector<CanvasLayer*>& ls, size_t d);
    void takeSnapshot(const std::vector<CanvasLayer*>& ls, size_t d);
};

}  // namespace eng
