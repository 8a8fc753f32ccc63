// The eleven-slot undo ring.
#include <gtest/gtest.h>

#include "canvas/DragDropItem.h"
#include "canvas/UndoBehavior.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"

namespace {

struct Layer {
    DragDropItem* row;
    eng::TexturePtr tex;
};

// Runs the undo component without an editor around it. Strokes are imitated by filling a tiny
// texture with a number, so reading one pixel tells which stroke the layer currently shows.
class UndoRing : public ::testing::Test {
protected:
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    UndoBehavior* undo = nullptr;

    void SetUp() override {
        undo = rt.createNode("Undo")->addComponent<UndoBehavior>();
        rt.frame();
    }

    // The row points to the canvas node whose layer holds the returned texture. Tests read that
    // same texture afterwards, so an undo has to put the old pixels back into it.
    Layer makeLayer(const std::string& name) {
        eng::Node* canvas = rt.createNode(name + "Canvas");
        auto* cl = canvas->addComponent<eng::CanvasLayer>();
        cl->texture = eng::Texture::create(4, 2);
        auto* row = rt.createNode(name)->addComponent<DragDropItem>();
        row->layerObject = canvas;
        return {row, cl->texture};
    }

    // A "stroke": record, then change the pixels to a value that names the stroke.
    void stroke(Layer& l, int n) {
        // Must come before the fill, because a step keeps the pixels as they were before the
        // stroke. Undoing stroke n thus shows n - 1 again.
        undo->storeUndo(*l.tex, l.row);
        l.tex->fill({static_cast<std::uint8_t>(n), 0, 0, 255});
        l.tex->apply();
    }
    static int value(const Layer& l) { return l.tex->getPixel32(0, 0).r; }
};

}  // namespace

// An undo with nothing recorded must leave the position at 0 rather than step below it.
TEST_F(UndoRing, FreshRingStartsDisabledAndStaysSo) {
    EXPECT_FALSE(undo->buttonEnabled());
    undo->UndoLayer();
    EXPECT_FALSE(undo->buttonEnabled());
    EXPECT_EQ(undo->undos, 0);
}

TEST_F(UndoRing, ThreeStrokesUndoInReverseThenDisable) {
    Layer a = makeLayer("A");
    for (int n = 1; n <= 3; ++n) stroke(a, n);
    EXPECT_TRUE(undo->buttonEnabled());
    for (int expected : {2, 1, 0}) {
        undo->UndoLayer();
        EXPECT_EQ(value(a), expected);
        EXPECT_EQ(undo->buttonEnabled(), expected != 0) << "disabled once nothing is left to undo";
    }
    undo->UndoLayer();
    EXPECT_FALSE(undo->buttonEnabled());
    EXPECT_EQ(value(a), 0);
}

// Eleven slots cannot hold twelve steps, so the twelfth overwrites the first and stroke 1 can no
// longer be taken back: the value ends at 1, not 0.
TEST_F(UndoRing, TwelveStrokesUndoElevenTimesThroughTheWrap) {
    Layer a = makeLayer("A");
    for (int n = 1; n <= 12; ++n) stroke(a, n);
    EXPECT_EQ(undo->undos, 1);
    // The position after twelve strokes is 12 - 11 = 1. Undoing counts down through 0 to 10 and on
    // to 2; the eleventh undo empties the ring and leaves 0 instead of 1.
    const int undosAfter[] = {0, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0};
    for (int i = 0; i < 11; ++i) {
        undo->UndoLayer();
        EXPECT_EQ(value(a), 11 - i) << "undo " << i + 1 << " takes back stroke " << 12 - i;
        EXPECT_EQ(undo->undos, undosAfter[i]) << "after undo " << i + 1;
        EXPECT_EQ(undo->buttonEnabled(), i < 10);
    }
    undo->UndoLayer();
    EXPECT_FALSE(undo->buttonEnabled());
    EXPECT_EQ(value(a), 1);
}

// The newest step belongs to the layer that is gone. Undoing it must leave both the other layer
// and the position, still 2, as they are.
TEST_F(UndoRing, AStepOfADeletedLayerIsNeverRestored) {
    Layer a = makeLayer("A"), b = makeLayer("B");
    stroke(a, 7);
    stroke(b, 9);
    // The row is marked while it still exists; after the destroy and the next frame it can no
    // longer be asked.
    b.row->markRemoved();
    b.row->node()->destroy();
    rt.frame();  // the row is really gone now
    undo->UndoLayer();
    EXPECT_EQ(undo->undos, 2);
    EXPECT_EQ(value(a), 7);
    // The next step moves on from there and is undone normally.
    stroke(a, 8);
    EXPECT_EQ(undo->undos, 3);
    undo->UndoLayer();
    EXPECT_EQ(value(a), 7);
}

TEST_F(UndoRing, StepsGoBackToTheirOwnLayers) {
    Layer a = makeLayer("A"), b = makeLayer("B");
    stroke(a, 5);
    stroke(b, 6);
    undo->UndoLayer();
    EXPECT_EQ(value(b), 0);
    EXPECT_EQ(value(a), 5);
    undo->UndoLayer();
    EXPECT_EQ(value(a), 0);
}

// Redo walks forward over undone steps until a new stroke is recorded. Stroke 9 starts from value
// 2, so undoing it shows 2 and the next undo 1, while the undone stroke 3 is dropped.
TEST_F(UndoRing, RedoPutsBackWhatUndoTookUntilANewStep) {
    Layer a = makeLayer("A");
    for (int n = 1; n <= 3; ++n) stroke(a, n);
    EXPECT_FALSE(undo->canRedo());
    undo->UndoLayer();
    undo->UndoLayer();
    EXPECT_EQ(value(a), 1);
    EXPECT_TRUE(undo->canRedo());
    undo->RedoLayer();
    EXPECT_EQ(value(a), 2);
    undo->RedoLayer();
    EXPECT_EQ(value(a), 3);
    EXPECT_FALSE(undo->canRedo());
    undo->RedoLayer();  // nothing left: nothing changes
    EXPECT_EQ(value(a), 3);
    // Redone steps undo again, and a new step clears what could be redone.
    undo->UndoLayer();
    EXPECT_EQ(value(a), 2);
    stroke(a, 9);
    EXPECT_FALSE(undo->canRedo());
    undo->UndoLayer();
    EXPECT_EQ(value(a), 2);
    undo->UndoLayer();
    EXPECT_EQ(value(a), 1);
}

// Going back eleven steps and forward again crosses the end of the ring both ways, and must return
// to position 1 with undo still working from there.
TEST_F(UndoRing, RedoWorksAcrossTheWrapOfTheRing) {
    Layer a = makeLayer("A");
    for (int n = 1; n <= 12; ++n) stroke(a, n);
    for (int i = 0; i < 11; ++i) undo->UndoLayer();
    EXPECT_EQ(value(a), 1);
    for (int i = 0; i < 11; ++i) undo->RedoLayer();
    EXPECT_EQ(value(a), 12);
    EXPECT_EQ(undo->undos, 1);
    undo->UndoLayer();
    EXPECT_EQ(value(a), 11);
}
