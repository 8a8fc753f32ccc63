/*
 * Checks a UI tree for layout faults by comparing boxes on the screen. layoutBoxes() walks the
 * tree and records a screen box for each visible hit target and each visible text, cut to the clip
 * area of its panel. checkLayout() then tests each box against the window and the minimum target
 * size, and each pair of boxes for overlap. The boxes hold plain node pointers, so the tree must
 * outlive them.
 */
#include "layout_check.h"

#include <algorithm>
#include <cmath>

#include "camera.h"
#include "label.h"
#include "platform/node.h"
#include "platform/runtime.h"
#include "root.h"
#include "scene_drawer.h"
#include "widget.h"

namespace eng {
namespace {

std::string pathOf(const Node* n) {
    std::string p = n->name;
    for (const Node* a = n->parent(); a; a = a->parent()) p = a->name + "/" + p;
    return p;
}

// The corners may swap order between world and screen axes, so the minimum and the absolute
// difference keep the width and height from going negative.
Rect screenBounds(const UIRoot& root, const Node& n, const Rect& local) {
    const Rect world = boundsOf(n.worldMatrix(), local);
    const Vec2 a = root.worldToScreen({world.x, world.y}), b = root.worldToScreen({world.x + world.w, world.y + world.h});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// Strict: a node does not count as its own ancestor.
bool isAncestor(const Node* a, const Node* b) {
    for (const Node* p = b->parent(); p; p = p->parent())
        if (p == a) return true;
    return false;
}

// A widget drawn at all: its own alpha and its panels' (a faded-out banner is not shown).
bool shown(const Node& n, float panelAlpha) {
    if (panelAlpha <= 0.01f) return false;
    for (auto& c : n.components())
        if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->enabled() && w->alpha <= 0.01f) return false;
    return true;
}

}  // namespace

// second depends on the kind: the other node's path for Overlap, the measured size for
// SmallTarget, and empty for Outside.
std::string LayoutIssue::describe() const {
    switch (kind) {
        case Kind::Outside: return first + " is not wholly inside the window";
        case Kind::Overlap: return first + " overlaps " + second;
        case Kind::SmallTarget: return first + " is a hit target smaller than the minimum (" + second + ")";
    }
    return first;
}

std::vector<LayoutBox> layoutBoxes(Node& uiRootNode) {
    std::vector<LayoutBox> out;
    const UIRoot* root = uiRootNode.getComponent<UIRoot>();
    // The node may lie below the UI root, so its ancestors are asked next; with no root at all the
    // result is empty.
    if (!root) root = UIRoot::of(&uiRootNode);
    if (!root) return out;
    const float scale = root->scale();
    walkUi(uiRootNode, [&](Node& n, const UiContext& ctx) {
        if (!shown(n, ctx.alpha)) return;
        auto add = [&](Rect local, bool target, bool text) {
            if (local.w <= 0 || local.h <= 0) return;
            Rect box = screenBounds(*root, n, local);
            // Taken before clipping, so a button half scrolled out of its panel is still judged by
            // its full size.
            const Vec2 units{box.w / scale, box.h / scale};
            if (ctx.clip) {
                const Vec2 a = root->worldToScreen({ctx.clip->x, ctx.clip->y});
                const Vec2 b = root->worldToScreen({ctx.clip->x + ctx.clip->w, ctx.clip->y + ctx.clip->h});
                box = intersect(box, {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)});
                if (box.w <= 0 || box.h <= 0) return;  // scrolled or slid out of its panel
            }
            out.push_back({&n, pathOf(&n), box, units, target, text});
        };
        // Input blockers are left out, so they are neither measured as targets nor reported as
        // overlapping what they cover.
        if (auto* col = n.getComponent<BoxCollider>(); col && col->enabled() && !col->inputBlocker)
            add(col->localRect(), true, false);
        if (auto* l = n.getComponent<Label>(); l && l->enabled() && !l->text.empty()) {
            // Has to run before localRect(), which would otherwise use the size from an earlier
            // text.
            l->printedSize();  // the widget takes the text's size
            add(l->localRect(), false, true);
        }
    });
    return out;
}

std::vector<LayoutIssue> checkLayout(Node& uiRoot, const LayoutCheckOptions& o) {
    std::vector<LayoutIssue> issues;
    const auto boxes = layoutBoxes(uiRoot);
    const Vec2 screen = uiRoot.runtime().screenSize();
    const float t = o.tolerancePx;
    for (const auto& b : boxes) {
        if (b.box.x < -t || b.box.y < -t || b.box.x + b.box.w > screen.x + t || b.box.y + b.box.h > screen.y + t)
            issues.push_back({LayoutIssue::Kind::Outside, b.path, {}});
        // The 0.01 absorbs rounding from the division by the scale: with a minimum of 44, a side
        // of 43.995 passes.
        if (b.target && (b.units.x < o.minTarget - 0.01f || b.units.y < o.minTarget - 0.01f)) {
            const int w = static_cast<int>(std::lround(b.units.x)), h = static_cast<int>(std::lround(b.units.y));
            issues.push_back({LayoutIssue::Kind::SmallTarget, b.path, std::to_string(w) + " x " + std::to_string(h)});
        }
    }
    // Starting j after i visits each pair once, so an overlap is reported a single time. The work
    // grows with the square of the number of boxes.
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const LayoutBox &a = boxes[i], &b = boxes[j];
            // A node can give both a target and a text box, and a label normally lies on the
            // button that holds it, so neither case is an overlap.
            if (a.node == b.node || isAncestor(a.node, b.node) || isAncestor(b.node, a.node)) continue;
            // Pop-ups and side panels lie over others; a panel nested in another shares its space.
            const Panel *pa = Panel::of(a.node), *pb = Panel::of(b.node);
            // Two nodes without a panel count as related, since both pointers are null; a node
            // with a panel and one without do not.
            const bool related = pa == pb || (pa && pb && (isAncestor(pa->node(), pb->node()) || isAncestor(pb->node(), pa->node())));
            if (!related) continue;
            const Rect c = intersect(a.box, b.box);
            // The shared area must exceed the tolerance in both directions. With a tolerance of 1,
            // boxes that share a strip 0.5 px wide are not reported, however tall it is.
            if (c.w > t && c.h > t) issues.push_back({LayoutIssue::Kind::Overlap, a.path, b.path});
        }
    return issues;
}

}  // namespace eng
