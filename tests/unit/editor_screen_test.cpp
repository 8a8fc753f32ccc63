// The editor screen as built for the app, driven headless through its controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "app/app.h"
#include "app/sdl_renderer.h"
#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/TextureInit.h"
#include "canvas/UndoBehavior.h"
#include "catalogue/AircraftToEdit.h"
#include "colour/ColorpickerBehavior.h"
#include "platform/image_codec.h"
#include "platform/localisation.h"
#include "platform/ui/layout_check.h"
#include "platform/cursor.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ui.h"
#include "screens/editor_import.h"
#include "screens/editor_save_dialog.h"
#include "screens/editor_screen.h"
#include "stickers/StickerSelector.h"
#include "tools/BrushSize.h"
#include "tools/PickerBehavior.h"
#include "tools/ToolManager.h"
#include "editor_fixture.h"

namespace {

// Adds pointer input to the shared fixture. The helpers work in window pixels and go through the
// runtime's input queue, so a test meets the same hit testing and pop-ups as a user would. The
// plain tests below that call methods on ed directly skip that path.
class EditorScreenTest : public EditorAppTest {
protected:
    // Turns a node's world position into window pixels through the UI root. An unknown path is
    // recorded as a failure but does not stop the test: the result is then (0, 0), the window's
    // bottom-left corner, so a click that follows lands there.
    eng::Vec2 screenOf(const char* path) {
        eng::Node* n = app->runtime().findNode(path);
        EXPECT_NE(n, nullptr) << path;
        return n ? ed->root->worldToScreen(n->position().xy()) : eng::Vec2{};
    }
    // Sends one event and runs one frame, so consecutive calls are seen in separate frames. A drag
    // needs held to stay true on its moves as well as on the press; the release passes false.
    void post(eng::InputType t, eng::Vec2 at, bool held) {
        eng::InputEvent e;
        e.type = t;
        e.position = at;
        e.buttonHeld = held;
        app->runtime().postInput(e);
        app->runFrames(1);
    }
    // Press and release fall in different frames, then 20 more pass, 22 in all. Without the wait,
    // a second click straight after could be swallowed by the pause.
    void click(eng::Vec2 at) {
        post(eng::InputType::PointerDown, at, true);
        post(eng::InputType::PointerUp, at, false);
        app->runFrames(20);  // past the input pause
    }
};

}  // namespace

// Walks one session in order, each part resting on the one before: the added layer takes the
// stroke, undo empties it, and the delete brings the count from 2 back to 1.
TEST_F(EditorScreenTest, OpensOnTheFirstAircraftAndPaintsAddsUndoesAndDeletes) {
    NewLayerManager* lm = ed->layerManager;
    ASSERT_NE(ed->aircraft->GetAircraftImage(), nullptr);
    EXPECT_EQ(ed->toolManager->current(), "Brush");
    ASSERT_EQ(lm->activeLayers, 1);
    // Compares the texture handles, not pixels: the first layer's material must blend with the
    // very image the aircraft holds. A copy with equal pixels would fail here.
    EXPECT_EQ(lm->selectedLayer->normalMat->texture(TextureInit::BlendTex), ed->aircraft->GetAircraftImage());
    EXPECT_FALSE(ed->undo->buttonEnabled());

    click(screenOf("UI Root/RightPanel/AddLayer"));
    ASSERT_EQ(lm->activeLayers, 2);
    // Searches for the numbers alone because the label also carries a translated word after them,
    // as in "2 / 10 calques".
    EXPECT_NE(lm->maxLayersLabel->text.find("2 / 10"), std::string::npos);

    // The stroke runs level at y = 130 from x = 300 to 600, so x = 450 is its midpoint. That pixel
    // is sampled below, far from both ends and from the brush's round tips.
    const eng::Vec2 a = ed->canvasPixelToScreen({300, 130}), b = ed->canvasPixelToScreen({600, 130});
    post(eng::InputType::PointerDown, a, true);
    // Twenty moves of 15 canvas pixels each, one frame apart; the tenth reaches 300 + 10 * 15 =
    // 450, the pixel checked afterwards. The press is at a and the last move ends exactly at b.
    for (int i = 1; i <= 20; ++i) post(eng::InputType::PointerMove, a + (b - a) * (i / 20.f), true);
    post(eng::InputType::PointerUp, b, false);
    // Taken after the layer was added, so this is the new layer's texture and not the first one's.
    // The same handle is read again after the undo, which therefore has to restore the pixels in
    // this texture rather than swap in another.
    auto tex = lm->selectedTexture();
    EXPECT_EQ(tex->getPixel32(450, 130), (eng::Colour32{255, 0, 0, 255}));
    EXPECT_TRUE(ed->undo->buttonEnabled());

    click(screenOf("UI Root/TopBar/UndoButton"));
    // Alpha 0 is the state before the stroke: the added layer starts out transparent at this
    // pixel.
    EXPECT_EQ(tex->getPixel32(450, 130).a, 0);
    EXPECT_NE(lm->bigActionsFeedbackLabel->text.find("/10"), std::string::npos);

    // The button deletes nothing by itself; it raises a confirmation, and the count drops only
    // after Yes is clicked there.
    click(screenOf("UI Root/RightPanel/DeleteLayer"));
    eng::Node* popup = app->runtime().findNode("UI Root/WarningDelete");
    ASSERT_TRUE(popup->activeSelf());
    app->runFrames(30);  // the pop-up has grown to full size
    click(screenOf("UI Root/WarningDelete/Card/YesButton"));
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_EQ(lm->activeLayers, 1);
}

// Guards against state left over from the first screen, such as static pointers and key handling.
// After the load, ed still points at the old screen, so everything from there on goes through
// fresh.
TEST_F(EditorScreenTest, LoadingTheScreenAgainStartsAFreshEditor) {
    auto& rt = app->runtime();
    // Gives the old editor two layers, so that the count of 1 found later can only come from a
    // newly built one.
    ed->layerManager->createItem("layer");
    // The fixture creates the app with registerScreens off, so the number 7 has to be tied to a
    // builder here before loadScreen can use it.
    rt.registerScreen(7, buildEditorScreen);
    rt.loadScreen(7);
    app->runFrames(40);
    EditorScreen* fresh = EditorScreen::find(rt);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->layerManager->activeLayers, 1);
    // The static instance must have moved to the new screen's aircraft. Code that reads it would
    // otherwise work on an object of the screen that was replaced.
    EXPECT_EQ(AircraftToEdit::instance, fresh->aircraft);
    // A key press shows that the new screen listens to input: E has to change the tool of the
    // fresh tool manager.
    eng::InputEvent key;
    key.type = eng::InputType::KeyDown;
    key.key = "E";
    rt.postInput(key);
    app->runFrames(2);
    EXPECT_EQ(fresh->toolManager->current(), "Eraser");
}

namespace {
// Only queues the event. The caller has to run at least one frame before looking at the result.
void key(eng::Runtime& rt, eng::InputType type, const std::string& k) {
    eng::InputEvent e;
    e.type = type;
    e.key = k;
    rt.postInput(e);
}
// Queues a whole chord: modifiers down in the order given, the key down and up while they are
// held, then the modifiers up. No frame runs in between, so the editor has to take the events in
// order and not just look at which keys are down at the end of a frame.
void press(eng::Runtime& rt, std::initializer_list<const char*> held, const std::string& k) {
    for (const char* h : held) key(rt, eng::InputType::KeyDown, h);
    key(rt, eng::InputType::KeyDown, k);
    key(rt, eng::InputType::KeyUp, k);
    for (const char* h : held) key(rt, eng::InputType::KeyUp, h);
}
}  // namespace

TEST_F(EditorScreenTest, ShortcutsUndoRedoAndStandAsideForPopUpsAndTextFields) {
    auto& rt = app->runtime();
    auto* lm = ed->layerManager;
    auto tex = lm->selectedTexture();
    // One click leaves one dab, hence one step to undo. The steps below toggle exactly that dab,
    // read from its centre pixel.
    click(ed->canvasPixelToScreen({450, 130}));
    ASSERT_EQ(tex->getPixel32(450, 130).a, 255);
    EXPECT_TRUE(ed->undoButton->isEnabled);
    EXPECT_FALSE(ed->redoButton->isEnabled) << "nothing to redo yet";

    struct Step {
        std::initializer_list<const char*> held;
        const char* key;
        int alpha;  // of the painted pixel afterwards
    };
    // The steps build on each other, starting from alpha 255: undo gives 0, redo with Shift gives
    // 255, undo gives 0 again, and redo with Y gives 255. The last one uses the right Ctrl key, so
    // both sides count as the modifier. Reordering the rows changes the expected values.
    const Step steps[] = {{{"Left Ctrl"}, "Z", 0}, {{"Left Ctrl", "Left Shift"}, "Z", 255}, {{"Left Ctrl"}, "Z", 0},
                          {{"Right Ctrl"}, "Y", 255}};
    for (const Step& s : steps) {
        press(rt, s.held, s.key);
        app->runFrames(1);
        EXPECT_EQ(tex->getPixel32(450, 130).a, s.alpha) << s.key;
    }
    // The last step was a redo that used up the single undone dab, so there is nothing left to
    // redo.
    EXPECT_FALSE(ed->redoButton->isEnabled);

    // Behind a pop-up, keys do nothing but close it.
    ed->toggleHelp();
    ASSERT_TRUE(ed->popUpOpen());
    // Both keys would leave a trace if they got through: Ctrl+Z would take the pixel's alpha to 0
    // and E would switch to the Eraser. The two checks after the frame look for those traces.
    press(rt, {"Left Ctrl"}, "Z");
    press(rt, {}, "E");
    app->runFrames(1);
    EXPECT_EQ(tex->getPixel32(450, 130).a, 255);
    EXPECT_EQ(ed->toolManager->current(), "Brush");
    press(rt, {}, "Escape");
    app->runFrames(1);
    EXPECT_FALSE(ed->popUpOpen());

    // Into a focused text field, keys are text.
    auto* field = rt.createNode("Field")->addComponent<eng::InputField>();
    // Focus alone is what holds the key back. The same E is sent once with focus, where the tool
    // stays Brush, and once after blur, where it becomes Eraser.
    field->focus();
    press(rt, {}, "E");
    app->runFrames(1);
    EXPECT_EQ(ed->toolManager->current(), "Brush");
    field->blur();
    press(rt, {}, "E");
    app->runFrames(30);
    EXPECT_EQ(ed->toolManager->current(), "Eraser");
    press(rt, {}, "]");
    app->runFrames(1);
    EXPECT_EQ(ed->brushSize->brushSize, 40);
}

TEST_F(EditorScreenTest, TheImportPanelSaysWhyItIsEmptyWhenNothingIsSaved) {
    auto* loc = app->runtime().platform().get<eng::Localisation>();
    ASSERT_NE(loc, nullptr);
    ed->openImport();
    app->runFrames(2);
    ASSERT_TRUE(ed->importPanel->shown());
    ASSERT_TRUE(ed->importPanel->t.empty());
    eng::Node* note = ed->importPanel->panel->find("Card/NoLivery");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->activeInHierarchy());
    auto* text = note->getComponent<eng::Label>();
    ASSERT_NE(text, nullptr);
    // The lookup must differ from the term itself before the label is compared with it. If a
    // translation were absent and the term came back unchanged, label and lookup would agree and
    // the second check alone would pass.
    for (const char* lang : {"en", "fr", "es"}) {
        loc->setLanguage(lang);
        app->runFrames(1);
        EXPECT_NE(loc->get("Popup/Import/NoLivery"), "Popup/Import/NoLivery") << lang;
        EXPECT_EQ(text->text, loc->get("Popup/Import/NoLivery")) << lang;
    }
    // With no livery to choose, the confirm button stays disabled, so the empty panel cannot start
    // an import.
    EXPECT_FALSE(ed->importPanel->importButton->isEnabled);
}

// A focused text field keeps letter keys for itself, but Escape must not stop at the field: one
// press has to release the focus and close the dialog together.
TEST_F(EditorScreenTest, OneEscapeClosesTheSaveDialogFromItsNameField) {
    auto& rt = app->runtime();
    press(rt, {"Left Ctrl"}, "S");
    app->runFrames(1);
    ASSERT_TRUE(ed->saveDialog->shown());
    ASSERT_TRUE(eng::InputField::anyFocused(rt)) << "the name field takes the keys";
    press(rt, {}, "Escape");
    app->runFrames(1);
    EXPECT_FALSE(ed->saveDialog->shown());
    EXPECT_FALSE(eng::InputField::anyFocused(rt));
    // Ctrl+O straight afterwards proves that the keyboard is back with the editor. A field that
    // kept the focus would take the key and the import panel would stay shut.
    press(rt, {"Left Ctrl"}, "O");
    app->runFrames(2);
    EXPECT_TRUE(ed->importPanel->shown());
    EXPECT_FALSE(ed->saveDialog->shown());
}

TEST_F(EditorScreenTest, ClosingWithUnsavedWorkAsksFirst) {
    auto& rt = app->runtime();
    eng::InputEvent quit;
    quit.type = eng::InputType::Quit;
    // Nothing has been painted yet, so the quit is granted within one frame and no prompt is
    // involved.
    rt.postInput(quit);
    app->runFrames(1);
    EXPECT_TRUE(rt.quitRequested()) << "nothing to lose: the window closes";

    // The first runtime has already accepted a quit, so the rest needs a new app. The old one is
    // destroyed first, then SetUp builds another and sets ed again. The reference rt dies with the
    // old app, which is why rt2 is taken.
    app.reset();
    SetUp();
    auto& rt2 = app->runtime();
    click(ed->canvasPixelToScreen({450, 130}));
    ASSERT_TRUE(ed->layerManager->unsavedChanges);
    rt2.postInput(quit);
    app->runFrames(1);
    EXPECT_FALSE(rt2.quitRequested());
    EXPECT_TRUE(ed->unsavedPromptShown());
    // Cancelling drops the pending quit along with the prompt; the work stays as it was and the
    // editor goes on.
    ed->answerUnsaved("cancel");
    EXPECT_FALSE(rt2.quitRequested());
    EXPECT_FALSE(ed->unsavedPromptShown());

    // Opening another livery asks as well; discarding goes on with it.
    bool proceeded = false;
    // The action is held until the prompt is answered: it has not run while the prompt shows, and
    // runs on "discard".
    ed->askBeforeDiscarding([&] { proceeded = true; });
    EXPECT_TRUE(ed->unsavedPromptShown());
    EXPECT_FALSE(proceeded);
    ed->answerUnsaved("discard");
    EXPECT_FALSE(ed->unsavedPromptShown());
    EXPECT_TRUE(proceeded);

    // Saving first: the save dialog asks for the name; the window closes once the save is written.
    click(ed->canvasPixelToScreen({300, 130}));
    rt2.postInput(quit);
    app->runFrames(1);
    ASSERT_TRUE(ed->unsavedPromptShown());
    // Choosing to save does not close the window yet. The quit stays pending behind the save
    // dialog and is carried out after the livery has been written.
    ed->answerUnsaved("save");
    ASSERT_TRUE(ed->saveDialog->shown());
    EXPECT_FALSE(rt2.quitRequested());
    ed->saveDialog->liveryNameInput->setValue("Before closing");
    ed->saveDialog->save();
    // The save finishes on a worker thread, so frames alone could race past it. Each round sleeps
    // a millisecond and runs one frame to let the result arrive; the loop stops at the quit or
    // after 3000 rounds, and the check below then fails instead of hanging.
    for (int i = 0; i < 3000 && !rt2.quitRequested(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        app->runFrames(1);
    }
    EXPECT_TRUE(rt2.quitRequested());
    EXPECT_FALSE(ed->layerManager->unsavedChanges);
}

// A new aircraft has to reach three places: the view on the canvas, the layers that already exist,
// and a layer created afterwards. One left behind would still show the former template.
TEST_F(EditorScreenTest, OpeningAnotherAircraftRebindsTheTemplate) {
    auto other = eng::Texture::create(900, 260);
    ed->aircraft->InitializeAircraft(9, "Other", other, nullptr);
    app->runFrames(2);
    auto* view = ed->planeSprite->getComponent<eng::LiveryView>();
    EXPECT_EQ(view->material->texture(TextureInit::BlendTex), other);
    for (DragDropItem* row : ed->layerManager->dragDropItemList)
        EXPECT_EQ(row->normalMat->texture(TextureInit::BlendTex), other);
    ed->layerManager->createItem("layer");
    app->runFrames(3);
    EXPECT_EQ(ed->layerManager->dragDropItemList.back()->normalMat->texture(TextureInit::BlendTex), other);
}

namespace {
// Stands in for the platform's cursor and remembers the last shape asked for. It starts as Arrow,
// so the first check, for Hidden, cannot pass unless the editor really called it; the Arrow check
// comes after Hand for the same reason.
struct RecordingCursor : eng::CursorControl {
    eng::CursorShape shape = eng::CursorShape::Arrow;
    void setShape(eng::CursorShape s) override { shape = s; }
};
}  // namespace

TEST_F(EditorScreenTest, TheCursorShowsTheToolOverTheCanvasAndAnArrowOverPanels) {
    auto& rt = app->runtime();
    auto cursor = std::make_shared<RecordingCursor>();
    // Registered under the interface type, since that is the type the service is looked up by;
    // registering it as RecordingCursor would leave the editor with another cursor.
    rt.platform().set<eng::CursorControl>(cursor);
    auto move = [&](eng::Vec2 at) {
        eng::InputEvent e;
        e.type = eng::InputType::PointerMove;
        e.position = at;
        rt.postInput(e);
        app->runFrames(2);
    };
    const eng::Vec2 canvas = ed->canvasPixelToScreen({450, 130});
    move(canvas);
    EXPECT_EQ(cursor->shape, eng::CursorShape::Hidden) << "the brush ring stands for the cursor";
    // The ring is the dab's outline: brush 35 of a 128 tip at the window's fit.
    const float fit = ed->planeSprite->lossyScale().x;
    auto* ring = rt.findNode("cursorWeb")->getComponent<eng::Widget>();
    // At size 35 the dab is 0.35 * 128 = 44.8 canvas pixels wide. Multiplied by the canvas scale,
    // that is the ring's expected width, to within half a unit.
    EXPECT_NEAR(ring->size.x, 35 / 100.f * 128 * fit, 0.5f);
    // The ring sits under the pointer, in a portrait window too (the scale follows the shorter side).
    for (eng::Vec2 size : {eng::Vec2{1365, 768}, eng::Vec2{720, 1280}}) {
        rt.setScreenSize(size);
        app->runFrames(2);
        // Recomputed after every resize, because the canvas moves and scales with the window; a
        // position from the former size would point elsewhere.
        const eng::Vec2 at = ed->canvasPixelToScreen({450, 130});
        move(at);
        const eng::Vec2 ringAt = ed->root->worldToScreen(ring->node()->position().xy());
        EXPECT_NEAR(ringAt.x, at.x, 1.f) << size.x << " x " << size.y;
        EXPECT_NEAR(ringAt.y, at.y, 1.f) << size.x << " x " << size.y;
    }
    // Back to the wide window, so that the canvas position worked out at the start is valid again
    // for the moves below.
    rt.setScreenSize({1365, 768});
    app->runFrames(2);
    press(rt, {}, "Z");
    app->runFrames(30);
    move(canvas + eng::Vec2{1, 0});
    EXPECT_EQ(cursor->shape, eng::CursorShape::Hand);
    move({5, 5});  // the bottom-left corner: a panel
    EXPECT_EQ(cursor->shape, eng::CursorShape::Arrow);
}

TEST_F(EditorScreenTest, LayerNamesTheLayerCountAndViewToolNamesFollowTheLanguage) {
    auto& rt = app->runtime();
    auto* loc = rt.platform().get<eng::Localisation>();
    ASSERT_NE(loc, nullptr);
    loc->setLanguage("fr");
    NewLayerManager* lm = ed->layerManager;
    lm->createItem("layer");
    app->runFrames(2);
    EXPECT_EQ(lm->dragDropItemList.back()->itemName, "calque 2");
    EXPECT_EQ(lm->maxLayersLabel->text, "2 / 10 calques");
    press(rt, {}, "M");
    app->runFrames(30);
    EXPECT_EQ(ed->toolManager->toolText->text, "DÉPLACER LA VUE");
    // No frame runs between the language change and the checks, so the labels must be rewritten
    // during setLanguage itself and not on a later update.
    loc->setLanguage("es");
    EXPECT_EQ(ed->toolManager->toolText->text, "MOVER LA VISTA");
    EXPECT_EQ(lm->maxLayersLabel->text, "2 / 10 capas");
    // Layer names are made in the language in force when the layer is created and then kept. The
    // first layer was named before the switch to French, the second after it, so the two differ
    // for good.
    EXPECT_EQ(lm->dragDropItemList.front()->itemName, "layer 1") << "a name, once given, is the user's";
}

// The view tool's name stays between the reset button and the end of the tool list, whose clip
// would cut it, in every language.
TEST_F(EditorScreenTest, AViewToolsNameFitsBesideTheViewTools) {
    auto& rt = app->runtime();
    auto* loc = rt.platform().get<eng::Localisation>();
    ASSERT_NE(loc, nullptr);
    eng::Node* list = rt.findNode("UI Root/BottomStrip/Right/ToolList");
    ASSERT_NE(list, nullptr);
    // Should the list have no clip, the empty rectangle has height 0 and any printed text fails
    // the height check, so a lost clip is noticed rather than ignored.
    const eng::Rect clip = list->getComponent<eng::Panel>()->clipRect.value_or(eng::Rect{});
    eng::Label* name = ed->toolManager->toolText;
    for (const char* lang : {"en", "fr", "es"})
        for (const char* key : {"M", "R", "Z"}) {
            loc->setLanguage(lang);
            press(rt, {}, key);
            app->runFrames(3);
            ASSERT_FALSE(name->text.empty()) << lang << " " << key;
            const eng::Vec2 printed = name->printedSize();
            // The name is taken to start at its node's position and run to the right. Its far end
            // may touch the clip's right edge but not pass it.
            EXPECT_LE(name->node()->localPosition.x + printed.x, clip.x + clip.w) << name->text;
            EXPECT_LE(printed.y, clip.h) << name->text;
        }
}

// Narrow and portrait windows give the canvas the whole width; the side panels come back over it
// with their toggles and slide away again.
TEST_F(EditorScreenTest, SidePanelsSlideAwayOnNarrowWindowsAndTogglesBringThemBack) {
    auto& rt = app->runtime();
    eng::Node* tools = rt.findNode("LeftPanel");
    eng::Node* layers = rt.findNode("RightPanel");
    eng::Node* toolsToggle = rt.findNode("ToolsToggle");
    ASSERT_TRUE(tools && layers && toolsToggle);
    // A function and not a value, because the width is read again after each change of window
    // size.
    auto areaWidth = [&] { return ed->canvasArea->getComponent<eng::Widget>()->size.x; };
    const float wideArea = areaWidth();
    EXPECT_TRUE(tools->activeSelf() && layers->activeSelf());
    EXPECT_FALSE(toolsToggle->activeSelf()) << "a wide window shows both panels, no toggle";

    rt.setScreenSize({720, 1280});
    app->runFrames(2);
    ASSERT_TRUE(ed->narrowLayout());
    EXPECT_FALSE(tools->activeSelf());
    EXPECT_FALSE(layers->activeSelf());
    EXPECT_GT(areaWidth(), ed->root->virtualSize().x - 20) << "the canvas takes the whole width";
    ASSERT_TRUE(toolsToggle->activeInHierarchy());

    click(ed->root->worldToScreen(toolsToggle->position().xy()));
    app->runFrames(30);  // past the slide
    EXPECT_TRUE(tools->activeSelf());
    // The argument picks the side: true is the tool panel on the left, false the layer panel on
    // the right.
    EXPECT_TRUE(ed->sidePanelShown(true));
    EXPECT_FALSE(layers->activeSelf());
    const float left = ed->root->worldToScreen(tools->position().xy()).x;
    EXPECT_GT(left, 0.f) << "the tool bar is inside the window";
    for (const auto& issue : eng::checkLayout(*ed->root->node())) ADD_FAILURE() << issue.describe();

    click(ed->root->worldToScreen(toolsToggle->position().xy()));
    app->runFrames(30);
    EXPECT_FALSE(tools->activeSelf()) << "slid away again";

    // Each toggle names itself and its key, and the key does what it does.
    struct Toggle {
        const char* path;
        const char* key;
        eng::Node* panel;
    };
    for (const Toggle& t : {Toggle{"ToolsToggle", "T", tools}, Toggle{"LayersToggle", "L", layers}}) {
        eng::InputEvent e;
        e.type = eng::InputType::PointerMove;
        e.position = ed->root->worldToScreen(rt.findNode(t.path)->position().xy());
        rt.postInput(e);
        app->runFrames(3);
        eng::Node* tip = rt.findNode("UI Root/Tooltip");
        ASSERT_TRUE(tip && tip->activeInHierarchy()) << t.path;
        EXPECT_NE(tip->find("Text")->getComponent<eng::Label>()->text.find(std::string("Ctrl+") + t.key), std::string::npos)
            << t.path;
        // The state is read first and the key must flip it, then flip it back. The loop thus needs
        // no assumption about which panels are open, and leaves both as it found them for the next
        // round.
        const bool before = t.panel->activeSelf();
        press(rt, {"Left Ctrl"}, t.key);
        app->runFrames(30);
        EXPECT_NE(t.panel->activeSelf(), before) << "Ctrl+" << t.key;
        press(rt, {"Left Ctrl"}, t.key);
        app->runFrames(30);
        EXPECT_EQ(t.panel->activeSelf(), before) << "Ctrl+" << t.key << " again";
    }
    ed->toggleHelp();
    app->runFrames(2);
    // Joins the text of every label in the help panel, so the shortcuts are found wherever they
    // stand in it.
    std::string help;
    for (auto* l : rt.findNode("UI Root/HelpPanel")->getComponentsInChildren<eng::Label>()) help += l->text + "\n";
    EXPECT_NE(help.find("Ctrl+T"), std::string::npos) << help;
    EXPECT_NE(help.find("Ctrl+L"), std::string::npos) << help;
    for (const auto& issue : eng::checkLayout(*ed->root->node())) ADD_FAILURE() << "help: " << issue.describe();
    // Writes a picture to look at only when the variable names a folder; unset or empty, the test
    // runs the same without it.
    if (const char* shots = std::getenv("DAPPLE_LAYOUT_SHOTS"); shots && *shots)
        app->saveScreenshot(std::filesystem::path(shots) / "help-narrow.png");
    ed->toggleHelp();

    rt.setScreenSize({1365, 768});
    app->runFrames(2);
    EXPECT_TRUE(tools->activeSelf() && layers->activeSelf());
    EXPECT_FALSE(toolsToggle->activeSelf());
    // The canvas must return to the exact width it had at the start: a round trip through the
    // narrow layout leaves no offset behind.
    EXPECT_FLOAT_EQ(areaWidth(), wideArea);
}

// Over the canvas (a narrow window) the layer panel keeps a dark ground under its white texts.
TEST_F(EditorScreenTest, TheLayerPanelOverTheCanvasHasItsOwnDarkGround) {
    auto& rt = app->runtime();
    // Two sizes have to agree: the renderer's, which the frame is read at, and the runtime's,
    // which the layout follows. With only one changed, the sampled points would miss the panel.
    app->renderer().resizeHeadless(720, 1280);
    rt.setScreenSize({720, 1280});
    app->runFrames(2);
    ASSERT_TRUE(ed->narrowLayout());
    ed->toggleSidePanel(false);
    app->runFrames(45);  // past the slide
    eng::Node* panel = rt.findNode("UI Root/RightPanel");
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    auto frame = app->renderer().readFrame();
    ASSERT_TRUE(frame);
    // Empty rows' room and the gap above the opacity row, where the canvas would show through.
    for (const eng::Vec2 local : {eng::Vec2{-100, 0}, eng::Vec2{60, -262}}) {
        // The points are given in the panel's own units and carried through its world matrix to
        // window pixels, so they stay on the same spots of the panel whatever the window's scale.
        const eng::Vec2 at = ed->root->worldToScreen(panel->worldMatrix().point(local));
        const eng::Colour32 c = frame->getPixel32(static_cast<int>(at.x), static_cast<int>(at.y));
        // The three channels may sum to less than 270, an average below 90 of 255. White gives
        // 765. The channels are added as ints, so the sum does not wrap at 255.
        EXPECT_LT(c.r + c.g + c.b, 3 * 90) << "at " << local.x << ", " << local.y << ": " << int(c.r) << " "
                                           << int(c.g) << " " << int(c.b);
    }
}

// The layer panel's buttons say what they do when hovered, in the user's language.
TEST_F(EditorScreenTest, TheLayerButtonsSayWhatTheyDo) {
    auto& rt = app->runtime();
    auto* loc = rt.platform().get<eng::Localisation>();
    ASSERT_NE(loc, nullptr);
    loc->setLanguage("fr");
    // A set drops duplicates, so two buttons sharing a text would leave fewer than the six entries
    // expected at the end.
    std::set<std::string> texts;
    for (const char* name : {"AddLayer", "DeleteLayer", "LockPixels", "LockLayer", "ShowLayer", "ShowMask"}) {
        SCOPED_TRACE(name);
        eng::InputEvent e;
        e.type = eng::InputType::PointerMove;
        e.position = screenOf(("UI Root/RightPanel/" + std::string(name)).c_str());
        rt.postInput(e);
        app->runFrames(3);
        eng::Node* tip = rt.findNode("UI Root/Tooltip");
        ASSERT_TRUE(tip && tip->activeInHierarchy());
        const std::string text = tip->find("Text")->getComponent<eng::Label>()->text;
        EXPECT_FALSE(text.empty());
        // Terms are written with slashes, as in "Popup/Import/NoLivery", so a slash in the tooltip
        // means the raw term is showing.
        EXPECT_EQ(text.find('/'), std::string::npos) << "a translation, not a term: " << text;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 6u) << "each button says its own thing";
}

// A tooltip sits on a plate sized to its text beside its button, inside the window, covering no
// other button (the tool bar's neighbours, the pressed tool's name, the top bar's row).
TEST_F(EditorScreenTest, ATooltipSitsBesideItsButtonAndCoversNoOther) {
    auto& rt = app->runtime();
    const char* const hovered[] = {"UI Root/LeftPanel/EraserSlot/Eraser", "UI Root/LeftPanel/BrushSlot/Brush",
                                   "UI Root/LeftPanel/EditSlot/Edit", "UI Root/TopBar/UndoButton",
                                   "UI Root/TopBar/Right/saveButton", "UI Root/BottomStrip/Right/ToolList/Zoom"};
    for (eng::Vec2 window : {eng::Vec2{1280, 720}, eng::Vec2{800, 600}}) {
        rt.setScreenSize(window);
        app->runFrames(2);
        for (const char* path : hovered) {
            SCOPED_TRACE(std::string(path) + " at " + std::to_string(int(window.x)));
            eng::InputEvent e;
            e.type = eng::InputType::PointerMove;
            e.position = screenOf(path);
            rt.postInput(e);
            app->runFrames(3);
            eng::Node* tip = rt.findNode("UI Root/Tooltip");
            ASSERT_NE(tip, nullptr);
            ASSERT_TRUE(tip->activeInHierarchy());
            // Taken while the tooltip is up, so the boxes are those of the very frame being
            // judged. They are compared with the plate directly, which needs both in window
            // pixels.
            const auto boxes = eng::layoutBoxes(*ed->root->node());
            auto* plate = tip->find("Background")->getComponent<eng::Widget>();
            const float textWidth = tip->find("Text")->getComponent<eng::Label>()->printedSize().x;
            EXPECT_GT(plate->size.x, textWidth);
            EXPECT_LT(plate->size.x, textWidth + 40) << "the plate fits its text";
            // The limits start inside out, far beyond any window, so the first corner replaces all
            // four and the rest only widen the box.
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (eng::Vec2 c : plate->worldCorners()) {
                const eng::Vec2 p = ed->root->worldToScreen(c);
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
            const eng::Rect r{x0, y0, x1 - x0, y1 - y0};
            EXPECT_GE(r.x, 0.f);
            EXPECT_GE(r.y, 0.f);
            EXPECT_LE(r.x + r.w, window.x);
            EXPECT_LE(r.y + r.h, window.y);
            if (const char* shots = std::getenv("DAPPLE_LAYOUT_SHOTS"); shots && *shots) {
                std::string name = path;
                // The path becomes part of a file name, where a slash would mean a folder. "UI
                // Root/TopBar/UndoButton" at 1280 gives "tooltip-1280UI
                // Root_TopBar_UndoButton.png".
                std::replace(name.begin(), name.end(), '/', '_');
                app->saveScreenshot(std::filesystem::path(shots) / ("tooltip-" + std::to_string(int(window.x)) + name + ".png"));
            }
            const eng::Node* target = rt.findNode(path);
            for (const auto& b : boxes) {
                const bool button = b.node->getComponent<eng::Button>() != nullptr;
                const bool plateOfAName = b.node->name == "Plate" && b.node->parent()->name == "Name";
                // The hovered button itself is left out; of the rest, only buttons and the plate
                // behind a tool's name count. Panels and backgrounds are skipped, since a tooltip
                // has to lie over some of them.
                if (b.node == target || (!button && !plateOfAName)) continue;
                const eng::Rect& o = b.box;
                // Overlap needs a shared stretch on both axes. The comparisons are strict, so a
                // plate that merely touches a button's edge does not cover it.
                const bool covers = r.x < o.x + o.w && o.x < r.x + r.w && r.y < o.y + o.h && o.y < r.y + r.h;
                EXPECT_FALSE(covers) << "covers " << b.path;
            }
        }
    }
}

namespace {
// WCAG's contrast ratio of two colours.
float contrast(eng::Colour32 a, eng::Colour32 b) {
    // Gives a brightness from 0 for black to 1 for white. Each channel is made linear before
    // weighting, because stored values are not proportional to light; alpha plays no part.
    auto lum = [](eng::Colour32 c) {
        auto lin = [](std::uint8_t v) {
            const float s = v / 255.f;
            return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
    };
    const float x = lum(a), y = lum(b);
    // Taking the larger over the smaller makes the order of the arguments irrelevant. Equal
    // colours give 1, and black against white gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(x, y) + 0.05f) / (std::min(x, y) + 0.05f);
}
}  // namespace

// The chosen tool stands out whatever colour is painted with: its icon reads on its tile (as the
// window shows it), the tile stays in line with the others, and its name lies wholly beside it.
TEST_F(EditorScreenTest, TheChosenToolReadsWhateverTheColour) {
    auto& rt = app->runtime();
    app->localisation().setLanguage("es");
    app->renderer().resizeHeadless(1920, 1080);
    rt.setScreenSize({1920, 1080});
    auto* cp = rt.findNode("UI Root")->getComponentInChildren<ColorpickerBehavior>(true);
    ASSERT_NE(cp, nullptr);
    // Finds the upright box around a widget in window pixels. A path without a widget is reported
    // and yields an empty box, so the caller goes on and its own checks run against zeros.
    auto box = [&](const std::string& path) {
        eng::Node* n = rt.findNode(path);
        auto* w = n ? n->getComponent<eng::Widget>() : nullptr;
        EXPECT_NE(w, nullptr) << path;
        eng::Rect r{};
        if (!w) return r;
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (eng::Vec2 c : w->worldCorners()) {
            const eng::Vec2 p = ed->root->worldToScreen(c);
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        return eng::Rect{x0, y0, x1 - x0, y1 - y0};
    };
    const eng::Colour navy{0, 0, 0.5f, 1}, black{0, 0, 0, 1};
    for (const char* tool : {"Brush", "Fill", "Line"})
        for (const eng::Colour& colour : {navy, black}) {
            SCOPED_TRACE(std::string(tool) + (colour.b > 0 ? " navy" : " black"));
            cp->setClickedColor(colour);
            ed->toolManager->selectNewTool(tool);
            app->runFrames(45);  // the slides end
            const std::string slot = std::string("UI Root/LeftPanel/") + tool + "Slot/";
            const eng::Rect tile = box(slot + tool), icon = box(slot + tool + "/Icon");
            const eng::Rect other = box(std::string("UI Root/LeftPanel/EraserSlot/Eraser"));
            // The Eraser is never chosen in this test, so its tile marks where the column stands.
            EXPECT_NEAR(tile.x, other.x, 0.5f) << "the chosen tile leaves the column";
            EXPECT_NEAR(icon.x + icon.w / 2, tile.x + tile.w / 2, 0.5f) << "the icon is off the tile's centre";
            EXPECT_NEAR(icon.y + icon.h / 2, tile.y + tile.h / 2, 0.5f) << "the icon is off the tile's centre";
            const eng::Rect name = box(slot + "NameClip/Name/Plate");
            const eng::Rect both = eng::intersect(name, tile);
            // The intersection has to have both width and height to count, so a name that starts
            // exactly at the tile's edge passes.
            EXPECT_FALSE(both.w > 0 && both.h > 0) << "the tile covers part of its name";
            EXPECT_LE(name.x + name.w, 1920.f);

            // The window's pixels in the icon's box: the tile's own colour is the commonest; the
            // icon's strokes must stand out from it (the colour chip in the corner aside).
            const auto shot = dir / "tool.png";
            ASSERT_TRUE(app->saveScreenshot(shot));
            auto picture = eng::loadImageFile(shot);
            ASSERT_TRUE(picture);
            const eng::Texture& t = **picture;
            // A tool without a colour chip gets an empty rectangle. No x is both at least 0 and
            // below 0, so no pixel is left out.
            const eng::Rect chip = rt.findNode(slot + tool + "/ColourRing") ? box(slot + tool + "/ColourRing") : eng::Rect{};
            std::vector<eng::Colour32> px;
            for (int y = static_cast<int>(icon.y); y < static_cast<int>(icon.y + icon.h); ++y)
                for (int x = static_cast<int>(icon.x); x < static_cast<int>(icon.x + icon.w); ++x) {
                    const bool inChip = x >= chip.x && x < chip.x + chip.w && y >= chip.y && y < chip.y + chip.h;
                    if (!inChip) px.push_back(t.getPixel32(x, y));
                }
            ASSERT_FALSE(px.empty());
            std::map<std::uint32_t, int> seen;
            // Packs a colour into one number to count by: {28, 48, 66} becomes 0x1C3042. Alpha is
            // dropped, so pixels that differ only there count together.
            for (auto c : px) ++seen[(c.r << 16) | (c.g << 8) | c.b];
            // Finds the entry with the highest count; on a tie, the lowest packed value wins, as
            // the map is in ascending order. This relies on the tile showing more pixels of one
            // flat colour than the icon does.
            const auto tileColour = std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
            // Undoes the packing: each shift brings one channel to the bottom, and the cast to
            // eight bits cuts off those above it.
            const eng::Colour32 ground{static_cast<std::uint8_t>(tileColour >> 16), static_cast<std::uint8_t>(tileColour >> 8),
                                       static_cast<std::uint8_t>(tileColour), 255};
            const auto strokes = std::count_if(px.begin(), px.end(), [&](auto c) { return contrast(c, ground) >= 4.5f; });
            // More than a twelfth of the pixels must stand out. A 48 by 48 box with no chip has
            // 2304 pixels, so at least 193 are needed; soft edges of the strokes that blend into
            // the tile do not count.
            EXPECT_GT(strokes, static_cast<long>(px.size() / 12)) << "the icon does not read on its tile";
            EXPECT_GT(contrast(ground, eng::Colour32{28, 48, 66, 255}), 2.f) << "the tile does not stand out of the bar";
        }
}

// Every panel closes with Escape, the top one first, as its close control does; the keys still
// reach the editor while the colour panel is open beside the work.
TEST_F(EditorScreenTest, EscapeClosesThePanelsTopFirst) {
    auto& rt = app->runtime();
    eng::Node* root = rt.findNode("UI Root");
    auto* opener = root->getComponentInChildren<ColorpickerButton>(true);
    auto* cp = root->getComponentInChildren<ColorpickerBehavior>(true);
    auto* picker = root->getComponentInChildren<PickerBehavior>(true);
    auto* ppB = root->getComponentInChildren<pickerPanelBehavior>(true);
    auto* sel = root->getComponentInChildren<StickerSelector>(true);
    ASSERT_TRUE(opener && cp && picker && ppB && sel);
    eng::Node* colour = opener->panel;
    eng::Node* library = rt.findNode("UI Root/StickerLibrary");
    ASSERT_NE(library, nullptr);
    eng::Node* fonts = library->find("FontList");
    ASSERT_NE(fonts, nullptr);
    auto escape = [&] {
        press(rt, {}, "Escape");
        app->runFrames(1);
    };

    opener->activateDeactivateColorPicker();
    ASSERT_TRUE(colour->activeSelf());
    // Unlike a pop-up, the open colour panel lets tool keys through, so E still changes the tool.
    press(rt, {}, "E");
    app->runFrames(30);
    EXPECT_EQ(ed->toolManager->current(), "Eraser");

    // The loupe first: the colour it took goes back and the panel it hid shows again.
    const eng::Colour32 before = ed->layerManager->selectedColor.to32();
    picker->open();
    // Aims at the middle of canvas pixel (450, 130). On a whole number the point would lie on the
    // border between pixels, and rounding could pick either.
    ppB->moveTo(ed->canvasPixelToScreen({450.5f, 130.5f}));
    // The pick must really change the colour first; otherwise finding the former colour after
    // Escape would prove nothing.
    ASSERT_NE(ed->layerManager->selectedColor.to32(), before);
    escape();
    EXPECT_FALSE(ppB->node()->activeSelf());
    // The layer manager and the colour panel each keep the current colour. Both have to go back,
    // or the panel would show one colour while the brush paints with another.
    EXPECT_EQ(ed->layerManager->selectedColor.to32(), before);
    EXPECT_EQ(cp->currentColor.to32(), before);
    EXPECT_TRUE(colour->activeSelf());
    // Being active is not enough: a panel can be active yet faded out, so its opacity must be full
    // again too.
    EXPECT_EQ(eng::Panel::of(colour)->alpha, 1.f);
    escape();
    EXPECT_FALSE(colour->activeSelf());

    // The library's font list, then the library, then the colour panel it lies over.
    opener->activateDeactivateColorPicker();
    library->setActive(true);
    sel->open();
    // Three things are now open over one another. Each Escape may close just one, so the checks
    // after each press also confirm that the next one down is still there.
    fonts->setActive(true);
    escape();
    EXPECT_FALSE(fonts->activeSelf());
    EXPECT_TRUE(sel->isOpen());
    escape();
    EXPECT_FALSE(sel->isOpen());
    EXPECT_FALSE(library->activeSelf());
    EXPECT_TRUE(colour->activeSelf());

    // From the colour code's field, one Escape closes the panel.
    cp->hexInput->focus();
    escape();
    EXPECT_FALSE(colour->activeSelf());
    EXPECT_FALSE(eng::InputField::anyFocused(rt));
}
