#pragma once
// The colour panel of the editor: the colour field, three sliders that are red/green/blue or
// hue/saturation/value, the mode switch and buttons, the hexadecimal code, the ring of saved
// colours with its trash and the harmony row. Every way of choosing ends in the field's value,
// which becomes the layer stack's current colour.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "colour/ColorField.h"
#include "colour/SavedColourRing.h"
#include "platform/math.h"
#include "platform/node.h"
#include "platform/texture.h"

namespace eng {
class Slider;
class InputField;
class Widget;
class TextureView;
class Button;
class Label;
}  // namespace eng
class NewLayerManager;

class ColorpickerBehavior : public eng::Component {
public:
    std::string colorPickerMode = "rgb";
    eng::Slider* switchRGBHSV = nullptr;
    eng::Slider *sliderHue = nullptr, *sliderSat = nullptr, *sliderVal = nullptr;
    eng::Slider *sliderRed = nullptr, *sliderGreen = nullptr, *sliderBlue = nullptr;
    eng::Node *rgbObject = nullptr, *hsvObject = nullptr;
    ColorField* colorPicker = nullptr;
    eng::InputField* hexInput = nullptr;
    eng::Colour currentColor{1, 0, 0, 1};
    float hue = 0, sat = 1, val = 1;
    bool canSlider = true;
    SavedColourRing saved;
    static constexpr int maxSavedColor = SavedColourRing::maxSavedColor;
    eng::Node* colorBoxes = nullptr;  // parent of the saved swatches, laid out as a grid
    eng::Node* trash = nullptr;       // drop target of a dragged swatch
    std::vector<eng::Widget*> tinted;  // buttons, feedback and tool icons shown in the current colour
    // Slider backgrounds: red, green, blue, saturation, value (the hue one never changes).
    eng::TextureView *redSprite = nullptr, *greenSprite = nullptr, *blueSprite = nullptr;
    eng::TextureView *satSprite = nullptr, *valSprite = nullptr, *hueSprite = nullptr;
    eng::Button *hsvButton = nullptr, *rgbButton = nullptr;
    NewLayerManager* layerManager = nullptr;
    // After the current colour changed through the field (the screen retints the brush and tools).
    eng::Event<const eng::Colour&> onColourChosen;

    // Mode switch.
    void listenToValueChange();
    void switchRGBorHSV();
    void switchToHSV();
    void switchToRBG();

    void listenToColorChange(const std::string& name, float value);
    void changeHue(float finalHue);
    void changeSat(float finalSat);
    void changeVal(float finalVal);
    void changeRed(float finalRed);
    void changeGreen(float finalGreen);
    void changeBlue(float finalBlue);

    void setSelectedColor(const eng::Colour& colorToSet);
    void refreshSlider(const eng::Colour& c);
    void refreshHexCode();
    // A code that is not a colour leaves the colour as it was and puts its code back in the field.
    // Returns whether the code was a colour.
    bool submitHexColor(const std::string& submitedCode);

    void saveSelectedColor();
    void setClickedColor(const eng::Colour& c);
    // The swatch at `index` was dropped on the trash.
    void trashSwatch(int index);
    // Rebuilds the saved swatches from the ring.
    void layoutSwatches();

    // The switch's target while it animates to an end (negative: not animating).
    float switchTarget() const { return switchTarget_; }

    // Once the controls are set: makes the slider background pictures (256 x 1) and links the
    // controls' events to the operations.
    void wire();
    void start() override;
    void update() override;


private:
    void onFieldChanged(const eng::Colour& c);
    void showGroups();
    void styleModeButtons();
    void animateSwitch(float to);
    void fillGradient(eng::TextureView* view, const eng::Colour& bottom, const eng::Colour& top);
    void dragSwatch(eng::Node* swatch);
    void dropSwatch(eng::Node* swatch, int index);
    float switchTarget_ = -1, switchFrom_ = 0, switchTime_ = 0;
    bool started_ = false;
};

// The row of harmony swatches: random hues at the saturation and value of a base colour.
class ComplementaryColors : public eng::Component {
public:
    std::vector<eng::Widget*> colorCubes;
    eng::Widget* colorCubeLocked = nullptr;
    std::vector<eng::Colour> colorArray;
    std::mt19937 random{std::random_device{}()};

    // New random hues at the colour's saturation and value.
    void createHarmony(const eng::Colour& color);
    // The same hues at a new base colour's saturation and value: the row follows the current
    // colour without jumping about while a slider moves.
    void followColour(const eng::Colour& color);
    static std::vector<eng::Colour> GenerateColors_Harmony(int colorCount, float offsetAngle1, float offsetAngle2,
                                                           float rangeAngle0, float rangeAngle1, float rangeAngle2,
                                                           float saturation, float luminance, std::mt19937& random);

private:
    std::vector<float> hues_;  // of the row's swatches, kept for a grey base colour too
    void tint(const eng::Colour& color);
};

// Opens and closes the colour panel.
class ColorpickerButton : public eng::Component {
public:
    eng::Node* panel = nullptr;
    std::function<void(bool shown)> onShown;  // stickers stay put while the panel shows
    void activateDeactivateColorPicker();
};
