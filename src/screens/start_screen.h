#pragma once
// The start screen: the product name, a tagline, a built-in aircraft painted through the livery
// view, and a language button. Screen 0 until the boot screen takes its place.
#include <filesystem>
#include <string>

#include "platform/node.h"
#include "platform/result.h"
#include "platform/texture.h"

namespace eng {
class Runtime;
class Label;
class LiveryView;
}  // namespace eng

namespace dapple {

// The template images of one built-in aircraft.
struct BuiltinAircraft {
    int id = 0;
    eng::TexturePtr image;  // "_BlendTex": the shading image, alpha = the aircraft
    eng::TexturePtr mask;   // "_AlphaMap"
};

// The first aircraft of AircraftFullData/index.json below `assetDir`.
eng::Result<BuiltinAircraft> loadFirstBuiltinAircraft(const std::filesystem::path& assetDir);

// The demo paint the start screen shows: a cheat line placed by the mask's fuselage, and the fin.
eng::TexturePtr makeDemoLivery(const eng::Texture* mask, int width = eng::kLiveryWidth, int height = eng::kLiveryHeight);

class StartScreen : public eng::Component {
public:
    eng::Label* title = nullptr;
    eng::Label* tagline = nullptr;
    eng::Label* languageLabel = nullptr;
    eng::LiveryView* planeView = nullptr;

    // en -> fr -> es -> en; every label follows.
    void switchLanguage();
};

void buildStartScreen(eng::Runtime& rt);

}  // namespace dapple
