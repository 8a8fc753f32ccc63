#pragma once
// HSV conversions and the HTML colour code formatter and parser.
#include <optional>
#include <string>

#include "platform/math.h"

namespace eng {

struct Hsv {
    float h = 0, s = 0, v = 0;  // each 0..1; hue 0 and 1 are both red
};

// Alpha is ignored.
Hsv rgbToHsv(const Colour& c);
// Hue wraps (1.25 is 0.25); saturation and value are clamped; alpha is 1.
Colour hsvToRgb(float h, float s, float v);
inline Colour hsvToRgb(const Hsv& x) { return hsvToRgb(x.h, x.s, x.v); }

// Six upper-case hexadecimal digits RRGGBB of the channels (clamped, x 255, rounded).
std::string htmlRgb(const Colour& c);
// "#" followed by 3, 4, 6 or 8 hexadecimal digits (RGB, RGBA, RRGGBB, RRGGBBAA); anything else
// (a missing "#", other characters, another length) is not a colour.
std::optional<Colour> parseHtmlColour(const std::string& text);

}  // namespace eng
