/*
 * Turns widget rectangles into world-space quads and works out the alpha and clipping that panels
 * add. Geometry starts from localRect and goes through the node's matrix. Panel values are
 * gathered by walking up the parents, so nothing is cached.
 */
#include "widget.h"

namespace eng {

// Size 100 x 50 with a centred pivot gives {-50, -25, 100, 50}.
Rect Widget::localRect() const { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }

std::array<Vec2, 4> Widget::worldCorners() const {
    const Rect r = localRect();
    const Affine2 m = node()->worldMatrix();
    return {m.point({r.x, r.y}), m.point({r.x + r.w, r.y}), m.point({r.x + r.w, r.y + r.h}), m.point({r.x, r.y + r.h})};
}

Vec2 Widget::worldCenter() const {
    const Rect r = localRect();
    return node()->transformPoint({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
}

// Testing in local space keeps the hit exact for a rotated widget.
bool Widget::containsWorld(Vec2 world) const { return localRect().contains(node()->inverseTransformPoint(world)); }

Colour Widget::drawColour(float parentAlpha) const {
    Colour c = colour;
    c.a *= alpha * parentAlpha;
    return c;
}

float Widget::finalAlpha() const {
    const Panel* p = Panel::of(node());
    return alpha * (p ? p->finalAlpha() : 1.f);
}

void Widget::collect(DrawList& out, float parentAlpha) {
    if (fill) addQuad(out, localRect(), {0, 0, 1, 1}, nullptr, parentAlpha);
}

// Corners and uvs run in the same order, from bottom-left counter-clockwise in local space, so
// each uv index matches its corner.
void Widget::addQuad(DrawList& out, const Rect& r, const Rect& uv, TexturePtr texture, float parentAlpha) const {
    DrawQuad q;
    q.texture = std::move(texture);
    const Affine2 m = node()->worldMatrix();
    q.corners[0] = m.point({r.x, r.y});
    q.corners[1] = m.point({r.x + r.w, r.y});
    q.corners[2] = m.point({r.x + r.w, r.y + r.h});
    q.corners[3] = m.point({r.x, r.y + r.h});
    q.uv[0] = {uv.x, uv.y};
    q.uv[1] = {uv.x + uv.w, uv.y};
    q.uv[2] = {uv.x + uv.w, uv.y + uv.h};
    q.uv[3] = {uv.x, uv.y + uv.h};
    q.tint = drawColour(parentAlpha);
    q.renderLayer = node()->renderLayer;
    out.quads.push_back(std::move(q));
}

// ---- Panel ----

float Panel::finalAlpha() const {
    // A disabled panel counts as 1: 0.5 inside 0.8 inside a disabled 0.2 gives 0.4.
    float a = enabled() ? alpha : 1.f;
    for (const Node* n = node()->parent(); n; n = n->parent())
        if (auto* p = n->getComponent<Panel>(); p && p->enabled()) a *= p->alpha;
    return a;
}

// Empty means no clipping at all, unlike a zero-size rect, which cuts everything.
std::optional<Rect> Panel::worldClipRect() const {
    std::optional<Rect> out;
    for (const Node* n = node(); n; n = n->parent()) {
        auto* p = n->getComponent<Panel>();
        if (!p || !p->enabled() || !p->clipRect) continue;
        const Rect world = boundsOf(n->worldMatrix(), *p->clipRect);
        out = out ? intersect(*out, world) : world;
    }
    return out;
}

Panel* Panel::of(const Node* n) { return n ? n->getComponentInParent<Panel>() : nullptr; }

Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Spans 0..10 and 20..30 give x0 = 20 and x1 = 10; the clamp turns that -10 into width 0.
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

}  // namespace eng
