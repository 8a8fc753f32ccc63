#pragma once
// Widgets: rectangles of `size` UI units placed by `pivot` on their node, with colour, alpha and
// depth. A plain Widget draws nothing unless `fill` is set; subclasses draw sprites, textures and text.
// Panels group subtrees: alpha for everything below, a depth that orders whole subtrees, a clip rect.
#include <array>
#include <optional>

#include "platform/math.h"
#include "platform/node.h"
#include "platform/render.h"

namespace eng {

class Widget : public Graphic {
public:
    Vec2 size{100, 100};
    Vec2 pivot{0.5f, 0.5f};  // 0..1 within the rect; (0.5, 0.5) is the centre
    Colour colour = Colour::white();
    float alpha = 1;   // multiplies colour.a
    bool fill = false; // a plain widget with fill draws a solid quad of its colour
    // The node's whole subtree draws and takes touches inside this rect only: when the rect lies
    // wholly outside the clip, the subtree is passed over (long clipped lists stay cheap to draw).
    bool holdsSubtree = false;

    // The rect in the node's local space (the node's origin sits at the pivot).
    Rect localRect() const;
    // World corners: bottom-left, bottom-right, top-right, top-left.
    std::array<Vec2, 4> worldCorners() const;
    Vec2 worldCenter() const;
    bool containsWorld(Vec2 world) const;
    // colour with alpha and the enclosing panels' alpha applied.
    Colour drawColour(float parentAlpha) const;
    // alpha times every enclosing panel's alpha.
    float finalAlpha() const;

    void collect(DrawList& out, float parentAlpha) override;
    // Widgets draw inside their rect; one that draws outside it says so by overriding this.
    std::optional<Rect> localBounds() const override { return localRect(); }

protected:
    // A quad over `local` (node-local units) with a uv rect; `texture` null draws a solid quad.
    void addQuad(DrawList& out, const Rect& local, const Rect& uv, TexturePtr texture, float parentAlpha) const;
};

class Panel : public Component {
public:
    float alpha = 1;
    int depth = 0;                 // orders this subtree against sibling panels
    std::optional<Rect> clipRect;  // in this node's local space; quads and hits outside are cut

    // Product of this and the enclosing panels' alpha.
    float finalAlpha() const;
    // The clip in world space, intersected with the enclosing panels' clips (axis-aligned bounds).
    std::optional<Rect> worldClipRect() const;
    // The nearest panel at or above a node (active or not), or null.
    static Panel* of(const Node* n);
};

// Intersection of two rects (zero size when they do not overlap).
Rect intersect(const Rect& a, const Rect& b);

}  // namespace eng
