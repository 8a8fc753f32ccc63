#pragma once
// Device-independent input events, in screen pixels with the origin at the bottom-left, y up.
#include <cstdint>
#include <string>

#include "math.h"

namespace eng {

enum class InputType { PointerDown, PointerMove, PointerUp, Scroll, KeyDown, KeyUp, Text, FileDrop, Quit };

// Pointer ids: 0 is the mouse's left button, 1 right, 2 middle; fingers start at 10.
struct InputEvent {
    InputType type = InputType::PointerMove;
    int pointerId = 0;
    Vec2 position{};        // screen pixels, bottom-up
    Vec2 scroll{};          // wheel steps
    std::string key;        // key name for KeyDown/KeyUp ("Escape", "Left Shift", "A", ...)
    std::string text;       // Text: typed characters (UTF-8); FileDrop: the path
    bool buttonHeld = false;  // PointerMove: a button or finger is down
};

}  // namespace eng
