/*
 * Draws side views of airliners from a table of dimensions, as a plain template or on a sky card.
 * A Builder turns one AircraftModel into an ordered list of Ops, each a path, a paint and a blend
 * mode in metres, with x running from nose to tail and y upward from the fuselage axis. layout()
 * builds that list twice to settle the scale, and render() maps it to pixels. Later Ops cover
 * earlier ones, so the order of the build steps is part of the picture. The fuselage outline is
 * sampled once into a table shared by the Builder and its body paint, because the Builder is gone
 * by the time the paint runs.
 */
#include "aircraft.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ag {

namespace {

// Used to turn the fin sweep from degrees into radians.
constexpr float kPi = 3.14159265358979323846f;

// Rises from 0 to 1 along a superellipse quarter: steep at the start, flat at the end. With k = 2
// it is a quarter circle, so u = 0.5 gives sqrt(1 - 0.25) = 0.866; a larger k makes a blunter
// nose. The clamp keeps pow from getting a negative base, which would yield NaN for a fractional
// k.
float ramp(float u, float k) {
    u = clamp01(u);
    return std::pow(1 - std::pow(1 - u, k), 1 / k);
}

// Smooth hill of height 1 at u = 0 that reaches 0 at u = -1 and 1 with zero slope, so a bulge runs
// into the outline without a kink. Halfway out, u = 0.5 gives 0.75^1.5 = 0.65. The early return
// also keeps the base of pow from going negative.
float bump(float u) {
    if (u <= -1 || u >= 1) return 0;
    return std::pow(1 - u * u, 1.5f);
}

// Top-lit cylinder: t is -1 at the bottom of the section, +1 at the top.
float cylinderShade(float t) {
    // Callers may pass points a little outside the section, such as antialiased edge pixels, so t
    // is limited first.
    t = std::clamp(t, -1.f, 1.f);
    // Three terms add up: a gradient from 0.70 at the bottom to 0.92 at the top, a soft highlight
    // centred at t = 0.45, and a darkening that starts at |t| = 0.78 and reaches 0.10 at the rim.
    // The bottom edge thus ends at 0.60, the top edge at about 0.82, and the brightest zone near
    // 0.93.
    const float base = 0.70f + 0.22f * (t * 0.5f + 0.5f);
    const float highlight = 0.07f * std::exp(-((t - 0.45f) / 0.22f) * ((t - 0.45f) / 0.22f));
    const float e = std::max(0.f, std::fabs(t) - 0.78f) / 0.22f;
    return clamp01(base + highlight - 0.10f * e * e);
}

// Turns a brightness into a slightly cool grey: v = 0.8 gives 0.792, 0.796, 0.8. Airframe parts
// share it so that their whites match.
Colour tint(float v) { return {v * 0.975f + 0.012f, v * 0.985f + 0.008f, v, 1}; }

// NACA four-digit half thickness, u along the chord.
float airfoil(float u, float t) {
    // The square root needs u >= 0. At u = 1 the five coefficients cancel to zero, so the upper
    // and lower surfaces meet in a closed trailing edge; changing the last one would open it. The
    // result is a fraction of the chord, and callers multiply it by the chord.
    u = clamp01(u);
    return 5 * t * (0.2969f * std::sqrt(u) - 0.1260f * u - 0.3516f * u * u + 0.2843f * u * u * u - 0.1036f * u * u * u * u);
}

// Glass colours are opaque. The line, panel and rim colours carry an alpha below 1, so the shading
// beneath shows through them.
const Colour kWindow{0.17f, 0.20f, 0.25f, 1};
const Colour kCockpit{0.12f, 0.15f, 0.20f, 1};
const Colour kLine{0.30f, 0.32f, 0.35f, 0.85f};
const Colour kPanel{0.22f, 0.24f, 0.27f, 0.30f};
const Colour kRim{0.30f, 0.32f, 0.36f, 0.45f};

// The fuselage outline sampled along its length; shared with the paints that outlive the builder.
struct ProfileTable {
    // Number of intervals, not of entries: topBottom must hold kSamples + 1 pairs, so that the
    // last interval has a right-hand end.
    static constexpr int kSamples = 2048;
    float length = 1;
    std::vector<std::pair<float, float>> topBottom;
    std::pair<float, float> at(float x) const {
        // Positions off either end take the value of the nearest end, so callers may ask slightly
        // beyond the nose or tail. The division needs a length above zero.
        const float f = std::clamp(x / length, 0.f, 1.f) * kSamples;
        // At x = length, f is 2048; holding i at 2047 makes t = 1 and reads entry 2048, the last
        // one. Without the limit, i + 1 would run past the end.
        const int i = std::min(static_cast<int>(f), kSamples - 1);
        const float t = f - static_cast<float>(i);
        const auto& a = topBottom[static_cast<size_t>(i)];
        const auto& b = topBottom[static_cast<size_t>(i) + 1];
        return {a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t};
    }
};

// One drawing step. The path uses the same metre coordinates as the paint, and render() converts
// both.
struct Op {
    Path path;
    Paint paint;  // in metres
    Blend blend;
};

// All work happens in the constructor, after which ops holds the finished drawing. The model is
// kept by reference and must live as long as the Builder, while the Ops themselves must not refer
// back to either.
class Builder {
public:
    Builder(const AircraftModel& m, float metresPerPixel) : m_(m), mpp_(metresPerPixel) {
        // These three come first because rawTop and rawBot, called in the loop below, depend on
        // them.
        L_ = m.length;
        D_ = m.diameter;
        R_ = D_ / 2;
        auto table = std::make_shared<ProfileTable>();
        table->length = L_;
        table->topBottom.resize(ProfileTable::kSamples + 1);
        // The bound is inclusive, which gives the kSamples + 1 entries that ProfileTable::at
        // relies on.
        for (int i = 0; i <= ProfileTable::kSamples; ++i) {
            const float x = L_ * static_cast<float>(i) / ProfileTable::kSamples;
            table->topBottom[static_cast<size_t>(i)] = {rawTop(x), rawBot(x)};
        }
        // Must be in place before build(), since top(), bot() and bodyPaint() read the table and
        // not the raw functions.
        table_ = std::move(table);
        build();
    }

    std::vector<Op> ops;

private:
    const AircraftModel& m_;
    // mpp_ is metres per pixel. It sets lower limits on line widths, window gaps and propeller
    // parts, which is why layout() needs a second Builder once the scale is known.
    float mpp_, L_, D_, R_;
    std::shared_ptr<const ProfileTable> table_;

    // Thin lines stay at least about a pixel wide at any scale.
    float lineW(float metres) const { return std::max(metres, 0.9f * mpp_); }

    // Crown line of an upper deck. It climbs from the nose tip to H over 2.1 nose lengths, stays
    // level to xe, then eases down to the normal crown over 11% of the length. For the 747-8F, H
    // is 3.25 + 0.34 * 6.5 = 5.46 m, level from 16.8 m to 18.7 m and back down at 27.1 m.
    float hump(float x) const {
        const float H = R_ + m_.humpH * D_;
        const float xa = m_.noseLen * 2.1f, xe = m_.humpEnd * L_, xf = xe + 0.11f * L_;
        const float y0 = m_.noseTipY * D_;
        if (x <= xa) return y0 + (H - y0) * ramp(x / xa, 2.2f);
        if (x <= xe) return H;
        if (x <= xf) return R_ + (H - R_) * (1 - smoothstep(xe, xf, x));
        // A value far below any outline, so that the max in rawTop ignores the hump from here on.
        return -1e9f;
    }

    // Upper outline before sampling. The nose and tail shape the base curve first; hump and bulges
    // then apply through max, so they can raise the outline but not cut into it.
    float rawTop(float x) const {
        const float y0 = m_.noseTipY * D_;
        float y = R_;
        if (x < m_.noseLen) y = y0 + (R_ - y0) * ramp(x / m_.noseLen, m_.noseK);
        // The crown starts to fall at 55% of the tail length from the end, later than the belly
        // starts to rise, which gives the tail its upswept look.
        const float xt = L_ - m_.tailLen * 0.55f;
        if (x > xt) {
            const float w = (x - xt) / (L_ - xt);
            // At the very end w = 1 and the height becomes tailTopY * D_. On the A320neo that is
            // 0.30 * 3.95 = 1.19 m, against 0.63 m for the belly, leaving a blunt tail cone about
            // 0.55 m high.
            y = std::min(y, R_ - (R_ - m_.tailTopY * D_) * w * w);
        }
        if (m_.humpH > 0) y = std::max(y, hump(x));
        for (const auto& b : m_.bulges) {
            // A bulge's position is a fraction of the length, its half-length is in metres and its
            // depth a fraction of the diameter. Its height is measured from the full radius, not
            // from the local outline.
            const float k = bump((x - b.x * L_) / b.half);
            if (b.top && k > 0) y = std::max(y, R_ + b.depth * D_ * k);
        }
        return y;
    }

    // Lower outline, the counterpart of rawTop. It starts at the same nose tip height, so both
    // curves meet in a point at x = 0, but it reaches full depth after only 80% of the nose
    // length. Bulges push it down through min.
    float rawBot(float x) const {
        const float y0 = m_.noseTipY * D_;
        float y = -R_;
        const float nb = m_.noseLen * 0.8f;
        if (x < nb) y = y0 - (R_ + y0) * ramp(x / nb, 2.f);
        const float xb = L_ - m_.tailLen;
        // The test on x keeps the base of pow positive. At x = L_ the term reaches 1 and the
        // height is tailBotY * D_.
        if (x > xb) y = -R_ + (R_ + m_.tailBotY * D_) * std::pow((x - xb) / m_.tailLen, 1.5f);
        for (const auto& b : m_.bulges) {
            const float k = bump((x - b.x * L_) / b.half);
            if (!b.top && k > 0) y = std::min(y, -R_ - b.depth * D_ * k);
        }
        return y;
    }

    std::pair<float, float> profile(float x) const { return table_->at(x); }
    float top(float x) const { return profile(x).first; }
    float bot(float x) const { return profile(x).second; }

    // Order of calls is drawing order. The paint is stored and runs later, so a lambda passed here
    // must capture values, not references to locals or to the Builder.
    void add(Path p, Paint paint, Blend blend = Blend::Over) { ops.push_back({std::move(p), std::move(paint), blend}); }
    void add(Path p, Colour c, Blend blend = Blend::Over) {
        add(std::move(p), [c](Vec2) { return c; }, blend);
    }
    // Surface lines are drawn Atop, the compositing mode that marks only what is already covered,
    // so a line that overshoots a part does not stick out against the background. The part must
    // therefore be added first.
    void line(std::vector<Vec2> pts, float width, Colour c) { add(Path::stroke(pts, lineW(width), false, true), c, Blend::Atop); }
    // A faint darker rim that separates a part from what lies behind it.
    void outline(const Path& p, Colour c = kRim) {
        // Strokes each contour by itself, so a part made of several pieces, such as the low wing,
        // gets a rim around every piece.
        for (const auto& contour : p.contours()) add(Path::stroke(contour, lineW(0.04f), true), c, Blend::Atop);
    }

    Paint bodyPaint() const {
        // The lambda holds its own shared pointer to the table and a copy of noseLen. Capturing
        // this instead would dangle, because layout() destroys the Builder before render() calls
        // the paint.
        return [table = table_, noseLen = m_.noseLen](Vec2 p) {
            const auto [t, b] = table->at(p.x);
            // Shading is measured against the local centre and half height, so highlight and dark
            // edges follow the taper of nose and tail. At the nose tip top and bottom coincide,
            // and the 0.01 floor prevents a division by zero.
            const float yc = (t + b) / 2, r = std::max(0.01f, (t - b) / 2);
            // Darkens the nose by 5% at the tip, fading out over the first 60% of the nose length.
            const float ends = 1 - 0.05f * (1 - smoothstep(0.f, noseLen * 0.6f, p.x));
            return tint(cylinderShade((p.y - yc) / r) * ends);
        };
    }

    // Shades an engine body as a cylinder of constant radius r about yc. A lipLen of 0 leaves out
    // the bright intake ring, as the turboprop nacelle does.
    static Paint podPaint(float yc, float r, float x0, float lipLen, float darker) {
        return [=](Vec2 p) {
            float v = cylinderShade((p.y - yc) / r) * darker;
            if (p.x < x0 + lipLen) v = std::min(1.f, v * 1.06f + 0.03f);  // polished intake lip
            return tint(v);
        };
    }

    // Closed outline from a top and a bottom function sampled over [x0, x1].
    template <class Top, class Bot>
    static Path band(float x0, float x1, int n, Top topf, Bot botf) {
        // The top runs forward with n + 1 points and the bottom runs back with another n + 1,
        // which makes one loop that does not cross itself as long as topf stays above botf. n must
        // be at least 1 because it divides the span.
        std::vector<Vec2> pts;
        pts.reserve(static_cast<size_t>(2 * n + 2));
        for (int i = 0; i <= n; ++i) {
            const float x = x0 + (x1 - x0) * static_cast<float>(i) / n;
            pts.push_back({x, topf(x)});
        }
        for (int i = n; i >= 0; --i) {
            const float x = x0 + (x1 - x0) * static_cast<float>(i) / n;
            pts.push_back({x, botf(x)});
        }
        return Path::polygon(pts);
    }

    // The fin goes first so that the body hides its root. The body precedes the details, which are
    // drawn Atop it. The stabiliser needs finLeadingEdge_ and finTE_ from buildFin, and the
    // engines come after the wing so that pods and pylons cover it.
    void build() {
        buildFin();
        add(band(0, L_, 480, [this](float x) { return top(x); }, [this](float x) { return bot(x); }), bodyPaint());
        buildPanelLines();
        buildCockpit();
        buildCabin();
        buildStabiliser();
        buildWing();
        buildEngines();
        if (m_.tailWheel) buildGear();
    }

    // ---- tail fin ------------------------------------------------------------------------
    void buildFin() {
        const float xf = m_.finX * L_, H = m_.finH, tanS = std::tan(m_.finSweep * kPi / 180.f);
        // Lightens from 0.83 at the fuselage crown to 0.93 at the fin tip. R_ is copied into the
        // lambda, so the paint does not depend on the Builder.
        Paint paint = [R = R_, H](Vec2 p) { return tint(0.83f + 0.10f * clamp01((p.y - R) / H)); };
        Path fin;
        // Keeps the root's trailing edge at least 0.12 m ahead of the tail end. The DC-3 needs
        // this: 15.76 + 3.9 = 19.66 m is cut to 19.58 m.
        const float teX = std::min(xf + m_.finRoot, L_ - 0.12f);
        // Depth to which the fin reaches below the crown. The overlap lets the body cover the
        // joint without a gap.
        const float sink = 0.3f * R_;
        if (m_.roundFin) {
            const float crest = R_ + H;
            fin.moveTo({xf - m_.fillet, R_ - sink})
                .lineTo({xf - m_.fillet, R_ - 0.02f})
                .quadTo({xf + 0.15f * m_.finRoot, R_}, {xf + 0.22f * m_.finRoot, R_ + 0.28f * H})
                .cubicTo({xf + 0.30f * m_.finRoot, R_ + 0.65f * H}, {xf + 0.40f * m_.finRoot, crest}, {xf + 0.62f * m_.finRoot, crest})
                .cubicTo({xf + 0.90f * m_.finRoot, crest}, {L_ + 0.15f, R_ + 0.70f * H}, {L_ + 0.05f, R_ + 0.25f * H})
                .quadTo({L_ - 0.02f, top(L_) + 0.05f}, {teX, top(teX)});
        } else {
            // Height at which the fillet curve joins the straight leading edge: 30% of the fillet
            // length, but at most 30% of the fin height. The A320neo gets min(1.77, 0.72) = 0.72
            // m.
            const float fh = std::min(0.3f * H, m_.fillet * 0.3f);
            // Sweep moves the tip back by H * tan(sweep). For the A320neo that is 5.9 * 0.78 = 4.6
            // m, which puts the leading edge tip at about 33.4 m and the trailing edge 2.3 m
            // further aft.
            const Vec2 tipLE{xf + H * tanS, R_ + H}, tipTE{tipLE.x + m_.finTip, R_ + H};
            fin.moveTo({xf - m_.fillet, R_ - sink})
                .lineTo({xf - m_.fillet, R_ - 0.02f})
                .quadTo({xf, R_}, {xf + fh * tanS, R_ + fh})
                .lineTo(tipLE)
                .lineTo(tipTE)
                .lineTo({teX, top(teX) - 0.02f});
        }
        // Close along the inside of the fuselage, which is drawn over this part.
        for (int i = 16; i >= 0; --i) {
            // Walks from the trailing edge back to the start of the fillet, continuing the
            // direction in which the outline was drawn.
            const float x = (xf - m_.fillet) + (teX - (xf - m_.fillet)) * static_cast<float>(i) / 16;
            const auto [t, b] = profile(x);
            // Where the tail gets thin, the depth is held to 45% of the local section, so the
            // hidden edge stays inside the body and does not show below the belly.
            fin.lineTo({x, t - std::min(sink, (t - b) * 0.45f)});
        }
        fin.close();
        add(fin, paint);
        // Gives the x of the leading edge at height h above the crown. It places T-tail and
        // cruciform stabilisers and the rudder hinge.
        finLeadingEdge_ = [xf, tanS](float h) { return xf + h * tanS; };
        finTE_ = teX;
    }
    // Empty until buildFin has run, and calling an empty std::function throws. Anything that uses
    // it has to come after buildFin in build().
    std::function<float(float)> finLeadingEdge_;
    float finTE_ = 0;

    void buildFinDetails() {
        // Rudder hinge line.
        const float H = m_.finH;
        // A curved fin has no straight leading edge to measure from, so its hinge is placed by
        // fractions of root and height.
        if (m_.roundFin) {
            const float xf = m_.finX * L_;
            line({{xf + 0.70f * m_.finRoot, R_ + 0.92f * H}, {xf + 0.66f * m_.finRoot, R_ + 0.15f}}, 0.05f, kLine);
            return;
        }
        const float upper = m_.tail == TailKind::T ? 0.93f : 0.96f;
        const float xTop = finLeadingEdge_(H * upper) + 0.66f * m_.finTip;
        // Measures the chord at 12% of the fin height, from the leading edge to finTE_, and puts
        // the lower end of the hinge at 62% of it.
        const float xBot = finLeadingEdge_(0.12f * H) + 0.62f * (finTE_ - finLeadingEdge_(0.12f * H));
        line({{xTop, R_ + H * upper}, {xBot, R_ + 0.12f * H}}, 0.05f, kLine);
    }

    // ---- fuselage details ----------------------------------------------------------------
    bool nearOpening(float x, float clearance) const {
        // Tells whether x lies within clearance of a door, exit or cargo door, measured from the
        // edge of the opening. On the 777-300ER a door centred at 18.48 m and 1.07 m wide, with a
        // clearance of 0.18, blocks everything within 0.715 m of its centre.
        for (float d : m_.doors)
            if (std::fabs(x - d * L_) < m_.doorW * 0.5f + clearance) return true;
        for (float e : m_.exits)
            if (std::fabs(x - e * L_) < 0.3f + clearance) return true;
        if (m_.freighter && m_.cargoDoorW > 0 && std::fabs(x - m_.cargoDoorX * L_) < m_.cargoDoorW * 0.5f + clearance) return true;
        return false;
    }

    void buildPanelLines() {
        const float w = 0.035f;
        // Radome seam, slanted like the real joint.
        {
            const float xr = m_.noseLen * (m_.nose == NoseKind::Round ? 0.30f : 0.42f);
            const float xt = xr + 0.10f * m_.noseLen, xb = xr - 0.04f * m_.noseLen;
            line({{xt, top(xt) - 0.03f}, {xb, bot(xb) + 0.03f}}, w, kPanel);
        }
        for (float f : {0.16f, 0.30f, 0.47f, 0.63f}) {
            float x = f * L_;
            // Stations that fall in the tapering nose or tail are dropped.
            if (x < m_.noseLen * 1.05f || x > L_ - m_.tailLen * 0.9f) continue;
            // Moves the seam aft in 0.6 m steps until it clears the openings, giving up after six
            // steps and drawing it there. On the 737-800 the station at 0.47 lies on an exit at
            // 18.57 m; two steps bring it to 19.77 m.
            for (int tries = 0; tries < 6 && nearOpening(x, 0.35f); ++tries) x += 0.6f;
            line({{x, top(x) - 0.02f}, {x, bot(x) + 0.02f}}, w, kPanel);
        }
        const float xc = L_ - m_.tailLen * 0.2f;
        line({{xc, top(xc) - 0.02f}, {xc, bot(xc) + 0.02f}}, w, kPanel);
        // Lower longitudinal seam.
        std::vector<Vec2> seam;
        const float y = -0.30f * D_;
        for (float x = m_.noseLen * 0.9f; x < L_ - m_.tailLen * 0.7f; x += 0.25f) {
            // Skips points where the belly has risen to within 5 cm of the seam, so the line ends
            // before it would leave the body at nose and tail.
            if (bot(x) > y - 0.05f) continue;
            seam.push_back({x, y});
        }
        // A single point has no extent to stroke.
        if (seam.size() > 1) line(seam, w, kPanel);
        if (m_.noseDoor) {
            const float x = m_.noseLen * 0.95f;
            line({{x + 0.25f, R_ * 0.80f}, {x, 0}, {x - 0.25f, bot(x - 0.25f) + 0.1f}}, 0.05f, kLine);
        }
    }

    void buildCockpit() {
        // An empty range means no cockpit windows, and it would also make span zero, by which the
        // code below divides.
        if (m_.cockpitX1 <= m_.cockpitX0) return;
        const int n = std::max(1, m_.cockpitPanes);
        // The gap is at least 1.2 pixels wide, so the panes stay separate in small drawings.
        const float gap = std::max(0.07f, 1.2f * mpp_);
        const float span = m_.cockpitX1 - m_.cockpitX0;
        auto yTop = [this](float x) { return top(x) - 0.075f * D_; };
        auto height = [this, span](float x) { return D_ * (0.125f - 0.03f * (x - m_.cockpitX0) / span); };
        for (int i = 0; i < n; ++i) {
            // Each pane gives up half a gap at every side except the very front. For the DC-3, two
            // panes between 1.3 and 2.6 m with a 0.07 m gap become 1.3 to 1.915 and 1.985 to
            // 2.565.
            const float xa = m_.cockpitX0 + span * static_cast<float>(i) / n + (i ? gap * 0.5f : 0);
            const float xb = m_.cockpitX0 + span * static_cast<float>(i + 1) / n - gap * 0.5f;
            std::vector<Vec2> pts;
            // Shifts the upper front corner aft of the lower one. The first pane leans by 35% of
            // its width, like a raked windscreen, the others by 8%.
            const float lean = (i == 0) ? 0.35f * (xb - xa) : 0.08f * (xb - xa);
            pts.push_back({xa, yTop(xa + lean) - height(xa)});
            pts.push_back({xb, yTop(xb) - height(xb)});
            // The upper edge is followed in nine points from rear to front, so it stays parallel
            // to the curved crown. The last point, at k = 8, lands on xa + lean.
            for (int k = 0; k <= 8; ++k) {
                const float x = xb - (xb - xa - lean) * static_cast<float>(k) / 8;
                pts.push_back({x, yTop(x)});
            }
            const float y0 = pts[0].y, y1 = yTop(xb);
            // Blends up to 60% towards a lighter blue at the top of the pane. The 1e-3 keeps the
            // divisor from being zero for a flat pane.
            add(Path::polygon(pts),
                [y0, y1](Vec2 p) { return mix(kCockpit, Colour{0.30f, 0.35f, 0.42f, 1}, 0.6f * clamp01((p.y - y0) / (y1 - y0 + 1e-3f))); },
                Blend::Atop);
        }
    }

    Path windowShape(float x, float y, float w, float h) const {
        // x and y are the centre of the window. The shapes differ in their corners: Rect uses 18%
        // of the shorter side, Round 45% of the width, which leaves almost no straight part at top
        // and bottom.
        switch (m_.windowKind) {
            case WindowKind::Rect: return Path::roundedRect(x - w / 2, y - h / 2, w, h, 0.18f * std::min(w, h));
            case WindowKind::Triangle: {
                // Rounded triangle, point down.
                Path p;
                const float r = 0.22f * w;
                p.moveTo({x - w / 2 + r, y + h / 2})
                    .lineTo({x + w / 2 - r, y + h / 2})
                    .quadTo({x + w / 2, y + h / 2}, {x + w / 2 - r * 0.4f, y + h / 2 - r})
                    .lineTo({x + r * 0.35f, y - h / 2 + r * 0.5f})
                    .quadTo({x, y - h / 2}, {x - r * 0.35f, y - h / 2 + r * 0.5f})
                    .lineTo({x - w / 2 + r * 0.4f, y + h / 2 - r})
                    .quadTo({x - w / 2, y + h / 2}, {x - w / 2 + r, y + h / 2})
                    .close();
                return p;
            }
            case WindowKind::Round:
            default: return Path::roundedRect(x - w / 2, y - h / 2, w, h, 0.45f * w);
        }
    }

    void door(float xc, float w, float topY, float h, bool withWindow) {
        const float x0 = xc - w / 2;
        // Both ends are held inside the fuselage: the bottom at least 10% of the diameter above
        // the belly, the top at least 6% below the crown. This matters for doors placed where nose
        // or tail tapers.
        float bottom = std::max(topY - h, bot(xc) + 0.10f * D_);
        const float topClamped = std::min(topY, top(xc) - 0.06f * D_);
        const Path outline = Path::roundedRect(x0, bottom, w, topClamped - bottom, 0.16f * w);
        add(Path::stroke(outline.contours().front(), lineW(0.05f), true), kLine, Blend::Atop);
        if (withWindow) {
            const float ww = m_.windowW * 0.85f, wh = m_.windowH * 0.8f;
            // The pane is slightly smaller than a cabin window, and its upper edge sits 0.12 m
            // plus a tenth of the door height below the top of the door.
            add(windowShape(xc, topClamped - 0.12f - wh / 2 - 0.1f * h, ww, wh), kWindow, Blend::Atop);
        }
    }

    void buildCabin() {
        const float winTop = m_.windowY * D_ + m_.windowH * 0.5f;
        // Ties the door height to the window row. For the 777-300ER the windows end at 0.62 +
        // 0.195 = 0.815 m, the doors start at 1.387 m and, being 0.33 * 6.2 = 2.05 m high, end at
        // -0.66 m.
        const float doorTop = winTop + 0.06f * D_ + 0.2f;
        for (float d : m_.doors) door(d * L_, m_.doorW, doorTop, m_.doorH * D_, !m_.freighter);
        for (float e : m_.exits) door(e * L_, 0.52f, winTop + 0.18f, 0.98f, true);
        if (m_.freighter && m_.cargoDoorW > 0) {
            const float x = m_.cargoDoorX * L_;
            door(x, m_.cargoDoorW, 0.40f * D_, 0.52f * D_, false);
            // Repeats the clamp that door() applies to the top, so the hinge line stays 0.18 m
            // below the real edge. Change both together.
            const float yHinge = std::min(0.40f * D_, top(x) - 0.06f * D_) - 0.18f;
            line({{x - m_.cargoDoorW / 2 + 0.15f, yHinge}, {x + m_.cargoDoorW / 2 - 0.15f, yHinge}}, 0.035f, kPanel);
        }
        if (m_.freighter) return;
        const float y = m_.windowY * D_;
        // The pitch must be above zero or the loop would not end. The small tolerance keeps
        // rounding from dropping the last window. On the 737-800, 24.1 m at a pitch of 0.51 m
        // gives 48 positions, before those near openings are left out.
        for (float x = m_.firstWindow * L_; x <= m_.lastWindow * L_ + 1e-3f; x += m_.windowPitch) {
            // A skipped position does not shift the rest of the row, so the spacing stays regular
            // on both sides of a door.
            if (nearOpening(x, 0.18f)) continue;
            add(windowShape(x, y, m_.windowW, m_.windowH), kWindow, Blend::Atop);
        }
    }

    // ---- stabiliser, wing ----------------------------------------------------------------
    Path stabiliserPath(float xs, float ys, float chord, float tip, float sweepOff, float dih) const {
        // Section thickness is 12% of the chord. The root leading edge is at (xs, ys); the tip
        // lies sweepOff further aft and dih higher, which suggests a surface reaching toward the
        // viewer.
        const float t = 0.12f * chord;
        Path p;
        p.moveTo({xs, ys})
            .quadTo({xs, ys + 0.5f * t}, {xs + 0.25f * chord, ys + 0.5f * t})
            .lineTo({xs + sweepOff, ys + dih + 0.25f * t})
            .quadTo({xs + sweepOff + tip * 0.5f, ys + dih + 0.3f * t}, {xs + sweepOff + tip, ys + dih})
            .lineTo({xs + chord, ys - 0.05f * t})
            .quadTo({xs + 0.35f * chord, ys - 0.45f * t}, {xs + 0.1f * chord, ys - 0.35f * t})
            .quadTo({xs, ys - 0.25f * t}, {xs, ys})
            .close();
        return p;
    }

    void buildStabiliser() {
        float xs = m_.stabX * L_, ys;
        switch (m_.tail) {
            case TailKind::T:
                // Placed from the fin's sloping edge, so stabX has no effect here. For the ATR
                // 72-600 the fin tip's leading edge is at 22.5 m and the stabiliser starts 0.35 m
                // ahead of it, at a height of 1.4 + 4.1 - 0.14 = 5.36 m.
                xs = finLeadingEdge_(m_.finH) - 0.15f * m_.stabChord;
                ys = R_ + m_.finH - 0.06f * m_.stabChord;
                break;
            case TailKind::Cruciform: {
                // stabHeight is a fraction of the fin height: 0.36 * 5.0 = 1.8 m up the fin on the
                // Caravelle 12.
                const float h = m_.stabHeight * m_.finH;
                xs = finLeadingEdge_(h) - 0.1f;
                ys = R_ + h;
                break;
            }
            case TailKind::Conventional:
            default: {
                // The tail section climbs toward the end, so the height comes from the local
                // middle of the body at 40% of the chord, not from the axis.
                const auto [t, b] = profile(xs + 0.4f * m_.stabChord);
                ys = (t + b) / 2 + 0.05f * D_;
                break;
            }
        }
        // The rudder line goes in before the stabiliser, which then covers it where the two cross.
        buildFinDetails();
        const float c = m_.stabChord;
        const Path p = stabiliserPath(xs, ys, c, m_.stabTip, m_.stabSweepOff, m_.stabDih);
        const float y0 = ys - 0.1f * c, span = m_.stabDih + 0.2f * c;
        add(p, [y0, span](Vec2 q) { return tint(0.76f + 0.12f * clamp01((q.y - y0) / span)); });
        outline(p);
        // Elevator hinge.
        line({{xs + 0.70f * c, ys + 0.01f}, {xs + m_.stabSweepOff + 0.62f * m_.stabTip, ys + m_.stabDih - 0.01f}}, 0.035f, kLine);
    }

    // Height of the wing root: just above the crown for a high wing, 62% of the radius below the
    // axis for a low one. Pylons and turboprop nacelles hang from this value too.
    float wingY() const { return m_.highWing ? R_ + 0.04f * D_ : -0.62f * R_; }

    void buildWing() {
        if (m_.highWing) return;  // drawn with the nacelles, which hang below it
        lowWing();
    }

    void lowWing() {
        // The root section and the near wing go into one path, so a single paint shades them
        // without a visible step between them.
        const float xw = m_.wingX * L_, c = m_.wingChord, yw = wingY();
        const float so = m_.wingSweepOff, dih = m_.wingDih;
        Path p;
        // The root section...
        std::vector<Vec2> root;
        for (int i = 0; i <= 24; ++i) {
            const float u = static_cast<float>(i) / 24;
            // The upper surface takes 55% of the nominal section and the lower 45%, so the root
            // looks slightly fuller on top.
            root.push_back({xw + u * c, yw + 0.04f * u * c * 0.1f + airfoil(u, 0.13f) * c * 0.55f});
        }
        for (int i = 24; i >= 0; --i) {
            const float u = static_cast<float>(i) / 24;
            root.push_back({xw + u * c, yw - airfoil(u, 0.13f) * c * 0.45f});
        }
        p.add(Path::polygon(root));
        // ...and the near wing reaching toward the viewer, swept back and lifted by the dihedral.
        const float tipC = 0.42f * c;
        // The tip chord is 42% of the root chord. On the A320neo the tip starts 4.6 m behind the
        // root and 0.75 m above it, and is 2.7 m wide.
        p.add(Path::polygon({{xw + 0.02f * c, yw}, {xw + so, yw + dih}, {xw + so + 0.06f, yw + dih + 0.04f},
                             {xw + so + tipC, yw + dih + 0.02f}, {xw + c, yw + 0.01f}}));
        const float y0 = yw - 0.08f * c, span = dih + 0.16f * c;
        add(p, [y0, span](Vec2 q) { return tint(0.74f + 0.12f * clamp01((q.y - y0) / span)); });
        outline(p);
        // Flap line.
        line({{xw + 0.76f * c, yw + 0.02f}, {xw + so + 0.70f * tipC, yw + dih + 0.02f}}, 0.035f, kLine);
    }

    void highWing() {
        const float xw = m_.wingX * L_, c = m_.wingChord, yw = wingY();
        std::vector<Vec2> pts;
        for (int i = 0; i <= 32; ++i) {
            const float u = static_cast<float>(i) / 32;
            // A high wing is seen end on, so only its section is drawn. The upper side takes the
            // full thickness, the lower half of it, and both lift by 3% of the chord toward the
            // trailing edge.
            pts.push_back({xw + u * c, yw + 0.03f * u * c + airfoil(u, 0.18f) * c * 1.0f});
        }
        for (int i = 32; i >= 0; --i) {
            const float u = static_cast<float>(i) / 32;
            pts.push_back({xw + u * c, yw + 0.03f * u * c - airfoil(u, 0.18f) * c * 0.5f});
        }
        const float y0 = yw - 0.05f * c, span = 0.17f * c;
        const Path wing = Path::polygon(pts);
        add(wing, [y0, span](Vec2 q) { return tint(0.76f + 0.14f * clamp01((q.y - y0) / span)); });
        outline(wing);
        // The flap line ends at 0.9 and 0.4 of the section, just inside the 1.0 and 0.5 used for
        // the two surfaces.
        line({{xw + 0.74f * c, yw + 0.03f * 0.74f * c + airfoil(0.74f, 0.18f) * c * 0.9f},
              {xw + 0.74f * c, yw + 0.03f * 0.74f * c - airfoil(0.74f, 0.18f) * c * 0.4f}},
             0.03f, kLine);
    }

    // ---- engines --------------------------------------------------------------------------
    void jetPod(float x0, float yc, float len, float dia, bool pylon, float pylonTopY) {
        const float r = dia / 2;
        // Half height along the pod: 86% at the lip, full from 8% of the length, level to 45%,
        // then narrowing to 72% at the nozzle.
        auto radius = [=](float x) {
            const float u = (x - x0) / len;
            if (u < 0.08f) return r * (0.86f + 0.14f * ramp(u / 0.08f, 2.f));
            if (u < 0.45f) return r;
            return r * (1 - 0.28f * smoothstep(0.45f, 1.f, u));
        };
        if (pylon) {
            const float xa = x0 + 0.30f * len, xb = x0 + 0.92f * len;
            // The lower corners lie inside the pod, which is drawn later and hides them; the upper
            // ones go 5 cm beyond pylonTopY to overlap the wing. pylonTopY has no effect when
            // pylon is false.
            add(Path::polygon({{xa, yc + 0.6f * r}, {xb, yc + 0.55f * r}, {xb + 0.35f * len, pylonTopY + 0.05f},
                               {xa + 0.15f * len, pylonTopY + 0.05f}}),
                [](Vec2) { return tint(0.76f); });
        }
        // Exhaust plug behind the nozzle.
        const float xn = x0 + 0.9f * len;
        // The plug starts at 90% of the pod length, under the pod that is added next, and tapers
        // to a fifth of its radius at 112%.
        add(band(xn, x0 + 1.12f * len, 16, [=](float x) { return yc + 0.42f * r * (1 - smoothstep(xn, x0 + 1.12f * len, x) * 0.8f); },
                 [=](float x) { return yc - 0.42f * r * (1 - smoothstep(xn, x0 + 1.12f * len, x) * 0.8f); }),
            [=](Vec2 p) { return tint(cylinderShade((p.y - yc) / (0.42f * r)) * 0.72f); });
        const Path pod = band(x0, x0 + len, 64, [=](float x) { return yc + radius(x); }, [=](float x) { return yc - radius(x); });
        add(pod, podPaint(yc, r, x0, 0.08f * len, 0.97f));
        outline(pod);
        for (float u : {0.08f, 0.40f, 0.66f}) {
            const float x = x0 + u * len, h = radius(x) * 0.97f;
            line({{x, yc + h}, {x, yc - h}}, 0.035f, u < 0.1f ? kLine : kPanel);
        }
    }

    void propeller(float xp, float yc, float dia, int blades) {
        const float R = dia / 2;
        // The disc is seen from the side, so it is a narrow ellipse, widened to 1.6 pixels where
        // the scale is small.
        const float rx = std::max(0.2f, 1.6f * mpp_);
        // Behind puts the disc underneath what is already drawn, so the nacelle has to be added
        // before this call. The disc counts toward the bounds of the drawing; the Atop blades do
        // not.
        add(Path::ellipse({xp, yc}, rx, R), Colour{0.70f, 0.72f, 0.75f, 1}, Blend::Behind);
        const Colour blade{0.16f, 0.17f, 0.19f, 0.8f};
        auto bladePath = [&](float sign, float length) {
            const float y0 = yc + sign * 0.25f, y1 = yc + sign * (length - 0.06f);
            const float wr = std::max(0.13f, 1.2f * mpp_), wt = std::max(0.06f, 0.7f * mpp_);
            Path p;
            p.moveTo({xp - wr, y0})
                .lineTo({xp - wt, y1})
                .quadTo({xp, y1 + sign * 0.08f}, {xp + wt, y1})
                .lineTo({xp + wr * 0.8f, y0})
                .close();
            return p;
        };
        add(bladePath(1, R), blade, Blend::Atop);
        // With an odd number of blades none points straight opposite the upper one, so the lower
        // is shortened to 87%: 1.52 m against 1.75 m on the DC-3.
        add(bladePath(-1, blades % 2 ? R * 0.87f : R), blade, Blend::Atop);
    }

    void spinner(float xBase, float yc, float len, float r) {
        // The tip is at xBase - len, and the radius grows along a quarter ellipse to r at xBase.
        // Callers place xBase just inside the nacelle and draw the spinner after the propeller, so
        // it covers the hub.
        add(band(xBase - len, xBase, 20, [=](float x) { return yc + r * ramp((x - xBase + len) / len, 2.f); },
                 [=](float x) { return yc - r * ramp((x - xBase + len) / len, 2.f); }),
            [=](Vec2 p) { return tint(cylinderShade((p.y - yc) / r) * 0.9f); });
    }

    void turboprops() {
        // The nacelle hangs from the wing, its top just inside the wing's lower surface.
        const float x0 = m_.engX * L_, len = m_.engLen, hr = m_.engDia / 2, yc = wingY() + 0.05f - hr;
        // Drawn here and not in buildWing, so that it lies directly beneath the nacelle, which
        // then covers part of its lower surface.
        highWing();
        auto radius = [=](float x) {
            const float u = (x - x0) / len;
            if (u < 0.12f) return hr * (0.5f + 0.5f * ramp(u / 0.12f, 2.f));
            if (u < 0.5f) return hr;
            return hr * (1 - 0.85f * smoothstep(0.5f, 1.f, u));
        };
        // Its top stays level while its belly tapers.
        const Path nacelle = band(x0, x0 + len, 64, [=](float x) { return yc + std::max(radius(x), 0.75f * hr); },
                                  [=](float x) { return yc - radius(x); });
        add(nacelle, podPaint(yc, hr, x0, 0, 0.97f));
        outline(nacelle);
        for (float u : {0.14f, 0.42f}) {
            const float x = x0 + u * len;
            line({{x, yc + 0.95f * hr}, {x, yc - 0.95f * radius(x)}}, 0.03f, kPanel);
        }
        propeller(x0 - 0.28f, yc, m_.propDia, m_.propBlades);
        spinner(x0 + 0.05f, yc, 0.8f, 0.5f * hr);
    }

    void radials() {
        const float x0 = m_.engX * L_, yc = m_.engY * D_, len = m_.engLen, r = m_.engDia / 2;
        // The cowling fills the first 30% of the length; behind it the nacelle shrinks to 28% of
        // its radius.
        auto radius = [=](float x) {
            const float u = (x - x0) / len;
            if (u < 0.05f) return r * (0.80f + 0.20f * ramp(u / 0.05f, 2.f));
            if (u < 0.30f) return r;
            return r * (1 - 0.72f * smoothstep(0.30f, 1.f, u));
        };
        const float cowlEnd = x0 + 0.30f * len;
        const Path nacelle = band(x0, x0 + len, 64, [=](float x) { return yc + radius(x); }, [=](float x) { return yc - radius(x); });
        // The cowling gets a darker factor than the rest, with the change at cowlEnd, where the
        // line below marks the joint.
        add(nacelle, [=](Vec2 p) { return tint(cylinderShade((p.y - yc) / r) * (p.x < cowlEnd ? 0.88f : 0.97f)); });
        outline(nacelle);
        line({{cowlEnd, yc + 0.97f * r}, {cowlEnd, yc - 0.97f * r}}, 0.04f, kLine);
        line({{x0 + 0.05f * len, yc + 0.8f * r}, {x0 + 0.05f * len, yc - 0.8f * r}}, 0.03f, kPanel);
        // Main wheel of the tail-dragger, down, under the nacelle.
        const float xg = x0 + 0.34f * len;
        // The leg reaches 5 cm into the nacelle, so no gap shows. Leg and wheel are drawn Over and
        // thus enlarge the bounds: on the DC-3 the tyre reaches down to about -2.87 m.
        add(Path::rect(xg - 0.09f, yc - r - 0.55f, 0.18f, 0.6f), tint(0.55f));
        add(Path::circle({xg, yc - r - 0.62f}, 0.56f), Colour{0.24f, 0.25f, 0.27f, 1});
        add(Path::circle({xg, yc - r - 0.62f}, 0.22f), tint(0.62f));
        propeller(x0 - 0.3f, yc, m_.propDia, m_.propBlades);
        spinner(x0 + 0.02f, yc, 0.45f, 0.28f);
    }

    void buildEngines() {
        switch (m_.engines) {
            case EngineKind::UnderWing: {
                const float top0 = wingY();
                for (int i = 0; i < m_.engineRows; ++i) {
                    const float dx = m_.engStepX * static_cast<float>(i), dy = m_.engStepY * static_cast<float>(i);
                    // Each further pod moves aft and up, and its pylon top rises a little more
                    // than the pod does. On the 747-8F the second pod starts at 22.5 + 9.0 = 31.5
                    // m and sits 0.9 m higher.
                    jetPod(m_.engX * L_ + dx, m_.engY * D_ + dy, m_.engLen, m_.engDia, true, top0 + dy + 0.1f * static_cast<float>(i));
                }
                break;
            }
            case EngineKind::Rear: jetPod(m_.engX * L_, m_.engY * D_, m_.engLen, m_.engDia, false, 0); break;
            case EngineKind::Turboprop: turboprops(); break;
            case EngineKind::Radial: radials(); break;
        }
    }

    void buildGear() {
        // The tail wheel hangs from the local belly height, and its leg reaches 8 cm into the
        // fuselage.
        const float x = L_ - m_.tailLen * 0.22f, y = bot(x);
        add(Path::rect(x - 0.05f, y - 0.32f, 0.10f, 0.4f), tint(0.55f));
        add(Path::circle({x, y - 0.38f}, 0.21f), Colour{0.24f, 0.25f, 0.27f, 1});
    }
};

// Maps metres to pixels as origin + scale * metres. One scale serves both axes, so proportions are
// kept.
struct Placement {
    float scale;
    Vec2 origin;
};

Box solidBounds(const std::vector<Op>& ops) {
    // Atop steps are left out because they mark surfaces that other steps have already covered.
    // Counting them would let overshooting strokes shift or shrink the aircraft.
    Box b;
    for (const auto& op : ops)
        if (op.blend == Blend::Over || op.blend == Blend::Behind) b.add(op.path.bounds());
    return b;
}

// Builds the drawing for a box of w x h pixels, fitted inside `margin`, centred at (cx, cy).
std::pair<std::vector<Op>, Placement> layout(const AircraftModel& m, float w, float h, float cx, float cy) {
    // The scale depends on the bounds, the bounds on minimum pixel sizes, and those on the scale.
    // A first pass assumes that the length fills the width; its bounds give the real scale for the
    // second. A drawing of 30 by 10 m in 600 by 300 pixels gets min(20, 30) = 20 pixels per metre,
    // so the second pass uses 0.05.
    Builder first(m, m.length / w);
    const Box b0 = solidBounds(first.ops);
    const float s = std::min(w / b0.width(), h / b0.height());
    Builder fine(m, 1 / s);
    // Measured again for centring, since parts with a minimum pixel width may have changed in
    // size.
    const Box b = solidBounds(fine.ops);
    const Placement pl{s, {cx - s * (b.x0 + b.x1) * 0.5f, cy - s * (b.y0 + b.y1) * 0.5f}};
    // The steps are moved out and the Builder ends here, which is why the paints have to own what
    // they use.
    return {std::move(fine.ops), pl};
}

void render(Canvas& canvas, const std::vector<Op>& ops, const Placement& pl) {
    const float s = pl.scale;
    const Vec2 o = pl.origin;
    for (const auto& op : ops) {
        const Path px = op.path.transformed([&](Vec2 v) { return Vec2{o.x + s * v.x, o.y + s * v.y}; });
        const Paint& paint = op.paint;
        // The path goes to pixels, and each pixel handed to the paint goes back to metres, so the
        // same paint works at any scale.
        canvas.fill(px, [&](Vec2 p) { return paint({(p.x - o.x) / s, (p.y - o.y) / s}); }, op.blend);
    }
}

// Fills in identity and main size; every other field keeps the default of AircraftModel until the
// caller sets it.
AircraftModel jet(std::string name, std::string range, std::string brand, int year, float length, float diameter) {
    AircraftModel m;
    m.name = std::move(name);
    m.rangeType = std::move(range);
    m.brand = std::move(brand);
    m.year = year;
    m.length = length;
    m.diameter = diameter;
    return m;
}

std::vector<AircraftModel> makeCatalogue() {
    // Units differ by field. Positions ending in X, doors, exits and window limits are fractions
    // of the length, except cockpitX0 and cockpitX1 and engStepX, which are metres. The nose,
    // tail, engine and window heights ending in Y, doorH and humpH are fractions of the diameter.
    // Chords, spans and widths are metres, and finSweep is degrees.
    std::vector<AircraftModel> out;

    // Narrow-body twins.
    {
        auto m = jet("A320neo", "MC", "Airbus", 2016, 37.6f, 3.95f);
        m.noseLen = 5.4f, m.noseTipY = -0.12f, m.noseK = 1.9f, m.tailLen = 11.5f, m.tailTopY = 0.30f, m.tailBotY = 0.16f;
        m.finX = 0.765f, m.finRoot = 6.2f, m.finH = 5.9f, m.finTip = 2.3f, m.finSweep = 38, m.fillet = 2.4f;
        m.stabX = 0.835f, m.stabChord = 3.6f, m.stabTip = 1.4f, m.stabSweepOff = 3.6f, m.stabDih = 0.5f;
        m.wingX = 0.355f, m.wingChord = 6.4f, m.wingSweepOff = 4.6f, m.wingDih = 0.75f;
        m.engX = 0.285f, m.engY = -0.70f, m.engLen = 4.7f, m.engDia = 2.35f;
        m.firstWindow = 0.15f, m.lastWindow = 0.745f, m.doors = {0.108f, 0.79f}, m.exits = {0.425f, 0.45f};
        m.cockpitX0 = 2.2f, m.cockpitX1 = 4.1f;
        // Belly fairing at the wing root: centred at 0.44 * 37.6 = 16.5 m, 6 m to either side,
        // 0.08 * 3.95 = 0.32 m deep.
        m.bulges = {{0.44f, 6.0f, 0.08f, false}};
        out.push_back(m);
    }
    {
        auto m = jet("737-800", "MC", "Boeing", 1998, 39.5f, 3.76f);
        m.noseLen = 5.2f, m.noseTipY = -0.16f, m.noseK = 1.6f, m.tailLen = 12.0f, m.tailTopY = 0.28f, m.tailBotY = 0.13f;
        m.finX = 0.72f, m.finRoot = 7.2f, m.finH = 6.6f, m.finTip = 2.1f, m.finSweep = 40, m.fillet = 5.0f;
        m.stabX = 0.835f, m.stabChord = 3.8f, m.stabTip = 1.3f, m.stabSweepOff = 3.8f, m.stabDih = 0.55f;
        m.wingX = 0.37f, m.wingChord = 6.6f, m.wingSweepOff = 4.4f, m.wingDih = 0.8f;
        m.engX = 0.305f, m.engY = -0.62f, m.engLen = 4.1f, m.engDia = 2.1f;
        m.windowPitch = 0.51f, m.firstWindow = 0.145f, m.lastWindow = 0.755f, m.doors = {0.10f, 0.80f},
        m.exits = {0.445f, 0.47f};
        m.cockpitX0 = 2.1f, m.cockpitX1 = 4.0f;
        m.bulges = {{0.455f, 6.0f, 0.07f, false}};
        out.push_back(m);
    }
    {
        auto m = jet("A321neo", "MC", "Airbus", 2017, 44.5f, 3.95f);
        m.noseLen = 5.4f, m.noseTipY = -0.12f, m.noseK = 1.9f, m.tailLen = 11.5f, m.tailTopY = 0.30f, m.tailBotY = 0.16f;
        m.finX = 0.80f, m.finRoot = 6.2f, m.finH = 5.9f, m.finTip = 2.3f, m.finSweep = 38, m.fillet = 2.4f;
        m.stabX = 0.86f, m.stabChord = 3.6f, m.stabTip = 1.4f, m.stabSweepOff = 3.6f, m.stabDih = 0.5f;
        m.wingX = 0.37f, m.wingChord = 6.4f, m.wingSweepOff = 4.6f, m.wingDih = 0.75f;
        m.engX = 0.305f, m.engY = -0.70f, m.engLen = 4.7f, m.engDia = 2.35f;
        m.firstWindow = 0.125f, m.lastWindow = 0.785f, m.doors = {0.092f, 0.335f, 0.575f, 0.815f};
        m.cockpitX0 = 2.2f, m.cockpitX1 = 4.1f;
        m.bulges = {{0.455f, 6.0f, 0.08f, false}};
        out.push_back(m);
    }

    // Regional turboprops: high wing, T-tail, propellers.
    {
        auto m = jet("ATR 72-600", "CC", "ATR", 2011, 27.2f, 2.8f);
        m.noseLen = 3.3f, m.noseTipY = -0.06f, m.noseK = 2.1f, m.tailLen = 9.0f, m.tailTopY = 0.34f, m.tailBotY = 0.20f;
        m.finX = 0.74f, m.finRoot = 5.0f, m.finH = 4.1f, m.finTip = 2.3f, m.finSweep = 30, m.fillet = 3.6f;
        m.tail = TailKind::T, m.stabChord = 2.3f, m.stabTip = 1.3f, m.stabSweepOff = 0.9f, m.stabDih = 0.1f;
        m.highWing = true, m.wingX = 0.405f, m.wingChord = 2.6f;
        m.engines = EngineKind::Turboprop, m.engX = 0.345f, m.engLen = 5.8f, m.engDia = 1.15f;
        m.propDia = 3.93f, m.propBlades = 6;
        m.windowPitch = 0.76f, m.windowW = 0.27f, m.windowH = 0.36f, m.windowY = 0.06f;
        m.firstWindow = 0.215f, m.lastWindow = 0.715f, m.doors = {0.125f, 0.775f}, m.doorW = 0.75f, m.doorH = 0.62f;
        m.cockpitX0 = 1.5f, m.cockpitX1 = 2.9f;
        // The second bulge lifts the crown to 1.4 + 0.17 = 1.57 m under the wing, just above
        // wingY() at 1.51 m, so the wing joins the body without a gap.
        m.bulges = {{0.47f, 2.8f, 0.13f, false}, {0.45f, 2.6f, 0.06f, true}};
        out.push_back(m);
    }
    {
        auto m = jet("Q400", "CC", "De Havilland Canada", 2000, 32.8f, 2.7f);
        m.noseLen = 3.9f, m.noseTipY = -0.08f, m.noseK = 1.7f, m.tailLen = 9.0f, m.tailTopY = 0.34f, m.tailBotY = 0.20f;
        m.finX = 0.77f, m.finRoot = 5.4f, m.finH = 5.4f, m.finTip = 2.6f, m.finSweep = 33, m.fillet = 3.0f;
        m.tail = TailKind::T, m.stabChord = 2.5f, m.stabTip = 1.4f, m.stabSweepOff = 1.0f, m.stabDih = 0.1f;
        m.highWing = true, m.wingX = 0.375f, m.wingChord = 2.7f;
        m.engines = EngineKind::Turboprop, m.engX = 0.29f, m.engLen = 8.6f, m.engDia = 1.0f;
        m.propDia = 4.1f, m.propBlades = 6;
        m.windowPitch = 0.80f, m.windowW = 0.28f, m.windowH = 0.38f, m.windowY = 0.0f;
        m.firstWindow = 0.16f, m.lastWindow = 0.745f, m.doors = {0.11f, 0.80f}, m.doorW = 0.78f;
        m.cockpitX0 = 1.9f, m.cockpitX1 = 3.5f;
        m.bulges = {{0.42f, 2.8f, 0.05f, true}, {0.43f, 2.6f, 0.05f, false}};
        out.push_back(m);
    }

    // Regional jets.
    {
        auto m = jet("E195-E2", "CC", "Embraer", 2019, 41.5f, 3.2f);
        m.noseLen = 4.6f, m.noseTipY = -0.12f, m.noseK = 1.8f, m.tailLen = 11.0f, m.tailTopY = 0.30f, m.tailBotY = 0.16f;
        m.finX = 0.755f, m.finRoot = 6.0f, m.finH = 5.6f, m.finTip = 2.3f, m.finSweep = 40, m.fillet = 2.2f;
        m.stabX = 0.845f, m.stabChord = 3.4f, m.stabTip = 1.3f, m.stabSweepOff = 3.4f, m.stabDih = 0.45f;
        m.wingX = 0.375f, m.wingChord = 5.6f, m.wingSweepOff = 4.2f, m.wingDih = 0.65f;
        m.engX = 0.315f, m.engY = -0.80f, m.engLen = 4.5f, m.engDia = 2.2f;
        m.windowPitch = 0.56f, m.windowW = 0.25f, m.windowH = 0.38f, m.windowY = 0.07f;
        m.firstWindow = 0.13f, m.lastWindow = 0.775f, m.doors = {0.095f, 0.815f}, m.exits = {0.45f};
        m.cockpitX0 = 2.0f, m.cockpitX1 = 3.7f;
        m.bulges = {{0.45f, 5.2f, 0.08f, false}};
        out.push_back(m);
    }
    {
        auto m = jet("A220-300", "CC", "Airbus", 2016, 38.7f, 3.7f);
        m.noseLen = 5.0f, m.noseTipY = -0.10f, m.noseK = 1.9f, m.tailLen = 11.5f, m.tailTopY = 0.30f, m.tailBotY = 0.16f;
        m.finX = 0.75f, m.finRoot = 6.5f, m.finH = 6.0f, m.finTip = 2.4f, m.finSweep = 40, m.fillet = 2.2f;
        m.stabX = 0.84f, m.stabChord = 3.6f, m.stabTip = 1.4f, m.stabSweepOff = 3.6f, m.stabDih = 0.5f;
        m.wingX = 0.375f, m.wingChord = 6.0f, m.wingSweepOff = 4.4f, m.wingDih = 0.7f;
        m.engX = 0.30f, m.engY = -0.72f, m.engLen = 4.7f, m.engDia = 2.2f;
        m.windowPitch = 0.52f, m.windowW = 0.27f, m.windowH = 0.42f, m.windowY = 0.08f;
        m.firstWindow = 0.14f, m.lastWindow = 0.765f, m.doors = {0.10f, 0.80f}, m.exits = {0.435f, 0.465f};
        m.cockpitX0 = 2.1f, m.cockpitX1 = 4.0f;
        m.bulges = {{0.45f, 5.8f, 0.08f, false}};
        out.push_back(m);
    }

    // Wide-body long haul.
    {
        auto m = jet("777-300ER", "LC", "Boeing", 2004, 73.9f, 6.2f);
        m.noseLen = 8.6f, m.noseTipY = -0.12f, m.noseK = 1.8f, m.tailLen = 20.0f, m.tailTopY = 0.30f, m.tailBotY = 0.14f;
        m.finX = 0.80f, m.finRoot = 10.5f, m.finH = 10.8f, m.finTip = 3.9f, m.finSweep = 40, m.fillet = 3.5f;
        m.stabX = 0.865f, m.stabChord = 6.8f, m.stabTip = 2.4f, m.stabSweepOff = 6.6f, m.stabDih = 0.9f;
        m.wingX = 0.38f, m.wingChord = 11.5f, m.wingSweepOff = 8.0f, m.wingDih = 1.1f;
        m.engX = 0.31f, m.engY = -0.58f, m.engLen = 7.3f, m.engDia = 3.9f;
        m.windowPitch = 0.61f, m.windowW = 0.27f, m.windowH = 0.39f, m.windowY = 0.10f;
        m.firstWindow = 0.105f, m.lastWindow = 0.84f, m.doors = {0.085f, 0.25f, 0.53f, 0.70f, 0.855f}, m.doorW = 1.07f,
        m.doorH = 0.33f;
        m.cockpitX0 = 3.7f, m.cockpitX1 = 6.8f, m.cockpitPanes = 3;
        m.bulges = {{0.45f, 11.0f, 0.07f, false}};
        out.push_back(m);
    }
    {
        auto m = jet("A350-900XWB", "LC", "Airbus", 2015, 66.8f, 5.96f);
        m.noseLen = 8.4f, m.noseTipY = -0.10f, m.noseK = 1.9f, m.tailLen = 18.5f, m.tailTopY = 0.30f, m.tailBotY = 0.15f;
        m.finX = 0.795f, m.finRoot = 9.8f, m.finH = 10.2f, m.finTip = 3.6f, m.finSweep = 38, m.fillet = 3.0f;
        m.stabX = 0.86f, m.stabChord = 6.2f, m.stabTip = 2.2f, m.stabSweepOff = 6.0f, m.stabDih = 0.8f;
        m.wingX = 0.385f, m.wingChord = 11.0f, m.wingSweepOff = 7.6f, m.wingDih = 1.0f;
        m.engX = 0.32f, m.engY = -0.63f, m.engLen = 6.0f, m.engDia = 3.4f;
        m.windowPitch = 0.64f, m.windowW = 0.29f, m.windowH = 0.42f, m.windowY = 0.10f;
        m.firstWindow = 0.11f, m.lastWindow = 0.835f, m.doors = {0.088f, 0.27f, 0.62f, 0.85f}, m.doorW = 1.07f,
        m.doorH = 0.33f;
        m.cockpitX0 = 3.5f, m.cockpitX1 = 6.3f, m.cockpitPanes = 3;
        m.bulges = {{0.46f, 10.5f, 0.07f, false}};
        out.push_back(m);
    }
    {
        auto m = jet("787-9", "LC", "Boeing", 2014, 62.8f, 5.77f);
        m.noseLen = 8.2f, m.noseTipY = -0.06f, m.noseK = 2.0f, m.tailLen = 17.5f, m.tailTopY = 0.30f, m.tailBotY = 0.15f;
        m.finX = 0.79f, m.finRoot = 9.5f, m.finH = 10.0f, m.finTip = 3.4f, m.finSweep = 40, m.fillet = 3.0f;
        m.stabX = 0.86f, m.stabChord = 6.0f, m.stabTip = 2.1f, m.stabSweepOff = 5.8f, m.stabDih = 0.8f;
        m.wingX = 0.39f, m.wingChord = 10.6f, m.wingSweepOff = 7.4f, m.wingDih = 1.0f;
        m.engX = 0.33f, m.engY = -0.62f, m.engLen = 5.6f, m.engDia = 3.3f;
        m.windowPitch = 0.67f, m.windowW = 0.30f, m.windowH = 0.47f, m.windowY = 0.10f;
        m.firstWindow = 0.115f, m.lastWindow = 0.835f, m.doors = {0.09f, 0.28f, 0.62f, 0.855f}, m.doorW = 1.07f,
        m.doorH = 0.34f;
        m.cockpitX0 = 3.5f, m.cockpitX1 = 6.2f, m.cockpitPanes = 4;
        m.bulges = {{0.46f, 10.0f, 0.07f, false}};
        out.push_back(m);
    }

    // Freighters: no cabin windows, a main-deck cargo door.
    {
        auto m = jet("747-8F", "CG", "Boeing", 2011, 76.3f, 6.5f);
        m.noseLen = 8.0f, m.noseTipY = -0.14f, m.noseK = 2.0f, m.tailLen = 21.0f, m.tailTopY = 0.30f, m.tailBotY = 0.14f;
        // A humpH above zero is what switches the upper deck on in rawTop.
        m.humpH = 0.34f, m.humpEnd = 0.245f;
        m.finX = 0.79f, m.finRoot = 11.5f, m.finH = 11.2f, m.finTip = 4.2f, m.finSweep = 45, m.fillet = 3.5f;
        m.stabX = 0.86f, m.stabChord = 8.0f, m.stabTip = 2.8f, m.stabSweepOff = 7.8f, m.stabDih = 1.0f;
        m.wingX = 0.35f, m.wingChord = 13.5f, m.wingSweepOff = 10.0f, m.wingDih = 1.3f;
        m.engX = 0.295f, m.engY = -0.56f, m.engLen = 5.8f, m.engDia = 3.0f, m.engineRows = 2, m.engStepX = 9.0f,
        m.engStepY = 0.9f;
        m.freighter = true, m.doors = {0.12f}, m.doorW = 1.07f, m.doorH = 0.32f, m.cargoDoorX = 0.80f, m.cargoDoorW = 3.4f;
        m.noseDoor = true;
        m.cockpitX0 = 5.0f, m.cockpitX1 = 7.9f, m.cockpitPanes = 3;
        m.bulges = {{0.43f, 13.0f, 0.07f, false}};
        out.push_back(m);
    }
    {
        auto m = jet("A330-200F", "CG", "Airbus", 2010, 58.8f, 5.64f);
        m.noseLen = 7.8f, m.noseTipY = -0.10f, m.noseK = 1.9f, m.tailLen = 16.0f, m.tailTopY = 0.30f, m.tailBotY = 0.15f;
        m.finX = 0.785f, m.finRoot = 9.6f, m.finH = 10.0f, m.finTip = 3.6f, m.finSweep = 40, m.fillet = 3.0f;
        m.stabX = 0.86f, m.stabChord = 6.0f, m.stabTip = 2.2f, m.stabSweepOff = 5.8f, m.stabDih = 0.8f;
        m.wingX = 0.39f, m.wingChord = 10.6f, m.wingSweepOff = 7.4f, m.wingDih = 1.0f;
        m.engX = 0.325f, m.engY = -0.62f, m.engLen = 5.8f, m.engDia = 3.0f;
        m.freighter = true, m.doors = {0.09f}, m.doorW = 1.07f, m.doorH = 0.34f, m.cargoDoorX = 0.22f, m.cargoDoorW = 3.6f;
        m.cockpitX0 = 3.4f, m.cockpitX1 = 6.0f;
        // The nose-gear fairing that levels the freighter's main deck.
        m.bulges = {{0.47f, 10.0f, 0.07f, false}, {0.115f, 4.0f, 0.07f, false}};
        out.push_back(m);
    }
    {
        auto m = jet("777F", "CG", "Boeing", 2009, 63.7f, 6.2f);
        m.noseLen = 8.6f, m.noseTipY = -0.12f, m.noseK = 1.8f, m.tailLen = 19.0f, m.tailTopY = 0.30f, m.tailBotY = 0.14f;
        m.finX = 0.78f, m.finRoot = 10.5f, m.finH = 10.8f, m.finTip = 3.9f, m.finSweep = 40, m.fillet = 3.5f;
        m.stabX = 0.855f, m.stabChord = 6.8f, m.stabTip = 2.4f, m.stabSweepOff = 6.6f, m.stabDih = 0.9f;
        m.wingX = 0.37f, m.wingChord = 11.5f, m.wingSweepOff = 8.0f, m.wingDih = 1.1f;
        m.engX = 0.30f, m.engY = -0.58f, m.engLen = 7.3f, m.engDia = 3.9f;
        m.freighter = true, m.doors = {0.095f}, m.doorW = 1.07f, m.doorH = 0.33f, m.cargoDoorX = 0.80f, m.cargoDoorW = 3.7f;
        m.cockpitX0 = 3.7f, m.cockpitX1 = 6.8f;
        m.bulges = {{0.45f, 11.0f, 0.07f, false}};
        out.push_back(m);
    }

    // Classics.
    {
        auto m = jet("DC-3", "CC", "Douglas", 1936, 19.7f, 2.4f);
        m.classic = true;
        m.nose = NoseKind::Round, m.noseLen = 2.3f, m.noseTipY = -0.02f, m.noseK = 2.0f;
        m.tailLen = 8.8f, m.tailTopY = 0.10f, m.tailBotY = 0.03f;
        // finTip and finSweep stay at their defaults, as the rounded outline is built from root,
        // height and fillet alone.
        m.roundFin = true, m.finX = 0.80f, m.finRoot = 3.9f, m.finH = 2.9f, m.fillet = 2.6f;
        m.stabX = 0.84f, m.stabChord = 2.6f, m.stabTip = 1.4f, m.stabSweepOff = 0.9f, m.stabDih = 0.25f;
        m.wingX = 0.255f, m.wingChord = 4.2f, m.wingSweepOff = 1.6f, m.wingDih = 0.75f;
        m.engines = EngineKind::Radial, m.engX = 0.175f, m.engY = -0.40f, m.engLen = 4.6f, m.engDia = 1.45f;
        m.propDia = 3.5f, m.propBlades = 3;
        m.windowKind = WindowKind::Rect, m.windowPitch = 0.98f, m.windowW = 0.46f, m.windowH = 0.40f, m.windowY = 0.14f;
        m.firstWindow = 0.27f, m.lastWindow = 0.62f, m.doors = {0.71f}, m.doorW = 0.80f, m.doorH = 0.62f;
        m.cockpitX0 = 1.3f, m.cockpitX1 = 2.6f, m.cockpitPanes = 2;
        m.tailWheel = true;
        m.bulges = {{0.36f, 3.0f, 0.04f, false}};
        out.push_back(m);
    }
    {
        auto m = jet("Caravelle 12", "CC", "Sud Aviation", 1971, 36.2f, 3.2f);
        m.classic = true;
        m.noseLen = 4.8f, m.noseTipY = -0.10f, m.noseK = 1.8f, m.tailLen = 10.5f, m.tailTopY = 0.26f, m.tailBotY = 0.13f;
        m.finX = 0.755f, m.finRoot = 5.6f, m.finH = 5.0f, m.finTip = 2.4f, m.finSweep = 36, m.fillet = 3.5f;
        m.tail = TailKind::Cruciform, m.stabHeight = 0.36f, m.stabChord = 3.0f, m.stabTip = 1.3f, m.stabSweepOff = 2.2f,
        m.stabDih = 0.3f;
        m.wingX = 0.33f, m.wingChord = 6.0f, m.wingSweepOff = 3.8f, m.wingDih = 0.7f;
        // The pod starts at 0.665 * 36.2 = 24.1 m, behind the last window position at 22.6 m, so
        // it does not cover the row.
        m.engines = EngineKind::Rear, m.engX = 0.665f, m.engY = 0.20f, m.engLen = 4.9f, m.engDia = 1.5f;
        m.windowKind = WindowKind::Triangle, m.windowPitch = 0.84f, m.windowW = 0.52f, m.windowH = 0.46f, m.windowY = 0.08f;
        m.firstWindow = 0.155f, m.lastWindow = 0.625f, m.doors = {0.11f}, m.doorW = 0.80f;
        m.cockpitX0 = 2.0f, m.cockpitX1 = 3.8f;
        m.bulges = {{0.42f, 5.0f, 0.07f, false}};
        out.push_back(m);
    }
    return out;
}

}  // namespace

const std::vector<AircraftModel>& builtInCatalogue() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The language guarantees a single initialisation even with several threads.
    static const std::vector<AircraftModel> list = makeCatalogue();
    return list;
}

Canvas drawTemplate(const AircraftModel& model, int width, int height, float margin) {
    Canvas canvas(width, height);
    const auto [ops, placement] =
        layout(model, static_cast<float>(width) - 2 * margin, static_cast<float>(height) - 2 * margin,
               static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f);
    render(canvas, ops, placement);
    return canvas;
}

Canvas drawCard(const AircraftModel& model, int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    Canvas card(width, height);
    const Colour sky0{0.80f, 0.87f, 0.94f, 1}, sky1{0.95f, 0.97f, 0.99f, 1};
    card.fill(Path::rect(0, 0, w, h), [&](Vec2 p) {
        const float t = clamp01(p.y / h);
        // A white glow centred on the card, strongest at y = 0 and gone at the top. At the left
        // and right edges it has dropped to about an eighth.
        const float glow = std::exp(-((p.x - w * 0.5f) * (p.x - w * 0.5f)) / (w * w * 0.12f));
        return mix(mix(sky0, sky1, t), Colour{1, 1, 1, 1}, 0.35f * glow * (1 - t));
    });

    const auto [ops, placement] = layout(model, w * 0.90f, h * 0.58f, w * 0.5f, h * 0.54f);
    // The aircraft gets a canvas of its own because Atop and Behind depend on what is already
    // there. On the filled sky, Atop lines could spill past the airframe and the propeller disc
    // would end up hidden behind it.
    Canvas plane(width, height);
    render(plane, ops, placement);

    // A soft shadow below the aircraft gives the pale airframe an edge against the pale sky.
    Canvas shadow(width, height);
    {
        std::vector<Op> silhouette;
        Placement down = placement;
        // Lowers the shadow by 3.5% of the card height, 10.5 pixels on a card 300 high.
        down.origin.y -= h * 0.035f;
        for (const auto& op : ops)
            if (op.blend == Blend::Over || op.blend == Blend::Behind)
                silhouette.push_back({op.path, [](Vec2) { return Colour{0.10f, 0.16f, 0.25f, 0.30f}; }, Blend::Over});
        render(shadow, silhouette, down);
        shadow.blur(3, 2);
    }
    // The shadow goes on before the aircraft, so it shows only where the airframe does not cover
    // it.
    card.composite(shadow);
    card.composite(plane);
    return card;
}

}  // namespace ag
