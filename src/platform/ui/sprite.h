#pragma once
// Atlas sprites (simple or 9-sliced) and texture views.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/render.h"
#include "platform/result.h"
#include "platform/texture.h"
#include "widget.h"

namespace eng {

class Runtime;

struct AtlasSprite {
    std::string name;
    RectInt rect;                 // atlas pixels, x/y from the bottom-left
    std::array<int, 4> border{};  // left, bottom, right, top, in pixels
    bool sliced() const { return border[0] > 0 || border[1] > 0 || border[2] > 0 || border[3] > 0; }
};

// An atlas image with named rectangles: atlas.png + atlas.json
// {"sprites":{"name":{"x":0,"y":0,"w":10,"h":10,"border":[l,b,r,t]}}}.
class Atlas {
public:
    TexturePtr texture;
    std::map<std::string, AtlasSprite> sprites;

    const AtlasSprite* find(const std::string& name) const;
    // Texture coordinates (0..1, v up) of a pixel rect of the atlas.
    Rect uvOf(const RectInt& pixels) const;

    // Loads the json and the png of the same name beside it.
    static Result<std::shared_ptr<Atlas>> load(const std::filesystem::path& json);
    // Reads the sprite table; rects must lie inside the texture.
    static Result<std::shared_ptr<Atlas>> parse(const std::string& jsonText, TexturePtr texture);
};
using AtlasPtr = std::shared_ptr<Atlas>;

// Service: atlases by path, loaded once.
class AtlasLibrary {
public:
    explicit AtlasLibrary(std::filesystem::path assetRoot = defaultAssetRoot());
    // The app's asset folder (Paths::findAssetDir).
    static std::filesystem::path defaultAssetRoot();
    static AtlasLibrary& ensure(Runtime& rt);

    // `path`: the atlas json, relative to the asset root (or absolute). Failures are not cached.
    Result<AtlasPtr> get(const std::string& path);
    // Puts an atlas in the cache under a path (built in code, tests).
    void add(const std::string& path, AtlasPtr atlas);
    // The app's atlas ("ui/atlas.json"); null (logged once) when it cannot load.
    AtlasPtr defaultAtlas();
    std::string defaultAtlasPath = "ui/atlas.json";
    const std::filesystem::path& assetRoot() const { return root_; }

private:
    std::filesystem::path root_;
    std::map<std::string, AtlasPtr> cache_;
    bool defaultFailed_ = false;
};

enum class SpriteType { Simple, Sliced };

class Sprite : public Widget {
public:
    AtlasPtr atlas;          // null: the AtlasLibrary's default atlas
    std::string spriteName;  // an unknown name draws nothing (logged once per name)
    SpriteType type = SpriteType::Simple;
    bool fillCenter = true;  // sliced: draw the middle cell

    // The sprite record, or null.
    const AtlasSprite* sprite();
    // The atlas in use (the default one when `atlas` is null).
    AtlasPtr resolvedAtlas();
    // Size = the sprite's pixel size.
    void makePixelPerfect();

    void collect(DrawList& out, float parentAlpha) override;

private:
    std::set<std::string> warned_;
};

// A child of `parent` at `pos`: a plain rectangle of `colour`.
Widget* addFill(Node* parent, const std::string& name, Vec2 size, Vec3 pos, Colour colour, int depth);
// A child of `parent` at `pos` showing the sprite `spriteName` at `size`.
Sprite* addSprite(Node* parent, const std::string& name, const std::string& spriteName, Vec2 size, Vec3 pos,
                  int depth, Colour colour = Colour::white(), SpriteType type = SpriteType::Simple);

// Draws a texture (a layer, a preview, a thumbnail) over the widget rect.
class TextureView : public Widget {
public:
    TexturePtr texture;       // null draws nothing
    Rect uvRect{0, 0, 1, 1};  // part of the texture shown; negative w/h mirror it
    MaterialPtr material;     // how the renderer composes it (named inputs "_BlendTex", "_AlphaMap")

    // Size = the texture's pixel size.
    void makePixelPerfect();

    void collect(DrawList& out, float parentAlpha) override;
};

}  // namespace eng
