// The colour panel: a button on the bottom strip showing the current colour opens the picker
// above it (field, sliders, code, saved colours, harmonies).
#include "canvas/NewLayerManager.h"
#include "colour/ColorpickerBehavior.h"
#include "platform/ui/input_field.h"
#include "screens/editor_build.h"
#include "stickers/StickersPaint.h"
#include "tools/BrushSize.h"
#include "tools/Painter.h"

using namespace editorui;

namespace {

// Builds the colour picker and its button on the strip, then connects them to the layer stack, the
// painter, the brush cursor and the stickers. ColorpickerBehavior is the hub: the builder assigns
// its widgets, calls wire() and then subscribes to onColourChosen, which passes a new colour on to
// the tools and the harmonies. Opening and closing go through ColorpickerButton, whose onShown
// keeps StickersPaint::canMove off while the panel is up. colours() reads the layer manager,
// painter and brush size from the screen, so components() must have run before it.
constexpr float kPanelW = 356, kPanelH = 600;

// The view gets no texture here; channel() passes it out to whoever owns the slider.
eng::TextureView* gradient(eng::Node* parent, const std::string& name, eng::Vec3 pos, float length) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* v = n->addComponent<eng::TextureView>();
    v->size = {length, 14};
    v->depth = 2;
    return v;
}

// A channel slider over a gradient picture, with its one-letter label.
eng::Slider* channel(eng::Node* group, const std::string& name, const std::string& term, float y,
                     eng::TextureView** background) {
    // Slider and gradient share this length and the centre x 20, so both span -100 to 140 and the
    // thumb stands over the matching spot of the gradient. Change them together.
    constexpr float length = 240;
    label(group, name + "Label", term, 15, {-160, y, 0}, 3, eng::TextAlign::Left);
    *background = gradient(group, name + "Gradient", {20, y, 0}, length);
    eng::Slider* s = slider(group, name, {20, y, 0}, length, 3);
    // The stock fill and track would lie over the gradient, which has the lower depth. The
    // slider's foregroundWidget is cleared too, so that it no longer refers to the hidden fill.
    if (eng::Node* f = s->node()->find("Fill")) f->setActive(false);
    if (eng::Node* t = s->node()->find("Track")) t->setActive(false);
    s->foregroundWidget = nullptr;
    return s;
}

}  // namespace

void EditorBuild::colours(eng::Node* strip) {
    // A new editor opens with this panel closed, whatever an earlier one was left with.
    StickersPaint::canMove = true;
    auto* lm = screen->layerManager;
    auto* painter = screen->painter;
    auto* bs = screen->brushSize;

    // The button on the strip: the current colour in a frame.
    eng::Node* buttonNode = strip->addChild("ColourButton");
    buttonNode->localPosition = {44, 0, 0};
    // The 56 wide frame under the 46 wide colour leaves a ring 5 units wide, which keeps the
    // button visible when the chosen colour matches the strip.
    auto* frame = sprite(buttonNode, "Frame", "circle", {56, 56}, {}, 2, eng::Colour::white());
    auto* current = sprite(buttonNode, "Colour", "circle", {46, 46}, {}, 3, lm->selectedColor);
    buttonNode->addComponent<eng::BoxCollider>()->size = {56, 56};
    (void)frame;
    label(strip, "ColourLabel", "ColorPicker/Colour", 14, {80, 0, 0}, 2, eng::TextAlign::Left);

    // The picker, above the strip's left end.
    eng::Node* panel = strip->addChild("ColourPanel");
    // The panel is a child of the strip but needs a depth of its own to be drawn above the
    // editor's other panels.
    panel->addComponent<eng::Panel>()->depth = kPopupDepth;
    // This is the panel's centre: x 186 puts its left edge 8 units from the strip's origin, and y
    // 344 puts its lower edge at 44, which is 6 above the strip's upper edge at 38.
    panel->localPosition = {kPanelW / 2 + 8, kBottomHeight / 2 + kPanelH / 2 + 6, 0};
    auto* bg = sprite(panel, "Background", "panel", {kPanelW, kPanelH}, {}, 0, rgb(36, 60, 82), true);
    bg->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    const float top = kPanelH / 2;
    label(panel, "Title", "ColorPicker/Title", 18, {-kPanelW / 2 + 18, top - 26, 0}, 2, eng::TextAlign::Left);

    auto* cp = panel->addComponent<ColorpickerBehavior>();
    cp->layerManager = lm;

    // Field.
    eng::Node* fieldNode = panel->addChild("Field");
    // Subtracting half the height pins the field's upper edge at y 250, whatever kHeight is.
    fieldNode->localPosition = {0, top - 50 - NewColorPicker::kHeight / 2, 0};
    auto* picture = fieldNode->addComponent<eng::TextureView>();
    picture->size = {NewColorPicker::kWidth, NewColorPicker::kHeight};
    picture->depth = 2;
    picture->texture = NewColorPicker::makePicture();
    // Only the field's own 316 x 205 pixels show; the spare edge pixel is for sampling.
    picture->uvRect = {0, 0, 316.f / picture->texture->width(), 205.f / picture->texture->height()};
    fieldNode->addComponent<eng::BoxCollider>();
    auto* thumb = sprite(fieldNode, "Marker", "slider_thumb", {22, 22}, {}, 4);
    auto* field = fieldNode->addComponent<ColorField>();
    field->thumb = thumb->node();
    auto* sampler = fieldNode->addComponent<NewColorPicker>();
    sampler->listener = fieldNode->addComponent<eng::EventListener>();
    sampler->reference = fieldNode;
    // The field and the sampler share one marker, and the sampler reads the same texture that is
    // displayed, so the colour picked is the one seen under it.
    sampler->thumb = thumb->node();
    sampler->tex = picture->texture;
    sampler->field = field;
    cp->colorPicker = field;

    // Mode buttons and switch.
    const float modeY = top - 280;
    auto* rgbB = button(panel, "RgbButton", {-120, modeY, 0}, {92, 36}, "", [cp] { cp->switchToRBG(); });
    label(rgbB->node(), "Text", "ColorPicker/RGB", 15, {}, 4);
    auto* hsvB = button(panel, "HsvButton", {120, modeY, 0}, {92, 36}, "", [cp] { cp->switchToHSV(); });
    label(hsvB->node(), "Text", "ColorPicker/HSV", 15, {}, 4);
    cp->rgbButton = rgbB;
    cp->hsvButton = hsvB;
    eng::Slider* sw = slider(panel, "ModeSwitch", {0, modeY, 0}, 70, 2);
    // Set silently, so that placing the switch does not count as a change of mode while the picker
    // is still half built.
    sw->setValueSilently(0.9f);
    cp->switchRGBHSV = sw;

    // Channel sliders.
    eng::Node* rgbGroup = panel->addChild("RgbSliders");
    eng::Node* hsvGroup = panel->addChild("HsvSliders");
    const float s0 = modeY - 40;
    // Both groups use the same three rows, at y -20, -54 and -88, so they would cover each other
    // if shown together; the picker receives both groups as rgbObject and hsvObject. The last
    // argument lets channel() store the gradient view straight in the picker.
    cp->sliderRed = channel(rgbGroup, "Red", "ColorPicker/Red", s0, &cp->redSprite);
    cp->sliderGreen = channel(rgbGroup, "Green", "ColorPicker/Green", s0 - 34, &cp->greenSprite);
    cp->sliderBlue = channel(rgbGroup, "Blue", "ColorPicker/Blue", s0 - 68, &cp->blueSprite);
    cp->sliderHue = channel(hsvGroup, "Hue", "ColorPicker/Hue", s0, &cp->hueSprite);
    cp->sliderSat = channel(hsvGroup, "Sat", "ColorPicker/Saturation", s0 - 34, &cp->satSprite);
    cp->sliderVal = channel(hsvGroup, "Val", "ColorPicker/Value", s0 - 68, &cp->valSprite);
    cp->rgbObject = rgbGroup;
    cp->hsvObject = hsvGroup;

    // Code field, the current colour and the save button.
    const float hexY = s0 - 108;
    // The empty term with setText puts in a literal sign that needs no translation.
    label(panel, "Hash", "", 18, {-160, hexY, 0}, 3, eng::TextAlign::Left)->setText("#");
    eng::Node* hexNode = panel->addChild("HexInput");
    hexNode->localPosition = {-85, hexY, 0};
    auto* hexBg = hexNode->addComponent<eng::Sprite>();
    hexBg->spriteName = "bt_blc";
    hexBg->type = eng::SpriteType::Sliced;
    hexBg->size = {120, 34};
    hexBg->colour = rgb(236, 242, 247);
    hexBg->depth = 2;
    hexNode->addComponent<eng::BoxCollider>();
    auto* hex = hexNode->addComponent<eng::InputField>();
    hex->label = label(hexNode, "Label", "", 16, {}, 3);
    hex->characterLimit = 9;
    cp->hexInput = hex;
    auto* selected = sprite(panel, "SelectedColour", "circle", {34, 34}, {0, hexY, 0}, 3, lm->selectedColor);
    auto* save = button(panel, "SaveColour", {100, hexY, 0}, {148, 36}, "", [cp] { cp->saveSelectedColor(); });
    label(save->node(), "Text", "ColorPicker/SaveColour", 13, {}, 4);

    // Saved colours, two rows of ten, and the trash they are dragged to.
    const float ringY = hexY - 38;
    label(panel, "SavedLabel", "ColorPicker/Saved", 13, {-160, ringY, 0}, 2, eng::TextAlign::Left);
    label(panel, "TrashHint", "ColorPicker/TrashHint", 10, {170, ringY, 0}, 2, eng::TextAlign::Right);
    eng::Node* boxes = panel->addChild("SavedColours");
    boxes->localPosition = {-150, ringY - 26, 0};
    cp->colorBoxes = boxes;
    auto* trashSprite = sprite(panel, "Trash", "trash", {40, 40}, {152, ringY - 41, 0}, 2, rgb(230, 120, 110));
    cp->trash = trashSprite->node();

    // Harmonies: the base colour and random hues at its saturation and value, following it.
    const float harmonyY = ringY - 108;
    label(panel, "HarmonyLabel", "ColorPicker/Harmony", 13, {-160, harmonyY + 24, 0}, 2, eng::TextAlign::Left);
    auto* harmony = panel->addComponent<ComplementaryColors>();
    harmony->colorCubeLocked = sprite(panel, "HarmonyBase", "circle", {30, 30}, {-148, harmonyY - 6, 0}, 3, lm->selectedColor);
    for (int i = 0; i < 6; ++i) {
        // The centres run from -100 to 70 in steps of 34, which leaves 6 units between circles 28
        // wide.
        auto* cube = sprite(panel, "Harmony" + std::to_string(i), "circle", {28, 28}, {-100.f + 34 * i, harmonyY - 6, 0}, 3);
        cube->node()->addComponent<eng::BoxCollider>();
        cube->node()->addComponent<eng::EventListener>()->onClick.add([cp, harmony, i] {
            // colorArray stays empty until the first createHarmony, and a circle without a colour
            // behind it must ignore the click rather than read past the end.
            if (i < static_cast<int>(harmony->colorArray.size())) cp->setClickedColor(harmony->colorArray[i]);
        });
        harmony->colorCubes.push_back(cube);
    }
    button(panel, "NewHarmony", {145, harmonyY - 6, 0}, {40, 36}, "reset",
           [cp, harmony] { harmony->createHarmony(cp->currentColor); });

    // Comes after the widget assignments above because the picker is to be wired with its widgets
    // in place; assign new widgets before this call.
    cp->wire();
    cp->tinted = {current, selected};
    // Only icons that exist by now are added, so whatever sets brushColor and fillColor has to be
    // built before this panel if they are to follow the colour.
    if (lm->brushColor) cp->tinted.push_back(lm->brushColor);
    if (lm->fillColor) cp->tinted.push_back(lm->fillColor);

    // The brush, line, fill, sticker and text tools all read the layer stack's colour; the brush
    // cursor and the floating sticker show it.
    eng::Node* root = rootNode;  // the sticker tool is built after this panel
    cp->onColourChosen.add([lm, painter, bs, root, harmony](const eng::Colour& c) {
        // Looked up at each change rather than captured: at this point of the build the search
        // would find nothing, and the null would stick.
        auto* stickers = root->getComponentInChildren<StickersPaint>(true);
        lm->setBrushAndFillIconColor(c);
        if (bs->cursor) bs->cursor->colour = c;
        // The painter and the floating sticker are updated only while in use. The layer stack
        // above has the colour in either case, which is where a tool switched on later gets it.
        if (painter->canPaint) painter->setColor(c);
        if (stickers && stickers->isEnabled) stickers->setTmpTextureColor(c);
        harmony->followColour(c);
    });

    auto* opener = buttonNode->addComponent<ColorpickerButton>();
    opener->panel = panel;
    // The floating sticker must not move while the picker is being used. The harmony is made on
    // the first showing, from the colour current then; later openings keep the existing hues.
    opener->onShown = [harmony, cp](bool shown) {
        StickersPaint::canMove = !shown;
        if (shown && harmony->colorArray.empty()) harmony->createHarmony(cp->currentColor);
    };
    buttonNode->addComponent<eng::EventListener>()->onClick.add([opener] { opener->activateDeactivateColorPicker(); });
    button(panel, "Close", {kPanelW / 2 - 26, top - 26, 0}, {36, 36}, "close",
           [opener] { opener->activateDeactivateColorPicker(); });
    // The opener only toggles, so the close callback checks first: called on a closed panel it
    // would otherwise open it.
    screen->addPanel(panel, [opener, panel] {
        if (panel->activeSelf()) opener->activateDeactivateColorPicker();
    });
    // Hidden directly rather than through the opener, so onShown does not run during the build;
    // canMove already has its value for a closed panel from the start of this method.
    panel->setActive(false);
}
