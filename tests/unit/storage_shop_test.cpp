// The shop submission's pieces: the name sent, the hash, how responses are read, the texts and
// the deep link into the game.
#include <gtest/gtest.h>

#include <vector>

#include "fake_system.h"
#include "platform/desktop.h"
#include "platform/localisation.h"
#include "storage/ShopUpload.h"
#include "tools/DappleTool.h"

namespace {

// The name falls back to "LiveryTest" only when the raw input is empty. That choice is made before
// the filter runs, so a name that the filter empties stays empty and gets no fallback.
TEST(ShopUpload, SkinNameAndHash) {
    // The caller supplies the character filter; this one removes both kinds of quote, so each
    // expected name depends on nothing but skinName itself.
    auto dropQuotes = [](std::string s) {
        std::erase_if(s, [](char c) { return c == '"' || c == '\''; });
        return s;
    };
    EXPECT_EQ(shop::skinName("", dropQuotes), "LiveryTest");
    EXPECT_EQ(shop::skinName("Blue", dropQuotes), "Blue");
    EXPECT_EQ(shop::skinName("\"'\"", dropQuotes), "");  // only removed characters: sent empty
    // The fields are joined with colons in a fixed order before hashing. Swapping 12 and 7, or
    // changing the separator, would give another digest.
    EXPECT_EQ(shop::requestHash("k", "Blue", 12, 7), DappleTool::MD5Hash("k:Blue:12:7"));
    EXPECT_EQ(shop::requestHash("k", "Blue", 12, 7).size(), 32u);
}

// The code 66610 in the body decides the outcome first, whatever the ok flag or status says. A 401
// asks for a token refresh independently of that, so the last 401 row reports LimitReached and
// still wants a new token.
TEST(ShopUpload, ResponseTable) {
    struct Case {
        const char* name;
        bool ok;
        int status;
        const char* body;
        shop::Outcome outcome;
        bool refresh, animation;
        int offset;
    } cases[] = {
        {"success", true, 200, "{\"ok\":true}", shop::Outcome::Success, false, false, 30},
        {"success carrying the limit", true, 200, "error 66610", shop::Outcome::LimitReached, false, true, 80},
        {"limit as a failure", false, 400, "{\"code\":66610}", shop::Outcome::LimitReached, false, false, 0},
        {"other failure", false, 500, "oops", shop::Outcome::Failed, false, true, 45},
        {"token refused", false, 401, "", shop::Outcome::Failed, true, true, 45},
        {"token refused with the limit", false, 401, "66610", shop::Outcome::LimitReached, true, false, 0},
        {"no answer", false, 0, "", shop::Outcome::Failed, false, true, 45},
    };
    for (const auto& c : cases) {
        const auto r = shop::readResponse(c.ok, c.status, c.body);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.refreshToken, c.refresh) << c.name;
        EXPECT_EQ(r.failureAnimation, c.animation) << c.name;
        // The offset is compared only where it matters, on success or with the failure animation.
        // The 0 in the two limit rows without an animation is therefore a filler that is not
        // checked.
        if (c.animation || c.outcome == shop::Outcome::Success) EXPECT_EQ(r.animationOffset, c.offset) << c.name;
    }
}

TEST(ShopUpload, TextsInEveryLanguage) {
    eng::Localisation loc;
    ASSERT_TRUE(loc.loadDirectory(DAPPLE_SOURCE_ASSET_DIR "/localisation").ok());
    for (const char* lang : {"en", "fr", "es"}) {
        loc.setLanguage(lang);
        // The terms are checked for presence first because the expected strings below come from
        // the same lookups. A missing term would appear on both sides of those comparisons and go
        // unnoticed.
        for (const char* term : {"Popup/SkinMaxLimitReached/Text", "Popup/SkinMaxLimitReached/Text1",
                                 "Popup/GoToCorvane/Text1", "Popup/GoToCorvane/Text2"})
            EXPECT_TRUE(loc.hasTerm(term)) << term;
        const std::string t1 = loc.get("Popup/GoToCorvane/Text1"), t2 = loc.get("Popup/GoToCorvane/Text2");
        // The spaces and the quotes around the name come from goToGameText, not from the
        // translations.
        EXPECT_EQ(shop::goToGameText(loc, "Blue"), t1 + " \"Blue\" " + t2);
        const std::string a = loc.get("Popup/SkinMaxLimitReached/Text"), b = loc.get("Popup/SkinMaxLimitReached/Text1");
        // With a code, a full stop follows the bracket; without one, 200 takes its place and only
        // a space follows.
        EXPECT_EQ(shop::limitText(loc, 66610), a + " (66610). " + b);
        EXPECT_EQ(shop::limitText(loc, std::nullopt), a + " (200) " + b);
    }
}

TEST(ShopUpload, DeepLinkOpensTheShopForTheAircraft) {
    FakeSystem sys;
    ASSERT_TRUE(shop::openShop(sys, 12).ok());
    // This has to stop the test on failure, since the next line indexes the first entry.
    ASSERT_EQ(sys.opened.size(), 1u);
    EXPECT_EQ(sys.opened[0], "corvane2://liveryShop?painter=12");
}

}  // namespace
