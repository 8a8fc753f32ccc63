/*
 * Exercises hit testing and input dispatch by building small node trees in a real runtime and
 * feeding them synthetic events. The hit tests call raycast directly, while the others queue
 * events, run a frame and then compare the results. Callbacks from all recorded nodes append to
 * one shared log, so the expected vectors fix the order between nodes as well as within one. Tests
 * that clear the log halfway keep the camera's hover and press state, which shapes what the second
 * half reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/ui/ui.h"

using namespace eng;

namespace {

// 1024 x 768 pixels with a 768-unit root: one unit per pixel, world origin at (512, 384).
struct UiFixture : ::testing::Test {
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    Node* root = nullptr;
    std::vector<std::string> log;

    void SetUp() override {
        rt.setScreenSize({1024, 768});
        root = rt.createNode("UI Root");
        root->addComponent<UIRoot>();
    }
    // A null parent means the root. The order of calls matters, because siblings of equal depth
    // are ranked by their place in the tree. The collider gets no size here; the tests expect hits
    // to follow the widget's size, centred on its position.
    Node* box(const std::string& name, Vec2 pos, Vec2 size, int depth, Node* parent = nullptr) {
        Node* n = (parent ? parent : root)->addChild(name);
        n->localPosition = {pos.x, pos.y, 0};
        auto* w = n->addComponent<Widget>();
        w->size = size;
        w->depth = depth;
        n->addComponent<BoxCollider>();
        return n;
    }
    // The name is captured by value, so the log entries do not depend on the node staying alive.
    // Drag and scroll amounts are cut to whole numbers, so tests should move by whole units.
    EventListener* record(Node* n) {
        auto* l = EventListener::Get(n);
        const std::string id = n->name;
        l->onPress.add([this, id](bool down) { log.push_back(id + (down ? ":down" : ":up")); });
        l->onClick.add([this, id] { log.push_back(id + ":click"); });
        l->onDragStart.add([this, id] { log.push_back(id + ":dragStart"); });
        l->onDrag.add([this, id](Vec2 d) {
            log.push_back(id + ":drag(" + std::to_string(int(d.x)) + "," + std::to_string(int(d.y)) + ")");
        });
        l->onDragEnd.add([this, id] { log.push_back(id + ":dragEnd"); });
        l->onHover.add([this, id](bool over) { log.push_back(id + (over ? ":enter" : ":leave")); });
        l->onScroll.add([this, id](float s) { log.push_back(id + ":scroll" + std::to_string(int(s))); });
        return l;
    }
    // Takes world units and adds the origin, so (12, 3) is posted as pixel (524, 387). Moves that
    // belong to a drag must pass held as true, since it defaults to false.
    void post(InputType type, Vec2 world, int id = 0, bool held = false) {
        InputEvent e;
        e.type = type;
        e.pointerId = id;
        e.position = world + Vec2{512, 384};
        e.buttonHeld = held;
        rt.postInput(e);
    }
    void frame() { rt.frame(); }
    UICamera& cam() { return *UICamera::get(rt); }
};

}  // namespace

TEST_F(UiFixture, HitTestPicksTheHighestDepthThenTheLaterNode) {
    Node* low = box("low", {0, 0}, {100, 100}, 1);
    Node* high = box("high", {20, 0}, {100, 100}, 5);
    Node* later = box("later", {-20, 0}, {100, 100}, 1);
    auto px = [](Vec2 w) { return w + Vec2{512, 384}; };
    EXPECT_EQ(cam().raycast(px({0, 0})), high);    // all three overlap: highest depth
    EXPECT_EQ(cam().raycast(px({-60, 0})), later); // low and later overlap at equal depth: later in tree
    EXPECT_EQ(cam().raycast(px({400, 300})), nullptr);
    high->setActive(false);
    // With high inactive, x = 0 lies inside both low (-50 to 50) and later (-70 to 30) at depth 1,
    // so this is where the tie goes to the later node.
    EXPECT_EQ(cam().raycast(px({0, 0})), later);
    // Disabling the collider is enough to take a node out of hit testing, even though the node
    // stays active.
    later->getComponent<BoxCollider>()->setEnabled(false);
    EXPECT_EQ(cam().raycast(px({0, 0})), low);
}

TEST_F(UiFixture, PanelDepthOrdersWholeSubtrees) {
    Node* front = root->addChild("front");
    front->addComponent<Panel>()->depth = 10;
    Node* back = root->addChild("back");
    back->addComponent<Panel>()->depth = 0;
    // Panel depth is compared before widget depth: 10 against 0 wins here, although the widgets
    // stand at 0 against 50.
    Node* inFront = box("inFront", {0, 0}, {100, 100}, 0, front);
    box("inBack", {0, 0}, {100, 100}, 50, back);  // high widget depth, but its panel is below
    EXPECT_EQ(cam().raycast({512, 384}), inFront);
    // A clipped panel hides hits outside its clip.
    front->getComponent<Panel>()->clipRect = Rect{-10, -10, 20, 20};
    // x = 40 is inside the front box, which reaches 50, but outside the clip, which ends at 10, so
    // the hit falls through to the back panel.
    EXPECT_EQ(cam().raycast({512 + 40, 384}), back->find("inBack"));
    EXPECT_EQ(cam().raycast({512, 384}), inFront);
}

TEST_F(UiFixture, PressDragAndReleaseDispatchToThePressedObject) {
    Node* a = box("a", {0, 0}, {100, 100}, 1);
    record(a);
    post(InputType::PointerDown, {0, 0});
    post(InputType::PointerMove, {2, 0}, 0, true);    // within the threshold: no drag yet
    // The first drag reports the step from the previous move, (2, 0) to (12, 3), hence (10,3) and
    // not the (12,3) travelled since the press.
    post(InputType::PointerMove, {12, 3}, 0, true);   // starts the drag
    post(InputType::PointerMove, {300, 3}, 0, true);  // far outside: still goes to a
    post(InputType::PointerUp, {300, 3});
    frame();
    // Hover stays on the pressed object during the drag and leaves once the button is up.
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:down", "a:dragStart", "a:drag(10,3)", "a:drag(288,0)",
                                             "a:dragEnd", "a:up", "a:leave"}));
    // The release point is outside the box, yet lastHit still names the pressed object.
    EXPECT_EQ(cam().lastHit, a);
    // The same release in both spaces: 300 + 512 = 812 and 3 + 384 = 387 in pixels.
    EXPECT_EQ(cam().lastTouchPosition, (Vec2{812, 387}));
    EXPECT_EQ(cam().lastWorldPosition, (Vec3{300, 3, 0}));
    EXPECT_EQ(cam().touchCount, 0);
}

TEST_F(UiFixture, ClickWithoutDragAndImmediateDragWhenThresholdIsZero) {
    Node* a = box("a", {0, 0}, {100, 100}, 1);
    record(a);
    post(InputType::PointerDown, {0, 0});
    post(InputType::PointerMove, {3, 0}, 0, true);
    post(InputType::PointerUp, {3, 0});
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:down", "a:up", "a:click"}));
    log.clear();
    // With a threshold of 0 a one-unit move already starts a drag, and the release then gives no
    // click. No second enter is logged, because the pointer never left the box after the first
    // click.
    EventListener::Get(a)->dragThreshold = 0;
    post(InputType::PointerDown, {0, 0});
    post(InputType::PointerMove, {0, 1}, 0, true);
    post(InputType::PointerUp, {0, 1});
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a:down", "a:dragStart", "a:drag(0,1)", "a:dragEnd", "a:up"}));
}

TEST_F(UiFixture, HoverScrollAndBlockers) {
    Node* a = box("a", {0, 0}, {100, 100}, 1);
    record(a);
    post(InputType::PointerMove, {0, 0});
    // Still inside the box, so this move must not log another enter.
    post(InputType::PointerMove, {10, 0});
    post(InputType::PointerMove, {300, 0});
    InputEvent s;
    s.type = InputType::Scroll;
    // The scroll goes to the node under its own position, the centre of a, although the last move
    // left the pointer at x = 300.
    s.position = {512, 384};
    s.scroll = {0, -2};
    rt.postInput(s);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:leave", "a:scroll-2"}));
    log.clear();
    Node* blocker = box("blocker", {0, 0}, {50, 50}, 9);
    blocker->getComponent<BoxCollider>()->inputBlocker = true;
    // Recording the blocker as well shows that it swallows the press: neither it nor the box
    // beneath hears anything, yet it still becomes lastHit.
    record(blocker);
    post(InputType::PointerDown, {0, 0});
    post(InputType::PointerUp, {0, 0});
    frame();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(cam().lastHit, blocker);
}

TEST_F(UiFixture, TwoFingersDragAtOnce) {
    Node* a = box("a", {-200, 0}, {100, 100}, 1);
    Node* b = box("b", {200, 0}, {100, 100}, 1);
    record(a);
    record(b);
    // Each pointer id keeps its own pressed object and last position, so the deltas (20,0) and
    // (0,30) do not mix, and the events come out in the order posted.
    post(InputType::PointerDown, {-200, 0}, 10);
    post(InputType::PointerDown, {200, 0}, 11);
    frame();
    EXPECT_EQ(cam().touchCount, 2);
    log.clear();
    post(InputType::PointerMove, {-180, 0}, 10, true);
    post(InputType::PointerMove, {200, 30}, 11, true);
    post(InputType::PointerUp, {-180, 0}, 10);
    post(InputType::PointerUp, {200, 30}, 11);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a:dragStart", "a:drag(20,0)", "b:dragStart", "b:drag(0,30)",
                                             "a:dragEnd", "a:up", "b:dragEnd", "b:up"}));
}

TEST_F(UiFixture, DestroyedTargetIsForgotten) {
    Node* a = box("a", {0, 0}, {100, 100}, 1);
    record(a);
    post(InputType::PointerDown, {0, 0});
    frame();
    EXPECT_EQ(cam().pressedObject(0), a);
    // Destroyed while pointer 0 is still pressed on it, so the camera has to drop both references
    // within the next frame. The later release must still bring the touch count back to 0.
    a->destroy();
    frame();
    EXPECT_EQ(cam().lastHit, nullptr);
    EXPECT_EQ(cam().pressedObject(0), nullptr);
    post(InputType::PointerUp, {0, 0});
    frame();  // must not touch the destroyed node
    EXPECT_EQ(cam().touchCount, 0);
}

TEST_F(UiFixture, KeysAreHeldUntilReleased) {
    std::vector<std::string> keys;
    cam().onKey.add([&](const std::string& k) { keys.push_back(k); });
    InputEvent e;
    e.type = InputType::KeyDown;
    e.key = "Left Shift";
    rt.postInput(e);
    frame();
    EXPECT_TRUE(cam().isKeyHeld("Left Shift"));
    // The same event is reused with its key unchanged. The release ends the held state but does
    // not fire onKey, so the list keeps one entry.
    e.type = InputType::KeyUp;
    rt.postInput(e);
    frame();
    EXPECT_FALSE(cam().isKeyHeld("Left Shift"));
    EXPECT_EQ(keys, (std::vector<std::string>{"Left Shift"}));
}
