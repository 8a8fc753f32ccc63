// The editor's pop-ups: the locked-layer warning, the delete confirmation and the input block.
#include "canvas/NewLayerManager.h"
#include "screens/editor_build.h"
#include "screens/editor_shortcuts.h"
#include "tools/Painter.h"
#include "tools/ToolManager.h"

using namespace editorui;

// Builds the pop-ups hidden and hands their nodes to the objects that show them. The painter, tool
// manager and layer manager must be set on the screen beforehand, as their fields are written here
// without a check.
void EditorBuild::popups() {
    eng::Node* locked = rootNode->addChild("WarningCantPaint");
    locked->addComponent<eng::Panel>()->depth = kPopupDepth;
    locked->localPosition = {0, 240, 0};
    sprite(locked, "Background", "panel", {420, 56}, {}, 0, rgb(200, 70, 60), true);
    sprite(locked, "Icon", "lockLayer", {28, 28}, {-180, 0, 0}, 1);
    label(locked, "Text", "Popup/LayerLocked/Text", 16, {14, 0, 0}, 1);
    popIn(locked, 0.2f);
    locked->setActive(false);
    screen->painter->warningCantPaint = locked;

    deletePopup();
    unsavedPrompt();
    helpPanel();
    tooltip();

    // Has a collider but nothing to draw: while active it stops input across the whole view
    // without changing the picture.
    eng::Node* block = rootNode->addChild("BlockUI");
    block->addComponent<eng::Panel>()->depth = kBlockDepth;
    auto* blockArea = block->addComponent<eng::BoxCollider>();
    blockArea->size = {100000, 100000};
    blockArea->inputBlocker = true;
    block->setActive(false);
    screen->toolManager->blockUI = block;
}

// Builds the confirmation for the layer manager, which receives the preview view, the tick and the
// pop-up's node. The buttons and the tick box just call back into it, so the decision to ask or
// delete stays there.
void EditorBuild::deletePopup() {
    auto* lm = screen->layerManager;
    eng::Node* del = rootNode->addChild("WarningDelete");
    del->addComponent<eng::Panel>()->depth = kPopupDepth;
    screen->deletePopup_ = del;
    auto* shade = fillRect(del, "Shade", {1365, 768}, {}, rgb(0, 0, 0, 140), 0);
    shade->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    eng::Node* card = del->addChild("Card");
    sprite(card, "Background", "panel", {440, 300}, {}, 1, rgb(36, 60, 82), true);
    label(card, "Text", "Popup/DeleteLayer/Text", 22, {0, 110, 0}, 2);
    eng::Node* preview = card->addChild("LayerPreview");
    preview->localPosition = {0, 40, 0};
    fillRect(preview, "Back", {236, 70}, {}, kCanvas, 2);
    auto* layerWarning = preview->addChild("Image")->addComponent<eng::TextureView>();
    layerWarning->size = {236, 68};
    layerWarning->depth = 3;
    lm->layerWarning = layerWarning;
    eng::Node* tickRow = card->addChild("DontAsk");
    tickRow->localPosition = {-150, -40, 0};
    auto* tickBox = sprite(tickRow, "Box", "frame", {34, 34}, {}, 2, eng::Colour::white(), true);
    // The box alone takes taps; the tick and the text beside it have no collider.
    tickBox->node()->addComponent<eng::BoxCollider>();
    tickBox->node()->addComponent<eng::EventListener>()->onClick.add([lm] { lm->checkWarning(); });
    eng::Node* tick = sprite(tickRow, "Tick", "tick", {26, 26}, {}, 3)->node();
    lm->checkObject = tick;
    label(tickRow, "Text", "Popup/DeleteLayer/DontAsk", 16, {28, 0, 0}, 2, eng::TextAlign::Left);
    // Closes the question before the deletion starts; No closes it and leaves the layer alone.
    auto* yes = button(card, "YesButton", {-90, -105, 0}, {150, 56}, "", [lm] {
        lm->closeWarning();
        lm->StartDelete();
    });
    label(yes->node(), "Text", "Common/Yes", 18, {}, 4);
    auto* no = button(card, "NoButton", {90, -105, 0}, {150, 56}, "", [lm] { lm->closeWarning(); });
    label(no->node(), "Text", "Common/No", 18, {}, 4);
    popIn(del, 0.2f);
    del->setActive(false);
    lm->warningDelete = del;
}

// Unsaved work: save, discard or cancel before it would be lost.
void EditorBuild::unsavedPrompt() {
    eng::Node* prompt = rootNode->addChild("UnsavedPrompt");
    prompt->addComponent<eng::Panel>()->depth = kPopupDepth;
    screen->unsavedPopup_ = prompt;
    auto* shade = fillRect(prompt, "Shade", {100000, 100000}, {}, rgb(0, 0, 0, 140), 0);
    shade->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    eng::Node* card = prompt->addChild("Card");
    sprite(card, "Background", "panel", {520, 220}, {}, 1, rgb(36, 60, 82), true);
    label(card, "Text", "Popup/Unsaved/Text", 20, {0, 50, 0}, 2);
    // The first word of each pair is what answerUnsaved receives and must match what it expects;
    // the second is the term for the button's text.
    const std::pair<const char*, const char*> answers[] = {
        {"save", "Common/Save"}, {"discard", "Common/Discard"}, {"cancel", "Common/Cancel"}};
    for (int i = 0; i < 3; ++i) {
        // Each button's callback keeps its own copy of the answer, as this variable ends with the
        // loop pass.
        const std::string answer = answers[i].first;
        EditorScreen* s = screen;
        auto* b = button(card, "Answer_" + answer, {-165.f + 165.f * i, -50, 0}, {150, 56}, "",
                         [s, answer] { s->answerUnsaved(answer); });
        label(b->node(), "Text", answers[i].second, 18, {}, 4);
    }
    popIn(prompt, 0.2f);
    prompt->setActive(false);
}

// The help panel: every listed shortcut and what it does, then the mouse and touch gestures.
void EditorBuild::helpPanel() {
    // Lays out the card from the shortcut and gesture lists as they are now; the rows are made
    // once, so later changes to the lists would not show. y runs downwards from the title and
    // holds the centre of the next line.
    eng::Node* help = rootNode->addChild("HelpPanel");
    help->addComponent<eng::Panel>()->depth = kPopupDepth;
    screen->helpPanel_ = help;
    auto* shade = fillRect(help, "Shade", {100000, 100000}, {}, rgb(0, 0, 0, 140), 0);
    shade->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    std::vector<const Shortcut*> rows;
    // Pointers to the entries are kept past this loop, so editorShortcuts() must return a
    // reference to a lasting list, not a temporary.
    for (const Shortcut& s : editorShortcuts())
        if (s.listed) rows.push_back(&s);
    // Fits the 768 units of the shorter side: a gesture takes two lines (what to do, then what it
    // does), as its words run long in French and Spanish.
    const auto& gestures = editorGestures();
    const float rowH = 20, width = 520, titleH = 36;
    // 15 listed shortcuts and 5 gestures give 20 * (15 + 10) + 72 + 50 = 622. At most 32 lines fit
    // into 768: 32 make 762, 33 make 782.
    const float height = rowH * static_cast<float>(rows.size() + 2 * gestures.size()) + 2 * titleH + 50;
    eng::Node* card = help->addChild("Card");
    sprite(card, "Background", "panel", {width, height}, {}, 1, rgb(36, 60, 82), true);
    label(card, "Title", "Help/Shortcuts", 20, {0, height / 2 - 28, 0}, 2);
    float y = height / 2 - 28 - titleH;
    const float left = -width / 2 + 30;
    for (const Shortcut* s : rows) {
        eng::Node* row = card->addChild("Shortcut_" + s->label);
        row->localPosition = {0, y, 0};
        // Created with an empty term and then given its text directly, because key names are shown
        // as they are while the action beside them is a term.
        label(row, "Keys", "", 14, {left, 0, 0}, 2, eng::TextAlign::Left)->setText(s->label);
        label(row, "Action", s->term, 14, {left + 140, 0, 0}, 2, eng::TextAlign::Left);
        y -= rowH;
    }
    // y already points at the next line here. The heading goes 8 below it, which is 28 under the
    // last shortcut and, after the step of 36, 28 above the first gesture.
    label(card, "GesturesTitle", "Help/Gestures", 18, {0, y - titleH / 2 + rowH / 2, 0}, 2);
    y -= titleH;
    for (const Gesture& g : gestures) {
        eng::Node* row = card->addChild(std::string("Gesture_") + g.term);
        row->localPosition = {0, y, 0};
        auto* how = label(row, "How", g.term, 14, {left, 0, 0}, 2, eng::TextAlign::Left);
        auto* does = label(row, "Does", g.doesTerm, 13, {left + 24, -rowH, 0}, 2, eng::TextAlign::Left);
        does->colour = rgb(190, 215, 235);
        // Text too long for 460 units shrinks to stay on its one line; wrapping would run into the
        // line below, since the rows have fixed steps.
        for (eng::Label* l : {how, does}) {
            l->maxWidth = width - 60;
            l->overflow = eng::LabelOverflow::Shrink;
            l->size = {width - 60, rowH};
        }
        // Two lines, because the second label hangs one rowH below the row's own position.
        y -= 2 * rowH;
    }
    EditorScreen* s = screen;
    // Closes through toggleHelp, so hiding the panel stays in the screen's hands.
    auto* close = button(card, "CloseHelp", {width / 2 - 30, height / 2 - 28, 0}, {44, 44}, "close", [s] { s->toggleHelp(); });
    (void)close;
    help->setActive(false);
}

// Builds a single hidden tooltip with empty text. The screen keeps its node and label, while
// builders such as layerButtons record a term per button node in tooltips_.
void EditorBuild::tooltip() {
    eng::Node* tip = rootNode->addChild("Tooltip");
    tip->addComponent<eng::Panel>()->depth = kCursorDepth;
    sprite(tip, "Background", "panel", {200, 32}, {}, 0, rgb(20, 30, 40, 230), true);
    screen->tooltipText_ = label(tip, "Text", "", 14, {}, 1);
    screen->tooltip_ = tip;
    tip->setActive(false);
}
