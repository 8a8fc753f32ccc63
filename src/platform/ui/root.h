#pragma once
// The UI root: the window's shorter side is a fixed number of UI units whatever its pixel size.
// World space is UI units with the origin at the screen centre, y up; the longer side follows
// the aspect.
#include "platform/math.h"
#include "platform/node.h"
#include "platform/render.h"

namespace eng {

class Runtime;

class UIRoot : public Component {
public:
    // Units along the shorter side (the height of a landscape window); read from config
    // "layout.manualHeight" when added.
    float manualHeight = 768;

    void awake() override;  // reads the config and makes sure the UI services exist

    // Screen pixels per UI unit: the shorter side in pixels / manualHeight.
    float scale() const;
    // manualHeight along the shorter side; the longer one in proportion, rounded half to even.
    Vec2 virtualSize() const;
    ViewTransform viewTransform() const;
    // Screen pixels (bottom-up) <-> world (UI units, centre origin).
    Vec2 screenToWorld(Vec2 pixels) const;
    Vec2 worldToScreen(Vec2 world) const;

    // The first active root of the runtime, or null.
    static UIRoot* find(Runtime& rt);
    // The root at or above a node, or null.
    static UIRoot* of(const Node* n);
};

// The view transform for a screen size and a virtual height (used where no root exists yet).
ViewTransform uiViewTransform(Vec2 screenPixels, float manualHeight);

}  // namespace eng
