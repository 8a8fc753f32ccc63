#pragma once
// Checks a laid-out UI from its tree, the way a user sees it: the boxes of the visible controls
// (hit targets and texts) in window pixels. A control must lie wholly inside the window, must not
// overlap another control of the same panel or of a panel nested in it (a control and what it
// holds do not count), and a hit target must be at least `minTarget` UI units on each side.
#include <string>
#include <vector>

#include "platform/math.h"

namespace eng {

class Node;

struct LayoutBox {
    Node* node = nullptr;
    std::string path;   // "UI Root/Editor/..." for messages
    Rect box;           // window pixels, bottom-up, cut by the enclosing clip
    Vec2 units;         // the box's size in UI units
    bool target = false;  // a hit target (not an input blocker)
    bool text = false;    // a label showing text
};

struct LayoutIssue {
    enum class Kind { Outside, Overlap, SmallTarget };
    Kind kind = Kind::Outside;
    std::string first, second;
    std::string describe() const;
};

struct LayoutCheckOptions {
    float minTarget = 44;     // UI units
    float tolerancePx = 0.5f; // boxes touching within this much do not overlap or stick out
};

// The visible controls under a UI root (its node), text sizes measured.
std::vector<LayoutBox> layoutBoxes(Node& uiRoot);
std::vector<LayoutIssue> checkLayout(Node& uiRoot, const LayoutCheckOptions& options = {});

}  // namespace eng
