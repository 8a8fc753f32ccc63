// The layer stack: creation, deletion, reordering, locks, visibility, opacity, snapshot, feedback.
#include <gtest/gtest.h>

#include <set>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/TextureInit.h"
#include "canvas/UndoBehavior.h"
#include "catalogue/AircraftToEdit.h"
#include "platform/config.h"
#include "platform/livery_view.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "platform/ui/tween.h"
#include "platform/ui/widget.h"

namespace {

// Drives the layer manager, its rows and its feedback banner on a bare runtime whose manual clock
// moves 1/60 s a frame, with hand-made nodes in place of the editor screen. SetUp registers the
// texts and the settings; a test then calls build(), which wires the manager and runs one frame,
// so a setting or limit the manager must find at start has to be in place before that call. Tests
// act through the manager or its rows and read their state back. dragDropItemList runs from the
// bottom layer to the top, and the copies of that order held elsewhere must agree with it.
class LayerStack : public ::testing::Test {
protected:
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    std::shared_ptr<eng::Settings> settings = std::make_shared<eng::Settings>();
    NewLayerManager* lm = nullptr;
    eng::Label* countLabel = nullptr;
    eng::Label* banner = nullptr;
    eng::Node* shakeTarget = nullptr;

    void SetUp() override {
        // The spaces inside these terms count: the banner and label join them straight to a name
        // or number, as in "layer 2" + " deleted" or "Undo " + "0/10".
        auto loc = std::make_shared<eng::Localisation>();
        loc->addTerm("Feedbacks/CreateLayer", "en", "Layer created");
        loc->addTerm("Feedbacks/DeleteLayer", "en", " deleted");
        loc->addTerm("Feedbacks/Undo", "en", "Undo ");
        loc->addTerm("Feedbacks/MaxLayers", "en", " layers");
        rt.platform().set<eng::Localisation>(loc);
        rt.platform().set<eng::Settings>(settings);
    }

    // Kept out of SetUp so that a test can first store "dontshow" or register a Config with
    // another layer limit.
    void build() {
        eng::Node* plane = rt.createNode("planeSprite");
        plane->addComponent<eng::LiveryView>();
        eng::Node* panel = rt.createNode("LayerPanel");
        eng::Node* label = rt.createNode("Count");
        countLabel = label->addComponent<eng::Label>();
        auto* pulse = label->addComponent<eng::TweenScale>();
        pulse->to = {1.3f, 1.3f, 1};
        pulse->duration = 0.2f;
        eng::Node* feedback = rt.createNode("Feedback");
        feedback->addComponent<eng::Panel>();
        auto* fade = feedback->addComponent<eng::TweenAlpha>();
        fade->duration = 0.25f;
        banner = feedback->addChild("Text")->addComponent<eng::Label>();
        shakeTarget = rt.createNode("Delete");
        // A rest position other than zero lets the shake test tell a return to the button's own
        // place from a reset to the origin.
        shakeTarget->localPosition = {100, 0, 0};

        eng::Node* managers = rt.createNode("Managers");
        lm = managers->addComponent<NewLayerManager>();
        lm->undo = managers->addComponent<UndoBehavior>();
        lm->planeSprite = plane;
        lm->layerPanel = panel;
        lm->maxLayersLabel = countLabel;
        lm->maxLayersTween = pulse;
        lm->bigActionsFeedback = feedback;
        lm->bigActionsFeedbackLabel = banner;
        lm->deleteAnimator = shakeTarget;
        rt.frame();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto* r : lm->dragDropItemList) out.push_back(r->itemName);
        return out;
    }

    // A layer's place is held four times: list index, row order, item order and canvas depth. A
    // reorder or deletion that misses one of them fails here. The ASSERT guards the depth read
    // below it and leaves this helper only, so the calling test goes on.
    void expectOrderInvariants() const {
        for (size_t i = 0; i < lm->dragDropItemList.size(); ++i) {
            DragDropItem* r = lm->dragDropItemList[i];
            EXPECT_EQ(r->order, static_cast<int>(i));
            EXPECT_EQ(r->item.order, static_cast<int>(i));
            ASSERT_NE(r->canvasLayer(), nullptr);
            EXPECT_EQ(r->canvasLayer()->depth, static_cast<int>(i));
        }
        EXPECT_EQ(lm->activeLayers, static_cast<int>(lm->dragDropItemList.size()));
    }

    // The end call gets no drop target, so the manager has to find it from where the row was let
    // go. The small offset shows that an exact hit on the target is not needed.
    void dragOnto(DragDropItem* row, DragDropItem* target) {
        row->OnDragDropStart();
        row->node()->localPosition = target->node()->localPosition + eng::Vec3{3, 2, 0};
        row->OnDragDropEnd(nullptr);
    }

    void deleteSelectedNow() {
        // With the flag off, showWarning goes to the deletion without opening the confirmation
        // panel.
        lm->showWarningBool = false;
        lm->showWarning();
        rt.frame();
    }
};

}  // namespace

TEST_F(LayerStack, CreationUpToTheLimitNamesLayersAndTurnsTheLabelRed) {
    build();
    const eng::Colour white = eng::Colour::white();
    std::set<std::string> ids;
    for (int n = 1; n <= 10; ++n) {
        lm->createItem("layer");
        EXPECT_EQ(lm->dragDropItemList.back()->itemName, "layer " + std::to_string(n));
        EXPECT_EQ(lm->selectedLayer, lm->dragDropItemList.back());
        // The label is white up to layer 7 and coloured from layer 8, so the warning comes before
        // the limit of ten is reached.
        EXPECT_EQ(countLabel->colour == white, n < 8) << "label after layer " << n;
        // An id is 32 lowercase hex digits; the set drops duplicates, so its size of ten proves
        // that they all differ.
        const std::string& id = lm->dragDropItemList.back()->id;
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_EQ(countLabel->text, "10 / 10 layers");
    expectOrderInvariants();
    auto* pulse = countLabel->node()->getComponent<eng::TweenScale>();
    EXPECT_FALSE(pulse->isPlaying());
    // Layers 8 to 10 have already coloured the label. Putting it back to white makes sure that the
    // refused eleventh creation colours it by itself, as it also starts the pulse.
    countLabel->colour = white;
    lm->createItem("layer");
    EXPECT_EQ(lm->activeLayers, 10);
    EXPECT_TRUE(pulse->isPlaying());
    EXPECT_FALSE(countLabel->colour == white);
    // The first layer is the only one made draggable at creation time: the rest follow the row template.
    EXPECT_EQ(lm->firstLayer, lm->dragDropItemList.front());
}

TEST_F(LayerStack, LayersUseTheConfiguredLimit) {
    // Registered before build() so that the manager finds the limit; of the five creations below
    // the last two are refused.
    rt.platform().set<eng::Config>(std::make_shared<eng::Config>(nlohmann::json{{"layout", {{"maxActiveLayers", 3}}}}));
    build();
    for (int i = 0; i < 5; ++i) lm->createItem("layer");
    EXPECT_EQ(lm->activeLayers, 3);
}

TEST_F(LayerStack, DeletingSelectsTheLayerBelowAndKeepsNames) {
    build();
    for (int i = 0; i < 3; ++i) lm->createItem("layer");
    // The middle layer is taken so that there is one on either side: index 1 goes, the selection
    // falls to index 0 and "layer 3" keeps its name.
    lm->selectLayer(lm->dragDropItemList[1], "layer");
    deleteSelectedNow();
    EXPECT_EQ(names(), (std::vector<std::string>{"layer 1", "layer 3"}));
    EXPECT_EQ(lm->selectedLayer, lm->dragDropItemList[0]);
    EXPECT_EQ(banner->text, "layer 2 deleted");
    expectOrderInvariants();

    // The bottom layer has none below it, so the selection passes to the layer that moves down
    // into index 0.
    lm->selectLayer(lm->dragDropItemList[0], "layer");
    deleteSelectedNow();
    EXPECT_EQ(names(), (std::vector<std::string>{"layer 3"}));
    EXPECT_EQ(lm->selectedLayer, lm->dragDropItemList[0]);
    lm->createItem("layer");
    // New names go on from the layers created so far, not from those left: one layer remains, yet
    // the next is "layer 4" while the label counts 2.
    EXPECT_EQ(lm->dragDropItemList.back()->itemName, "layer 4");
    EXPECT_EQ(countLabel->text, "2 / 10 layers");
}

TEST_F(LayerStack, TheLastLayerIsNeverDeletedAndTheButtonShakes) {
    // A stored 0 means the user no longer wants to be asked, so showWarning goes straight to the
    // deletion, which is refused for a single layer.
    settings->SetInt("dontshow", 0);
    build();
    EXPECT_FALSE(lm->showWarningBool);
    lm->createItem("layer");
    lm->showWarning();
    // One long step of 0.1 s lands in the middle of the shake; the 40 short frames after it, about
    // 0.67 s, outlast it. The final comparison is exact, so the shake has to put back the stored
    // position.
    rt.frame(0.1);
    EXPECT_NE(shakeTarget->localPosition.x, 100.f);
    EXPECT_EQ(lm->activeLayers, 1);
    for (int i = 0; i < 40; ++i) rt.frame();
    EXPECT_EQ(shakeTarget->localPosition.x, 100.f);
}

TEST_F(LayerStack, ConfirmationIsAskedUnlessTickedAway) {
    build();
    eng::Node* panel = rt.createNode("WarningDelete");
    panel->setActive(false);
    eng::Node* tick = rt.createNode("Tick");
    lm->warningDelete = panel;
    lm->checkObject = tick;
    lm->createItem("layer");
    lm->showWarning();  // one layer: nothing
    EXPECT_FALSE(panel->activeSelf());
    lm->createItem("layer");
    lm->showWarning();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(lm->activeLayers, 2);
    lm->checkWarning();
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(settings->GetInt("dontshow", -1), 0);
    EXPECT_TRUE(tick->activeSelf());
    lm->closeWarning();
    // The choice holds at once, without a rebuild: this call takes the stack from two layers to
    // one with no further confirmation.
    lm->showWarning();
    rt.frame();
    EXPECT_EQ(lm->activeLayers, 1);
    // Resetting removes the key instead of storing another value, and turns the question back on
    // in the running manager.
    lm->resetWarning();
    EXPECT_FALSE(settings->HasKey("dontshow"));
    EXPECT_TRUE(lm->showWarningBool);
}

TEST_F(LayerStack, ReorderByDropTarget) {
    build();
    for (int i = 0; i < 3; ++i) lm->createItem("layer");
    auto* bottom = lm->dragDropItemList[0];
    // The dragged row takes the target's index and the rows between close up: moving index 0 to 2
    // turns 1, 2, 3 into 2, 3, 1. The drag also leaves the moved row selected.
    dragOnto(bottom, lm->dragDropItemList[2]);
    EXPECT_EQ(names(), (std::vector<std::string>{"layer 2", "layer 3", "layer 1"}));
    EXPECT_EQ(lm->selectedLayer, bottom);
    expectOrderInvariants();

    auto* top = lm->dragDropItemList[2];
    // The opposite direction, index 2 to 0, pushes the other rows up by one and so restores the
    // first order.
    dragOnto(top, lm->dragDropItemList[0]);
    EXPECT_EQ(names(), (std::vector<std::string>{"layer 1", "layer 2", "layer 3"}));
    expectOrderInvariants();

    // Let go near its own place: nothing moves.
    auto* middle = lm->dragDropItemList[1];
    middle->OnDragDropStart();
    middle->node()->localPosition.y += 8;
    middle->OnDragDropEnd(nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"layer 1", "layer 2", "layer 3"}));
}

TEST_F(LayerStack, ASingleLayerDragChangesNothing) {
    build();
    lm->createItem("layer");
    auto* only = lm->dragDropItemList[0];
    const eng::Vec3 home = only->node()->localPosition;
    only->OnDragDropStart();
    // Far more than the small slip of the reorder test, but with no other row to land on the row
    // must return exactly to its place.
    only->node()->localPosition.y -= 200;
    only->OnDragDropEnd(nullptr);
    EXPECT_EQ(lm->dragDropItemList.size(), 1u);
    EXPECT_EQ(only->node()->localPosition, home);
}

TEST_F(LayerStack, ConflictingLocksAreIgnored) {
    build();
    lm->createItem("layer");
    DragDropItem* r = lm->selectedLayer;
    lm->lockUnlockLayer("lockPixels");
    ASSERT_TRUE(r->lockedPixels);
    ASSERT_NE(r->lockedIcon, nullptr);
    EXPECT_EQ(r->lockedIcon->localPosition, (eng::Vec3{81.2f, -13.4f, 0}));
    // Kept aside because unlocking clears the row's pointer. No frame runs before the check below,
    // so the node can still be asked whether its destruction is pending.
    eng::Node* icon = r->lockedIcon;
    // The two locks exclude each other: while one is on, a request for the other changes neither
    // the flags nor the icon. Calling again with the same name releases the lock, after which the
    // other can be set.
    lm->lockUnlockLayer("lockLayer");
    EXPECT_FALSE(r->lockedLayer);
    EXPECT_EQ(r->lockedIcon, icon);
    lm->lockUnlockLayer("lockPixels");
    EXPECT_FALSE(r->lockedPixels);
    EXPECT_EQ(r->lockedIcon, nullptr);
    EXPECT_TRUE(icon->destroyPending());
    lm->lockUnlockLayer("lockLayer");
    EXPECT_TRUE(r->lockedLayer);
    lm->lockUnlockLayer("lockPixels");
    EXPECT_FALSE(r->lockedPixels);
}

TEST_F(LayerStack, VisibilityAndMaskToggleAndComeBackForPreviews) {
    build();
    lm->createItem("layer");
    DragDropItem* r = lm->selectedLayer;
    lm->showHideLayer();
    EXPECT_FALSE(r->layerObject->activeSelf());
    EXPECT_TRUE(r->hideLayer->activeSelf());
    lm->showHideMask();
    EXPECT_EQ(r->canvasLayer()->material, r->whiteMat);
    EXPECT_TRUE(r->hideMask->activeSelf());
    // One call undoes both the hidden layer and the switched-off mask, icons included.
    lm->checkMask();
    EXPECT_TRUE(r->layerObject->activeSelf());
    EXPECT_EQ(r->canvasLayer()->material, r->normalMat);
    EXPECT_FALSE(r->hideLayer->activeSelf());
    EXPECT_FALSE(r->hideMask->activeSelf());
}

TEST_F(LayerStack, OpacityChangesOnlyPaintedPixels) {
    build();
    lm->createItem("layer");
    auto tex = lm->selectedTexture();
    ASSERT_NE(tex, nullptr);
    // Two painted pixels with different alphas show that opacity sets one alpha for all painted
    // pixels instead of scaling what is there: 255 and 40 both become 128 at 0.5.
    tex->setPixel32(1, 1, {200, 10, 10, 255});
    tex->setPixel32(2, 1, {10, 200, 10, 40});
    struct Case {
        float value;
        int alpha;
    };
    // The order matters. Opacity 0 leaves alpha 1, since alpha 0 marks an unpainted pixel, and the
    // last case would then have nothing to bring back to 255.
    for (const Case& k : {Case{0.5f, 128}, Case{1, 255}, Case{0, 1}, Case{1, 255}}) {
        lm->changeLayerOpacity(k.value);
        EXPECT_EQ(tex->getPixel32(1, 1), (eng::Colour32{200, 10, 10, static_cast<std::uint8_t>(k.alpha)})) << k.value;
        EXPECT_EQ(tex->getPixel32(2, 1).a, k.alpha);
        EXPECT_EQ(tex->getPixel32(0, 0).a, 0);
    }
}

TEST_F(LayerStack, SnapshotCopiesOnlyTheClampedRectangle) {
    build();
    lm->createItem("layer");
    auto tex = lm->selectedTexture();
    tex->fill({255, 0, 0, 255});
    DragDropItem* r = lm->selectedLayer;
    EXPECT_EQ(r->layerColor(5, 5), eng::Colour::clear());
    // The sizes reach out to both sides of the point: 10 - 20 to 10 + 20 is -10 to 30, clamped to
    // 0..29. Near the far corner 880 - 50 gives 830 as the first column and 250 - 50 gives 200 as
    // the first row.
    lm->writeInLayerArray({10, 10}, 20, 20);
    EXPECT_EQ(r->layerColor(0, 0), (eng::Colour{1, 0, 0, 1}));
    EXPECT_EQ(r->layerColor(29, 29), (eng::Colour{1, 0, 0, 1}));
    EXPECT_EQ(r->layerColor(30, 5), eng::Colour::clear());
    EXPECT_EQ(r->layerColor(5, 30), eng::Colour::clear());
    lm->writeInLayerArray({880, 250}, 50, 50);  // runs off the top-right corner
    EXPECT_EQ(r->layerColor(899, 259), (eng::Colour{1, 0, 0, 1}));
    EXPECT_EQ(r->layerColor(829, 199), eng::Colour::clear());
    lm->writeInLayerArray({0, 0}, 900, 260);
    EXPECT_EQ(r->layerColor(450, 100), (eng::Colour{1, 0, 0, 1}));
}

TEST_F(LayerStack, ASecondFeedbackReplacesTheFirstAndRestartsTheWait) {
    build();
    lm->StartFeedback("layer");
    EXPECT_EQ(banner->text, "Layer created");
    EXPECT_TRUE(lm->isFeedbackShowing);
    for (int i = 0; i < 120; ++i) rt.frame();  // 2 s
    lm->StartFeedback("UndoArrow");
    EXPECT_EQ(banner->text, "Undo 0/10");
    for (int i = 0; i < 150; ++i) rt.frame();  // 2.5 s after the second: the first would be over
    EXPECT_TRUE(lm->isFeedbackShowing);
    // These frames bring the second message to 3.5 s, by when its wait and its fade are over.
    for (int i = 0; i < 60; ++i) rt.frame();
    EXPECT_FALSE(lm->isFeedbackShowing);
    EXPECT_EQ(lm->bigActionsFeedback->getComponent<eng::Panel>()->alpha, 0.f);
    // An unknown kind leaves the last text in place.
    lm->StartFeedback("something else");
    EXPECT_EQ(banner->text, "Undo 0/10");
}

TEST_F(LayerStack, DeleteAllEmptiesTheStackAndRestartsNames) {
    build();
    for (int i = 0; i < 3; ++i) lm->createItem("layer");
    // Unlike the delete button, this may take the last layer too, and it starts the name count
    // again at 1.
    lm->deleteAllLayer();
    EXPECT_TRUE(lm->dragDropItemList.empty());
    EXPECT_EQ(lm->activeLayers, 0);
    EXPECT_EQ(lm->selectedLayer, nullptr);
    EXPECT_EQ(lm->selectedTexture(), nullptr);
    rt.frame();
    lm->createLayers(2);
    EXPECT_EQ(names(), (std::vector<std::string>{"layer 1", "layer 2"}));
}

TEST_F(LayerStack, LoadedTexturesSurviveTheLayerStartAndTemplatesBindOnceLoaded) {
    // The template is set while there are no layers yet, so the manager has to keep it for those
    // created later.
    auto image = eng::Texture::create(900, 260), mask = eng::Texture::create(900, 260);
    build();
    lm->setTemplate(image, mask);
    lm->createLayers(2);
    auto loaded = eng::Texture::create(900, 260);
    loaded->fill({1, 2, 3, 255});
    lm->setLayers(1, loaded);  // in the same frame as the creation
    // These frames let the new layers start. The start must not put a blank texture over the
    // loaded one, and the row's thumbnail has to show that same object.
    for (int i = 0; i < 3; ++i) rt.frame();
    DragDropItem* r = lm->dragDropItemList[1];
    EXPECT_EQ(r->layerTexture(), loaded);
    EXPECT_EQ(r->itemImage->texture, loaded);
    EXPECT_EQ(r->normalMat->texture(TextureInit::BlendTex), image);
    EXPECT_EQ(r->normalMat->texture(TextureInit::AlphaMap), mask);
    // Another aircraft: every layer follows at once.
    auto image2 = eng::Texture::create(900, 260), mask2 = eng::Texture::create(900, 260);
    lm->setTemplate(image2, mask2);
    for (DragDropItem* row : lm->dragDropItemList) {
        EXPECT_EQ(row->normalMat->texture(TextureInit::BlendTex), image2);
        // A row may have no white material; mask2 is then compared with itself and the check
        // passes.
        EXPECT_EQ(row->whiteMat ? row->whiteMat->texture(TextureInit::AlphaMap) : mask2, mask2);
    }
}
