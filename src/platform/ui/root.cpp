/*
 * Converts between window pixels and UI units centred on the screen, and finds the UI root that
 * applies. The scale and both point conversions rest on unitScale, and the screen size is read
 * from the runtime on every call, so a resized window counts at once.
 */
#include "root.h"

#include <algorithm>

#include "platform/config.h"
#include "platform/runtime.h"
#include "ui.h"

namespace eng {

namespace {
// Pixels per unit: the shorter side of the screen is manualHeight units, so a portrait window
// gets the same touch-sized controls as a landscape one.
float unitScale(Vec2 screen, float manualHeight) {
    const float shorter = std::min(screen.x, screen.y);
    return manualHeight > 0 && shorter > 0 ? shorter / manualHeight : 1.f;
}
}  // namespace

// A 1536x2048 window with manualHeight 768 gets scale 1536 / 768 = 2, and world (0, 0) lands on
// pixel (768, 1024).
ViewTransform uiViewTransform(Vec2 screen, float manualHeight) {
    const int w = static_cast<int>(screen.x), h = static_cast<int>(screen.y);
    const float s = unitScale(screen, manualHeight);
    return {Affine2{s, 0, 0, s, w * 0.5f, h * 0.5f}, w, h};
}

void UIRoot::awake() {
    if (auto* cfg = runtime().platform().get<Config>()) {
        // A missing, zero or negative setting leaves manualHeight as it was.
        auto h = cfg->getNumber("layout.manualHeight");
        if (h && *h > 0) manualHeight = static_cast<float>(*h);
    }
    installUi(runtime());
}

float UIRoot::scale() const { return unitScale(runtime().screenSize(), manualHeight); }

Vec2 UIRoot::virtualSize() const {
    const Vec2 s = runtime().screenSize();
    // A screen without area has no aspect to divide by, so the result is a square.
    if (s.x <= 0 || s.y <= 0) return {manualHeight, manualHeight};
    // 1920x1080 at 768 units gives 1365.33, rounded to 1365.
    if (s.x >= s.y) return {roundEven(manualHeight * s.x / s.y), manualHeight};
    return {manualHeight, roundEven(manualHeight * s.y / s.x)};
}

ViewTransform UIRoot::viewTransform() const { return uiViewTransform(runtime().screenSize(), manualHeight); }

Vec2 UIRoot::screenToWorld(Vec2 pixels) const { return viewTransform().worldToPixels.inverse().point(pixels); }

Vec2 UIRoot::worldToScreen(Vec2 world) const { return viewTransform().worldToPixels.point(world); }

namespace {
UIRoot* findIn(Node* n) {
    if (!n->activeInHierarchy() || n->destroyPending()) return nullptr;
    // A disabled root does not end the search: its children are still looked through.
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
