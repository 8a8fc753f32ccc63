/*
 * Turns pointer calls and the isEnabled flag into one of four looks on the target widget. awake()
 * takes the normal colour and sprite from the target; afterwards the handlers set the pressed and
 * hovered flags, state() ranks them, and apply() swaps the sprite at once and fades the colour,
 * with update() moving the fade on.
 */
#include "button.h"

#include "platform/runtime.h"
#include "sprite.h"

namespace eng {

Widget* Button::resolvedTarget() const { return target ? target : getComponent<Widget>(); }

void Button::awake() {
    if (Widget* w = resolvedTarget()) {
        defaultColor = w->colour;
        if (auto* s = dynamic_cast<Sprite*>(w)) normalSprite = s->spriteName;
    }
}

ButtonState Button::state() const {
    if (!isEnabled) return ButtonState::Disabled;
    if (pressed_) return ButtonState::Pressed;
    if (hovered_) return ButtonState::Hover;
    return ButtonState::Normal;
}

Colour Button::colourFor(ButtonState s) const {
    switch (s) {
        case ButtonState::Hover: return hoverColor;
        case ButtonState::Pressed: return pressedColor;
        case ButtonState::Disabled: return disabledColor;
        case ButtonState::Normal: break;
    }
    return defaultColor;
}

const std::string& Button::spriteFor(ButtonState s) const {
    const std::string* pick = &normalSprite;
    if (s == ButtonState::Hover) pick = &hoverSprite;
    else if (s == ButtonState::Pressed) pick = &pressedSprite;
    else if (s == ButtonState::Disabled) pick = &disabledSprite;
    return pick->empty() ? normalSprite : *pick;
}

void Button::apply(bool immediate, float dt) {
    Widget* w = resolvedTarget();
    if (!w) return;
    const ButtonState s = state();
    if (auto* sprite = dynamic_cast<Sprite*>(w)) {
        const std::string& name = spriteFor(s);
        if (!name.empty()) sprite->spriteName = name;
    }
    const Colour want = colourFor(s);
    if (immediate || duration <= 0) {
        w->colour = want;
        fadeTo_ = want;
        fading_ = false;
        shown_ = true;
        return;
    }
    // Compares colours, not states, so changing hoverColor while it shows also starts a fade. The
    // fade begins at the widget's present colour, so interrupting one causes no jump. With
    // duration 0.15, 0.05 seconds gives t = 1/3.
    if (!shown_ || !(want == fadeTo_)) {
        fadeFrom_ = w->colour;
        fadeTo_ = want;
        fadeTime_ = 0;
        fading_ = true;
        shown_ = true;
    }
    if (fading_) {
        fadeTime_ += dt;
        const float t = std::min(1.f, fadeTime_ / duration);
        w->colour = t >= 1 ? fadeTo_ : Colour::lerp(fadeFrom_, fadeTo_, t);
        if (t >= 1) fading_ = false;
    }
}

void Button::refresh() { apply(true, 0); }

void Button::onEnable() { refresh(); }

void Button::onDisable() {
    // Cleared before refresh(), so the pressed or hover look does not remain while the component
    // is off.
    pressed_ = hovered_ = false;
    if (!destroyed()) refresh();
}

void Button::update() { apply(false, runtime().time().deltaTime); }

void Button::handlePress(bool pressed) {
    pressed_ = pressed;
    apply(false, 0);
}

void Button::handleClick() {
    if (isEnabled) onClick.invoke();
}

void Button::handleHover(bool over) {
    hovered_ = over;
    apply(false, 0);
}

void Button::setTouchArea(bool on) {
    auto* col = getComponent<BoxCollider>();
    if (!col) {
        if (!on) return;
        col = node()->addComponent<BoxCollider>();
    }
    col->setEnabled(on);
    // Without this the button could keep its pressed or hover look after its area is gone; the
    // next update() fades it back.
    if (!on) pressed_ = hovered_ = false;
}

bool Button::touchArea() const {
    auto* col = getComponent<BoxCollider>();
    return col && col->enabled();
}

}  // namespace eng
