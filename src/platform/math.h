/*
 * Plain values for positions, colours, transforms and rectangles, passed around by copy and
 * without shared state. Colours are mixed as floats and turned into bytes by one clamping
 * conversion, channelToByte. Affine2 is built from translation, rotation and scale, chained by
 * multiplication and undone by inverse; boundsOf ties it to Rect. The equality operators compare
 * exactly, with no tolerance, so values reached by different arithmetic may differ.
 */
#pragma once
// Small value types shared by every subsystem: vectors, colours and 2-D transforms.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng {

// Rounds to the nearest integer, halves to even (default floating-point rounding mode).
inline float roundEven(float v) { return std::nearbyint(v); }
inline double roundEven(double v) { return std::nearbyint(v); }
// 2.5 gives 2 and 3.5 gives 4. The rounded value must fit an int, as the cast is undefined outside
// its range.
inline int roundToInt(double v) { return static_cast<int>(std::nearbyint(v)); }

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root when lengths are only compared; compare it with a squared limit.
    float sqrLength() const { return x * x + y * y; }
    static float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
    static float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    Vec2 normalized() const {
        float l = length();
        // Vectors of length 1e-5 or less become zero, which avoids dividing by zero; callers
        // cannot count on a unit result.
        return l > 1e-5f ? Vec2{x / l, y / l} : Vec2{};
    }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Not explicit, so a Vec2 can be passed where a Vec3 is wanted, with z set to 0.
    constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec2 xy() const { return {x, y}; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    static float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
    static constexpr Vec3 one() { return {1, 1, 1}; }
};

// Declared early because Colour::to32 returns it; the body of to32 has to wait until the type is
// complete.
struct Colour32;

// RGBA with float channels in 0..1.
struct Colour {
    // A default Colour is fully transparent black, while the constructor with three channels gives
    // an opaque one.
    float r = 0, g = 0, b = 0, a = 0;
    constexpr Colour() = default;
    constexpr Colour(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Colour&) const = default;
    constexpr Colour operator*(const Colour& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    static constexpr Colour white() { return {1, 1, 1, 1}; }
    static constexpr Colour black() { return {0, 0, 0, 1}; }
    static constexpr Colour clear() { return {0, 0, 0, 0}; }
    // `t` is not clamped: 0 gives p, 1 gives q, and values outside that range extrapolate,
    // possibly beyond 0..1.
    static Colour lerp(const Colour& p, const Colour& q, float t) {
        return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
    }
    inline Colour32 to32() const;
};

// RGBA with byte channels.
struct Colour32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr Colour32() = default;
    constexpr Colour32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_ = 255)
        : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Colour32&) const = default;
    Colour toColour() const { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
};

// Clamp to 0..1, scale by 255, round half to even.
inline std::uint8_t channelToByte(float v) {
    if (!(v > 0.f)) return 0;  // also catches NaN
    if (v >= 1.f) return 255;
    // The two checks above keep the product within a byte's range, which the cast needs. For
    // example 0.5 becomes 127.5 and rounds to 128.
    return static_cast<std::uint8_t>(std::nearbyint(v * 255.f));
}

inline Colour32 Colour::to32() const {
    return {channelToByte(r), channelToByte(g), channelToByte(b), channelToByte(a)};
}
inline Colour32 toColour32(const Colour& c) { return c.to32(); }
inline Colour toColour(const Colour32& c) { return c.toColour(); }

// 2-D affine transform: p' = [a c; b d] p + (tx, ty).
struct Affine2 {
    // (a, b) is where the x axis lands and (c, d) where the y axis lands; the defaults make the
    // identity.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine2 identity() { return {}; }
    constexpr bool operator==(const Affine2&) const = default;
    // Scales first, then rotates counter-clockwise (y up), then translates. With 90 degrees and
    // scale (2, 1), the point (1, 0) goes to (2, 0), then (0, 2), then moves by t.
    static Affine2 trs(Vec2 t, float degrees, Vec2 s) {
        if (degrees == 0) return {s.x, 0, 0, s.y, t.x, t.y};  // most nodes: no sine to take
        const float r = degrees * 3.14159265358979323846f / 180.f;
        const float cs = std::cos(r), sn = std::sin(r);
        return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
    }
    // The right-hand transform acts first: (m * o).point(p) equals m.point(o.point(p)) up to
    // rounding, so a parent's matrix goes on the left of its child's.
    Affine2 operator*(const Affine2& o) const {  // this after o
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 point(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Leaves out the translation, for directions and offsets rather than places.
    Vec2 vector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    float determinant() const { return a * d - b * c; }
    Affine2 inverse() const {
        const float det = determinant();
        // A transform flattened by a zero scale has no inverse. The all-zero result sends every
        // point to (0, 0) instead of spreading infinities or NaN.
        if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 0, 0};
        const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The new translation is the old one taken back through the inverted axes. For scale 2 and
        // tx 10, ia is 0.5 and the new tx is -5, so 10 maps back to 0.
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // bottom-left corner and size
    // All four edges count as inside, so a point on the border shared by two touching rectangles
    // is in both. A negative width or height contains nothing.
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    constexpr bool operator==(const Rect&) const = default;
};

// The axis-aligned bounds of a rectangle after a transform.
inline Rect boundsOf(const Affine2& m, const Rect& r) {
    // All four corners are needed, since a rotation can make any of them the extreme one. A 2 x 1
    // rectangle at the origin turned by 90 degrees gives x -1, y 0, w 1, h 2, up to rounding.
    const Vec2 c[4] = {m.point({r.x, r.y}), m.point({r.x + r.w, r.y}), m.point({r.x + r.w, r.y + r.h}),
                       m.point({r.x, r.y + r.h})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const auto& v : c) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    // Taken from minimum and maximum, so the size is not negative even when the transform mirrors.
    return {x0, y0, x1 - x0, y1 - y0};
}

struct RectInt {
    int x = 0, y = 0, w = 0, h = 0;
    constexpr bool operator==(const RectInt&) const = default;
};

}  // namespace eng
