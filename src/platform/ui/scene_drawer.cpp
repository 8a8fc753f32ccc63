#include "scene_drawer.h"

#include <algorithm>

#include "platform/runtime.h"
#include "root.h"
#include "widget.h"

namespace eng {

bool UiOrder::operator<(const UiOrder& o) const {
    if (key != o.key) return std::lexicographical_compare(key.begin(), key.end(), o.key.begin(), o.key.end());
    return treeIndex < o.treeIndex;
}

namespace {

Rect worldBounds(const Node& n, const Rect& r) { return boundsOf(n.worldMatrix(), r); }

void walk(Node& n, UiContext ctx, int& index, const std::function<void(Node&, const UiContext&)>& visit) {
    if (!n.activeSelf() || n.destroyPending()) return;
    if (auto* p = n.getComponent<Panel>(); p && p->enabled()) {
        ctx.panelDepths.push_back(p->depth);
        ctx.alpha *= p->alpha;
        if (p->clipRect) {
            const Rect w = worldBounds(n, *p->clipRect);
            ctx.clip = ctx.clip ? intersect(*ctx.clip, w) : w;
        }
    }
    ctx.treeIndex = index++;
    visit(n, ctx);
    for (size_t i = 0; i < n.childCount(); ++i) walk(*n.child(i), ctx, index, visit);
}

}  // namespace

void walkUi(Node& root, const std::function<void(Node&, const UiContext&)>& visit) {
    if (!root.activeInHierarchy()) return;
    int index = 0;
    walk(root, UiContext{}, index, visit);
}

std::vector<UiDrawItem> collectUiGraphics(Node& root) {
    std::vector<UiDrawItem> items;
    walkUi(root, [&](Node& n, const UiContext& ctx) {
        for (auto& c : n.components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (!g || !g->enabled() || g->destroyed()) continue;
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
    std::stable_sort(items.begin(), items.end(), [](const UiDrawItem& a, const UiDrawItem& b) { return a.order < b.order; });
    return items;
}

void buildDrawList(Node& root, DrawList& out, std::optional<int> onlyLayer, const std::set<int>* hiddenLayers) {
    for (auto& it : collectUiGraphics(root)) {
        const int layer = it.graphic->node()->renderLayer;
        if (onlyLayer && layer != *onlyLayer) continue;
        if (hiddenLayers && hiddenLayers->count(layer)) continue;
        if (it.panelAlpha <= 0) continue;
        const size_t first = out.quads.size();
        it.graphic->collect(out, it.panelAlpha);
        if (!it.clip) continue;
        for (size_t i = first; i < out.quads.size(); ++i) {
            auto& q = out.quads[i];
            q.clip = q.clip ? intersect(*q.clip, *it.clip) : *it.clip;
        }
    }
}

// ---- SceneDrawer ----

SceneDrawer::SceneDrawer(Runtime& rt) : rt_(rt) {
    hook_ = rt_.addPhaseHook(Phase::Draw, [this] { draw(); });
}

SceneDrawer::~SceneDrawer() { rt_.removePhaseHook(hook_); }

SceneDrawer& SceneDrawer::ensure(Runtime& rt) {
    if (auto* d = rt.platform().get<SceneDrawer>()) return *d;
    auto d = std::make_shared<SceneDrawer>(rt);
    rt.platform().set<SceneDrawer>(d);
    return *d;
}

namespace {
void findRoots(Node& n, std::vector<Node*>& out) {
    if (!n.activeSelf() || n.destroyPending()) return;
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
    last_ = build();
    rendered_ = false;
    auto* renderer = rt_.platform().get<Renderer>();
    if (!renderer) return;
    const UIRoot* root = UIRoot::find(rt_);
    const ViewTransform view = root ? root->viewTransform() : uiViewTransform(rt_.screenSize(), 768);

    std::vector<QuadKey> keys;
    keys.reserve(last_.quads.size());
    for (const auto& q : last_.quads) {
        QuadKey k;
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
