// The editor's pop-ups: the locked-layer warning, the delete confirmation and the input block.
#include <algorithm>

#include "canvas/NewLayerManager.h"
#include "platform/localisation.h"
#include "screens/editor_build.h"
#include "screens/editor_shortcuts.h"
#include "tools/Painter.h"
#include "tools/ToolManager.h"

using namespace editorui;

// The painter, layer manager and tool manager must already be set on the screen, because the
// finished windows are handed to them here. Each window is built in full and then switched off;
// its new owner shows it when needed.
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

    // A collider with no picture: while active it takes the input over the whole window without
    // changing what is seen. It has a depth of its own, apart from that of the pop-ups.
    eng::Node* block = rootNode->addChild("BlockUI");
    block->addComponent<eng::Panel>()->depth = kBlockDepth;
    auto* blockArea = block->addComponent<eng::BoxCollider>();
    blockArea->size = {100000, 100000};
    blockArea->inputBlocker = true;
    block->setActive(false);
    screen->toolManager->blockUI = block;
}

// Builds the window, while the layer manager runs it: it receives the preview view, the tick and
// the window itself, and the buttons do nothing but call its methods.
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
    tickBox->node()->addComponent<eng::BoxCollider>();
    // The box only reports the click. The tick is a separate node, given to the layer manager as
    // checkObject.
    tickBox->node()->addComponent<eng::EventListener>()->onClick.add([lm] { lm->checkWarning(); });
    eng::Node* tick = sprite(tickRow, "Tick", "tick", {26, 26}, {}, 3)->node();
    lm->checkObject = tick;
    label(tickRow, "Text", "Popup/DeleteLayer/DontAsk", 16, {28, 0, 0}, 2, eng::TextAlign::Left);
    // Yes closes the window first and then starts the deletion; No only closes it.
    auto* yes = button(card, "YesButton", {-90, -105, 0}, {150, 56}, "", [lm] {
        lm->closeWarning();
        lm->StartDelete();
    });
    label(yes->node(), "Text", "Common/Yes", 18, {}, 4);
    theme::setRole(yes, theme::Role::Destructive);
    auto* no = button(card, "NoButton", {90, -105, 0}, {150, 56}, "", [lm] { lm->closeWarning(); });
    label(no->node(), "Text", "Common/No", 18, {}, 4);
    theme::setRole(no, theme::Role::Secondary);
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
    // The first string of each pair is what answerUnsaved receives, so it has to match the words
    // that method tests for. It also names the button's node, as in Answer_save.
    const std::pair<const char*, const char*> answers[] = {
        {"save", "Common/Save"}, {"discard", "Common/Discard"}, {"cancel", "Common/Cancel"}};
    // Matched to the answers by index: both arrays need the same order and length as the loop's
    // three steps.
    const theme::Role roles[] = {theme::Role::Primary, theme::Role::Destructive, theme::Role::Secondary};
    for (int i = 0; i < 3; ++i) {
        const std::string answer = answers[i].first;
        EditorScreen* s = screen;
        // The buttons stand at x = -165, 0 and 165. The answer string is copied into the callback
        // because it ends with this turn of the loop.
        auto* b = button(card, "Answer_" + answer, {-165.f + 165.f * i, -50, 0}, {150, 56}, "",
                         [s, answer] { s->answerUnsaved(answer); });
        label(b->node(), "Text", answers[i].second, 18, {}, 4);
        theme::setRole(b, roles[i]);
    }
    popIn(prompt, 0.2f);
    prompt->setActive(false);
}

namespace {

// The help panel's card laid out for the window: the keys and the gestures side by side where
// the window is wide enough, one under the other otherwise, and scaled down to fit in any case.
class HelpLayout : public eng::Component {
public:
    eng::Node* card = nullptr;
    eng::Widget* background = nullptr;
    eng::Node* keys = nullptr;      // the title and rows of the keys, top-left at (0, 0)
    eng::Node* gestures = nullptr;  // the same for the gestures
    eng::Node* close = nullptr;
    // Measured by helpPanel while it adds the rows; update relies on them for the card's height
    // and for where the stacked gestures begin.
    float keysH = 0, gesturesH = 0;
    static constexpr float kColumnW = 460, kMargin = 24, kGap = 28;

    // Laid out before it is first drawn, and again whenever the window changes.
    void onEnable() override {
        // No real window has this size, so the comparison in update fails and the panel is laid
        // out each time it is enabled.
        laidOutFor_ = {0, 0};
        update();
    }
    void update() override {
        const eng::UIRoot* root = eng::UIRoot::of(node());
        // The component is added before its parts are assigned, so early calls must do nothing.
        // They leave laidOutFor_ alone, and a later update tries again.
        if (!root || !background || !keys || !gestures || !close) return;
        const eng::Vec2 v = root->virtualSize();
        // Runs on every update, so the work is skipped while the window keeps its size.
        if (v == laidOutFor_) return;
        laidOutFor_ = v;
        // Two columns need 2 * 460 + 28 + 2 * 24 + 24 = 1020 units of width. The card itself is
        // then 996 wide; in a narrower window it is stacked and 508 wide.
        const bool sideBySide = v.x >= 2 * kColumnW + kGap + 2 * kMargin + 24;
        const float w = sideBySide ? 2 * kColumnW + kGap + 2 * kMargin : kColumnW + 2 * kMargin;
        // Side by side the taller column sets the height; stacked, the two heights add up.
        const float h = (sideBySide ? std::max(keysH, gesturesH) : keysH + gesturesH) + 2 * kMargin;
        background->size = {w, h};
        // The card's origin is its centre, while each column hangs from its top-left corner. At
        // 996 wide the keys start at x = -498 + 24 = -474 and the gestures at -474 + 460 + 28 =
        // 14.
        keys->localPosition = {-w / 2 + kMargin, h / 2 - kMargin, 0};
        gestures->localPosition = sideBySide ? eng::Vec3{-w / 2 + kMargin + kColumnW + kGap, h / 2 - kMargin, 0}
                                             : eng::Vec3{-w / 2 + kMargin, h / 2 - kMargin - keysH, 0};
        close->localPosition = {w / 2 - 30, h / 2 - 30, 0};
        // Keeps 8 units free on each side and never enlarges. In a 1000 x 600 window a card of 508
        // x 900 gets the smallest of 1, 984 / 508 and 584 / 900, which is about 0.65.
        const float scale = std::min({1.f, (v.x - 16) / w, (v.y - 16) / h});
        card->localScale = {scale, scale, 1};
    }

private:
    eng::Vec2 laidOutFor_{0, 0};
};

}  // namespace

// The help panel: every shortcut with all of its keys and what it does, then the mouse and touch
// gestures.
void EditorBuild::helpPanel() {
    eng::Node* help = rootNode->addChild("HelpPanel");
    help->addComponent<eng::Panel>()->depth = kPopupDepth;
    screen->helpPanel_ = help;
    auto* shade = fillRect(help, "Shade", {100000, 100000}, {}, rgb(0, 0, 0, 140), 0);
    shade->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    eng::Node* card = help->addChild("Card");
    auto* layout = help->addComponent<HelpLayout>();
    layout->card = card;
    layout->background = sprite(card, "Background", "panel", {520, 600}, {}, 1, rgb(36, 60, 82), true);
    const float rowH = 20, titleH = 36, columnW = HelpLayout::kColumnW, keysW = 170;
    // A label that keeps to its width, shrinking rather than running over the next column.
    auto fitted = [](eng::Label* l, float width, float height) {
        l->maxWidth = width;
        l->overflow = eng::LabelOverflow::Shrink;
        l->size = {width, height};
        return l;
    };

    eng::Node* keys = card->addChild("Keys");
    layout->keys = keys;
    label(keys, "Title", "Help/Shortcuts", 20, {0, -titleH / 2 + 4, 0}, 2, eng::TextAlign::Left);
    // Rows are placed by their centres, so the first lies half a row below the title: -36 - 10 =
    // -46.
    float y = -titleH - rowH / 2;
    for (const HelpRow& r : helpRows()) {
        eng::Node* row = keys->addChild("Shortcut_" + r.keys);
        row->localPosition = {0, y, 0};
        auto* k = fitted(label(row, "Keys", "", 14, {0, 0, 0}, 2, eng::TextAlign::Left), keysW - 10, rowH);
        // The key names follow the language as the terms do.
        k->setComposed([keys = r.keys](const eng::Localisation& l) { return localKeys(keys, &l); });
        fitted(label(row, "Action", r.term, 14, {keysW, 0, 0}, 2, eng::TextAlign::Left), columnW - keysW, rowH);
        y -= rowH;
    }
    // Undoes the half-row offset and adds 12 units of space before stacked gestures. Ten rows end
    // at y = -246, which gives 246 - 10 + 12 = 248: the title's 36, 200 of rows and the 12.
    layout->keysH = -y - rowH / 2 + 12;

    eng::Node* gestures = card->addChild("Gestures");
    layout->gestures = gestures;
    label(gestures, "Title", "Help/Gestures", 18, {0, -titleH / 2 + 4, 0}, 2, eng::TextAlign::Left);
    y = -titleH - rowH / 2;
    for (const Gesture& g : editorGestures()) {
        eng::Node* row = gestures->addChild(std::string("Gesture_") + g.term);
        row->localPosition = {0, y, 0};
        fitted(label(row, "How", g.term, 14, {0, 0, 0}, 2, eng::TextAlign::Left), columnW, rowH);
        // The explanation sits one row below its gesture and 24 units in; its width loses the same
        // 24 so that it ends at the column's edge.
        auto* does = fitted(label(row, "Does", g.doesTerm, 13, {24, -rowH, 0}, 2, eng::TextAlign::Left), columnW - 24, rowH);
        does->colour = rgb(190, 215, 235);
        // Each gesture takes two lines, so n gestures give a height of 36 + 40 * n.
        y -= 2 * rowH;
    }
    layout->gesturesH = -y - rowH / 2;
    EditorScreen* s = screen;
    // Built without a position, because HelpLayout puts it in the card's top-right corner on each
    // layout.
    layout->close = button(card, "CloseHelp", {}, {44, 44}, "close", [s] { s->toggleHelp(); })->node();
    help->setActive(false);
}

// Built empty and hidden; the screen keeps both the node and its label, so the one tooltip serves
// every button listed in tooltips_.
void EditorBuild::tooltip() {
    eng::Node* tip = rootNode->addChild("Tooltip");
    tip->addComponent<eng::Panel>()->depth = kCursorDepth;
    sprite(tip, "Background", "panel", {200, 32}, {}, 0, rgb(20, 30, 40, 230), true);
    screen->tooltipText_ = label(tip, "Text", "", 14, {}, 1);
    screen->tooltip_ = tip;
    tip->setActive(false);
}
