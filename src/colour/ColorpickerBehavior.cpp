/*
 * Keeps the colour panel's controls in step with one current colour. Sliders, mode buttons, the
 * submitted code and clicked swatches hand their colour to the field's select, and its change
 * event comes back to onFieldChanged, which stores the colour, repaints the slider strips,
 * refreshes the sliders and code and passes the colour to the layer manager. That return path
 * exists once wire has linked the events, so wire goes before start, which selects the first
 * colour. The canSlider flag stops the refreshed sliders from starting the round again. Separate
 * components tint a row of random hues and toggle the panel.
 */
#include "colour/ColorpickerBehavior.h"

#include <cctype>
#include <cmath>

#include "canvas/NewLayerManager.h"
#include "platform/colour_convert.h"
#include "platform/runtime.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ui.h"
#include "tools/DappleTool.h"

namespace {
constexpr float kSwitchSeconds = 0.4f;
constexpr int kGradientWidth = 256;
constexpr int kSwatchesPerRow = 10;
constexpr float kSwatchStep = 30;

eng::Colour opaque(float r, float g, float b) { return {r, g, b, 1}; }
}  // namespace

// ---- start ----

void ColorpickerBehavior::wire() {
    for (eng::TextureView* v : {redSprite, greenSprite, blueSprite, satSprite, valSprite, hueSprite})
        if (v && !v->texture) v->texture = eng::Texture::create(kGradientWidth, 1);
    // The hue strip depends on no colour, so it is painted just once. Dividing by 255 makes the
    // first pixel hue 0 and the last hue 1, both red.
    if (hueSprite) {
        std::vector<eng::Colour32> px(kGradientWidth);
        for (int i = 0; i < kGradientWidth; ++i) px[i] = eng::hsvToRgb(i / float(kGradientWidth - 1), 1, 1).to32();
        hueSprite->texture->setPixels32(px);
        hueSprite->texture->apply();
    }
    if (colorPicker) colorPicker->onValueChange.add(this, "picker.field", [this](const eng::Colour& c) { onFieldChanged(c); });
    for (eng::Slider* s : {sliderRed, sliderGreen, sliderBlue, sliderHue, sliderSat, sliderVal}) {
        if (!s) continue;
        const std::string name = s == sliderRed     ? "red"
                                 : s == sliderGreen ? "green"
                                 : s == sliderBlue  ? "blue"
                                 : s == sliderHue   ? "hue"
                                 : s == sliderSat   ? "sat"
                                                    : "val";
        s->onChange.add(this, "picker.slider", [this, name](float v) { listenToColorChange(name, v); });
    }
    if (switchRGBHSV) {
        switchRGBHSV->onChange.add(this, "picker.switch", [this](float) { listenToValueChange(); });
        switchRGBHSV->onDragFinished.add(this, "picker.switch", [this] { switchRGBorHSV(); });
    }
    if (hexInput) hexInput->onSubmit.add(this, "picker.hex", [this](const std::string& code) { submitHexColor(code); });
}

void ColorpickerBehavior::start() {
    if (started_) return;
    started_ = true;
    // A panel without the switch works in RGB; with one, a value of 0.5 or more means RGB, so 0.9
    // starts in RGB and 0.1 in HSV.
    colorPickerMode = !switchRGBHSV || switchRGBHSV->value() >= 0.5f ? "rgb" : "hsv";
    if (layerManager) currentColor = layerManager->selectedColor;
    showGroups();
    styleModeButtons();
    // The field opens on the colour the brush already has (opaque red for a new editor).
    if (colorPicker) colorPicker->select(currentColor);
    if (hexInput) hexInput->setValue(DappleTool::ColorToHexRGB(currentColor));
    layoutSwatches();
}

void ColorpickerBehavior::update() {
    if (switchTarget_ < 0 || !switchRGBHSV) return;
    switchTime_ += runtime().time().deltaTime;
    // Capped at 1, so a long frame ends the move at the target; 0.1 s into it t is 0.25.
    const float t = std::min(1.f, switchTime_ / kSwitchSeconds);
    switchRGBHSV->setValueSilently(switchFrom_ + (switchTarget_ - switchFrom_) * eng::applyEasing(eng::Easing::EaseOut, t));
    if (t >= 1) switchTarget_ = -1;
}

// ---- the field ----

void ColorpickerBehavior::onFieldChanged(const eng::Colour& c) {
    // Order matters: the code reads currentColor, set first, and in HSV mode also hue, sat and
    // val, which refreshSlider derives from the new colour. Refreshed earlier, the code would
    // describe the previous colour.
    setSelectedColor(c);
    refreshSlider(c);
    refreshHexCode();
    if (layerManager) layerManager->setColor(c);
    onColourChosen.invoke(c);
}

// ---- modes ----

void ColorpickerBehavior::listenToValueChange() {
    if (!switchRGBHSV) return;
    const float v = switchRGBHSV->value();
    if (v < 0.1f || v > 0.9f) switchRGBHSV->setValueSilently(std::clamp(v, 0.1f, 0.9f));
}

void ColorpickerBehavior::switchRGBorHSV() {
    if (!switchRGBHSV) return;
    // The nearer side wins: released at 0.6 the knob goes on to 0.9 and RGB, at 0.4 to 0.1 and
    // HSV.
    if (switchRGBHSV->value() >= 0.5f) {
        colorPickerMode = "rgb";
        animateSwitch(0.9f);
    } else {
        colorPickerMode = "hsv";
        animateSwitch(0.1f);
        // In RGB mode refreshSlider leaves hue, sat and val alone, so they are read afresh from
        // the colour here.
        const eng::Hsv h = eng::rgbToHsv(currentColor);
        hue = h.h, sat = h.s, val = h.v;
    }
    showGroups();
    styleModeButtons();
    refreshSlider(currentColor);
    refreshHexCode();
}

void ColorpickerBehavior::switchToHSV() {
    if (colorPickerMode == "hsv") return;
    // Set before the select below: its change event leads to refreshSlider and refreshHexCode, and
    // both choose what to show by the mode.
    colorPickerMode = "hsv";
    animateSwitch(0.1f);
    showGroups();
    styleModeButtons();
    const eng::Hsv h = eng::rgbToHsv(currentColor);
    hue = h.h, sat = h.s, val = h.v;
    if (colorPicker) colorPicker->select(eng::hsvToRgb(hue, sat, val));
}

void ColorpickerBehavior::switchToRBG() {
    if (colorPickerMode == "rgb") return;
    colorPickerMode = "rgb";
    animateSwitch(0.9f);
    showGroups();
    styleModeButtons();
    if (colorPicker) colorPicker->select(currentColor);
}

void ColorpickerBehavior::animateSwitch(float to) {
    if (!switchRGBHSV) return;
    // Starts from where the knob is now, so a switch made during a running move carries on without
    // a jump.
    switchFrom_ = switchRGBHSV->value();
    switchTarget_ = to;
    switchTime_ = 0;
}

void ColorpickerBehavior::showGroups() {
    const bool rgb = colorPickerMode == "rgb";
    if (rgbObject) rgbObject->setActive(rgb);
    if (hsvObject) hsvObject->setActive(!rgb);
}

void ColorpickerBehavior::styleModeButtons() {
    const eng::Colour pressed = eng::Colour32(32, 104, 150, 255).toColour();
    const eng::Colour normal = eng::Colour32(54, 165, 235, 255).toColour();
    auto look = [&](eng::Button* b, bool on) {
        if (!b) return;
        b->defaultColor = b->hoverColor = on ? pressed : normal;
        b->normalSprite = on ? "bt_blc_appuye" : "bt_blc";
        b->refresh();
    };
    look(rgbButton, colorPickerMode == "rgb");
    look(hsvButton, colorPickerMode == "hsv");
}

// ---- sliders ----

void ColorpickerBehavior::listenToColorChange(const std::string& name, float value) {
    // refreshSlider clears canSlider while it moves the sliders; answering those moves would
    // select again and run in a circle.
    if (!canSlider || !colorPicker) return;
    if (colorPickerMode == "rgb") {
        if (name == "red") currentColor.r = value;
        if (name == "green") currentColor.g = value;
        if (name == "blue") currentColor.b = value;
        if (name == "red" || name == "green" || name == "blue") colorPicker->value = currentColor;
    } else {
        // The other two parts come from the fields and not from the current colour, so a hue set
        // while the saturation is 0 is not lost.
        if (name == "hue") hue = value;
        if (name == "sat") sat = value;
        if (name == "val") val = value;
        if (name == "hue" || name == "sat" || name == "val") colorPicker->value = eng::hsvToRgb(hue, sat, val);
    }
    colorPicker->select(colorPicker->value);
}

void ColorpickerBehavior::changeHue(float v) {
    hue = v;
    if (colorPicker) colorPicker->select(eng::hsvToRgb(hue, sat, val));
}
void ColorpickerBehavior::changeSat(float v) {
    sat = v;
    if (colorPicker) colorPicker->select(eng::hsvToRgb(hue, sat, val));
}
void ColorpickerBehavior::changeVal(float v) {
    val = v;
    if (colorPicker) colorPicker->select(eng::hsvToRgb(hue, sat, val));
}
void ColorpickerBehavior::changeRed(float v) {
    currentColor.r = v;
    if (colorPicker) colorPicker->select(currentColor);
}
void ColorpickerBehavior::changeGreen(float v) {
    currentColor.g = v;
    if (colorPicker) colorPicker->select(currentColor);
}
void ColorpickerBehavior::changeBlue(float v) {
    currentColor.b = v;
    if (colorPicker) colorPicker->select(currentColor);
}

void ColorpickerBehavior::refreshSlider(const eng::Colour& c) {
    canSlider = false;
    if (colorPickerMode == "hsv") {
        const eng::Hsv h = eng::rgbToHsv(c);
        // A grey or black has no hue of its own: keep the one the user set so the slider stays put.
        if (h.s > 0 && h.v > 0) hue = h.h;
        sat = h.s;
        val = h.v;
        if (sliderHue) sliderHue->setValue(hue);
        if (sliderSat) sliderSat->setValue(sat);
        if (sliderVal) sliderVal->setValue(val);
    } else {
        if (sliderRed) sliderRed->setValue(c.r);
        if (sliderGreen) sliderGreen->setValue(c.g);
        if (sliderBlue) sliderBlue->setValue(c.b);
    }
    canSlider = true;
}

// Blends along the strip from its first pixel to its last. The divisor is 255, not 256, so the
// last pixel is exactly the end colour.
void ColorpickerBehavior::fillGradient(eng::TextureView* view, const eng::Colour& from, const eng::Colour& to) {
    if (!view || !view->texture) return;
    std::vector<eng::Colour32> px(kGradientWidth);
    for (int i = 0; i < kGradientWidth; ++i) px[i] = eng::Colour::lerp(from, to, i / float(kGradientWidth - 1)).to32();
    view->texture->setPixels32(px);
    view->texture->apply();
}

// Each strip shows what its slider alone would make of the colour: for (0.2, 0.4, 0.6) the red one
// runs from (0, 0.4, 0.6) to (1, 0.4, 0.6). Neither the field nor the layers are told; that is
// left to the callers.
void ColorpickerBehavior::setSelectedColor(const eng::Colour& c) {
    currentColor = c;
    for (eng::Widget* w : tinted)
        if (w) w->colour = c;
    const eng::Hsv h = eng::rgbToHsv(c);
    fillGradient(valSprite, opaque(0, 0, 0), eng::hsvToRgb(h.h, h.s, 1));
    fillGradient(satSprite, eng::hsvToRgb(h.h, 0, h.v), eng::hsvToRgb(h.h, 1, h.v));
    fillGradient(redSprite, opaque(0, c.g, c.b), opaque(1, c.g, c.b));
    fillGradient(greenSprite, opaque(c.r, 0, c.b), opaque(c.r, 1, c.b));
    fillGradient(blueSprite, opaque(c.r, c.g, 0), opaque(c.r, c.g, 1));
}

// ---- code field ----

void ColorpickerBehavior::refreshHexCode() {
    if (!hexInput) return;
    std::string code = colorPickerMode == "rgb" ? eng::htmlRgb(currentColor)
                                                : DappleTool::ColorToHexHSV(currentColor, hue, sat, val);
    if (currentColor == eng::Colour::white()) code = "FFFFFF";
    hexInput->setValue(code);
}

bool ColorpickerBehavior::submitHexColor(const std::string& submitedCode) {
    // A pasted "#RRGGBB" is welcome too; spaces around the code are ignored.
    std::string code = submitedCode;
    while (!code.empty() && std::isspace(static_cast<unsigned char>(code.back()))) code.pop_back();
    size_t first = 0;
    while (first < code.size() && std::isspace(static_cast<unsigned char>(code[first]))) ++first;
    code = code.substr(first);
    // The parser demands a leading #, so one is taken off if present and one is always put in
    // front: ff0000 and #ff0000 both arrive as #ff0000, and an empty code becomes a lone #, which
    // is refused.
    if (!code.empty() && code[0] == '#') code.erase(0, 1);
    const auto parsed = eng::parseHtmlColour("#" + code);
    if (!parsed) {
        refreshHexCode();
        return false;
    }
    // The change event rewrites the field too, so in RGB mode a short f00 turns into FF0000.
    if (colorPicker) colorPicker->select(*parsed);
    return true;
}

// ---- saved colours ----

void ColorpickerBehavior::saveSelectedColor() {
    saved.save(currentColor);
    layoutSwatches();
}

void ColorpickerBehavior::setClickedColor(const eng::Colour& c) {
    currentColor = c;
    if (colorPicker) colorPicker->select(c);
    setSelectedColor(c);
}

void ColorpickerBehavior::trashSwatch(int index) {
    saved.trash(index);
    // The swatches hold their index in their handlers, and a removal shifts those after it, so the
    // grid is built anew.
    layoutSwatches();
}

void ColorpickerBehavior::layoutSwatches() {
    if (!colorBoxes) return;
    for (const auto& c : colorBoxes->children()) c->destroy();
    const auto& colours = saved.colours();
    for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
        eng::Node* n = colorBoxes->addChild("Swatch" + std::to_string(i));
        // Ten to a row, going down: swatch 13 is in column 3 of row 1, at (90, -30).
        n->localPosition = {kSwatchStep * (i % kSwatchesPerRow), -kSwatchStep * (i / kSwatchesPerRow), 0};
        auto* s = n->addComponent<eng::Sprite>();
        s->spriteName = "circle";
        s->size = {26, 26};
        s->colour = colours[i];
        s->depth = 3;
        n->addComponent<eng::BoxCollider>();
        auto* l = n->addComponent<eng::EventListener>();
        const eng::Colour c = colours[i];
        l->onClick.add([this, c] { setClickedColor(c); });
        l->onDrag.add([this, n](eng::Vec2) { dragSwatch(n); });
        l->onDragEnd.add([this, n, i] { dropSwatch(n, i); });
    }
}

void ColorpickerBehavior::dragSwatch(eng::Node* swatch) {
    auto* cam = eng::UICamera::get(runtime());
    if (!cam) return;
    swatch->localPosition = colorBoxes->inverseTransformPoint(cam->screenToWorld(cam->lastTouchPosition));
    if (auto* s = swatch->getComponent<eng::Sprite>()) s->depth = 6;
}

void ColorpickerBehavior::dropSwatch(eng::Node* swatch, int index) {
    auto* target = trash ? trash->getComponent<eng::Widget>() : nullptr;
    // The swatch's position decides, not its edge. Without a trash node, or with one that has no
    // widget, a drop just puts the swatch back in the grid.
    const bool onTrash = target && target->containsWorld(swatch->position().xy());
    // The old swatches go at the end of the frame, after this handler has returned.
    if (onTrash)
        trashSwatch(index);
    else
        layoutSwatches();
}

// ---- harmonies ----

std::vector<eng::Colour> ComplementaryColors::GenerateColors_Harmony(int colorCount, float offsetAngle1,
                                                                     float offsetAngle2, float rangeAngle0,
                                                                     float rangeAngle1, float rangeAngle2,
                                                                     float saturation, float luminance,
                                                                     std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::vector<eng::Colour> out;
    const float reference = 360.f * unit(random);
    for (int i = 0; i < colorCount; ++i) {
        float a = (rangeAngle0 + rangeAngle1 + rangeAngle2) * unit(random);
        // With ranges of 30 each and offsets 120 and 240, a draw of 20 stays, 40 becomes 160 and
        // 70 becomes 310.
        if (a > rangeAngle0) a += a < rangeAngle0 + rangeAngle1 ? offsetAngle1 : offsetAngle2;
        // Wraps past the full circle: a start of 300 and an angle of 280 make 580 degrees, hue
        // 0.61.
        const float h = std::fmod((reference + a) / 360.f, 1.f);
        out.push_back(eng::hsvToRgb(h, saturation, luminance));
    }
    return out;
}

// Makes one hue for each cube, so that hues_ and colorCubes have the same length, which
// followColour takes as the sign of an existing row. With these arguments the hues spread over the
// whole circle.
void ComplementaryColors::createHarmony(const eng::Colour& color) {
    // Drawn at full saturation and value so each hue is known whatever the base colour is.
    const auto pure = GenerateColors_Harmony(static_cast<int>(colorCubes.size()), 180, 0, 0, 360, 0, 1, 1, random);
    hues_.clear();
    for (const eng::Colour& c : pure) hues_.push_back(eng::rgbToHsv(c).h);
    tint(color);
}

void ComplementaryColors::followColour(const eng::Colour& color) {
    if (hues_.size() != colorCubes.size()) {
        if (colorCubeLocked) colorCubeLocked->colour = color;
        return;  // no row yet: the first opening makes one
    }
    tint(color);
}

// Works from the stored hues, as colours already shown could not give them back after a grey. For
// a base of (0.5, 0.25, 0.25) a hue of 1/3 gives (0.25, 0.5, 0.25).
void ComplementaryColors::tint(const eng::Colour& color) {
    if (colorCubeLocked) colorCubeLocked->colour = color;
    const eng::Hsv h = eng::rgbToHsv(color);
    colorArray.clear();
    for (float hue : hues_) colorArray.push_back(eng::hsvToRgb(hue, h.s, h.v));
    for (size_t i = 0; i < colorCubes.size() && i < colorArray.size(); ++i)
        if (colorCubes[i]) colorCubes[i]->colour = colorArray[i];
}

// ---- opening ----

void ColorpickerButton::activateDeactivateColorPicker() {
    if (!panel) return;
    // activeSelf is the panel's own flag; onShown runs after the change and gets the new state.
    const bool show = !panel->activeSelf();
    panel->setActive(show);
    if (onShown) onShown(show);
}
