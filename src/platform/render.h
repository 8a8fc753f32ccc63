#pragma once
// What the scene hands to a renderer: textured quads in world (UI) units, already sorted.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "math.h"
#include "node.h"
#include "texture.h"

namespace eng {

// A material names a shader and its named texture inputs ("_BlendTex", "_AlphaMap", ...).
struct Material {
    std::string shader = "normal";
    std::map<std::string, TexturePtr> textures;
    TexturePtr texture(const std::string& input) const {
        auto it = textures.find(input);
        return it == textures.end() ? nullptr : it->second;
    }
};
using MaterialPtr = std::shared_ptr<Material>;

struct DrawQuad {
    TexturePtr texture;        // null: a solid quad of `tint`
    Vec2 corners[4];           // world units: bottom-left, bottom-right, top-right, top-left
    Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};  // v = 0 is the texture's bottom row
    Colour tint = Colour::white();  // multiplied with the texture; alpha included
    std::optional<Rect> clip;  // world-space clip rectangle (scroll views)
    int renderLayer = 0;
};

struct DrawList {
    std::vector<DrawQuad> quads;
    void clear() { quads.clear(); }
};

// Maps world (UI) units to screen pixels (origin bottom-left, y up).
struct ViewTransform {
    Affine2 worldToPixels;
    int pixelWidth = 0, pixelHeight = 0;
    // Centre origin, `unitsHigh` world units fill the height.
    static ViewTransform forScreen(int w, int h, float unitsHigh) {
        const float s = unitsHigh > 0 ? static_cast<float>(h) / unitsHigh : 1.f;
        return {Affine2{s, 0, 0, s, w * 0.5f, h * 0.5f}, w, h};
    }
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // Draws a frame: clear, then the quads in order.
    virtual void drawFrame(const DrawList& list, const ViewTransform& view, Colour clear) = 0;
    // The next frame is drawn whole, even where it looks like the last one.
    virtual void invalidate() {}
    virtual void present() = 0;
    // What the last frame showed, as a texture (row 0 at the bottom).
    virtual TexturePtr readFrame() = 0;
    // Draws into an off-screen target of w x h pixels and reads it back (capture cameras).
    virtual TexturePtr renderToTexture(const DrawList& list, const ViewTransform& view, Colour clear) = 0;
    virtual Vec2 outputSize() const = 0;
};

// Anything the scene draws: a component that adds quads to a draw list.
class Graphic : public Component {
public:
    int depth = 0;
    // Adds this graphic's quads; `parentAlpha` is the product of enclosing panels' alphas.
    virtual void collect(DrawList& out, float parentAlpha) = 0;
    // A rectangle in the node's space holding every quad `collect` adds, when the graphic knows
    // one: a graphic wholly outside its panels' clip is then left out without being collected.
    virtual std::optional<Rect> localBounds() const { return std::nullopt; }
};

}  // namespace eng
