#pragma once
// The shared look of the screens: one set of colours so panels built apart still match.
#include "platform/math.h"

namespace eng {
class Button;
class Node;
}  // namespace eng

namespace theme {

constexpr eng::Colour rgb(int r, int g, int b, int a = 255) {
    return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}

inline constexpr eng::Colour kBlue = rgb(54, 165, 235);        // buttons, normal
inline constexpr eng::Colour kHover = rgb(104, 192, 246);
inline constexpr eng::Colour kPressed = rgb(25, 74, 105);
inline constexpr eng::Colour kToggledOn = rgb(32, 104, 150);
inline constexpr eng::Colour kPanel = rgb(28, 48, 66);
inline constexpr eng::Colour kBackdrop = rgb(18, 32, 46);
inline constexpr eng::Colour kGreen = rgb(26, 219, 19);         // feedback
// What is chosen (the active tool): a deep blue that white reads well on, with a light outline.
inline constexpr eng::Colour kAccent = rgb(0, 102, 204);
inline constexpr eng::Colour kAccentOutline = rgb(236, 246, 255);
inline constexpr eng::Colour kSecondary = rgb(52, 78, 102);     // a way back, in the panel grey
inline constexpr eng::Colour kSecondaryHover = rgb(70, 100, 128);
inline constexpr eng::Colour kDanger = rgb(180, 60, 50);        // what cannot be undone
inline constexpr eng::Colour kDangerHover = rgb(212, 84, 70);

// What a dialog's button does, shown by its colour: the main action in the buttons' blue, a way
// back in the panel grey, an action that destroys or replaces in red.
enum class Role { Primary, Secondary, Destructive };
void setRole(eng::Button* button, Role role);

// The rounded button of every screen on node n: the sliced "bt_blc" plate in `colour`, its
// collider, and the button with its hover colour and the shared pressed look.
eng::Button* roundedButton(eng::Node* n, eng::Vec2 size, eng::Colour colour, eng::Colour hover, int depth);

}  // namespace theme
