#pragma once
// What the editor screen's panels are built from: the widget makers they share and the parts of
// the editor each panel wires into. Only the editor screen's own files include this.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/math.h"
#include "platform/ui/ui.h"
#include "screens/editor_screen.h"
#include "screens/theme.h"

class SaveHandler;

namespace editorui {

using theme::rgb;
inline const eng::Colour kDisabled = rgb(60, 82, 102);
inline const eng::Colour kCanvas = rgb(206, 216, 226);

// Panel depths of the screen's layers, back to front.
constexpr int kCanvasDepth = 0, kPanelDepth = 10, kCursorDepth = 30, kPopupDepth = 40, kBlockDepth = 100;

constexpr float kTopBarHeight = 64, kBottomHeight = 76, kLeftWidth = 118, kRightWidth = 290;
constexpr float kToolListX = -215;  // the bottom strip's view tools, from the window's right edge

eng::Widget* fillRect(eng::Node* parent, const std::string& name, eng::Vec2 size, eng::Vec3 pos, eng::Colour colour,
                      int depth);
eng::Sprite* sprite(eng::Node* parent, const std::string& name, const std::string& spriteName, eng::Vec2 size,
                    eng::Vec3 pos, int depth, eng::Colour colour = eng::Colour::white(), bool sliced = false);
eng::Label* label(eng::Node* parent, const std::string& name, const std::string& term, float fontSize, eng::Vec3 pos,
                  int depth, eng::TextAlign align = eng::TextAlign::Center);
// A blue rounded button with a white icon.
eng::Button* button(eng::Node* parent, const std::string& name, eng::Vec3 pos, eng::Vec2 size,
                    const std::string& icon, std::function<void()> onClick, int depth = 2,
                    eng::Sprite** iconOut = nullptr);
// A horizontal slider: track, blue fill growing from the left, round thumb.
eng::Slider* slider(eng::Node* parent, const std::string& name, eng::Vec3 pos, float length, int depth);
// The on-canvas cursor: a white ring with a dark edge, readable over any paint.
eng::TexturePtr ringTexture(int size);
// Used when the built-in tip is missing: white, soft round falloff in alpha.
eng::TexturePtr softTip();
void popIn(eng::Node* n, float duration);

}  // namespace editorui

// The editor being built: each panel builder adds its nodes under `rootNode` and wires them to
// the editor's components.
struct EditorBuild {
    eng::Runtime& rt;
    eng::Node* rootNode = nullptr;
    eng::Node* editorNode = nullptr;
    EditorScreen* screen = nullptr;
    std::filesystem::path assetRoot;
    eng::Node* plane = nullptr;  // the livery view

    void components();
    void canvas();
    void cursor();
    void topBar();
    void banner(eng::Node* topBar);
    void toolBar();
    void layerPanel();
    void sidePanelToggles();  // narrow windows: the buttons that bring the side panels back
    void layerButtons(eng::Node* panel);
    void opacity(eng::Node* panel);
    void bottomStrip();
    void colours(eng::Node* strip);
    void brush(eng::Node* strip);
    void viewTools(eng::Node* strip);
    void popups();
    void deletePopup();
    void unsavedPrompt();
    void helpPanel();
    void tooltip();
    void wireTools();
    void drawingTools();  // line, fill, view and sticker tools
    void exportImage();   // the capture of previews and the final picture
    void storagePanels(); // the save dialog and the import panel, and their top-bar buttons
    void shopPanels();    // the submission to the game's shop
    void stickerLibrary();  // the sticker library pop-up (after the tools and the capture)
    void eyedropper();      // the colour panel's eyedropper and its loupe
};
