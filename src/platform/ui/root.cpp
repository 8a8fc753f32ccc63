#include "root.h"

#include "platform/config.h"
#include "platform/runtime.h"
#include "ui.h"

namespace eng {

ViewTransform uiViewTransform(Vec2 screen, float manualHeight) {
    return ViewTransform::forScreen(static_cast<int>(screen.x), static_cast<int>(screen.y), manualHeight);
}

void UIRoot::awake() {
    if (auto* cfg = runtime().platform().get<Config>()) {
        auto h = cfg->getNumber("layout.manualHeight");
        if (h && *h > 0) manualHeight = static_cast<float>(*h);
    }
    installUi(runtime());
}

float UIRoot::scale() const {
    const float h = runtime().screenSize().y;
    return manualHeight > 0 && h > 0 ? h / manualHeight : 1.f;
}

Vec2 UIRoot::virtualSize() const {
    const Vec2 s = runtime().screenSize();
    const float w = s.y > 0 ? roundEven(manualHeight * s.x / s.y) : manualHeight;
    return {w, manualHeight};
}

ViewTransform UIRoot::viewTransform() const { return uiViewTransform(runtime().screenSize(), manualHeight); }

Vec2 UIRoot::screenToWorld(Vec2 pixels) const { return viewTransform().worldToPixels.inverse().point(pixels); }

Vec2 UIRoot::worldToScreen(Vec2 world) const { return viewTransform().worldToPixels.point(world); }

namespace {
UIRoot* findIn(Node* n) {
    if (!n->activeInHierarchy() || n->destroyPending()) return nullptr;
    if (auto* r = n->getComponent<UIRoot>(); r && r->enabled()) return r;
    for (auto& ch : n->children())
        if (auto* r = findIn(ch.get())) return r;
    return nullptr;
}
}  // namespace

UIRoot* UIRoot::find(Runtime& rt) {
    for (auto& r : rt.roots())
        if (auto* root = findIn(r.get())) return root;
    return nullptr;
}

UIRoot* UIRoot::of(const Node* n) { return n ? n->getComponentInParent<UIRoot>() : nullptr; }

}  // namespace eng
