/*
 * Tests how an Event keeps its handlers, which are found by an owner with a key or by the id that
 * add() returns, and how the list behaves when a handler changes it during invoke().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/event.h"

using namespace eng;

TEST(UiEvent, KeyedAddTwiceKeepsOneHandlerAndReplacesIt) {
    Event<int> ev;
    int owner = 0;
    std::vector<std::string> log;
    ev.add(&owner, "tap", [&](int v) { log.push_back("first" + std::to_string(v)); });
    ev.add(&owner, "tap", [&](int v) { log.push_back("second" + std::to_string(v)); });
    ev.add([&](int v) { log.push_back("anon" + std::to_string(v)); });
    EXPECT_EQ(ev.count(), 2u);
    EXPECT_TRUE(ev.contains(&owner, "tap"));
    EXPECT_FALSE(ev.contains(&owner, "drag"));
    ev.invoke(7);
    EXPECT_EQ(log, (std::vector<std::string>{"second7", "anon7"}));
    EXPECT_TRUE(ev.remove(&owner, "tap"));
    EXPECT_FALSE(ev.remove(&owner, "tap"));
    EXPECT_EQ(ev.count(), 1u);
}

TEST(UiEvent, RemoveById) {
    Event<> ev;
    int calls = 0;
    // Adding 1 and 10 lets the sum show which handler ran: 10 means the second alone.
    EventId a = ev.add([&] { calls += 1; });
    ev.add([&] { calls += 10; });
    EXPECT_TRUE(ev.remove(a));
    ev.invoke();
    EXPECT_EQ(calls, 10);
}

TEST(UiEvent, HandlersChangingTheListDuringInvoke) {
    Event<> ev;
    std::vector<std::string> log;
    // This id and self are declared before their handlers and captured by reference, since their
    // values are known only once add() returns.
    EventId second = 0;
    ev.add([&] {
        log.push_back("a");
        ev.remove(second);                        // removed before its turn: skipped
        ev.add([&] { log.push_back("late"); });  // waits for the next call
    });
    second = ev.add([&] { log.push_back("b"); });
    // A handler removing itself while running must not crash.
    EventId self = 0;
    self = ev.add([&] {
        log.push_back("c");
        ev.remove(self);
    });
    ev.invoke();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    log.clear();
    // The first handler adds another "late" in this call too, and that one has to wait again, so
    // only one appears.
    ev.invoke();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "late"}));
}
