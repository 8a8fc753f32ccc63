// The top bar: leave, the livery's name, undo, the banner and the menu of the storage buttons.
#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "catalogue/AircraftToEdit.h"
#include "screens/editor_build.h"
#include "tools/ToolManager.h"
#include "tools/TopButtonState.h"

using namespace editorui;

// Falls back in order: the name given, then the aircraft's own name, then the program's. An empty
// string therefore asks for the default, as topBar() does for a livery without a name yet.
void EditorScreen::showLiveryName(const std::string& name) {
    // May be called before the bar has been built, when there is no label to write to.
    if (!liveryName) return;
    if (!name.empty()) liveryName->setText(name);
    else if (aircraft && !aircraft->aircraftName.empty()) liveryName->setText(aircraft->aircraftName);
    else liveryName->setText("Dapple");
}

void EditorBuild::topBar() {
    auto* tm = screen->toolManager;
    auto* lm = screen->layerManager;
    auto* topButtons = screen->topButtons;
    eng::Node* top = rootNode->addChild("TopBar");
    top->addComponent<eng::Panel>()->depth = kPanelDepth;
    screen->topBar_ = top;
    eng::Node* topLeft = top->addChild("Left");
    eng::Node* topRight = top->addChild("Right");
    EditorScreen* s = screen;
    auto* quit = button(topLeft, "QuitButton", {40, 0, 0}, {52, 52}, "quit", [s] { s->backToMain(); });
    screen->tooltips_[quit->node()] = "Shortcut/BackToMain";
    auto* quitSlide = quit->node()->addComponent<eng::TweenPosition>();
    // Both ends are the resting place, so playing the slide as it is set here doesn't move the
    // button.
    quitSlide->from = quitSlide->to = {40, 0, 0};
    tm->quitTween = quitSlide;
    screen->liveryName = label(topLeft, "LiveryName", "", 20, {80, 0, 0}, 2, eng::TextAlign::Left);
    // Must follow the line that stores the label, because showLiveryName() returns at once without
    // one.
    screen->showLiveryName("");

    auto* undoButton = button(top, "UndoButton", {-300, 0, 0}, {52, 52}, "undo", [s] { s->undoStep(); });
    screen->undo->undoButton = undoButton;
    screen->undoButton = undoButton;
    screen->tooltips_[undoButton->node()] = "Shortcut/Undo";
    // Redo mirrors the undo arrow.
    eng::Sprite* redoIcon = nullptr;
    auto* redoButton = button(top, "RedoButton", {-240, 0, 0}, {52, 52}, "undo", [s] { s->redoStep(); }, 2, &redoIcon);
    // Just the icon's node is flipped, on x, so the button's frame and hit area stay as they were.
    if (redoIcon) redoIcon->node()->localScale = {-1, 1, 1};
    screen->undo->redoButton = redoButton;
    screen->redoButton = redoButton;
    screen->tooltips_[redoButton->node()] = "Shortcut/Redo";
    (void)lm;

    banner(top);

    // Import, save and upload come with the storage and sharing flows; the menu slides them.
    std::vector<eng::Tweener*> slides;
    const char* topIcons[] = {"import", "save", "upload"};
    for (int i = 0; i < 3; ++i) {
        // The centres fall at -220, -158 and -96. Buttons 52 wide at steps of 62 leave 10 units
        // between them.
        const eng::Vec3 at{-220.f + 62.f * i, 0, 0};
        auto* b = button(topRight, std::string(topIcons[i]) + "Button", at, {52, 52}, topIcons[i], nullptr);
        // Made without an action and switched off, so a press does nothing until a later flow
        // supplies a handler and enables the button.
        b->isEnabled = false;
        auto* slide = b->node()->addComponent<eng::TweenPosition>();
        slide->from = at;
        // The far end is 90 units higher, which takes the button up and away from the bar.
        slide->to = at + eng::Vec3{0, 90, 0};
        slides.push_back(slide);
    }
    // Picked by position, so these two indices depend on the order of topIcons: import first, save
    // second. The menu gets all three.
    tm->importTween = slides[0];
    tm->saveTween = slides[1];
    topButtons->buttonTweens = slides;
    topButtons->settingButton = button(topRight, "MenuButton", {-40, 0, 0}, {52, 52}, "menu",
                                       [topButtons] { topButtons->switchState(); });
}

// The banner: one short message about the last big action, fading in over the top bar.
void EditorBuild::banner(eng::Node* top) {
    auto* lm = screen->layerManager;
    eng::Node* feedback = top->addChild("Feedback");
    feedback->localPosition = {0, 0, 0};
    auto* fbPanel = feedback->addComponent<eng::Panel>();
    fbPanel->depth = 1;
    // Starts fully transparent, matching the fade's starting value, so the empty banner is not
    // seen before its first message.
    fbPanel->alpha = 0;
    auto* fade = feedback->addComponent<eng::TweenAlpha>();
    fade->from = 0;
    fade->to = 1;
    fade->duration = 0.25f;
    auto* fbBg = sprite(feedback, "Background", "panel", {420, 44}, {}, 0, theme::kGreen, true);
    auto* fbText = label(feedback, "Text", "", 18, {}, 1);
    // The layer manager gets the node, the text and the background separately, which lets it
    // change the words and the colour of one reused banner.
    lm->bigActionsFeedback = feedback;
    lm->bigActionsFeedbackLabel = fbText;
    lm->bigActionsFeedbackBackground = fbBg;
}
