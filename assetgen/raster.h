#pragma once
// A small anti-aliased vector rasteriser for the generated assets. Shapes are closed polygons
// (curves are flattened); coverage is the exact area of each pixel inside the shape, so edges
// are smooth without supersampling. Coordinates are pixels, x right, y up, row 0 at the bottom,
// like eng::Texture.
#include <functional>
#include <vector>

#include "platform/math.h"
#include "platform/texture.h"

namespace ag {

using eng::Colour;
using eng::Vec2;

struct Box {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    bool empty() const { return x1 < x0 || y1 < y0; }
    void add(Vec2 p);
    void add(const Box& b);
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

// A set of closed contours. Every builder below gives counter-clockwise contours, so overlapping
// pieces unite; a clockwise contour (reversed()) cuts a hole.
class Path {
public:
    Path& moveTo(Vec2 p);
    Path& lineTo(Vec2 p);
    Path& quadTo(Vec2 c, Vec2 p);
    Path& cubicTo(Vec2 c1, Vec2 c2, Vec2 p);
    Path& close();
    Path& add(const Path& other);

    static Path polygon(const std::vector<Vec2>& pts);  // oriented counter-clockwise
    static Path rect(float x, float y, float w, float h);
    static Path roundedRect(float x, float y, float w, float h, float r);
    static Path ellipse(Vec2 c, float rx, float ry);
    static Path circle(Vec2 c, float r) { return ellipse(c, r, r); }
    // Thick polyline: segments plus round joins and (optionally) round caps.
    static Path stroke(const std::vector<Vec2>& pts, float width, bool closed = false, bool roundCaps = true);

    Path reversed() const;
    Path transformed(const std::function<Vec2(Vec2)>& f) const;
    Path transformed(const eng::Affine2& m) const;
    Box bounds() const;

    const std::vector<std::vector<Vec2>>& contours() const { return contours_; }

private:
    std::vector<std::vector<Vec2>> contours_;
    bool open_ = false;
};

// Points along a circular arc, angles in degrees counter-clockwise from +x.
std::vector<Vec2> arcPoints(Vec2 c, float r, float fromDeg, float toDeg);
// Points along a cubic Bezier.
std::vector<Vec2> cubicPoints(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p1, int n = 24);

enum class Blend {
    Over,    // paint over what is there
    Atop,    // paint only where something is, keeping its alpha (details on a silhouette)
    Behind,  // paint only where nothing is yet
    Erase,   // remove by the paint's alpha
};

using Paint = std::function<Colour(Vec2)>;  // straight (not premultiplied) colour at a pixel centre

class Canvas {
public:
    Canvas(int w, int h);
    int width() const { return w_; }
    int height() const { return h_; }

    void fill(const Path& path, const Colour& colour, Blend blend = Blend::Over);
    void fill(const Path& path, const Paint& paint, Blend blend = Blend::Over);
    // Draws another canvas of the same size over this one.
    void composite(const Canvas& top);
    // Box blur of the whole canvas (premultiplied), `passes` times.
    void blur(int radius, int passes);

    Colour premultiplied(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
    float alpha(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x].a; }
    // Straight colour per pixel; fully transparent pixels get `clearColour`'s RGB.
    eng::TexturePtr toTexture(const Colour& clearColour = Colour(0, 0, 0, 0)) const;

private:
    int w_, h_;
    std::vector<Colour> px_;  // premultiplied
};

// Coverage (0..1) of `path` over the pixels of a w x h grid, limited to the path's bounds.
struct Coverage {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> a;
    float at(int x, int y) const { return a[static_cast<size_t>(y - y0) * w + (x - x0)]; }
};
Coverage rasterise(const Path& path, int w, int h);

inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline Colour grey(float v, float a = 1) { return {v, v, v, a}; }
inline Colour mix(const Colour& a, const Colour& b, float t) { return Colour::lerp(a, b, t); }

}  // namespace ag
