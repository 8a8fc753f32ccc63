/*
 * Drives the node and task runtime frame by frame on a manual clock and checks the order in which
 * things happen. Components and coroutines append to a log or counter, and the tests compare that
 * record between calls to frame(), so nothing depends on real time. Creating a node and starting a
 * task act at once, while destruction and screen loads wait for a frame to run. The last test
 * needs no frames and checks transform arithmetic on a parent and child.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"

using namespace eng;

namespace {

// Borrows the log, so the vector has to outlive the component: the disable and destroy hooks still
// write during teardown.
struct Recorder : Component {
    std::vector<std::string>* log;
    explicit Recorder(std::vector<std::string>* l) : log(l) {}
    void awake() override { log->push_back("awake"); }
    void onEnable() override { log->push_back("enable"); }
    void start() override { log->push_back("start"); }
    void update() override { log->push_back("update"); }
    void onDisable() override { log->push_back("disable"); }
    void onDestroy() override { log->push_back("destroy"); }
};

// Tags each step with the frame count at which it resumed, which shows how long each kind of wait
// took. Both pointers are used after suspension and must stay valid until the task ends.
Task stepper(std::vector<std::string>* log, Runtime* rt) {
    log->push_back("t0@" + std::to_string(rt->time().frameCount));
    co_await nextFrame();
    log->push_back("t1@" + std::to_string(rt->time().frameCount));
    co_await seconds(0.5);
    log->push_back("t2@" + std::to_string(rt->time().frameCount));
    co_await endOfFrame();
    log->push_back("t3@" + std::to_string(rt->time().frameCount));
}

struct Fixture : ::testing::Test {
    std::vector<std::string> log;  // outlives the runtime, whose teardown still logs
    Runtime rt{std::make_unique<ManualClock>(0.1)};
};

}  // namespace

TEST_F(Fixture, LifecycleOrderAndDeferredDestroy) {
    Node* n = rt.createNode("A");
    n->addComponent<Recorder>(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"awake", "enable"}));
    rt.frame();
    rt.frame();
    n->destroy();
    EXPECT_EQ(rt.roots().size(), 1u);  // still there until the frame ends, but no longer found
    EXPECT_EQ(rt.findNode("A"), nullptr);
    rt.frame();
    EXPECT_EQ(rt.roots().size(), 0u);
    // Three updates for three frames: destroy() came before the third frame, yet the node is still
    // updated in it, and disable and destroy follow at its end.
    EXPECT_EQ(log, (std::vector<std::string>{"awake", "enable", "start", "update", "update", "update", "disable",
                                             "destroy"}));
}

TEST_F(Fixture, TaskResumesAtEachKindOfWait) {
    Node* n = rt.createNode("A");
    auto* c = n->addComponent<Recorder>(&log);
    log.clear();
    c->startTask(stepper(&log, &rt));
    EXPECT_EQ(log.back(), "t0@0");  // first step runs at once
    rt.frame();                     // frame 1: next frame resumes, 0.5 s begins
    EXPECT_NE(std::find(log.begin(), log.end(), "t1@1"), log.end());
    for (int i = 0; i < 4; ++i) rt.frame();  // frames 2..5, time 0.2..0.5
    EXPECT_EQ(std::find(log.begin(), log.end(), "t2@5"), log.end());
    rt.frame();  // frame 6: time 0.6 >= 0.1 + 0.5
    EXPECT_NE(std::find(log.begin(), log.end(), "t2@6"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "t3@6"), log.end());  // same frame, after drawing
    EXPECT_EQ(rt.taskCount(), 0u);
}

TEST_F(Fixture, UntilWaitsForCondition) {
    Node* n = rt.createNode("A");
    auto* c = n->addComponent<Recorder>(&log);
    bool flag = false;
    int resumed = 0;
    // The lambda captures nothing and takes pointers as parameters, because a coroutine copies its
    // parameters into its own frame but reaches captures through the lambda object.
    auto task = [](bool* f, int* r) -> Task {
        co_await until([f] { return *f; });
        ++*r;
    };
    c->startTask(task(&flag, &resumed));
    rt.frame();
    rt.frame();
    EXPECT_EQ(resumed, 0);
    flag = true;
    rt.frame();
    EXPECT_EQ(resumed, 1);
}

TEST_F(Fixture, TasksStopWithOwnerDeactivatedOrDestroyed) {
    Node* a = rt.createNode("A");
    Node* b = rt.createNode("B");
    auto* ca = a->addComponent<Recorder>(&log);
    auto* cb = b->addComponent<Recorder>(&log);
    int ticks = 0;
    auto forever = [](int* t) -> Task {
        for (;;) {
            ++*t;
            co_await nextFrame();
        }
    };
    ca->startTask(forever(&ticks));
    cb->startTask(forever(&ticks));
    EXPECT_EQ(ticks, 2);
    rt.frame();
    EXPECT_EQ(ticks, 4);
    a->setActive(false);
    b->destroy();
    rt.frame();  // b's task still runs this frame; destroyed at its end
    // Both tasks had brought the count to 4; b's task adds one more here, while a's was already
    // stopped by the deactivation.
    EXPECT_EQ(ticks, 5);
    rt.frame();
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(rt.taskCount(), 0u);
    a->setActive(true);
    rt.frame();
    EXPECT_EQ(ticks, 5);  // stopped tasks do not come back
}

TEST_F(Fixture, StopTaskAndNestedTasks) {
    Node* a = rt.createNode("A");
    auto* c = a->addComponent<Recorder>(&log);
    std::vector<int> seen;
    auto inner = [](std::vector<int>* s) -> Task {
        s->push_back(1);
        co_await nextFrame();
        s->push_back(2);
    };
    auto outer = [inner](std::vector<int>* s) -> Task {
        co_await inner(s);
        s->push_back(3);
        co_await nextFrame();
        s->push_back(4);
    };
    auto h = c->startTask(outer(&seen));
    EXPECT_EQ(seen, (std::vector<int>{1}));
    rt.frame();
    // The end of inner resumes outer within the same frame, so 2 and 3 arrive together.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    c->stopTask(h);
    rt.frame();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(rt.taskRunning(h));
}

TEST_F(Fixture, ScreenLoadKeepsKeptNodes) {
    int built = 0;
    rt.registerScreen(1, [&](Runtime& r) {
        ++built;
        r.createNode("Screen1");
    });
    Node* kept = rt.createNode("Kept");
    kept->keepAcrossScreens();
    rt.createNode("Old");
    rt.loadScreen(1);
    // loadScreen() just queues the change; the old nodes go in the next frame.
    EXPECT_NE(rt.findNode("Old"), nullptr);
    rt.frame();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(rt.findNode("Old"), nullptr);
    EXPECT_NE(rt.findNode("Kept"), nullptr);
    EXPECT_NE(rt.findNode("Screen1"), nullptr);
    EXPECT_EQ(rt.currentScreen(), 1);
}

TEST(NodeTransform, WorldAndInverse) {
    Runtime rt{std::make_unique<ManualClock>()};
    Node* p = rt.createNode("P");
    p->localPosition = {100, 50, 0};
    p->localRotation = 90;
    p->localScale = {2, 2, 1};
    Node* c = p->addChild("C");
    c->localPosition = {10, 0, 0};
    // Scale, then rotation, then translation: (10, 0) becomes (20, 0), turned by 90 degrees (0,
    // 20), and moved by (100, 50) it is (100, 70).
    Vec3 w = c->position();
    EXPECT_NEAR(w.x, 100, 1e-4);
    EXPECT_NEAR(w.y, 70, 1e-4);
    Vec2 back = p->inverseTransformPoint({100, 70});
    EXPECT_NEAR(back.x, 10, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);
    // A vector ignores the parent's position: (0, 2) turned back by 90 degrees is (2, 0), and
    // divided by the scale of 2 it is (1, 0).
    Vec2 v = p->inverseTransformVector({0, 2});
    EXPECT_NEAR(v.x, 1, 1e-4);
    EXPECT_NEAR(v.y, 0, 1e-4);
    EXPECT_EQ(rt.findNode("P/C"), c);
    EXPECT_EQ(p->find("C"), c);
}
