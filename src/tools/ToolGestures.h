#pragma once
// The gesture set of the sticker and content-edit tools: a triple tap (logged), a double tap
// that waits for it to fail, a single tap that waits for the double, and pan, pinch and twist
// running together; registered on a host while the tool is on, with the capture rule by name.
#include <functional>
#include <memory>
#include <vector>

#include "platform/math.h"

namespace eng {
class Gesture;
class GestureHost;
class Node;
class UICamera;
}  // namespace eng

struct ToolGestures {
    std::function<void()> onDoubleTap;
    std::function<void(eng::Vec2 screenDelta)> onPan;  // only for pans that began over `canvas`
    std::function<void(float multiplier)> onScale;
    std::function<void(float degrees)> onRotate;
    eng::UICamera* camera = nullptr;
    eng::Node* canvas = nullptr;

    void create();
    void registerOn(eng::GestureHost* host, bool on);
    bool created() const { return !all.empty(); }
    std::vector<std::shared_ptr<eng::Gesture>> all;
};
