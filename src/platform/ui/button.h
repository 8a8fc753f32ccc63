#pragma once
// Buttons: normal / hover / pressed / disabled looks (colour fades, sprites swap) and a click event.
#include <string>

#include "camera.h"
#include "platform/event.h"
#include "widget.h"

namespace eng {

enum class ButtonState { Normal, Hover, Pressed, Disabled };

class Button : public Component, public PointerHandler {
public:
    Widget* target = nullptr;  // null: the node's own widget
    // Looks; defaultColor (and normalSprite for a sprite target) are taken from the target when added.
    Colour defaultColor = Colour::white();
    Colour hoverColor{225 / 255.f, 200 / 255.f, 150 / 255.f, 1};
    Colour pressedColor{183 / 255.f, 163 / 255.f, 123 / 255.f, 1};
    Colour disabledColor{0.5f, 0.5f, 0.5f, 1};
    std::string normalSprite, hoverSprite, pressedSprite, disabledSprite;  // empty: keep the sprite
    float duration = 0.15f;  // colour fade, seconds
    // A disabled button shows its disabled look and ignores clicks.
    bool isEnabled = true;

    Event<> onClick;

    // The touch area: the node's BoxCollider on or off.
    void setTouchArea(bool on);
    bool touchArea() const;

    ButtonState state() const;
    // Shows the current state's look at once, without a fade.
    void refresh();
    Widget* resolvedTarget() const;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

    void handlePress(bool pressed) override;
    void handleClick() override;
    void handleHover(bool over) override;

private:
    Colour colourFor(ButtonState s) const;
    const std::string& spriteFor(ButtonState s) const;
    // Looks for the current state; `dt` advances a running colour fade.
    void apply(bool immediate, float dt);

    bool pressed_ = false, hovered_ = false;
    Colour fadeFrom_{}, fadeTo_{};
    float fadeTime_ = 0;
    bool fading_ = false, shown_ = false;
};

}  // namespace eng
