#pragma once
// The look of one tool bar button: pressed (bigger, pressed colour and sprite, its outline shown,
// its name label and info panel slid out) or normal. The icon keeps its own colour and place.
#include <string>

#include "platform/math.h"
#include "platform/node.h"

namespace eng {
class Button;
class Sprite;
class Tweener;
}  // namespace eng

class ToolsUI : public eng::Component {
public:
    eng::Button* button = nullptr;
    eng::Sprite* toolSprite = nullptr;        // the icon
    eng::Tweener* toolNameLabel = nullptr;    // slide of the name label
    eng::Tweener* buttonTween = nullptr;      // slide of the button
    eng::Tweener* infoPanelTween = nullptr;   // scale of the tool's info panel, may be absent
    eng::Node* outline = nullptr;             // shown while pressed, may be absent
    bool isPressed = false;
    eng::Colour baseColor = eng::Colour::white();
    std::string baseSprite;

    void start() override;
    void setPressedButton();
    void resetButton();

private:
    void record();
    void resize(float side);
    bool recorded_ = false;
};
