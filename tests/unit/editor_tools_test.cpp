// The tool manager's switches and the painter driven by real pointer events.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/ui.h"
#include "tools/BrushSize.h"
#include "tools/DappleTool.h"
#include "tools/Painter.h"
#include "tools/PanelManager.h"
#include "tools/ToolManager.h"
#include "tools/ToolsUI.h"

namespace {

using Log = std::vector<std::string>;

// Stands in for a real tool and writes each call it receives into a log shared by all the stubs.
// Because the painter writes to the same log, a test can compare the order of calls across tools
// as one list.
class RecordingTool : public Tools {
public:
    // The cursor comes as a pointer to the fixture's pointer, so its current value is read at each
    // switch, and a null one just drops the suffix from the entry.
    RecordingTool(std::string n, Log* l, eng::Node** cursor) : name(std::move(n)), log(l), cursor_(cursor) {}
    void EnableTool(bool isEnabled) override {
        // Switching off through this call leaves no entry; "off" entries come from
        // DisableForOtherTools alone.
        if (!isEnabled) return;
        std::string entry = name + " on";
        // Notes the cursor's state at the moment of the switch, which exposes the order inside the
        // tool manager: Sticker and Fill are enabled before the cursor is hidden, Line and Edit
        // after.
        if (*cursor_) entry += (*cursor_)->activeSelf() ? " (cursor shown)" : " (cursor hidden)";
        log->push_back(entry);
    }
    void DisableForOtherTools(const std::string& toolName) override {
        // The name is added just when one is passed, so "Fill off Brush" and "Sticker off" in the
        // expected logs also tell which tools are told the name.
        log->push_back(name + " off" + (toolName.empty() ? "" : " " + toolName));
    }
    void resetView() override { log->push_back(name + " reset"); }
    std::string name;
    Log* log;

private:
    eng::Node** cursor_;
};

// Logs a switch and then passes it on to the real Painter, so the same object serves both the
// call-order checks and the tests that look at painted pixels.
class RecordingPainter : public Painter {
public:
    // Has no default target: SetUp must set it before the first switch, as both overrides write
    // through it unchecked.
    Log* log = nullptr;
    void EnableTool(const std::string& toolName, bool isEnabled) override {
        // The entry does not depend on isEnabled, so a call with false is logged as "on" as well.
        log->push_back("Painter on " + toolName);
        Painter::EnableTool(toolName, isEnabled);
    }
    void DisableForOtherTools(const std::string& toolName) override {
        log->push_back("Painter off " + toolName);
        Painter::DisableForOtherTools(toolName);
    }
};

eng::TexturePtr hardTip() {
    // White everywhere; alpha 255 inside a disc of radius 50 around the centre, 0 outside.
    auto t = eng::Texture::create(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // The half moves the sample to the pixel's centre, which makes the disc symmetrical
            // about 64. On row 64, x = 113 gives 49.5² + 0.5² = 2450.5 and is opaque, while x =
            // 114 gives 50.5² + 0.5² = 2550.5 and is clear. With no soft edge, tests can expect
            // exact alpha values.
            const float dx = x + 0.5f - 64, dy = y + 0.5f - 64;
            t->setPixel32(x, y, {255, 255, 255, static_cast<std::uint8_t>(dx * dx + dy * dy <= 2500 ? 255 : 0)});
        }
    return t;
}

// Builds a small working editor for each test: a UI root with the view and an input area, the
// managers wired by hand as members, a real painter behind a recorder and stub tools for the rest.
// Tests either call the tool manager directly or post pointer events, then look at the log, the
// flags or the pixels of the selected layer.
class Editor : public ::testing::Test {
protected:
    // Time moves by a sixtieth of a second per frame, so waits in these tests are counted in
    // frames: 15 frames make a quarter second.
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    Log log;
    eng::Node* cursor = nullptr;
    eng::Node* view = nullptr;
    eng::EventListener* input = nullptr;
    NewLayerManager* lm = nullptr;
    UndoBehavior* undo = nullptr;
    RecordingPainter* painter = nullptr;
    BrushSize* bs = nullptr;
    PanelManager* panels = nullptr;
    ToolManager* tm = nullptr;
    std::map<std::string, RecordingTool*> tools;

    // Order matters here: the cursor and the input listener must exist before the painter and the
    // tool manager are given them, and the undo, view and row panel must be set on the layer
    // manager before the first layer is created.
    void SetUp() override {
        eng::Node* root = rt.createNode("UI Root");
        root->addComponent<eng::UIRoot>();
        eng::Node* parent = root->addChild("PlaneMoveAndZoomParent");
        view = parent->addChild("planeSprite");
        view->addComponent<eng::LiveryView>();
        eng::Node* canvasInput = root->addChild("CanvasInput");
        // Larger than the 1365 x 768 screen, so pointer events posted around the painted area land
        // on the canvas input.
        canvasInput->addComponent<eng::BoxCollider>()->size = {4000, 4000};
        input = canvasInput->addComponent<eng::EventListener>();
        cursor = root->addChild("BrushCursor");

        eng::Node* m = rt.createNode("Managers");
        lm = m->addComponent<NewLayerManager>();
        undo = m->addComponent<UndoBehavior>();
        lm->undo = undo;
        lm->planeSprite = view;
        lm->layerPanel = root->addChild("Rows");
        lm->layerPanel->localPosition = {560, 300, 0};  // the rows take clicks too: keep them aside
        bs = m->addComponent<BrushSize>();
        panels = m->addComponent<PanelManager>();
        painter = m->addComponent<RecordingPainter>();
        painter->log = &log;
        painter->listener = input;
        painter->reference = view;
        painter->layerManager = lm;
        painter->undo = undo;
        painter->bs = bs;
        painter->panelManager = panels;
        painter->brushCursor = cursor;
        painter->brushType = hardTip();
        tm = m->addComponent<ToolManager>();
        tm->painter = painter;
        tm->bs = bs;
        tm->brushCursor = cursor;
        tm->planeTransform = view;
        // A bare node without a collider: tests read its active flag, and a drag posted right
        // after a switch still reaches the canvas. It starts inactive so that a switch can be seen
        // to raise it.
        tm->blockUI = root->addChild("BlockUI");
        tm->blockUI->setActive(false);
        for (const char* n : {"Sticker", "Fill", "Line", "Edit", "Move", "Rotate", "Zoom"})
            tools[n] = m->addComponent<RecordingTool>(n, &log, &cursor);
        tm->stickerPaint = tools["Sticker"];
        tm->filler = tools["Fill"];
        tm->drawLine = tools["Line"];
        tm->editBehavior = tools["Edit"];
        tm->move = tools["Move"];
        tm->rotate = tools["Rotate"];
        tm->zoom = tools["Zoom"];
        // Button i takes the name at index i of toolBarNames, and the switch tests rely on that
        // same index. The column runs from y = 300 down to y = -200.
        for (size_t i = 0; i < 6; ++i) {
            eng::Node* b = root->addChild(ToolManager::toolBarNames[i]);
            b->localPosition = {-620, 300 - 100.f * i, 0};  // off the painted area
            auto* sprite = b->addComponent<eng::Sprite>();
            // The released size; a pressed button is expected to grow to 105.
            sprite->size = {95, 95};
            auto* button = b->addComponent<eng::Button>();
            button->pressedColor = {0.1f, 0.3f, 0.4f, 1};
            auto* ui = b->addComponent<ToolsUI>();
            ui->button = button;
            tm->newButtons[i] = ui;
        }
        // Gives each test a selected layer, without which px() would have no texture to read.
        lm->createItem("layer");
        rt.frame();
    }

    // Pointer events in screen pixels; the default screen is 1365 x 768, one pixel per UI unit.
    static eng::Vec2 screenOf(eng::Vec2 world) { return {world.x + 1365 / 2.f, world.y + 768 / 2.f}; }
    // Sends one event and runs one frame, so events are handled one at a time and each costs a
    // sixtieth of a second. World (0, 0) becomes screen (682.5, 384).
    void post(eng::InputType type, eng::Vec2 world, bool held, int pointer = 0) {
        eng::InputEvent e;
        e.type = type;
        e.pointerId = pointer;
        e.position = screenOf(world);
        e.buttonHeld = held;
        rt.postInput(e);
        rt.frame();
    }
    // Press, evenly spaced moves, release. The last move already lands on the end point, so the
    // release adds no distance. From -60 to 60 in 8 steps the pointer moves 15 units at a time;
    // the cast to float keeps i / steps from rounding down to 0.
    void drag(eng::Vec2 from, eng::Vec2 to, int steps = 8) {
        post(eng::InputType::PointerDown, from, true);
        for (int i = 1; i <= steps; ++i) post(eng::InputType::PointerMove, from + (to - from) * (float(i) / steps), true);
        post(eng::InputType::PointerUp, to, false);
    }
    // No move comes between press and release, which is what sets a tap apart from a drag.
    void tap(eng::Vec2 at) {
        post(eng::InputType::PointerDown, at, true);
        post(eng::InputType::PointerUp, at, false);
    }
    // Asks for the selected texture on each call, so it follows a change of layer. Coordinates are
    // canvas pixels, not world units.
    eng::Colour32 px(int x, int y) const { return lm->selectedTexture()->getPixel32(x, y); }
    // One handler in each of the three lists gives 3; a tool that registered again on each switch
    // would push the sum up.
    int handlerCount() const { return static_cast<int>(input->onDragStart.count() + input->onDrag.count() + input->onClick.count()); }
};

}  // namespace

// Checks the complete effect of each tool bar switch: who is called and in what order, which
// button is pressed, whether the brush cursor stays, and the painter's two flags.
TEST_F(Editor, ToolBarSwitchTable) {
    struct Case {
        const char* name;
        size_t pressed;
        Log calls;
        bool cursorAfter;
    };
    // The name after "off" differs in meaning: the painter gets the mode being switched off, the
    // filler gets the tool being switched on. Choosing Brush therefore gives "Painter off Eraser"
    // but "Fill off Brush", and that painter call must leave canPaint set.
    const Case cases[] = {
        {"Brush", 0, {"Painter on Brush", "Painter off Eraser", "Sticker off", "Fill off Brush", "Line off", "Edit off"}, true},
        {"Eraser", 1, {"Painter on Eraser", "Painter off Brush", "Sticker off", "Fill off Eraser", "Line off", "Edit off"}, true},
        {"Sticker", 2, {"Painter off Brush", "Painter off Eraser", "Sticker on (cursor shown)", "Fill off Sticker", "Line off", "Edit off"}, false},
        {"Fill", 3, {"Painter off Brush", "Painter off Eraser", "Sticker off", "Fill on (cursor shown)", "Line off", "Edit off"}, false},
        {"Line", 4, {"Painter off Brush", "Painter off Eraser", "Sticker off", "Fill off Line", "Line on (cursor hidden)", "Edit off"}, false},
        {"Edit", 5, {"Painter off Brush", "Painter off Eraser", "Sticker off", "Fill off Edit", "Line off", "Edit on (cursor hidden)"}, false},
    };
    for (const Case& k : cases) {
        // Shown again before each case, since the previous one may have hidden it; otherwise
        // cursorAfter would say nothing about this switch.
        cursor->setActive(true);
        log.clear();
        tm->selectNewTool(k.name);
        EXPECT_EQ(log, k.calls) << k.name;
        EXPECT_EQ(tm->current(), k.name);
        EXPECT_EQ(cursor->activeSelf(), k.cursorAfter) << k.name;
        // Checks all six buttons, so a former tool's button that stayed pressed would fail too.
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(tm->newButtons[i]->isPressed, i == k.pressed) << k.name << " button " << i;
        // The painter's handlers stay registered (once) and idle while its flags are clear.
        EXPECT_EQ(handlerCount(), 3) << k.name;
        EXPECT_EQ(painter->canPaint, k.pressed == 0) << k.name;
        EXPECT_EQ(painter->canErase, k.pressed == 1) << k.name;
        rt.frame();
    }
    log.clear();
    // An unknown name must change nothing: no tool is called and Edit stays current. The input
    // block is still up because just one frame has passed since the switch to Edit.
    tm->selectNewTool("Bogus");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(tm->current(), "Edit");
    EXPECT_TRUE(tm->blockUI->activeSelf());
}

// Choosing Brush twice must not register its handlers twice, since each extra one would paint the
// same event again. Moving on to Eraser then has to swap flags and buttons on the same painter.
TEST_F(Editor, EraserAfterBrushAndTheSameToolTwice) {
    tm->selectNewTool("Brush");
    tm->selectNewTool("Brush");
    EXPECT_EQ(input->onDragStart.count(), 1u);
    EXPECT_EQ(input->onClick.count(), 1u);
    tm->selectNewTool("Eraser");
    EXPECT_TRUE(painter->canErase);
    EXPECT_FALSE(painter->canPaint);
    EXPECT_TRUE(tm->newButtons[1]->isPressed);
    EXPECT_FALSE(tm->newButtons[0]->isPressed);
    EXPECT_EQ(tm->newButtons[1]->button->resolvedTarget()->size.x, 105);
    EXPECT_EQ(tm->newButtons[0]->button->resolvedTarget()->size.x, 95);
    // The pressed button is disabled, so it cannot be pressed again until another tool releases
    // it.
    EXPECT_FALSE(tm->newButtons[1]->button->isEnabled);
    EXPECT_EQ(handlerCount(), 3);
    painter->EnableTool("Brush", false);  // false does nothing
    EXPECT_TRUE(painter->canErase);
}

TEST_F(Editor, InputPauseLastsAQuarterSecond) {
    tm->selectNewTool("Brush");
    EXPECT_TRUE(tm->blockUI->activeSelf());
    for (int i = 0; i < 13; ++i) rt.frame();  // 0.217 s
    EXPECT_TRUE(tm->blockUI->activeSelf());
    // 16 frames in all, or 0.267 s, which is just past the quarter second.
    for (int i = 0; i < 3; ++i) rt.frame();
    EXPECT_FALSE(tm->blockUI->activeSelf());
}

// Covers the other way to choose a tool, from the list of view tools, and then having none of them
// chosen.
TEST_F(Editor, ToolListSwitchAndSwitchingAllOff) {
    // All three start as enabled, so the false found later on Move must come from the switch
    // itself.
    for (const char* n : {"Move", "Rotate", "Zoom"}) tm->toolInfoList.push_back({n, nullptr, tools[n], true});
    eng::Node* selector = rt.createNode("ToolSelector");
    tm->toolSelector = selector;
    tm->toolText = rt.createNode("ToolText")->addComponent<eng::Label>();
    log.clear();
    // The list's own tools are handled first, in list order, and the tool bar's tools after them.
    // The cursor is still shown when Zoom is enabled and hidden by the end.
    tm->newSelectTool("Zoom", nullptr, {100, -300, 0});
    EXPECT_EQ(log, (Log{"Move off", "Rotate off", "Zoom on (cursor shown)", "Painter off Brush", "Painter off Eraser",
                        "Sticker off", "Fill off Zoom", "Line off", "Edit off"}));
    EXPECT_FALSE(cursor->activeSelf());
    EXPECT_EQ(tm->current(), "Zoom");
    EXPECT_FALSE(tm->toolInfoList[0].isEnabled);
    EXPECT_TRUE(tm->toolInfoList[2].isEnabled);
    EXPECT_EQ(tm->toolText->text, "ZOOM");
    // 40 frames, about 0.67 s, by which time the selector must have arrived. It settles at an
    // offset from the position passed in: 100 + 35 = 135 and -300 + 225 = -75.
    for (int i = 0; i < 40; ++i) rt.frame();
    EXPECT_NEAR(selector->localPosition.x, 135, 1e-3);
    EXPECT_NEAR(selector->localPosition.y, -75, 1e-3);

    // Both scale and position are moved away from their defaults, so the checks can tell that
    // leaving Zoom restores the scale and keeps the position.
    view->localScale = {2, 2, 1};
    view->localPosition = {30, 40, 0};
    log.clear();
    tm->deselectTool();
    EXPECT_EQ(tm->toolText->text, "");  // no view tool: no name, never a placeholder
    EXPECT_EQ(selector->localPosition, (eng::Vec3{35, 306, 0}));
    EXPECT_EQ(view->localScale, (eng::Vec3{1, 1, 1}));  // the zoom view is reset
    EXPECT_EQ(view->localPosition, (eng::Vec3{30, 40, 0}));
    // The three list tools are switched off, then the current one and Edit are reset. The painter
    // and the other bar tools get no call here.
    EXPECT_EQ(log, (Log{"Move off", "Rotate off", "Zoom off", "Zoom reset", "Edit reset"}));
}

// A view tool takes the pointer from the painter; the brush's button comes back to press.
TEST_F(Editor, ViewToolsSwitchTheBrushOffAndBrushBringsItBack) {
    // Filled in step with toolInfoList and toolButtonList, so one index k finds the entry, the
    // button and the stub of the same tool.
    std::vector<eng::Button*> listButtons;
    for (const char* n : {"Move", "Rotate", "Zoom"}) {
        tm->toolInfoList.push_back({n, nullptr, tools[n], false});
        eng::Node* b = rt.createNode(n);
        auto* button = b->addComponent<eng::Button>();
        // Two different colours, so that finding them equal later proves the button was given its
        // pressed look, and finding blue again proves it was put back.
        button->defaultColor = {0, 0, 1, 1};
        button->hoverColor = {0, 1, 0, 1};
        tm->toolButtonList.push_back(button);
        listButtons.push_back(button);
    }
    eng::Node* selector = rt.createNode("ToolSelector");
    tm->toolSelector = selector;
    tm->toolText = rt.createNode("ToolText")->addComponent<eng::Label>();
    // Inside this loop the name view means the tool's name and hides the fixture's node of the
    // same name.
    for (const char* view : {"Move", "Rotate", "Zoom"}) {
        SCOPED_TRACE(view);
        tm->selectNewTool("Brush");
        // 20 frames last 0.33 s, longer than the quarter-second input pause.
        for (int i = 0; i < 20; ++i) rt.frame();
        ASSERT_TRUE(tm->newButtons[0]->isPressed);
        const size_t k = static_cast<size_t>(std::string(view) == "Move" ? 0 : std::string(view) == "Rotate" ? 1 : 2);
        tm->newSelectTool(view, listButtons[k], {});
        EXPECT_FALSE(painter->canPaint);
        EXPECT_FALSE(tm->newButtons[0]->isPressed);
        EXPECT_TRUE(tm->newButtons[0]->button->isEnabled);
        EXPECT_EQ(listButtons[k]->defaultColor, listButtons[k]->hoverColor) << "its own button shows pressed";
        // Wipes the paint left by the previous round; otherwise the alpha of 0 expected after the
        // drag could not hold.
        lm->selectedTexture()->fill({0, 0, 0, 0});
        drag({-30, 0}, {30, 0});
        EXPECT_EQ(px(450, 130).a, 0) << "the view tool does not paint";
        tm->selectNewTool("Brush");
        EXPECT_TRUE(painter->canPaint);
        EXPECT_TRUE(tm->newButtons[0]->isPressed);
        EXPECT_EQ(listButtons[k]->defaultColor, (eng::Colour{0, 0, 1, 1})) << "released";
        EXPECT_FALSE(tm->toolInfoList[k].isEnabled);
        for (int i = 0; i < 20; ++i) rt.frame();
        EXPECT_EQ(tm->toolText->text, "") << "the view tool is no longer named";
        EXPECT_EQ(selector->localPosition, (eng::Vec3{35, 306, 0})) << "nor highlighted";
        drag({-30, 0}, {30, 0});
        EXPECT_EQ(px(450, 130).a, 255) << "painting is back";
    }
}

// insert() reports false in second for a value already present, so a repeated name or key fails at
// once and is printed. A negative barButton marks a tool without a tool bar button; any other
// value must index its own name in toolBarNames.
TEST_F(Editor, TheToolTableNamesEveryToolOnceWithItsOwnKey) {
    std::set<std::string> names, keys;
    for (const ToolEntry& t : ToolManager::tools()) {
        EXPECT_TRUE(names.insert(t.name).second) << t.name;
        EXPECT_TRUE(keys.insert(t.key).second) << t.key;
        if (t.barButton >= 0) EXPECT_STREQ(ToolManager::toolBarNames[static_cast<size_t>(t.barButton)], t.name);
    }
    // The six tools of the bar plus Move, Rotate and Zoom.
    EXPECT_EQ(names.size(), 9u);
    EXPECT_EQ(ToolManager::toolEntry("Zoom")->cursor, ToolCursor::Hand);
    EXPECT_EQ(ToolManager::toolEntry("Bogus"), nullptr);
}

TEST_F(Editor, ResetForMoveRestoresOnlyThePosition) {
    // Sets the name directly instead of switching, so no switch touches the view first and reset()
    // has just the name to go by.
    tm->currentTool = "Move";
    view->localPosition = {50, 60, 0};
    view->localRotation = 30;
    view->localScale = {1.5f, 1.5f, 1};
    tm->reset();
    EXPECT_EQ(view->localPosition, (eng::Vec3{0, 0, 0}));
    EXPECT_EQ(view->localRotation, 30);
    EXPECT_EQ(view->localScale.x, 1.5f);
}

// A whole drag of ten events has to make a single undo step, and one undo has to take back all of
// it.
TEST_F(Editor, BrushDragPaintsUnderThePointerAndRecordsOneStep) {
    tm->selectNewTool("Brush");
    drag({-60, 0}, {60, 0});
    EXPECT_EQ(undo->undos, 1);
    // View centred at the origin: world (x, y) is canvas pixel (450 + x, 130 + y).
    for (int x : {450 - 40, 450, 450 + 60}) EXPECT_EQ(px(x, 130), (eng::Colour32{255, 0, 0, 255})) << x;
    EXPECT_EQ(px(450, 130 + 60).a, 0);
    EXPECT_EQ(px(100, 130).a, 0);
    undo->UndoLayer();
    EXPECT_EQ(px(450, 130).a, 0);
}

// Both pan and zoom must be undone to find the pixel. The tip's disc fills 100 of its 128 pixels,
// so a dab 22 wide is opaque to about 8.6 pixels from its centre and leaves the pixel 14 away
// clear; at the unzoomed width of 45 it would reach about 17.6 and cover it.
TEST_F(Editor, PaintingFollowsThePointerUnderZoomAndPan) {
    tm->selectNewTool("Brush");
    view->localScale = {2, 2, 1};
    view->localPosition = {100, 0, 0};
    tap({200, 20});  // (200 - 100) / 2 = 50 canvas pixels right of the centre, 10 up
    EXPECT_EQ(px(500, 140), (eng::Colour32{255, 0, 0, 255}));
    // The dab is half as wide in canvas pixels (brush 35: 45 at scale 1, 22 here).
    EXPECT_EQ(px(500 + 14, 140).a, 0);
    EXPECT_EQ(px(450, 130).a, 0);
    EXPECT_EQ(undo->undos, 1);
}

// A locked layer keeps its pixels in both cases, but the undo count differs: the tap adds no step,
// while the drag adds one.
TEST_F(Editor, LockedLayerWarnsAndTapsRecordNothing) {
    eng::Node* warning = rt.createNode("WarningCantPaint");
    warning->setActive(false);
    painter->warningCantPaint = warning;
    tm->selectNewTool("Brush");
    // Acts as a toggle: a second call with the same key takes the lock off again.
    lm->lockUnlockLayer("lockLayer");
    tap({0, 0});
    EXPECT_TRUE(warning->activeSelf());
    EXPECT_EQ(undo->undos, 0);
    drag({-50, 0}, {50, 0});
    EXPECT_EQ(undo->undos, 1);
    EXPECT_EQ(px(450, 130).a, 0);
}

TEST_F(Editor, EraserAndPixelLockThroughTheTool) {
    tm->selectNewTool("Brush");
    tap({0, 0});
    ASSERT_EQ(px(450, 130).a, 255);
    lm->lockUnlockLayer("lockPixels");
    lm->selectedColor = {0, 0, 1, 1};
    // The first dab is centred on 450 and this one on 470. Pixel 460 lies within both, so it turns
    // blue; 475 is 25 away from the first dab, thus still empty, and the pixel lock must keep it
    // so although the new dab covers it.
    tap({20, 0});  // half on the painted dab, half on empty canvas
    EXPECT_EQ(px(460, 130), (eng::Colour32{0, 0, 255, 255}));
    EXPECT_EQ(px(475, 130).a, 0);
    lm->lockUnlockLayer("lockPixels");
    tm->selectNewTool("Eraser");
    tap({-5, 0});
    EXPECT_EQ(px(450, 130).a, 0);
    // One step for each of the three taps: red, blue and erasing.
    EXPECT_EQ(undo->undos, 3);
}

// Zooming in shrinks the dab in canvas pixels, and here a small brush at zoom 20 leaves less than
// one. Neither the drag nor the tap may then use up an undo step on a stroke that changes nothing.
TEST_F(Editor, ADabThatRoundsToNothingPaintsAndRecordsNothing) {
    tm->selectNewTool("Brush");
    bs->brushSize = 4;
    view->localScale = {20, 20, 1};
    drag({-30, 0}, {30, 0});
    tap({0, 0});
    EXPECT_EQ(undo->undos, 0);
    // The assertion ends the test at the first painted pixel instead of reporting every one of
    // them.
    for (const auto& p : lm->selectedTexture()->pixels32()) ASSERT_EQ(p.a, 0);
}

TEST_F(Editor, APopUpThatForbidsPaintingStopsStrokes) {
    tm->selectNewTool("Brush");
    panels->popUpCanPaint = false;
    drag({-30, 0}, {30, 0});
    tap({0, 0});
    EXPECT_EQ(px(450, 130).a, 0);
}

// The parent's scale stands for fitting the view into the window, the view's own scale for the
// user's zoom. Both count when finding the pixel, but just the zoom changes the dab's width. The
// tap at (-25, 10) gives (-25 + 40) / 0.5 = 30 pixels right of the centre.
TEST_F(Editor, AViewFittedIntoASmallWindowKeepsTheDabSizeInLayerPixels) {
    tm->selectNewTool("Brush");
    view->parent()->localScale = {0.5f, 0.5f, 1};
    view->parent()->localPosition = {-40, 10, 0};
    tap({-40 + 30 * 0.5f, 10});  // 30 canvas pixels right of the centre
    EXPECT_EQ(painter->toApplyWidth, 45);  // brush 35, zoom 1: 45 layer pixels whatever the window fit
    EXPECT_EQ(px(480, 130), (eng::Colour32{255, 0, 0, 255}));
    EXPECT_EQ(px(480 + 25, 130).a, 0);
}

// Input sequences and what they leave: undo steps, and pixels painted or not.
TEST_F(Editor, InputSequencesMakeWholeStrokes) {
    using T = eng::InputType;
    struct Ev {
        T type;
        eng::Vec2 at;
        int pointer;
    };
    // A painted pixel needs an alpha above 0, a clear one exactly 0.
    struct Case {
        const char* what;
        std::vector<Ev> events;
        int undoSteps;
        std::vector<eng::Vec2> painted, clear;  // canvas pixels
    };
    // In the first case the press is at pixel 390: 378 is 12 to its left and inside the first dab,
    // 365 is 25 to its left and outside. In the last, pixel (450, 130) lies on the line between
    // the two fingers, from (-120, -60) to (120, 60), so it would be painted if they shared one
    // last position. Both fingers together make one undo step.
    const Case cases[] = {
        {"a drag paints from the press point",
         {{T::PointerDown, {-60, 0}, 0}, {T::PointerMove, {-45, 0}, 0}, {T::PointerMove, {0, 0}, 0}, {T::PointerUp, {0, 0}, 0}},
         1, {{450 - 72, 130}, {450 - 52, 130}, {450, 130}}, {{450 - 85, 130}}},
        {"a small closed drag is one stroke, not a stroke and a tap",
         {{T::PointerDown, {0, 0}, 0}, {T::PointerMove, {6, 0}, 0}, {T::PointerMove, {0, 0}, 0}, {T::PointerUp, {0, 0}, 0}},
         1, {{450, 130}}, {}},
        {"a tap is one dab", {{T::PointerDown, {0, 0}, 0}, {T::PointerUp, {0, 0}, 0}}, 1, {{450, 130}}, {{450 + 30, 130}}},
        {"the right button does not paint",
         {{T::PointerDown, {0, 0}, 1}, {T::PointerMove, {40, 0}, 1}, {T::PointerUp, {40, 0}, 1}}, 0, {}, {{450, 130}, {490, 130}}},
        {"the middle button does not paint", {{T::PointerDown, {0, 0}, 2}, {T::PointerUp, {0, 0}, 2}}, 0, {}, {{450, 130}}},
        {"each finger paints from its own last position",
         {{T::PointerDown, {-150, -60}, 10}, {T::PointerDown, {150, 60}, 11}, {T::PointerMove, {-120, -60}, 10},
          {T::PointerMove, {120, 60}, 11}, {T::PointerMove, {-100, -60}, 10}, {T::PointerMove, {100, 60}, 11},
          {T::PointerUp, {-100, -60}, 10}, {T::PointerUp, {100, 60}, 11}},
         1, {{450 - 150, 70}, {450 - 100, 70}, {450 + 150, 190}, {450 + 100, 190}}, {{450, 130}, {450 - 20, 100}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tm->selectNewTool("Brush");
        lm->selectedTexture()->fill({0, 0, 0, 0});
        lm->selectedTexture()->apply();
        // Steps are compared as a difference because the cases share one undo history. That
        // counter starts over after eleven steps, but the six cases add four in all.
        const int before = undo->undos;
        // The button counts as held for each event except the release.
        for (const Ev& e : k.events) post(e.type, e.at, e.type != T::PointerUp, e.pointer);
        EXPECT_EQ(undo->undos - before, k.undoSteps);
        for (auto p : k.painted) EXPECT_GT(px(int(p.x), int(p.y)).a, 0) << p.x << "," << p.y;
        for (auto p : k.clear) EXPECT_EQ(px(int(p.x), int(p.y)).a, 0) << p.x << "," << p.y;
    }
}

// Whatever replaces or takes back layers mid-stroke ends the stroke: the old stroke never writes
// into what comes after, and the next drag starts a stroke of its own.
TEST_F(Editor, ChangesOfTheLayersEndTheStrokeInProgress) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Each change runs between two moves of the same stroke: the layers are replaced, one is
    // deleted, or an undo is made.
    const Case cases[] = {
        {"a livery loaded", [&] {
             lm->deleteAllLayer();
             lm->createLayers(1);
             auto loaded = eng::Texture::create(900, 260);
             lm->setLayers(0, loaded);
         }},
        {"the layer deleted", [&] {
             // A second layer is added before the deletion so that one is left to be selected, as
             // the check after the change requires.
             lm->createItem("layer");
             lm->selectLayer(lm->dragDropItemList[0], "layer");
             lm->StartDelete();
         }},
        {"an undo", [&] { lm->undoCurrentLayer(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tm->selectNewTool("Brush");
        // The stroke is left open on purpose: a press and one move, with no release before the
        // change.
        post(eng::InputType::PointerDown, {-100, 0}, true);
        post(eng::InputType::PointerMove, {-80, 0}, true);
        k.change();
        rt.frame();
        ASSERT_TRUE(lm->selectedTexture());
        // Taken after the change, so whatever differs later was written by the rest of the old
        // stroke.
        auto after = lm->selectedTexture()->pixels32();
        const int steps = undo->undos;
        post(eng::InputType::PointerMove, {100, 0}, true);
        post(eng::InputType::PointerUp, {100, 0}, false);
        EXPECT_EQ(lm->selectedTexture()->pixels32(), after) << "the old stroke painted on";
        EXPECT_EQ(undo->undos, steps);
        // Runs on row 170, 40 pixels from the old stroke's row, so paint found there can come from
        // this drag alone.
        drag({-20, 40}, {20, 40});
        EXPECT_EQ(px(450, 170).a, 255) << "the next drag paints";
        // Takes the lock off each row so that the next case starts with layers that accept paint.
        for (auto* r : lm->dragDropItemList) r->lockedLayer = false;
    }
}

// Unlike on a locked layer, here the drag leaves no undo step either.
TEST_F(Editor, AHiddenLayerPaintsNothingAndTheBannerSaysWhy) {
    auto* text = rt.createNode("FeedbackText")->addComponent<eng::Label>();
    lm->bigActionsFeedbackLabel = text;
    tm->selectNewTool("Brush");
    lm->showHideLayer();
    drag({-30, 0}, {30, 0});
    tap({0, 0});
    EXPECT_EQ(undo->undos, 0);
    for (const auto& p : lm->selectedTexture()->pixels32()) ASSERT_EQ(p.a, 0);
    EXPECT_EQ(text->text, "Feedbacks/LayerHidden");
}

// The refused change leaves alpha at 255; once the lock is off, 255 * 0.5 = 127.5 is stored as
// 128.
TEST_F(Editor, ALockedLayerRefusesOpacityChanges) {
    tm->selectNewTool("Brush");
    tap({0, 0});
    lm->lockUnlockLayer("lockLayer");
    lm->changeLayerOpacity(0.25f);
    EXPECT_EQ(px(450, 130).a, 255);
    lm->lockUnlockLayer("lockLayer");
    lm->changeLayerOpacity(0.5f);
    EXPECT_EQ(px(450, 130).a, 128);
}

// The opacity the slider shows (the layer's highest alpha) is carried through strokes instead of
// scanned each time: after each step it must still match the pixels.
TEST_F(Editor, TheShownOpacityFollowsStrokesErasingAndOtherWriters) {
    // Works out the expected value from the pixels themselves. An empty layer counts as fully
    // opaque, so the slider does not drop to 0 when nothing is painted.
    auto peak = [&] {
        int best = 0;
        for (const auto& p : lm->selectedTexture()->pixels32()) best = std::max(best, static_cast<int>(p.a));
        return best == 0 ? 1.f : best / 255.f;
    };
    // The steps build on each other and must stay in this order: each one starts from the pixels
    // the last one left. After the fade, for example, the peak is 255 * 0.2 = 51. The last step
    // writes past the painter, so a value carried along by strokes alone would be out of date.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"a tap", [&] { tap({0, 0}); }},
        {"faded", [&] { lm->changeLayerOpacity(0.2f); }},
        {"a half-transparent stroke", [&] {
             lm->selectedColor = {0, 1, 0, 0.5f};
             tm->selectNewTool("Brush");
             drag({-200, 60}, {-120, 60});
         }},
        {"erased", [&] {
             tm->selectNewTool("Eraser");
             drag({-220, 60}, {-100, 60}, 16);
         }},
        {"undone", [&] { lm->undoCurrentLayer(); }},
        {"written by hand", [&] {
             auto t = lm->selectedTexture();
             t->setPixel32(10, 10, {1, 2, 3, 255});
             t->apply();
         }},
    };
    tm->selectNewTool("Brush");
    for (const auto& [what, step] : steps) {
        step();
        EXPECT_FLOAT_EQ(lm->selectedOpacity(), peak()) << what;
    }
}

// Turning (0, 40) back by 90 degrees gives (40, 0), and half of that is 20 pixels to the right.
// The two clear pixels are where the dab would land if the turn were undone the wrong way round
// (430, 130) or ignored (450, 150).
TEST_F(Editor, ThePointerReachesTheLayerThroughRotationAndZoom) {
    tm->selectNewTool("Brush");
    view->localRotation = 90;  // the view turned a quarter counter-clockwise
    view->localScale = {2, 2, 1};
    tap({0, 40});  // 40 units up on screen: 20 layer pixels along the view's x axis
    EXPECT_EQ(px(450 + 20, 130), (eng::Colour32{255, 0, 0, 255}));
    EXPECT_EQ(px(450 - 20, 130).a, 0);
    EXPECT_EQ(px(450, 130 + 20).a, 0);
}

// A scale of zero, NaN or nearly zero cannot be inverted to a usable pixel, and NaN fails ordinary
// range comparisons, so such values must be refused before they become a pixel index.
TEST_F(Editor, ADegenerateViewPaintsNothingAndBreaksNothing) {
    tm->selectNewTool("Brush");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (eng::Vec3 scale : {eng::Vec3{0, 0, 1}, eng::Vec3{nan, nan, 1}, eng::Vec3{1e-30f, 1e-30f, 1}}) {
        view->localScale = scale;
        drag({-30, 0}, {30, 0});
        tap({0, 0});
    }
    // The scale is put back first, so the tap below tests the bad position alone.
    view->localScale = {1, 1, 1};
    view->localPosition = {nan, 0, 0};
    tap({0, 0});
    for (const auto& p : lm->selectedTexture()->pixels32()) ASSERT_EQ(p.a, 0);
    auto* root = eng::UIRoot::find(rt);
    // With the view sound again, the empty results can come just from the NaN point and the
    // infinite length passed in.
    view->localPosition = {0, 0, 0};
    EXPECT_FALSE(DappleTool::windowToLayerPixel(*root, *view, {nan, 10}).has_value());
    EXPECT_FALSE(DappleTool::windowToLayerLength(*root, *view, std::numeric_limits<float>::infinity()).has_value());
    view->localScale = {2, 2, 1};
    EXPECT_NEAR(*DappleTool::windowToLayerLength(*root, *view, 40), 20, 1e-3);  // one UI unit per pixel here
}
