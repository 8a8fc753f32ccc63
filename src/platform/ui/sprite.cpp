/*
 * Loads sprite atlases from a JSON table with its image, caches them by path, and emits the quads
 * for sprites and textures. A Sprite looks its name up when it is measured or drawn, first in its
 * own atlas and otherwise in the library's default one, so sprites can be set up before the atlas
 * is there. Atlas::parse checks rectangles and borders against the image once, and Sprite::collect
 * relies on that when it cuts a sprite into nine cells.
 */
#include "sprite.h"

#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/debug.h"
#include "platform/device.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"

namespace eng {

// ---- Atlas ----

namespace {

// Expects an integer value. Unsigned numbers are tested on their own because one above the int64
// range would turn negative in the signed read below and could pass.
bool fitsInt(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX);
    const auto i = v.get<std::int64_t>();
    return i >= INT_MIN && i <= INT_MAX;
}

}  // namespace

// The result points into the atlas, so it must not outlive it.
const AtlasSprite* Atlas::find(const std::string& name) const {
    auto it = sprites.find(name);
    return it == sprites.end() ? nullptr : &it->second;
}

Rect Atlas::uvOf(const RectInt& p) const {
    // Without an image there is no size to divide by, so the full texture range is returned.
    // Otherwise {64, 0, 32, 32} in a 256x128 image becomes {0.25, 0, 0.125, 0.25}.
    if (!texture || texture->empty()) return {0, 0, 1, 1};
    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    return {p.x / tw, p.y / th, p.w / tw, p.h / th};
}

// One bad entry fails the whole atlas, with the sprite's name in the error.
Result<std::shared_ptr<Atlas>> Atlas::parse(const std::string& jsonText, TexturePtr texture) {
    if (!texture || texture->empty()) return Error{"atlas has no image"};
    // The last argument turns exceptions off; broken text comes back as a discarded value instead.
    auto doc = nlohmann::json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return Error{"atlas table is not valid JSON"};
    auto it = doc.find("sprites");
    if (it == doc.end() || !it->is_object()) return Error{"atlas table has no \"sprites\" object"};
    auto atlas = std::make_shared<Atlas>();
    atlas->texture = std::move(texture);
    const int tw = atlas->texture->width(), th = atlas->texture->height();
    for (auto& [name, v] : it->items()) {
        auto num = [&](const char* k) -> std::optional<int> {
            auto f = v.find(k);
            // Out-of-range numbers would wrap to some other, valid-looking value.
            if (f == v.end() || !f->is_number_integer() || !fitsInt(*f)) return std::nullopt;
            return f->get<int>();
        };
        if (!v.is_object()) return Error{"atlas sprite \"" + name + "\" is not an object"};
        auto x = num("x"), y = num("y"), w = num("w"), h = num("h");
        if (!x || !y || !w || !h) return Error{"atlas sprite \"" + name + "\" needs integer x, y, w and h"};
        // Written as w > tw - x because x + w could overflow for large numbers; x is known not to
        // be negative by then. In an image 256 wide, x = 250 leaves 6, so w = 10 is refused.
        if (*x < 0 || *y < 0 || *w <= 0 || *h <= 0 || *w > tw - *x || *h > th - *y)
            return Error{"atlas sprite \"" + name + "\" lies outside the atlas image"};
        AtlasSprite s;
        s.name = name;
        s.rect = {*x, *y, *w, *h};
        if (auto b = v.find("border"); b != v.end()) {
            if (!b->is_array() || b->size() != 4) return Error{"atlas sprite \"" + name + "\" border needs 4 numbers"};
            for (int i = 0; i < 4; ++i) {
                if (!(*b)[i].is_number_integer() || !fitsInt((*b)[i]) || (*b)[i].get<int>() < 0)
                    return Error{"atlas sprite \"" + name + "\" border must be non-negative integers"};
                // The order is left, bottom, right, top, as Sprite::collect reads it.
                s.border[i] = (*b)[i].get<int>();
            }
            // Borders may use up the sprite exactly, which leaves its centre without pixels.
            if (s.border[0] > *w - s.border[2] || s.border[1] > *h - s.border[3])
                return Error{"atlas sprite \"" + name + "\" border is larger than the sprite"};
        }
        atlas->sprites.emplace(name, std::move(s));
    }
    return atlas;
}

Result<std::shared_ptr<Atlas>> Atlas::load(const std::filesystem::path& json) {
    std::ifstream in(json, std::ios::binary);
    if (!in) return Error{"cannot read atlas table " + json.string()};
    std::stringstream ss;
    ss << in.rdbuf();
    auto png = json;
    // The image sits beside the table under the same name: ui.json goes with ui.png.
    png.replace_extension(".png");
    auto tex = loadImageFile(png);
    if (!tex) return Error{"cannot load atlas image " + png.string() + ": " + tex.error()};
    (*tex)->name = png.filename().string();
    auto atlas = parse(ss.str(), *tex);
    if (!atlas) return Error{json.string() + ": " + atlas.error()};
    return atlas;
}

// ---- AtlasLibrary ----

AtlasLibrary::AtlasLibrary(std::filesystem::path assetRoot) : root_(std::move(assetRoot)) {}

std::filesystem::path AtlasLibrary::defaultAssetRoot() { return Paths::findAssetDir(); }

AtlasLibrary& AtlasLibrary::ensure(Runtime& rt) {
    if (auto* a = rt.platform().get<AtlasLibrary>()) return *a;
    auto lib = std::make_shared<AtlasLibrary>();
    rt.platform().set<AtlasLibrary>(lib);
    return *lib;
}

// The cache key is the path as given, before root_ is put in front, so a relative and an absolute
// spelling of one file are loaded separately. Failures are not cached, and the next call tries the
// file again.
Result<AtlasPtr> AtlasLibrary::get(const std::string& path) {
    if (auto it = cache_.find(path); it != cache_.end()) return it->second;
    std::filesystem::path p(path);
    if (p.is_relative()) p = root_ / p;
    auto atlas = Atlas::load(p);
    if (!atlas) return Error{atlas.error()};
    cache_[path] = *atlas;
    return *atlas;
}

void AtlasLibrary::add(const std::string& path, AtlasPtr atlas) {
    // Replaces an atlas cached under this path. Sprites without an atlas of their own pick up a
    // new default at their next lookup.
    cache_[path] = std::move(atlas);
    if (path == defaultAtlasPath) defaultFailed_ = false;
}

AtlasPtr AtlasLibrary::defaultAtlas() {
    // The cache is asked before the failure flag, so an atlas that arrived by another way is still
    // found.
    if (auto it = cache_.find(defaultAtlasPath); it != cache_.end()) return it->second;
    if (defaultFailed_) return nullptr;
    auto a = get(defaultAtlasPath);
    if (!a) {
        // Sprites ask again whenever they are drawn; the flag keeps a missing file from being
        // read, and warned about, each time.
        defaultFailed_ = true;
        Debug::LogWarning("UI atlas unavailable: " + a.error());
        return nullptr;
    }
    return *a;
}

// ---- Sprite ----

AtlasPtr Sprite::resolvedAtlas() {
    if (atlas) return atlas;
    // The runtime is reached through the node, so a sprite not yet on one can use just its own
    // atlas.
    if (!node()) return nullptr;
    if (auto* lib = runtime().platform().get<AtlasLibrary>()) return lib->defaultAtlas();
    return nullptr;
}

const AtlasSprite* Sprite::sprite() {
    if (spriteName.empty()) return nullptr;
    auto a = resolvedAtlas();
    const AtlasSprite* s = a ? a->find(spriteName) : nullptr;
    // insert().second is true the first time a name goes in, so a sprite drawn over and over warns
    // once for it. Without an atlas there is no warning about the name.
    if (!s && a && warned_.insert(spriteName).second) Debug::LogWarning("no sprite \"" + spriteName + "\" in the UI atlas");
    return s;
}

void Sprite::makePixelPerfect() {
    // One UI unit per atlas pixel; an unknown sprite leaves the size alone.
    if (const AtlasSprite* s = sprite()) size = {static_cast<float>(s->rect.w), static_cast<float>(s->rect.h)};
}

void Sprite::collect(DrawList& out, float parentAlpha) {
    const AtlasSprite* s = sprite();
    if (!s) {
        // With no sprite to show, the node is drawn as a plain widget.
        Widget::collect(out, parentAlpha);
        return;
    }
    // Not null here, since sprite() found its entry through the same lookup.
    auto a = resolvedAtlas();
    const Rect r = localRect();
    if (type == SpriteType::Simple || !s->sliced()) {
        addQuad(out, r, a->uvOf(s->rect), a->texture, parentAlpha);
        return;
    }
    // Nine cells: borders keep their size (shrunk together when the widget is smaller than them).
    float l = static_cast<float>(s->border[0]), b = static_cast<float>(s->border[1]);
    float rr = static_cast<float>(s->border[2]), t = static_cast<float>(s->border[3]);
    // Borders of 30 and 10 in a widget 20 wide get k = 20 / 40 = 0.5 and become 15 and 5, so they
    // meet without overlapping.
    if (l + rr > std::abs(r.w) && l + rr > 0) {
        const float k = std::abs(r.w) / (l + rr);
        l *= k;
        rr *= k;
    }
    if (b + t > std::abs(r.h) && b + t > 0) {
        const float k = std::abs(r.h) / (b + t);
        b *= k;
        t *= k;
    }
    // Widget edges in UI units, paired index by index with the atlas edges in pxs and pys. A 64
    // pixel sprite with borders of 16, drawn 200 wide from x = -100, has edges -100, -84, 84, 100
    // against 0, 16, 48, 64: its 32 middle pixels stretch over 168 units.
    const float xs[4] = {r.x, r.x + l, r.x + r.w - rr, r.x + r.w};
    const float ys[4] = {r.y, r.y + b, r.y + r.h - t, r.y + r.h};
    const RectInt& p = s->rect;
    // These use the unshrunk borders, so a small widget squeezes the border art and does not crop
    // it.
    const int pxs[4] = {p.x, p.x + s->border[0], p.x + p.w - s->border[2], p.x + p.w};
    const int pys[4] = {p.y, p.y + s->border[1], p.y + p.h - s->border[3], p.y + p.h};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && !fillCenter) continue;
            const Rect cell{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
            // A zero border, or borders that fill the widget, leave cells without area.
            if (cell.w <= 0 || cell.h <= 0) continue;
            const RectInt src{pxs[col], pys[row], pxs[col + 1] - pxs[col], pys[row + 1] - pys[row]};
            addQuad(out, cell, a->uvOf(src), a->texture, parentAlpha);
        }
}

// ---- TextureView ----

void TextureView::makePixelPerfect() {
    if (texture) size = {static_cast<float>(texture->width()), static_cast<float>(texture->height())};
}

void TextureView::collect(DrawList& out, float parentAlpha) {
    // Unlike Sprite, a view without a texture draws nothing at all.
    if (!texture) return;
    addQuad(out, localRect(), uvRect, texture, parentAlpha);
}

Widget* addFill(Node* parent, const std::string& name, Vec2 size, Vec3 pos, Colour colour, int depth) {
    Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* w = n->addComponent<Widget>();
    w->fill = true;
    w->size = size;
    w->colour = colour;
    w->depth = depth;
    return w;
}

// The name is not checked here; an unknown one shows up as a warning when the sprite is first
// looked up in an atlas.
Sprite* addSprite(Node* parent, const std::string& name, const std::string& spriteName, Vec2 size, Vec3 pos,
                  int depth, Colour colour, SpriteType type) {
    Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* s = n->addComponent<Sprite>();
    s->spriteName = spriteName;
    s->size = size;
    s->depth = depth;
    s->colour = colour;
    s->type = type;
    return s;
}

}  // namespace eng
