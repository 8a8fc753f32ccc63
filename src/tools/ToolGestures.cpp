/*
 * Builds the canvas gestures and forwards double tap, pan, scale and rotate to whichever callbacks
 * are set. create must run before registerOn, which adds or removes those same stored objects on a
 * host.
 */
#include "tools/ToolGestures.h"

#include "platform/debug.h"
#include "platform/ui/camera.h"
#include "platform/ui/gestures.h"

void ToolGestures::create() {
    auto tap3 = std::make_shared<eng::TapGesture>(3);
    tap3->updated = [](const eng::Gesture&) { eng::Debug::Log("You triple tapped the platform specific label!"); };
    auto tap2 = std::make_shared<eng::TapGesture>(2);
    // Each tap waits for the longer one to fail, or a triple tap would also count as a double.
    tap2->requireFailureOf(tap3);
    tap2->updated = [this](const eng::Gesture&) {
        if (onDoubleTap) onDoubleTap();
    };
    auto tap1 = std::make_shared<eng::TapGesture>(1);
    tap1->requireFailureOf(tap2);
    auto pan = std::make_shared<eng::PanGesture>();
    pan->threshold = 0.1f;
    pan->updated = [this](const eng::Gesture& g) {
        if (g.state() != eng::GestureState::Executing || !onPan) return;
        const eng::Node* hit = camera ? camera->lastHit : nullptr;
        // Drops pans whose last hit was another node; with no hit or no canvas set, the pan goes
        // through.
        if (canvas && hit && hit != canvas) return;
        onPan(g.delta);
    };
    auto scale = std::make_shared<eng::ScaleGesture>();
    scale->updated = [this](const eng::Gesture& g) {
        if (g.state() == eng::GestureState::Executing && onScale) onScale(g.scaleMultiplier);
    };
    auto rotate = std::make_shared<eng::RotateGesture>();
    rotate->updated = [this](const eng::Gesture& g) {
        // Radians to degrees: 0.5 becomes about 28.6.
        if (g.state() == eng::GestureState::Executing && onRotate) onRotate(g.rotationRadians * 57.29578f);
    };
    // All three pairs are allowed, so one two-finger movement can pan, scale and turn together.
    scale->allowSimultaneous(rotate);
    pan->allowSimultaneous(scale);
    pan->allowSimultaneous(rotate);
    all = {tap3, tap2, tap1, pan, scale, rotate};
}

void ToolGestures::registerOn(eng::GestureHost* host, bool on) {
    if (!host) return;
    for (auto& g : all) {
        if (on) host->add(g);
        else host->remove(g);
    }
    host->captureRule = on ? eng::CaptureGestureHandler : nullptr;
    host->showTouches = false;
}
