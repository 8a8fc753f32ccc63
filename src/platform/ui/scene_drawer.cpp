/*
 * Turns the node trees under the UI roots into one sorted list of quads and shows it when the
 * picture has changed. A depth-first walk carries the panel depths, alpha, clip and world matrix
 * down to each node; collectUiGraphics() turns what it visits into sortable items, and
 * buildDrawList() has them emit quads and trims those by the clip. SceneDrawer runs this in the
 * Draw phase for each outermost root. It then compares the quads, view and background with those
 * last presented, and skips rendering when they are equal.
 */
#include "scene_drawer.h"

#include <algorithm>

#include "platform/runtime.h"
#include "root.h"
#include "widget.h"

namespace eng {

bool UiOrder::operator<(const UiOrder& o) const {
    // Compared depth by depth from the outermost panel: a widget of depth 7 in a panel of depth 2
    // nested in a panel of depth 0 has key 0, 2, 7 and comes before a widget of key 0, 3.
    if (key != o.key) return std::lexicographical_compare(key.begin(), key.end(), o.key.begin(), o.key.end());
    return treeIndex < o.treeIndex;
}

namespace {

// Whether world bounds b lie wholly outside clip c. The margin keeps the test on the safe side
// of rounding (matrices multiplied in another order than Node::worldMatrix does).
bool outside(const Rect& b, const Rect& c) {
    constexpr float m = 0.01f;
    return b.x + b.w < c.x - m || b.x > c.x + c.w + m || b.y + b.h < c.y - m || b.y > c.y + c.h + m;
}

// Visits the active nodes depth first; with `cull`, subtrees whose clip is empty, and those held
// by a widget lying wholly outside the clip, are skipped. `ctx` is the parent's on entry and is
// given back unchanged (no copy per node: long lists have many).
void walk(Node& n, UiContext& ctx, int& index, bool cull, const std::function<void(Node&, const UiContext&)>& visit) {
    if (!n.activeSelf() || n.destroyPending()) return;
    const Affine2 parentWorld = ctx.world;
    const float parentAlpha = ctx.alpha;
    const std::optional<Rect> parentClip = ctx.clip;
    const size_t parentDepths = ctx.panelDepths.size();
    // Undoes this node's changes on every way out, the early returns included. It refers to the
    // locals above, which are destroyed after it, so it must stay declared below them. The depths
    // only grow during a visit, so cutting the vector to its old length is enough.
    struct Restore {
        UiContext& c;
        const Affine2& world;
        float alpha;
        const std::optional<Rect>& clip;
        size_t depths;
        ~Restore() {
            c.world = world;
            c.alpha = alpha;
            c.clip = clip;
            c.panelDepths.resize(depths);
        }
    } restore{ctx, parentWorld, parentAlpha, parentClip, parentDepths};
    ctx.world = ctx.world * n.localMatrix();
    // Against the clip above: a panel here could only narrow it.
    if (cull && ctx.clip)
        if (auto* w = n.getComponent<Widget>(); w && w->holdsSubtree && outside(boundsOf(ctx.world, w->localRect()), *ctx.clip))
            return;
    if (auto* p = n.getComponent<Panel>(); p && p->enabled()) {
        ctx.panelDepths.push_back(p->depth);
        // Nested panels multiply: 0.5 inside 0.5 gives 0.25.
        ctx.alpha *= p->alpha;
        if (p->clipRect) {
            const Rect w = boundsOf(n.worldMatrix(), *p->clipRect);  // as the quads' own corners are made
            ctx.clip = ctx.clip ? intersect(*ctx.clip, w) : w;
        }
    }
    if (cull && ctx.clip && (ctx.clip->w <= 0 || ctx.clip->h <= 0)) return;  // nothing below can show
    // Only visited nodes are numbered, so with culling the indices differ from those of a full
    // walk; compare them only within one walk.
    ctx.treeIndex = index++;
    visit(n, ctx);
    for (size_t i = 0; i < n.childCount(); ++i) walk(*n.child(i), ctx, index, cull, visit);
}

void walkFrom(Node& root, bool cull, const std::function<void(Node&, const UiContext&)>& visit) {
    // walk() looks at each node's own active flag, so the ancestors of the starting node are
    // checked here.
    if (!root.activeInHierarchy()) return;
    int index = 0;
    UiContext ctx;
    // The matrix takes in the nodes above the start, but their panels are not looked at: depths,
    // alpha and clip begin afresh.
    if (root.parent()) ctx.world = root.parent()->worldMatrix();
    walk(root, ctx, index, cull, visit);
}

// The axis-aligned box around the corners. For a rotated quad it is larger than the quad itself,
// so testing it against a clip may keep a quad that does not show but does not lose one that does.
Rect quadBounds(const DrawQuad& q) {
    float x0 = q.corners[0].x, x1 = x0, y0 = q.corners[0].y, y1 = y0;
    for (const auto& v : q.corners) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void walkUi(Node& root, const std::function<void(Node&, const UiContext&)>& visit) { walkFrom(root, false, visit); }

void walkShownUi(Node& root, const std::function<void(Node&, const UiContext&)>& visit) { walkFrom(root, true, visit); }

std::vector<UiDrawItem> collectUiGraphics(Node& root) {
    std::vector<UiDrawItem> items;
    walkFrom(root, true, [&](Node& n, const UiContext& ctx) {
        for (auto& c : n.components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (!g || !g->enabled() || g->destroyed()) continue;
            if (ctx.clip) {
                // A graphic that gives no bounds, as a Label does, cannot be tested here and is
                // kept; its quads are tested later in buildDrawList().
                if (const auto b = g->localBounds(); b && outside(boundsOf(ctx.world, *b), *ctx.clip)) continue;
            }
            UiDrawItem it;
            it.graphic = g;
            it.order.key = ctx.panelDepths;
            it.order.key.push_back(g->depth);
            it.order.treeIndex = ctx.treeIndex;
            it.panelAlpha = ctx.alpha;
            it.clip = ctx.clip;
            items.push_back(std::move(it));
        }
    });
    // Graphics on the same node share a tree index, so with equal depths only the stable sort
    // keeps them in component order.
    std::stable_sort(items.begin(), items.end(), [](const UiDrawItem& a, const UiDrawItem& b) { return a.order < b.order; });
    return items;
}

void buildDrawList(Node& root, DrawList& out, std::optional<int> onlyLayer, const std::set<int>* hiddenLayers) {
    for (auto& it : collectUiGraphics(root)) {
        const int layer = it.graphic->node()->renderLayer;
        if (onlyLayer && layer != *onlyLayer) continue;
        if (hiddenLayers && hiddenLayers->count(layer)) continue;
        // Skipped before collect(), so a label under a fully transparent panel is not rebuilt from
        // here.
        if (it.panelAlpha <= 0) continue;
        const size_t first = out.quads.size();
        it.graphic->collect(out, it.panelAlpha);
        if (!it.clip) continue;
        // Closes the gaps in place, touching only this graphic's quads. With quads 10 to 13 and 11
        // clipped away, 12 moves to 11, 13 to 12, and the list is cut to 13 entries.
        size_t kept = first;
        for (size_t i = first; i < out.quads.size(); ++i) {
            auto& q = out.quads[i];
            q.clip = q.clip ? intersect(*q.clip, *it.clip) : *it.clip;
            if (q.clip->w <= 0 || q.clip->h <= 0 || outside(quadBounds(q), *q.clip)) continue;
            if (kept != i) out.quads[kept] = std::move(q);
            ++kept;
        }
        out.quads.resize(kept);
    }
}

// ---- SceneDrawer ----

SceneDrawer::SceneDrawer(Runtime& rt) : rt_(rt) {
    // The hook captures this object's address, so the destructor has to remove it.
    hook_ = rt_.addPhaseHook(Phase::Draw, [this] { draw(); });
}

SceneDrawer::~SceneDrawer() { rt_.removePhaseHook(hook_); }

SceneDrawer& SceneDrawer::ensure(Runtime& rt) {
    // The instance is kept as a platform service, so later calls find the same one.
    if (auto* d = rt.platform().get<SceneDrawer>()) return *d;
    auto d = std::make_shared<SceneDrawer>(rt);
    rt.platform().set<SceneDrawer>(d);
    return *d;
}

namespace {
void findRoots(Node& n, std::vector<Node*>& out) {
    if (!n.activeSelf() || n.destroyPending()) return;
    // A disabled root does not end the search: roots below it are still found.
    if (auto* r = n.getComponent<UIRoot>(); r && r->enabled()) {
        out.push_back(&n);
        return;  // a root inside a root is drawn as part of the outer one
    }
    for (size_t i = 0; i < n.childCount(); ++i) findRoots(*n.child(i), out);
}
}  // namespace

DrawList SceneDrawer::build() {
    std::vector<Node*> roots;
    for (auto& r : rt_.roots()) findRoots(*r, roots);
    DrawList list;
    for (Node* r : roots) buildDrawList(*r, list, std::nullopt, &hiddenRenderLayers);
    return list;
}

void SceneDrawer::draw() {
    // Built even without a renderer, so lastDrawList() has the current list either way.
    last_ = build();
    rendered_ = false;
    auto* renderer = rt_.platform().get<Renderer>();
    if (!renderer) return;
    // One view serves the whole list, so with several roots the first active one decides the scale
    // for all.
    const UIRoot* root = UIRoot::find(rt_);
    const ViewTransform view = root ? root->viewTransform() : uiViewTransform(rt_.screenSize(), 768);

    std::vector<QuadKey> keys;
    keys.reserve(last_.quads.size());
    for (const auto& q : last_.quads) {
        QuadKey k;
        // An untextured quad keeps id and version 0.
        if (q.texture) {
            k.texId = q.texture->id();
            k.texVersion = q.texture->version();
        }
        std::copy(std::begin(q.corners), std::end(q.corners), k.corners);
        std::copy(std::begin(q.uv), std::end(q.uv), k.uv);
        k.tint = q.tint;
        k.clipped = q.clip.has_value();
        if (q.clip) k.clip = *q.clip;
        k.layer = q.renderLayer;
        keys.push_back(k);
    }
    // invalid_ starts true, so the first picture is rendered even if it is empty. On a match the
    // function also leaves without asking for another frame, so a still picture does not keep the
    // loop running from here.
    const bool same = !invalid_ && keys == shown_ && view.pixelWidth == shownView_.pixelWidth &&
                      view.pixelHeight == shownView_.pixelHeight &&
                      view.worldToPixels == shownView_.worldToPixels && background == shownBackground_;
    if (same) return;  // the window still shows this picture
    if (invalid_) renderer->invalidate();
    renderer->drawFrame(last_, view, background);
    renderer->present();
    shown_ = std::move(keys);
    shownView_ = view;
    shownBackground_ = background;
    invalid_ = false;
    rendered_ = true;
    ++renderedFrames_;
    // Whatever moved this frame may move again: look once more next frame.
    rt_.requestFrame();
}

}  // namespace eng
