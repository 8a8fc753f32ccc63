// Cloud templates without a server: the request hashes, the limit code, and the local folder a
// template from the server may have.
#include <gtest/gtest.h>

#include "storage/TemplatesManager.h"
#include "tools/DappleTool.h"

// Each request hashes its own field list, colon-joined and starting with S: save uses name and
// number, update puts the id before the name, and delete leaves the name out.
TEST(Templates, HashesJoinTheFieldsOfEachRequest) {
    const std::string S = "Tq7mW2xK9pR4";
    EXPECT_EQ(templates::saveHash(S, "Blue_cloud_A320", 42), DappleTool::MD5Hash(S + ":Blue_cloud_A320:42"));
    EXPECT_EQ(templates::updateHash(S, "17", "Blue_cloud_A320", 42), DappleTool::MD5Hash(S + ":17:Blue_cloud_A320:42"));
    EXPECT_EQ(templates::deleteHash(S, "17", 42), DappleTool::MD5Hash(S + ":17:42"));
    // 32 lower-case hex digits of the UTF-8 bytes.
    const std::string h = templates::saveHash(S, "Bleu \xC3\xA9t\xC3\xA9_cloud_A320", 42);
    EXPECT_EQ(h.size(), 32u);
    // npos means that no character falls outside the set, so a single upper-case digit would fail
    // here.
    EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Only the last field differs, 42 against 43, which shows that it takes part in the digest.
    EXPECT_NE(templates::saveHash(S, "Blue_cloud_A320", 42), templates::saveHash(S, "Blue_cloud_A320", 43));
}

// The code counts even beside a status of 200, so the status cannot rule the limit out. The near
// miss 1400 lacks the final digit and must not match.
TEST(Templates, LimitCodeAnywhereInTheText) {
    EXPECT_TRUE(templates::isTemplateLimit("{\"status\":200,\"errorCode\":14001}"));
    EXPECT_TRUE(templates::isTemplateLimit("14001"));
    EXPECT_FALSE(templates::isTemplateLimit("{\"status\":200,\"id\":1400}"));
    EXPECT_FALSE(templates::isTemplateLimit(""));
}

TEST(Templates, FolderNameStaysOneFolderInSaves) {
    struct Case {
        std::string name;
        int id;
        const char* folder;  // null: refused
    };
    // An accepted name gets "_" and the id appended, which turns ".." into the ordinary name
    // ".._17". Either kind of slash, an embedded NUL or an empty name is refused. The NUL case
    // passes its length explicitly, because a plain literal would end at "a" and be accepted.
    for (const Case& c : std::vector<Case>{{"Blue_cloud_A320", 17, "Blue_cloud_A320_17"},
                                           {"Bleu \xC3\xA9t\xC3\xA9_cloud_A320", 3, "Bleu \xC3\xA9t\xC3\xA9_cloud_A320_3"},
                                           {"..", 17, ".._17"},  // one plain folder name, still inside
                                           {"", 17, nullptr},
                                           {"../../etc", 1, nullptr},
                                           {"a/b", 1, nullptr},
                                           {"/abs", 1, nullptr},
                                           {"a\\b", 1, nullptr},
                                           {std::string("a\0b", 3), 1, nullptr}}) {
        TEMPLATE::Template t;
        t.name = c.name;
        t.id = c.id;
        auto folder = templates::folderName(t);
        if (c.folder) {
            // The value is dereferenced next, so an empty optional must end the test here.
            ASSERT_TRUE(folder.has_value()) << c.name;
            EXPECT_EQ(*folder, c.folder);
        } else {
            EXPECT_FALSE(folder.has_value()) << c.name << " -> " << folder.value_or("");
        }
    }
}
