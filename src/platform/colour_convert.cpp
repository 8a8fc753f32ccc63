/*
 * Converts colours between RGB, HSV and HTML hexadecimal codes, keeping no state between calls.
 * Hue is a fraction of a full turn, split into six sectors. The formatter writes no leading "#"
 * while the parser demands one, so a caller adds it before reading a formatted code back.
 */
#include "platform/colour_convert.h"

#include "platform/strings.h"

#include <cmath>
#include <cstdio>

namespace eng {

Hsv rgbToHsv(const Colour& c) {
    const float r = std::clamp(c.r, 0.f, 1.f), g = std::clamp(c.g, 0.f, 1.f), b = std::clamp(c.b, 0.f, 1.f);
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    Hsv out;
    out.v = mx;
    out.s = mx > 0 ? d / mx : 0;
    if (d <= 0) return out;  // grey: hue 0
    float h;
    // The largest channel picks the part of the wheel and the other two shift the hue within it.
    // For (0, 0.5, 1), d is 1 and h is 4 + (0 - 0.5) / 1 = 3.5, so the hue is 3.5 / 6, about
    // 0.583.
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = 2 + (b - r) / d;
    else
        h = 4 + (r - g) / d;
    h /= 6;
    if (h < 0) h += 1;
    out.h = h >= 1 ? 0 : h;
    return out;
}

Colour hsvToRgb(float hue, float sat, float val) {
    // A number that is not finite counts as 0, so nothing undefined reaches the sector cast.
    auto finiteOr0 = [](float x) { return std::isfinite(x) ? x : 0.f; };
    hue = finiteOr0(hue);
    sat = finiteOr0(sat);
    val = finiteOr0(val);
    const float h = hue - std::floor(hue);
    const float s = std::clamp(sat, 0.f, 1.f), v = std::clamp(val, 0.f, 1.f);
    const float h6 = h * 6.f;
    // A tiny negative hue can round to h = 1, making h6 exactly 6; the remainder brings that back
    // to sector 0.
    const int sector = static_cast<int>(std::floor(h6)) % 6;
    const float f = h6 - std::floor(h6);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0: return {v, t, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, t, 1};
        case 3: return {p, q, v, 1};
        case 4: return {t, p, v, 1};
        default: return {v, p, q, 1};
    }
}

std::string htmlRgb(const Colour& c) {
    const Colour32 b = c.to32();
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", b.r, b.g, b.b);
    return buf;
}

std::optional<Colour> parseHtmlColour(const std::string& text) {
    if (text.size() < 2 || text[0] != '#') return std::nullopt;
    const std::string d = text.substr(1);
    const size_t n = d.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    int v[8];
    for (size_t i = 0; i < n; ++i)
        if ((v[i] = hexDigit(d[i])) < 0) return std::nullopt;
    int ch[4] = {0, 0, 0, 255};
    const bool shortForm = n <= 4;
    const size_t count = shortForm ? n : n / 2;
    // Times 17 doubles a digit: 8 gives 136, the same as 88 in the long form.
    for (size_t i = 0; i < count; ++i) ch[i] = shortForm ? v[i] * 17 : v[2 * i] * 16 + v[2 * i + 1];
    return Colour32(static_cast<std::uint8_t>(ch[0]), static_cast<std::uint8_t>(ch[1]),
                    static_cast<std::uint8_t>(ch[2]), static_cast<std::uint8_t>(ch[3]))
        .toColour();
}

}  // namespace eng
