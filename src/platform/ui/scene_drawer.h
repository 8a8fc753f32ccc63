#pragma once
// Draws every UI root each frame: collects the active graphics in order (panel depth, widget
// depth, tree order), applies panel alpha and clips, and hands the list to the renderer.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "platform/render.h"

namespace eng {

class Runtime;
class Widget;
class Panel;

// Where a node sits in the UI's order: the depths of its panels from the outside in, then its
// own widget depth; equal keys fall back to tree order. A nested panel is thus placed among its
// parent panel's widgets by its depth, and orders its whole subtree.
struct UiOrder {
    std::vector<int> key;
    int treeIndex = 0;  // depth-first position
    bool operator<(const UiOrder& o) const;
};

// What the enclosing panels give a node.
struct UiContext {
    std::vector<int> panelDepths;
    float alpha = 1;
    std::optional<Rect> clip;  // world space
    int treeIndex = 0;
    Affine2 world;  // the node's world matrix
};

// Visits the active nodes of a subtree (the node included) depth first, with panel state.
void walkUi(Node& root, const std::function<void(Node&, const UiContext&)>& visit);
// The same, without the subtrees that cannot show (clipped away wholly); what is drawn and hit.
void walkShownUi(Node& root, const std::function<void(Node&, const UiContext&)>& visit);

// One graphic in draw order.
struct UiDrawItem {
    Graphic* graphic = nullptr;
    UiOrder order;
    float panelAlpha = 1;
    std::optional<Rect> clip;  // world space
};

// The enabled graphics of a subtree that can show, sorted back to front: subtrees under an
// empty clip and graphics whose bounds lie wholly outside their clip are left out.
std::vector<UiDrawItem> collectUiGraphics(Node& root);
// Draw list of a subtree, back to front, without quads wholly outside their clip; `onlyLayer`
// keeps just one render layer, `hiddenLayers` drops some.
void buildDrawList(Node& root, DrawList& out, std::optional<int> onlyLayer = std::nullopt,
                   const std::set<int>* hiddenLayers = nullptr);

class SceneDrawer {
public:
    explicit SceneDrawer(Runtime& rt);  // adds the Draw phase hook
    ~SceneDrawer();
    SceneDrawer(const SceneDrawer&) = delete;
    SceneDrawer& operator=(const SceneDrawer&) = delete;
    static SceneDrawer& ensure(Runtime& rt);

    Colour background{18 / 255.f, 32 / 255.f, 46 / 255.f, 1};
    std::set<int> hiddenRenderLayers;  // layers only capture cameras draw

    // Builds the list of every UI root; renders and presents when a Renderer service exists and
    // the picture differs from the one shown (a changed picture also asks for the next frame).
    void draw();
    DrawList build();
    const DrawList& lastDrawList() const { return last_; }
    // The next draw renders even when nothing changed (the window was uncovered or resized).
    void invalidate() { invalid_ = true; }
    // Whether the last draw rendered a new picture.
    bool lastFrameRendered() const { return rendered_; }
    std::uint64_t renderedFrames() const { return renderedFrames_; }

private:
    // What makes two frames look the same: every quad's texture (id and version), geometry, tint
    // and clip, the view and the background.
    struct QuadKey {
        std::uint64_t texId = 0, texVersion = 0;
        Vec2 corners[4], uv[4];
        Colour tint;
        bool clipped = false;
        Rect clip;
        int layer = 0;
        bool operator==(const QuadKey&) const = default;
    };
    Runtime& rt_;
    int hook_ = 0;
    DrawList last_;
    std::vector<QuadKey> shown_;
    ViewTransform shownView_{};
    Colour shownBackground_{};
    bool invalid_ = true, rendered_ = false;
    std::uint64_t renderedFrames_ = 0;
};

}  // namespace eng
