// devserver's template store: what it keeps is there again for the next server on the same state
// folder, per airline, and an id is never handed out twice.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "templates.h"

TEST(DevserverTemplateStore, KeptAcrossRestartsPerAirlineWithoutReusingIds) {
    namespace fs = std::filesystem;
    const fs::path state = fs::temp_directory_path() / ("dapple-template-store-" + std::to_string(::getpid()));
    fs::remove_all(state);
    int first = 0;
    {
        TemplateStore store(state);
        auto a = store.add(42, "Blue_cloud_A320", "zip-a", "png-a");
        auto b = store.add(42, "Red_cloud_A320", "zip-b", "png-b");
        auto other = store.add(7, "Other_cloud_B737", "zip-c", "png-c");
        ASSERT_TRUE(a.ok() && b.ok() && other.ok());
        first = a->id;
        ASSERT_TRUE(store.update(42, b->id, "Red2_cloud_A320", "zip-b2", "png-b2").ok());
        EXPECT_FALSE(*store.update(7, b->id, "stolen", "z", "p"));  // another airline's template
        EXPECT_TRUE(store.remove(42, first));
    }
    TemplateStore again(state);
    const auto list = again.list(42);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Red2_cloud_A320");
    EXPECT_EQ(again.count(7), 1);
    auto zip = eng::readTextFile(*again.file(list[0].id, "layers.zip"));
    ASSERT_TRUE(zip.ok());
    EXPECT_EQ(*zip, "zip-b2");
    EXPECT_FALSE(again.file(first, "layers.zip").has_value());
    EXPECT_FALSE(again.file(list[0].id, "../index.json").has_value());
    auto next = again.add(42, "New_cloud_A320", "z", "p");
    ASSERT_TRUE(next.ok());
    EXPECT_GT(next->id, list[0].id);
    EXPECT_NE(next->id, first);
    fs::remove_all(state);
}
