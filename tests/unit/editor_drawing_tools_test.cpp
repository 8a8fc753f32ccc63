// Line, fill, view and sticker tools in the editor as built for the app, driven by pointer and
// key events at window points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "platform/runtime.h"
#include "platform/ui/ui.h"
#include "screens/editor_screen.h"
#include "stickers/StickersPaint.h"
#include "tools/EditBehavior.h"
#include "tools/ToolManager.h"
#include "tools/ViewTools.h"
#include "editor_fixture.h"

namespace {

class DrawingTools : public EditorAppTest {
protected:
    NewLayerManager* lm = nullptr;

    void SetUp() override {
        EditorAppTest::SetUp();
        if (!ed) return;
        lm = ed->layerManager;
        lm->setColor({1, 0, 0, 1});
    }
    eng::Runtime& rt() { return app->runtime(); }
    void select(const char* tool) {
        if (std::string(tool) == "Move" || std::string(tool) == "Rotate" || std::string(tool) == "Zoom")
            ed->toolManager->newSelectTool(tool, nullptr, {});
        else
            ed->toolManager->selectNewTool(tool);
        app->runFrames(20);  // past the input pause
    }
    void post(eng::InputType t, eng::Vec2 at, bool held, int id = 0) {
        eng::InputEvent e;
        e.type = t;
        e.position = at;
        e.buttonHeld = held;
        e.pointerId = id;
        rt().postInput(e);
        app->runFrames(1);
    }
    void key(const char* name, bool down) {
        eng::InputEvent e;
        e.type = down ? eng::InputType::KeyDown : eng::InputType::KeyUp;
        e.key = name;
        rt().postInput(e);
        app->runFrames(1);
    }
    void wheel(eng::Vec2 at, float steps) {
        eng::InputEvent e;
        e.type = eng::InputType::Scroll;
        e.position = at;
        e.scroll = {0, steps};
        rt().postInput(e);
        app->runFrames(1);
    }
    eng::Vec2 at(float x, float y) { return ed->canvasPixelToScreen({x + 0.5f, y + 0.5f}); }
    void tapPixel(float x, float y) {
        post(eng::InputType::PointerDown, at(x, y), true);
        post(eng::InputType::PointerUp, at(x, y), false);
    }
    void dragPixels(eng::Vec2 from, eng::Vec2 to, int steps = 8) {
        post(eng::InputType::PointerDown, at(from.x, from.y), true);
        for (int i = 1; i <= steps; ++i) {
            const eng::Vec2 p = from + (to - from) * (float(i) / steps);
            post(eng::InputType::PointerMove, at(p.x, p.y), true);
        }
        post(eng::InputType::PointerUp, at(to.x, to.y), false);
    }
    eng::Colour32 px(int x, int y) { return lm->selectedTexture()->getPixel32(x, y); }
    void paintBlock(int x0, int y0, int w, int h, eng::Colour32 c) {
        auto t = lm->selectedTexture();
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) t->setPixel32(x, y, c);
        t->apply();
    }
    int undoSteps() {
        int n = 0;
        while (ed->undo->buttonEnabled() && n < 20) {
            lm->undoCurrentLayer();
            ++n;
        }
        return n;
    }
};

}  // namespace

TEST_F(DrawingTools, FillFollowsTheViewAndDecidesByTheTappedPixel) {
    paintBlock(300, 100, 40, 40, {0, 0, 255, 255});
    select("Fill");
    // Pan, zoom and turn the view: a tap still takes the pixel under the pointer.
    ed->planeSprite->localPosition = {60, -30, 0};
    ed->planeSprite->localScale = {2, 2, 1};
    ed->planeSprite->localRotation = 15;
    app->runFrames(1);
    tapPixel(320, 120);  // on the stroke: the paint is recoloured, the ground stays clear
    EXPECT_EQ(px(310, 110), eng::Colour32(255, 0, 0, 255));
    EXPECT_EQ(px(10, 10).a, 0);
    lm->setColor({0, 1, 0, 1});
    tapPixel(400, 120);  // on the ground: everything behind the paint
    EXPECT_EQ(px(10, 10), eng::Colour32(0, 255, 0, 255));
    EXPECT_EQ(px(310, 110), eng::Colour32(255, 0, 0, 255));
    EXPECT_EQ(undoSteps(), 2);
    EXPECT_EQ(px(310, 110), eng::Colour32(0, 0, 255, 255));
    EXPECT_EQ(px(10, 10).a, 0);
}

TEST_F(DrawingTools, FillTapBesideTheLayerDoesNothing) {
    select("Fill");
    const eng::Vec2 beside = ed->canvasPixelToScreen({-30, 130});
    post(eng::InputType::PointerDown, beside, true);
    post(eng::InputType::PointerUp, beside, false);
    EXPECT_EQ(px(0, 130).a, 0);
    EXPECT_FALSE(ed->undo->buttonEnabled());
}

TEST_F(DrawingTools, LinesWithAndWithoutShiftAndLocks) {
    select("Line");
    dragPixels({100, 100}, {300, 160});
    EXPECT_GT(px(100, 100).a, 200);  // from the press point
    EXPECT_GT(px(200, 130).a, 200);
    EXPECT_GT(px(299, 159).a, 200);
    EXPECT_EQ(px(200, 200).a, 0);
    EXPECT_EQ(undoSteps(), 1);  // one step
    EXPECT_EQ(px(200, 130).a, 0);

    key("Left Shift", true);
    dragPixels({100, 100}, {300, 130});
    key("Left Shift", false);
    EXPECT_GT(px(299, 100).a, 200);  // horizontal
    EXPECT_EQ(px(299, 130).a, 0);
    undoSteps();

    lm->selectedLayer->lockedLayer = true;
    dragPixels({100, 100}, {300, 160});
    EXPECT_EQ(px(200, 130).a, 0);
    EXPECT_FALSE(ed->undo->buttonEnabled());
}

TEST_F(DrawingTools, ViewBoundsAndSteps) {
    eng::Node* view = ed->planeSprite;
    auto* move = static_cast<Move*>(ed->toolManager->move);
    auto* zoom = static_cast<Zoom*>(ed->toolManager->zoom);
    // Drag pans at 1.5 pixels a unit, within +-120 at zoom 1.
    move->pan({30, 0});
    EXPECT_FLOAT_EQ(view->localPosition.x, 20);
    move->pan({600, -600});
    EXPECT_FLOAT_EQ(view->localPosition.x, 120);
    EXPECT_FLOAT_EQ(view->localPosition.y, -120);
    // At zoom 4 the right bound is 1850 and the upper bound 435.
    view->localScale = {4, 4, 1};
    move->pan({6000, 6000});
    EXPECT_FLOAT_EQ(view->localPosition.x, 1850);
    EXPECT_FLOAT_EQ(view->localPosition.y, 435);
    // A zoom pulls the view back inside +-120 x zoom.
    zoom->zoomFnc(-100);
    EXPECT_FLOAT_EQ(view->localScale.x, zoom->min);
    EXPECT_FLOAT_EQ(view->localPosition.x, 120 * zoom->min);
    // The slider never goes below a quarter; a pinch 10 % wider zooms by 10 %.
    zoom->zoomFncSlider(0.1f);
    EXPECT_FLOAT_EQ(view->localScale.x, std::max(zoom->min, 0.25f * zoom->max));
    zoom->zoomFncSlider(0.5f);
    zoom->pinch(1.1f);
    EXPECT_FLOAT_EQ(view->localScale.x, 2.2f);
}

TEST_F(DrawingTools, WheelZoomsAtTheCursorAndMiddleDragPans) {
    eng::Node* view = ed->planeSprite;
    const eng::Vec2 cursor = at(600, 180);
    wheel(cursor, 3);
    EXPECT_GT(view->localScale.x, 1.5f);
    const eng::Vec2 after = ed->canvasPixelToScreen({600.5f, 180.5f});
    EXPECT_NEAR(after.x, cursor.x, 1.5f);
    EXPECT_NEAR(after.y, cursor.y, 1.5f);
    const eng::Vec3 before = view->localPosition;
    post(eng::InputType::PointerDown, cursor, true, 2);
    post(eng::InputType::PointerMove, cursor + eng::Vec2{-40, 0}, true, 2);
    post(eng::InputType::PointerUp, cursor + eng::Vec2{-40, 0}, false, 2);
    EXPECT_LT(view->localPosition.x, before.x);
    EXPECT_EQ(lm->selectedTexture()->getPixel32(600, 180).a, 0);  // no paint on the way
    // Space + left drag with the brush pans too, and paints nothing.
    select("Brush");
    const eng::Vec3 mid = view->localPosition;
    key("Space", true);
    post(eng::InputType::PointerDown, cursor, true);
    for (int i = 1; i <= 4; ++i) post(eng::InputType::PointerMove, cursor + eng::Vec2{10.f * i, 0}, true);
    post(eng::InputType::PointerUp, cursor + eng::Vec2{40, 0}, false);
    key("Space", false);
    EXPECT_GT(view->localPosition.x, mid.x);
    for (int x = 0; x < 900; x += 5) ASSERT_EQ(lm->selectedTexture()->getPixel32(x, 180).a, 0) << x;
}

TEST_F(DrawingTools, StickerStampsWhereThePreviewIsAndMirrors) {
    auto* st = static_cast<StickersPaint*>(ed->toolManager->stickerPaint);
    ASSERT_NE(st, nullptr);
    select("Sticker");
    ASSERT_TRUE(st->isEnabled);
    st->setStickerSize(0.5f);  // its own size
    // A drag from the canvas moves the preview with the pointer; a double click stamps.
    const eng::Vec2 p0 = st->stampPosition();
    post(eng::InputType::PointerDown, at(p0.x, p0.y), true);
    for (int i = 1; i <= 4; ++i) post(eng::InputType::PointerMove, at(p0.x - 25.f * i, p0.y), true);
    post(eng::InputType::PointerUp, at(p0.x - 100, p0.y), false);
    EXPECT_NEAR(st->stampPosition().x, p0.x - 100, 1.5f);
    const eng::Vec2 s = st->stampPosition();
    tapPixel(s.x, s.y);
    tapPixel(s.x, s.y);
    app->runFrames(40);  // the triple tap times out, the double tap ends
    const int cx = static_cast<int>(s.x), cy = static_cast<int>(s.y);
    const auto mid = px(cx, cy);  // the star's middle, its grey shading tinted red
    EXPECT_GT(mid.r, 200);
    EXPECT_EQ(mid.g, 0);
    EXPECT_EQ(mid.a, 255);
    EXPECT_EQ(px(cx, cy + 200 > 259 ? 0 : cy + 200).a, 0);
    EXPECT_EQ(undoSteps(), 1);
    // Mirroring twice gives back the sticker and a positive preview scale.
    const auto original = st->stickerToApply->pixels32();
    st->flipOrNot();
    EXPECT_LT(st->tmpSticker->node()->localScale.x, 0);
    st->flipOrNot();
    EXPECT_GT(st->tmpSticker->node()->localScale.x, 0);
    EXPECT_EQ(st->stickerToApply->pixels32(), original);
}

TEST_F(DrawingTools, ContentEditRoundTripsWithUndo) {
    auto* edit = static_cast<EditBehavior*>(ed->toolManager->editBehavior);
    ASSERT_NE(edit, nullptr);
    paintBlock(400, 100, 20, 10, {0, 200, 0, 255});
    select("Edit");
    // Accept right after Edit writes nothing and records nothing.
    edit->editContentCheck();
    ASSERT_TRUE(edit->isEditing);
    edit->editContentCheck();
    EXPECT_FALSE(edit->isEditing);
    EXPECT_FALSE(ed->undo->buttonEnabled());
    EXPECT_EQ(px(405, 105), eng::Colour32(0, 200, 0, 255));

    // A left drag moves the lifted copy; Accept shifts the content by as many layer pixels.
    edit->editContentCheck();
    const eng::Vec2 from = at(450, 130), to = at(480, 120);
    post(eng::InputType::PointerDown, from, true);
    for (int i = 1; i <= 5; ++i) post(eng::InputType::PointerMove, from + (to - from) * (i / 5.f), true);
    post(eng::InputType::PointerUp, to, false);
    edit->editContentCheck();
    EXPECT_EQ(px(405, 105).a, 0);
    EXPECT_EQ(px(435, 95), eng::Colour32(0, 200, 0, 255));
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(px(405, 105), eng::Colour32(0, 200, 0, 255));
    EXPECT_EQ(px(435, 95).a, 0);

    // Switching tools during an edit drops it.
    edit->editContentCheck();
    edit->scaleBy(2);
    select("Brush");
    EXPECT_FALSE(edit->isEditing);
    EXPECT_EQ(px(405, 105), eng::Colour32(0, 200, 0, 255));
}
