/*
 * Anti-aliased drawing of 2D shapes in software. Paths hold contours of straight segments, curves
 * being cut into short pieces as they are added, and rasterise turns a whole path into per-pixel
 * coverage. Closing a contour gives it a common winding, so overlapping shapes add up and saturate
 * as a union, while a reversed contour cuts a hole. Canvas::fill scales a paint's alpha by that
 * coverage and blends into float pixels whose colour is premultiplied by alpha. Composite and blur
 * work on that same form, and toTexture divides the alpha out again.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace ag {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Shoelace formula, positive for the point order rect() uses: along +x first, then towards +y. The
// sum is kept in double because large products of opposite sign nearly cancel.
float signedArea(const std::vector<Vec2>& c) {
    double a = 0;
    for (size_t i = 0, n = c.size(); i < n; ++i) {
        const Vec2 p = c[i], q = c[(i + 1) % n];
        a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return static_cast<float>(a * 0.5);
}

// Gives the contour a positive signed area. Contours wound alike add their coverage where they
// overlap instead of cancelling.
void orientCcw(std::vector<Vec2>& c) {
    if (signedArea(c) < 0) std::reverse(c.begin(), c.end());
}

// Integral of clamp(t, 0, 1) from 0 to t.
float rampIntegral(float t) {
    // The three branches meet without a jump: t = 1 gives 0.5 from either side, and t = 3 gives
    // 2.5.
    if (t <= 0) return 0;
    if (t <= 1) return 0.5f * t * t;
    return t - 0.5f;
}

// Adds one edge to the difference buffer (width w + 1 per row): after a running sum along each row,
// every pixel holds the signed area of itself that lies to the right of the edge.
void addEdge(std::vector<float>& acc, int w, int h, Vec2 p, Vec2 q) {
    // A horizontal edge spans no height, so it changes no coverage; leaving here also avoids
    // dividing by zero in dxdy.
    if (p.y == q.y) return;
    // Edges running towards +y count positive and the others negative, so the two sides of a
    // contour cancel beyond its far side.
    float dir = 1;
    if (p.y > q.y) {
        std::swap(p, q);
        dir = -1;
    }
    const float dxdy = (q.x - p.x) / (q.y - p.y);
    const int rowStart = std::max(0, static_cast<int>(std::floor(p.y)));
    const int rowEnd = std::min(h, static_cast<int>(std::ceil(q.y)));
    const size_t stride = static_cast<size_t>(w) + 1;
    for (int row = rowStart; row < rowEnd; ++row) {
        const float ya = std::max(static_cast<float>(row), p.y), yb = std::min(static_cast<float>(row + 1), q.y);
        if (yb <= ya) continue;
        // Where the edge enters and leaves this row. Only the part inside the row counts, so d is
        // the covered height with its sign.
        const float xa = p.x + (ya - p.y) * dxdy, xb = p.x + (yb - p.y) * dxdy;
        const float d = (yb - ya) * dir;
        const float x0 = std::min(xa, xb), x1 = std::max(xa, xb);
        float* line = acc.data() + static_cast<size_t>(row) * stride;
        // One column past the edge's last pixel is visited, because the running total reaches the
        // full d only there.
        const int c0 = static_cast<int>(std::floor(x0)), c1 = static_cast<int>(std::floor(x1)) + 1;
        float prev = 0;
        const float span = x1 - x0;
        for (int c = c0; c <= c1; ++c) {
            float a;
            if (span < 1e-6f) {
                // Nearly vertical within the row: dividing by span would blow up, so the mean x
                // stands for the edge. At x = 2.25 over a full row, column 2 gets 0.75 and column
                // 3 the missing 0.25, so the running sum reads 0.75, then 1.
                a = clamp01(static_cast<float>(c + 1) - 0.5f * (x0 + x1));
            } else {
                // Average over the slanted piece of how much of pixel c lies to its right. From x
                // = 2 to 3, column 2 gives 0.5 and column 3 gives 1.
                a = (rampIntegral(static_cast<float>(c + 1) - x0) - rampIntegral(static_cast<float>(c + 1) - x1)) / span;
            }
            const float diff = d * (a - prev);
            prev = a;
            if (c >= w) break;  // right of the grid: no pixel left to affect
            // Parts left of the grid still cover everything to their right, so their share goes
            // into column 0 instead of being dropped.
            line[c < 0 ? 0 : c] += diff;
        }
    }
}

}  // namespace

void Box::add(Vec2 p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
}

void Box::add(const Box& b) {
    // The corners of an empty box are not real points and must not stretch this one.
    if (b.empty()) return;
    add(Vec2{b.x0, b.y0});
    add(Vec2{b.x1, b.y1});
}

Path& Path::moveTo(Vec2 p) {
    close();
    contours_.push_back({p});
    open_ = true;
    return *this;
}

Path& Path::lineTo(Vec2 p) {
    if (!open_) return moveTo(p);
    contours_.back().push_back(p);
    return *this;
}

// With no contour open, the curve collapses to its end point, which starts a new one. Otherwise
// the control polygon's length sets the number of pieces, about one per 1.5 units: a length of 30
// gives 20.
Path& Path::quadTo(Vec2 c, Vec2 p) {
    if (!open_) return moveTo(p);
    const Vec2 s = contours_.back().back();
    const float len = Vec2::distance(s, c) + Vec2::distance(c, p);
    const int n = std::clamp(static_cast<int>(len / 1.5f), 4, 64);
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / n, u = 1 - t;
        contours_.back().push_back(s * (u * u) + c * (2 * u * t) + p * (t * t));
    }
    return *this;
}

Path& Path::cubicTo(Vec2 c1, Vec2 c2, Vec2 p) {
    if (!open_) return moveTo(p);
    const Vec2 s = contours_.back().back();
    const float len = Vec2::distance(s, c1) + Vec2::distance(c1, c2) + Vec2::distance(c2, p);
    const int n = std::clamp(static_cast<int>(len / 1.5f), 6, 96);
    auto pts = cubicPoints(s, c1, c2, p, n);
    // The first sample is the current point, already in the contour, so it is skipped.
    contours_.back().insert(contours_.back().end(), pts.begin() + 1, pts.end());
    return *this;
}

// Contours of fewer than three points enclose nothing and are dropped; the rest get the common
// winding. No closing point is appended, since rasterise joins the last point to the first.
Path& Path::close() {
    if (open_) {
        if (contours_.back().size() < 3)
            contours_.pop_back();
        else
            orientCcw(contours_.back());
    }
    open_ = false;
    return *this;
}

// Copies the other path's contours with their winding untouched, which is what lets a reversed
// path added here act as a hole.
Path& Path::add(const Path& other) {
    close();
    for (const auto& c : other.contours_) contours_.push_back(c);
    return *this;
}

Path Path::polygon(const std::vector<Vec2>& pts) {
    Path p;
    if (pts.size() < 3) return p;
    auto c = pts;
    orientCcw(c);
    p.contours_.push_back(std::move(c));
    return p;
}

Path Path::rect(float x, float y, float w, float h) { return polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}); }

Path Path::roundedRect(float x, float y, float w, float h, float r) {
    // The radius is capped at half the shorter side so that opposite arcs cannot cross: 100 by 20
    // with r = 15 uses 10 and gets semicircular ends.
    r = std::min({r, w * 0.5f, h * 0.5f});
    if (r <= 0) return rect(x, y, w, h);
    std::vector<Vec2> pts;
    auto corner = [&](Vec2 c, float from) {
        auto a = arcPoints(c, r, from, from + 90);
        pts.insert(pts.end(), a.begin(), a.end());
    };
    // The corners follow one another round the outline, each arc ending where a straight side
    // begins, so polygon() supplies the sides by joining the points.
    corner({x + w - r, y + r}, -90);
    corner({x + w - r, y + h - r}, 0);
    corner({x + r, y + h - r}, 90);
    corner({x + r, y + r}, 180);
    return polygon(pts);
}

Path Path::ellipse(Vec2 c, float rx, float ry) {
    const float r = std::max(rx, ry);
    // Pieces of about 1.2 units along a circle of the larger radius: r = 12 gives 62.
    const int n = std::clamp(static_cast<int>(2 * kPi * r / 1.2f), 16, 720);
    std::vector<Vec2> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float t = 2 * kPi * static_cast<float>(i) / n;
        pts[static_cast<size_t>(i)] = {c.x + rx * std::cos(t), c.y + ry * std::sin(t)};
    }
    return polygon(pts);
}

// Builds the line from one rectangle per segment plus a circle at each joint, relying on rasterise
// to merge the overlaps. An open line gets circles at its ends only with roundCaps, so a single
// point then becomes a dot.
Path Path::stroke(const std::vector<Vec2>& pts, float width, bool closed, bool roundCaps) {
    Path out;
    const float h = width * 0.5f;
    const size_t n = pts.size();
    if (n == 0) return out;
    const size_t segs = closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        const Vec2 a = pts[i], b = pts[(i + 1) % n];
        const Vec2 d = (b - a).normalized();
        // Coinciding points give no direction to offset from; the circles below still cover the
        // spot.
        if (d.sqrLength() == 0) continue;
        const Vec2 nrm{-d.y * h, d.x * h};
        out.add(polygon({a + nrm, b + nrm, b - nrm, a - nrm}));
    }
    for (size_t i = 0; i < n; ++i) {
        const bool end = !closed && (i == 0 || i == n - 1);
        if (end && !roundCaps) continue;
        out.add(circle(pts[i], h));
    }
    return out;
}

// Closes the copy first, so that its last contour has the common winding before being flipped.
// Added to a solid shape, the result subtracts: -1 from the solid and +1 from the hole sum to 0.
// Drawn alone it fills as usual, because rasterise ignores the overall sign.
Path Path::reversed() const {
    Path p = *this;
    p.close();
    for (auto& c : p.contours_) std::reverse(c.begin(), c.end());
    return p;
}

// Winding is not recomputed after f, as that would turn holes solid. A mirroring f flips all
// contours together, so holes remain holes.
Path Path::transformed(const std::function<Vec2(Vec2)>& f) const {
    Path p = *this;
    p.close();
    for (auto& c : p.contours_)
        for (auto& v : c) v = f(v);
    return p;
}

Path Path::transformed(const eng::Affine2& m) const {
    return transformed([&m](Vec2 v) { return m.point(v); });
}

Box Path::bounds() const {
    Box b;
    for (const auto& c : contours_)
        for (const auto& v : c) b.add(v);
    return b;
}

// Returns both end points, n + 1 in all, so neighbouring arcs and lines can join exactly. The
// angles may also run downwards.
std::vector<Vec2> arcPoints(Vec2 c, float r, float fromDeg, float toDeg) {
    const float sweep = std::fabs(toDeg - fromDeg) * kPi / 180.f;
    const int n = std::clamp(static_cast<int>(sweep * r / 1.2f), 6, 720);
    std::vector<Vec2> pts;
    pts.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = (fromDeg + (toDeg - fromDeg) * static_cast<float>(i) / n) * kPi / 180.f;
        pts.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    return pts;
}

// Samples at even steps of the parameter, not of length, including both ends. n must be at least
// 1.
std::vector<Vec2> cubicPoints(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p1, int n) {
    std::vector<Vec2> pts;
    pts.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / n, u = 1 - t;
        pts.push_back(p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p1 * (t * t * t));
    }
    return pts;
}

// Coverage is computed only for the path's bounding box clipped to the grid, and x0, y0 tell where
// that window sits. A path that is empty or wholly outside returns before any buffer is allocated.
Coverage rasterise(const Path& path, int w, int h) {
    Coverage cov;
    const Box b = path.bounds();
    if (b.empty()) return cov;
    cov.x0 = std::max(0, static_cast<int>(std::floor(b.x0)));
    cov.y0 = std::max(0, static_cast<int>(std::floor(b.y0)));
    const int x1 = std::min(w, static_cast<int>(std::ceil(b.x1)) + 1);
    const int y1 = std::min(h, static_cast<int>(std::ceil(b.y1)) + 1);
    if (x1 <= cov.x0 || y1 <= cov.y0) return cov;
    cov.w = x1 - cov.x0;
    cov.h = y1 - cov.y0;
    std::vector<float> acc(static_cast<size_t>(cov.w + 1) * cov.h, 0.f);
    // Edges are shifted into the window's own coordinates; those still left of it have negative x,
    // which addEdge handles.
    const Vec2 origin{static_cast<float>(cov.x0), static_cast<float>(cov.y0)};
    for (const auto& c : path.contours()) {
        for (size_t i = 0, n = c.size(); i < n; ++i) addEdge(acc, cov.w, cov.h, c[i] - origin, c[(i + 1) % n] - origin);
    }
    cov.a.resize(static_cast<size_t>(cov.w) * cov.h);
    for (int y = 0; y < cov.h; ++y) {
        float run = 0;
        const float* line = acc.data() + static_cast<size_t>(y) * (cov.w + 1);
        float* out = cov.a.data() + static_cast<size_t>(y) * cov.w;
        for (int x = 0; x < cov.w; ++x) {
            run += line[x];
            // The common winding sums to -1 inside a shape, hence the absolute value. Two
            // overlapping shapes reach -2, and the cap turns that back into full coverage.
            out[x] = std::min(1.f, std::fabs(run));
        }
    }
    return cov;
}

Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {}

void Canvas::fill(const Path& path, const Colour& colour, Blend blend) {
    fill(path, [colour](Vec2) { return colour; }, blend);
}

// The paint is asked for a colour at each pixel's centre, and that colour is not premultiplied:
// its alpha times the coverage becomes the weight sa.
void Canvas::fill(const Path& path, const Paint& paint, Blend blend) {
    const Coverage cov = rasterise(path, w_, h_);
    for (int y = 0; y < cov.h; ++y) {
        for (int x = 0; x < cov.w; ++x) {
            const float c = cov.a[static_cast<size_t>(y) * cov.w + x];
            if (c <= 0) continue;
            const int px = cov.x0 + x, py = cov.y0 + y;
            Colour& d = px_[static_cast<size_t>(py) * w_ + px];
            // Atop needs something to paint on, and Behind shows only where the pixel is not yet
            // opaque, so neither calls the paint needlessly.
            if (blend == Blend::Atop && d.a <= 0) continue;
            if (blend == Blend::Behind && d.a >= 1) continue;
            const Colour s = paint({static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f});
            const float sa = clamp01(s.a) * c;
            switch (blend) {
                case Blend::Over:
                    // Half-covering an empty pixel with opaque red stores (0.5, 0, 0, 0.5), which
                    // toTexture turns back into full red at half alpha.
                    d = {s.r * sa + d.r * (1 - sa), s.g * sa + d.g * (1 - sa), s.b * sa + d.b * (1 - sa), sa + d.a * (1 - sa)};
                    break;
                case Blend::Atop:
                    // The source is also weighted by the existing alpha, which stays as it was, so
                    // the silhouette does not grow.
                    d = {s.r * sa * d.a + d.r * (1 - sa), s.g * sa * d.a + d.g * (1 - sa), s.b * sa * d.a + d.b * (1 - sa), d.a};
                    break;
                case Blend::Behind: {
                    // Only the share of the pixel still open is filled: over alpha 0.75 an opaque
                    // source adds 0.25.
                    const float k = sa * (1 - d.a);
                    d = {d.r + s.r * k, d.g + s.g * k, d.b + s.b * k, d.a + k};
                    break;
                }
                case Blend::Erase:
                    // Colour shrinks along with alpha to stay premultiplied; of the paint, only
                    // its alpha matters here.
                    d = {d.r * (1 - sa), d.g * (1 - sa), d.b * (1 - sa), d.a * (1 - sa)};
                    break;
            }
        }
    }
}

// The top layer is already premultiplied, so its colour is added without another multiplication by
// alpha. Pixels are paired by index, so both canvases need the same width for their rows to line
// up.
void Canvas::composite(const Canvas& top) {
    const size_t n = std::min(px_.size(), top.px_.size());
    for (size_t i = 0; i < n; ++i) {
        const Colour& s = top.px_[i];
        Colour& d = px_[i];
        const float k = 1 - s.a;
        d = {s.r + d.r * k, s.g + d.g * k, s.b + d.b * k, s.a + d.a * k};
    }
}

// A box blur run along rows and then columns; more passes give a smoother falloff. Averaging
// premultiplied values keeps transparent pixels from tinting their neighbours.
void Canvas::blur(int radius, int passes) {
    if (radius <= 0) return;
    std::vector<Colour> tmp(px_.size());
    const float norm = 1.f / static_cast<float>(2 * radius + 1);
    auto pass = [&](bool horizontal) {
        const int lines = horizontal ? h_ : w_, len = horizontal ? w_ : h_;
        for (int l = 0; l < lines; ++l) {
            auto idx = [&](int i) {
                // Past the border the edge pixel repeats, so the window always holds 2 * radius +
                // 1 samples.
                i = std::clamp(i, 0, len - 1);
                return horizontal ? static_cast<size_t>(l) * w_ + i : static_cast<size_t>(i) * w_ + l;
            };
            Colour sum;
            for (int i = -radius; i <= radius; ++i) {
                const Colour& c = px_[idx(i)];
                sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
            }
            for (int i = 0; i < len; ++i) {
                tmp[idx(i)] = {sum.r * norm, sum.g * norm, sum.b * norm, sum.a * norm};
                // The window slides by one pixel, gaining one sample and losing one, so the cost
                // does not grow with the radius. It reads px_ while results go to tmp, since the
                // sample being dropped must still be unblurred.
                const Colour& add = px_[idx(i + radius + 1)];
                const Colour& sub = px_[idx(i - radius)];
                sum = {sum.r + add.r - sub.r, sum.g + add.g - sub.g, sum.b + add.b - sub.b, sum.a + add.a - sub.a};
            }
        }
        px_.swap(tmp);
    };
    for (int p = 0; p < passes; ++p) {
        pass(true);
        pass(false);
    }
}

eng::TexturePtr Canvas::toTexture(const Colour& clearColour) const {
    auto t = eng::Texture::create(w_, h_);
    auto& out = t->mutablePixels32();
    for (size_t i = 0; i < px_.size(); ++i) {
        const Colour& p = px_[i];
        const std::uint8_t a = eng::channelToByte(p.a);
        // Pixels whose alpha rounds to zero take the caller's clear colour, still with zero alpha,
        // and skip the division below.
        if (a == 0) {
            out[i] = {eng::channelToByte(clearColour.r), eng::channelToByte(clearColour.g), eng::channelToByte(clearColour.b), 0};
            continue;
        }
        const float inv = 1.f / p.a;
        out[i] = {eng::channelToByte(p.r * inv), eng::channelToByte(p.g * inv), eng::channelToByte(p.b * inv), a};
    }
    t->apply();
    return t;
}

}  // namespace ag
