/*
 * Switches one button between a pressed and a normal look and toggles its tweens along. Both
 * directions share the same Toggle calls, so each returns early unless isPressed really changes.
 * The normal look is copied once, before a press overwrites it, and restored from that copy.
 */
#include "tools/ToolsUI.h"

#include "platform/ui/button.h"
#include "platform/ui/sprite.h"
#include "platform/ui/tween.h"

// Without a button nothing is marked as recorded, so a later call can still take the copy.
void ToolsUI::record() {
    if (recorded_ || !button) return;
    recorded_ = true;
    baseColor = button->defaultColor;
    baseSprite = button->normalSprite;
}

void ToolsUI::start() { record(); }

void ToolsUI::resize(float side) {
    if (!button) return;
    if (eng::Widget* w = button->resolvedTarget()) w->size = {side, side};
}

void ToolsUI::setPressedButton() {
    if (isPressed) return;
    record();
    isPressed = true;
    if (infoPanelTween) {
        infoPanelTween->delay = 0.2f;
        infoPanelTween->duration = 0.5f;
        infoPanelTween->Toggle();
    }
    if (toolNameLabel) {
        toolNameLabel->delay = 0.3f;
        toolNameLabel->Toggle();
    }
    if (buttonTween) {
        buttonTween->delay = 0.1f;
        buttonTween->Toggle();
    }
    if (!button) return;
    resize(105);
    // The button is disabled just below, so its disabled look has to match the pressed one.
    button->defaultColor = button->hoverColor = button->disabledColor = button->pressedColor;
    button->normalSprite = button->disabledSprite = button->pressedSprite;
    button->isEnabled = false;
    button->refresh();
    if (outline) outline->setActive(true);
}

void ToolsUI::resetButton() {
    if (!isPressed) return;
    record();
    if (button) button->isEnabled = true;
    isPressed = false;
    if (infoPanelTween) {
        // A panel closing now is done after 0.1, before one opened at the same moment starts at
        // 0.2.
        infoPanelTween->delay = 0;
        infoPanelTween->duration = 0.1f;
        infoPanelTween->Toggle();
    }
    if (toolNameLabel) {
        toolNameLabel->delay = 0.25f;
        toolNameLabel->Toggle();
    }
    if (buttonTween) {
        buttonTween->delay = 0;
        buttonTween->Toggle();
    }
    if (!button) return;
    resize(95);
    button->defaultColor = button->hoverColor = button->disabledColor = baseColor;
    button->normalSprite = button->disabledSprite = baseSprite;
    button->refresh();
    if (outline) outline->setActive(false);
}
