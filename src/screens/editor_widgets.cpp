/*
 * Builds the basic controls of the editor's screens and draws two small textures in code. The
 * builders add a child node to the given parent, set up its components and return the main one, so
 * callers can go on adjusting it. Button and slider are put together from sprite(), so depths are
 * relative: parts that belong on top get the base depth plus one or two. The textures are computed
 * pixel by pixel and must be applied once after the last pixel.
 */
#include <algorithm>
#include <cmath>

#include "screens/editor_build.h"

namespace editorui {

using namespace theme;

eng::Widget* fillRect(eng::Node* parent, const std::string& name, eng::Vec2 size, eng::Vec3 pos, eng::Colour colour,
                      int depth) {
    return eng::addFill(parent, name, size, pos, colour, depth);
}

eng::Sprite* sprite(eng::Node* parent, const std::string& name, const std::string& spriteName, eng::Vec2 size,
                    eng::Vec3 pos, int depth, eng::Colour colour, bool sliced) {
    return eng::addSprite(parent, name, spriteName, size, pos, depth, colour,
                          sliced ? eng::SpriteType::Sliced : eng::SpriteType::Simple);
}

eng::Label* label(eng::Node* parent, const std::string& name, const std::string& term, float fontSize, eng::Vec3 pos,
                  int depth, eng::TextAlign align) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* l = n->addComponent<eng::Label>();
    l->fontSize = fontSize;
    l->depth = depth;
    l->alignment = align;
    // Moves the pivot to the edge that the text is aligned to, so pos means the left end of a
    // left-aligned label and the right end of a right-aligned one.
    if (align == eng::TextAlign::Left) l->pivot = {0, 0.5f};
    if (align == eng::TextAlign::Right) l->pivot = {1, 0.5f};
    // An empty term leaves the label blank, for callers that fill it with setText().
    if (!term.empty()) l->setTerm(term);
    return l;
}

// A blue rounded button with a white icon.
eng::Button* button(eng::Node* parent, const std::string& name, eng::Vec3 pos, eng::Vec2 size,
                    const std::string& icon, std::function<void()> onClick, int depth,
                    eng::Sprite** iconOut) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* b = roundedButton(n, size, kBlue, kHover, depth);
    b->disabledColor = kDisabled;
    // Callers may pass no action and add one later.
    if (onClick) b->onClick.add(std::move(onClick));
    if (!icon.empty()) {
        // The icon takes 60 percent of the shorter side: a button of 100 by 40 gets one of 24 by
        // 24.
        const float side = std::min(size.x, size.y) * 0.6f;
        auto* s = sprite(n, "Icon", icon, {side, side}, {}, depth + 1);
        // Written just when an icon is made, so the caller should start its pointer at null and
        // test it.
        if (iconOut) *iconOut = s;
    }
    return b;
}

// A horizontal slider: track, blue fill growing from the left, round thumb.
eng::Slider* slider(eng::Node* parent, const std::string& name, eng::Vec3 pos, float length, int depth) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* col = n->addComponent<eng::BoxCollider>();
    col->size = {length + 24, 44};  // touch-sized, the thumb's overhang included
    auto* track = sprite(n, "Track", "slider_track", {length, 10}, {}, depth, rgb(70, 96, 120), true);
    (void)track;
    auto* fg = sprite(n, "Fill", "slider_track", {length, 10}, {-length / 2, 0, 0}, depth + 1, kBlue, true);
    // The pivot on the left end, together with the position at -length / 2, makes a change of
    // width grow the fill to the right.
    fg->pivot = {0, 0.5f};
    auto* thumb = sprite(n, "Thumb", "slider_thumb", {28, 28}, {}, depth + 2);
    auto* s = n->addComponent<eng::Slider>();
    s->foregroundWidget = fg;
    s->foregroundLength = length;
    s->thumb = thumb->node();
    s->track = {-length / 2, -20, length, 40};
    return s;
}

// The on-canvas cursor: a white ring with a dark edge, readable over any paint.
eng::TexturePtr ringTexture(int size) {
    auto t = eng::Texture::create(size, size);
    // The radius stops 3 pixels short of the border, because the dark edge reaches 2.5 pixels
    // beyond it and would otherwise be cut off.
    const float c = size / 2.f, r = size / 2.f - 3.f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
            // Full within half a pixel of the circle and gone at 1.5. The dark band below is a
            // pixel wider on both sides, which leaves an edge around the white.
            const float white = std::clamp(1.5f - std::fabs(d - r), 0.f, 1.f);
            const float dark = std::clamp(2.5f - std::fabs(d - r), 0.f, 1.f);
            const float a = std::max(white, dark * 0.7f);
            // Blends from 255 in the white to 30 in the edge; half white gives 142.
            const auto v = static_cast<std::uint8_t>(255 * (white > 0 ? white : 0.f) + 30 * (1 - white));
            t->setPixel32(x, y, {v, v, v, static_cast<std::uint8_t>(std::nearbyint(a * 255))});
        }
    t->apply();
    return t;
}

// Used when the built-in tip is missing: white, soft round falloff in alpha.
eng::TexturePtr softTip() {
    const int n = 128;
    auto t = eng::Texture::create(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float d = std::hypot(x + 0.5f - n / 2.f, y + 0.5f - n / 2.f) / (n / 2.f);
            // Opaque up to 55 percent of the radius, then falling to nothing at the rim.
            const float a = std::clamp((1.f - d) / 0.45f, 0.f, 1.f);
            // The cubic eases both ends of the fall: at 0.775 of the radius a is 0.5, and so is
            // the alpha.
            t->setPixel32(x, y, {255, 255, 255, static_cast<std::uint8_t>(std::nearbyint(a * a * (3 - 2 * a) * 255))});
        }
    t->apply();
    return t;
}

void popIn(eng::Node* n, float duration) {
    auto* t = n->addComponent<eng::TweenScale>();
    t->from = {0.6f, 0.6f, 1};
    t->to = {1, 1, 1};
    t->duration = duration;
    t->easing = eng::Easing::EaseOut;
}

}  // namespace editorui
