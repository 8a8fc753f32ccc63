#pragma once
// The livery editor of screen 1: the canvas view over the aircraft template, the tool bar, the
// layer panel, the bottom strip (colours, brush size, view tools) and the editor's pop-ups.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/node.h"
#include "platform/task.h"

namespace eng {
class Runtime;
class EventListener;
class Label;
class Slider;
class Button;
class UIRoot;
}  // namespace eng
class NewLayerManager;
class UndoBehavior;
class ToolManager;
class Painter;
class BrushSize;
class PanelManager;
class AircraftToEdit;
class TopButtonState;
class ExportImage;
class SaveDialog;
class ImportLivery;
class Reload;
class pickerPanelBehavior;

// Builds the editor into the runtime's scene (a UI root of its own) and opens it on the first
// built-in aircraft. The runtime needs the app's services (Config, Settings, Localisation);
// missing ones fall back to defaults.
void buildEditorScreen(eng::Runtime& rt);
// Builds the editor under an existing UI root (the main screen's) and returns its "Editor" node;
// an aircraft already handed over through AircraftToEdit is the one it opens.
eng::Node* buildEditorInto(eng::Runtime& rt, eng::Node* rootNode);

// What the editor screen is made of; one per built editor, on its "Editor" node.
class EditorScreen : public eng::Component {
public:
    eng::UIRoot* root = nullptr;
    eng::Node* canvasArea = nullptr;  // the canvas's input-event source lives here
    eng::EventListener* canvasInput = nullptr;
    eng::Node* planeSprite = nullptr;
    NewLayerManager* layerManager = nullptr;
    UndoBehavior* undo = nullptr;
    ToolManager* toolManager = nullptr;
    Painter* painter = nullptr;
    BrushSize* brushSize = nullptr;
    PanelManager* panelManager = nullptr;
    AircraftToEdit* aircraft = nullptr;
    TopButtonState* topButtons = nullptr;
    ExportImage* exportImage = nullptr;
    eng::Button* undoButton = nullptr;
    eng::Button* redoButton = nullptr;
    SaveDialog* saveDialog = nullptr;
    ImportLivery* importPanel = nullptr;
    eng::Slider* sizeSlider = nullptr;
    eng::Slider* opacitySlider = nullptr;
    eng::Label* liveryName = nullptr;
    // The top bar's title: the livery's name, or the aircraft's while the livery has none.
    void showLiveryName(const std::string& name);

    static EditorScreen* find(eng::Runtime& rt);

    // Canvas pixel (x, y) of the layers, in screen pixels (bottom-up), for tools driving input.
    eng::Vec2 canvasPixelToScreen(eng::Vec2 canvasPixel) const;

    void update() override;  // keeps the layout fitted to the window
    void onDestroy() override;

    // What the buttons and the shortcuts do.
    void undoStep();
    void redoStep();
    void openSaveDialog();
    void openImport();
    // The quit button: back to the main screen (screen 1 loaded again), asking first about
    // unsaved work as closing the window does.
    void backToMain();
    void toggleHelp();
    void closeTopPopUp();
    bool popUpOpen() const;
    // A pop-up of another panel: open while its node is active; `close` is what Escape does.
    // Later ones lie on top.
    void addPopUp(eng::Node* popUp, std::function<void()> close);
    // A panel that stays open beside the work (the colour panel, the sticker library, the loupe):
    // keys still reach the editor, and Escape closes it once no pop-up is left. Later ones lie
    // on top.
    void addPanel(eng::Node* panel, std::function<void()> close);
    bool panelOpen() const;
    // Runs `proceed` at once without unsaved work; otherwise asks: save (then proceed once the
    // save is written), discard (proceed) or cancel (nothing).
    void askBeforeDiscarding(std::function<void()> proceed);
    bool unsavedPromptShown() const;
    // Binds the aircraft's template image and mask into the view and every layer.
    void bindAircraft();
    // The prompt's answers.
    void answerUnsaved(const std::string& answer);  // "save", "discard" or "cancel"

private:
    void layout();
    // Places what follows measured text (names in the current language) and returns the widths
    // it used, so a change of language or name lays the screen out again.
    std::vector<float> layoutText();
    void refreshLayerControls();
    void wireKeys();
    void onKey(const std::string& key);
    void refreshTooltip();
    static eng::Vec2 placeBeside(const eng::Rect& anchor, eng::Vec2 size, eng::Vec2 window,
                                 const std::vector<eng::Rect>& avoid);
    void refreshCursor();
    friend void buildEditorScreen(eng::Runtime& rt);
    friend eng::Node* buildEditorInto(eng::Runtime& rt, eng::Node* rootNode);
// Builds the editor under an existing UI root (the main screen's) and returns its "Editor" node;
// an aircraft already handed over through AircraftToEdit is the one it opens.
eng::Node* buildEditorInto(eng::Runtime& rt, eng::Node* rootNode);
    friend struct EditorBuild;
public:
    static constexpr float kNarrowWidth = 1000;  // UI units: below it the side panels slide away
    static constexpr float kSlideSeconds = 0.3f;
    bool narrowLayout() const { return narrow_; }
    bool sidePanelShown(bool left) const { return left ? leftShown_ : rightShown_; }
    void toggleSidePanel(bool left);

private:
    eng::Vec2 laidOutFor_{0, 0};
    std::vector<float> laidOutText_;
    eng::Node* topBar_ = nullptr;
    eng::Node* leftPanel_ = nullptr;
    eng::Node* rightPanel_ = nullptr;
    // Narrow and portrait windows: the side panels slide away and their toggles bring them back
    // over the canvas.
    eng::Node* leftToggle_ = nullptr;
    eng::Node* rightToggle_ = nullptr;
    bool narrow_ = false, laidOutOnce_ = false;
    bool leftShown_ = true, rightShown_ = true;
    eng::TaskHandle leftSlide_{}, rightSlide_{};
    void placeSidePanels(bool animate);
    eng::Task hideAfterSlide(eng::Node* panel, bool left);
    eng::Node* bottomStrip_ = nullptr;
    eng::Node* planeParent_ = nullptr;
    eng::Node* deletePopup_ = nullptr;
    eng::Node* unsavedPopup_ = nullptr;
    eng::Node* helpPanel_ = nullptr;
    eng::Node* tooltip_ = nullptr;
    std::vector<std::pair<eng::Node*, std::function<void()>>> morePopUps_, panels_;
    eng::Label* tooltipText_ = nullptr;
    std::map<const eng::Node*, std::string> tooltips_;  // button -> tool name term
    std::function<void()> afterPrompt_;
    int quitVeto_ = 0;
    bool leaving_ = false, waitingForSave_ = false, quitAfterSave_ = false;
    // Runs `next` once the save dialog's saves are written (or failed) and counted.
    eng::Task afterSaveWritten(std::function<void()> next);
    Reload* reload_ = nullptr;
    eng::Node* cursorRing_ = nullptr;
    pickerPanelBehavior* loupe_ = nullptr;  // while it is dragged, it is the cursor
    struct Toggle {
        eng::Button* button = nullptr;
        eng::Node* icon = nullptr;
    };
    Toggle lockPixels_, lockLayer_, eye_, mask_;
    eng::Colour savedBackground_{};
};
