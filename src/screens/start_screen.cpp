/*
 * Builds the start screen as a node tree under one root and loads what it shows from the asset
 * folder. buildStartScreen puts the StartScreen component on the root first, then fills its
 * pointers as the labels and the aircraft view are created. The shading image and mask come from
 * loadFirstBuiltinAircraft, and that mask also goes to makeDemoLivery, which works out from it
 * where to paint. A missing emblem or aircraft leaves the rest of the screen in place. Once built,
 * the language button reaches switchLanguage through the component.
 */
#include "screens/start_screen.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/config.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/image_codec.h"
#include "platform/livery_view.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/ui.h"

namespace dapple {
namespace {

eng::Colour rgb(int r, int g, int b) { return {r / 255.f, g / 255.f, b / 255.f, 1}; }

eng::Label* addLabel(eng::Node* parent, const std::string& name, const std::string& term, float size,
                     eng::Vec2 pos) {
    eng::Node* n = parent->runtime().createNode(name, parent);
    n->localPosition = {pos.x, pos.y, 0};
    auto* l = n->addComponent<eng::Label>();
    l->fontSize = size;
    l->depth = 10;
    l->setTerm(term);
    return l;
}

}  // namespace

// Only the first entry of "ids" is checked and used, and it names the folder that holds both
// images. An unreadable index, a wrong shape or a missing image comes back as an error, not as a
// partly filled aircraft.
eng::Result<BuiltinAircraft> loadFirstBuiltinAircraft(const std::filesystem::path& assetDir) {
    const auto dir = assetDir / "AircraftFullData";
    auto text = eng::readTextFile(dir / "index.json");
    if (!text) return eng::Error{text.error()};
    // With exceptions turned off, malformed JSON gives a discarded value, which the test below has
    // to catch before "ids" is looked up.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("ids") || !j["ids"].is_array() || j["ids"].empty() ||
        !j["ids"][0].is_number_integer())
        return eng::Error{"no aircraft listed in " + (dir / "index.json").string()};
    BuiltinAircraft a;
    a.id = j["ids"][0].get<int>();
    const auto folder = dir / std::to_string(a.id);
    auto image = eng::loadImageFile(folder / "mainTexture.png");
    if (!image) return eng::Error{image.error()};
    auto mask = eng::loadImageFile(folder / "mask.png");
    if (!mask) return eng::Error{mask.error()};
    a.image = *image;
    a.mask = *mask;
    return a;
}

// Row 0 is the bottom, so `top` is the larger number. Without a mask, with one of another size, or
// when the sampled column is empty, the band from a quarter to three quarters of the height stands
// in for the fuselage.
eng::TexturePtr makeDemoLivery(const eng::Texture* mask, int width, int height) {
    auto t = eng::Texture::create(width, height);
    // Where the fuselage is: the first run of the mask from the top, in a column behind the wing.
    int top = height * 3 / 4, bottom = height / 4;
    if (mask && mask->width() == width && mask->height() == height) {
        const int x = width * 55 / 100;
        int y = height - 1;
        while (y >= 0 && mask->getPixel32(x, y).a == 0) --y;
        if (y > 0) {
            top = y;
            while (y >= 0 && mask->getPixel32(x, y).a > 0) --y;
            // The scan stops one row below the run, so the run's lowest row is y + 1.
            bottom = y + 1;
        }
    }
    // The floor of 8 rows keeps the integer percentages below from shrinking to nothing; at 8 the
    // blue line is still 2 rows thick.
    const int h = std::max(top - bottom, 8);
    // A cheat line through the windows with a thin red line under it, and a blue fin; the mask
    // keeps the paint on the aircraft and the shading shows through it.
    const int lineTop = top - h * 30 / 100, lineBottom = top - h * 50 / 100;
    // For top 600 and bottom 500, h is 100: blue fills rows 550 to 569, then after a gap of 5 rows
    // red fills 538 to 544.
    const int redTop = lineBottom - std::max(h / 20, 2), redBottom = redTop - std::max(h / 14, 3);
    const eng::Colour32 blue{54, 165, 235, 255}, red{220, 40, 60, 255};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            eng::Colour32 c{0, 0, 0, 0};
            if (y < lineTop && y >= lineBottom) c = blue;
            else if (y < redTop && y >= redBottom) c = red;
            else if (y > top + 2 && x > width * 3 / 5) c = blue;  // the fin
            if (c.a) t->setPixel32(x, y, c);
        }
    t->apply();
    return t;
}

// Any language other than en or fr goes to en, so a setting outside the cycle joins it at the
// first press. Without a localisation service the press does nothing.
void StartScreen::switchLanguage() {
    auto* loc = runtime().platform().get<eng::Localisation>();
    if (!loc) return;
    const std::string& cur = loc->language();
    loc->setLanguage(cur == "en" ? "fr" : cur == "fr" ? "es" : "en");
}

void buildStartScreen(eng::Runtime& rt) {
    eng::Node* root = rt.createNode("UI Root");
    root->addComponent<eng::UIRoot>();
    eng::SceneDrawer::ensure(rt).background = rgb(18, 32, 46);
    auto* screen = root->addComponent<StartScreen>();

    const auto* paths = rt.platform().get<eng::Paths>();
    const std::filesystem::path assetDir = paths ? paths->assetDir : eng::Paths::findAssetDir();

    // The emblem over the name, when the asset generator has drawn it.
    if (auto logo = eng::loadImageFile(assetDir / "ui" / "logo.png")) {
        eng::Node* n = rt.createNode("Logo", root);
        n->localPosition = {0, 268, 0};
        auto* v = n->addComponent<eng::TextureView>();
        v->texture = *logo;
        v->size = {120, 120};
        v->depth = 5;
    }
    screen->title = addLabel(root, "Title", "App/Name", 56, {0, 175});
    screen->tagline = addLabel(root, "Tagline", "App/Tagline", 22, {0, 125});
    screen->tagline->colour = rgb(190, 210, 225);

    // The aircraft, painted through the same compositor as the editor.
    eng::Node* plane = rt.createNode("planeSprite", root);
    plane->localPosition = {0, -40, 0};
    auto* view = plane->addComponent<eng::LiveryView>();
    view->depth = 2;
    screen->planeView = view;
    auto aircraft = loadFirstBuiltinAircraft(assetDir);
    if (aircraft) {
        auto mat = std::make_shared<eng::Material>();
        mat->textures["_BlendTex"] = aircraft->image;
        mat->textures["_AlphaMap"] = aircraft->mask;
        view->material = mat;
        eng::Node* layerNode = rt.createNode("layer 1", plane);
        auto* layer = layerNode->addComponent<eng::CanvasLayer>();
        // The paint is made at the shading image's size, and the mask guides the stripes only if
        // it has that same size.
        layer->texture = makeDemoLivery(aircraft->mask.get(), aircraft->image->width(), aircraft->image->height());
        auto layerMat = std::make_shared<eng::Material>();
        layerMat->shader = "normal";
        layerMat->textures = mat->textures;
        layer->material = layerMat;
    } else {
        eng::Debug::LogError("start screen: " + aircraft.error());
    }

    // Language button.
    eng::Node* button = rt.createNode("LanguageButton", root);
    button->localPosition = {0, -270, 0};
    auto* sprite = button->addComponent<eng::Sprite>();
    sprite->spriteName = "bt_blc";
    sprite->type = eng::SpriteType::Sliced;
    sprite->size = {320, 64};
    sprite->colour = rgb(54, 165, 235);
    sprite->depth = 20;
    button->addComponent<eng::BoxCollider>();
    auto* b = button->addComponent<eng::Button>();
    b->defaultColor = rgb(54, 165, 235);
    b->hoverColor = rgb(88, 184, 242);
    b->pressedColor = rgb(25, 74, 105);
    b->normalSprite = "bt_blc";
    b->hoverSprite = "bt_blc";
    b->pressedSprite = "bt_blc_appuye";
    b->onClick.add([screen] { screen->switchLanguage(); });
    screen->languageLabel = addLabel(button, "Label", "App/SwitchLanguage", 20, {0, 0});
    // addLabel gives depth 10, below the button plate's 20, so the label is raised to show over
    // it.
    screen->languageLabel->depth = 21;
}

}  // namespace dapple
