// The main screen's loading against devserver over TLS on an ephemeral loopback port: the session
// holder's chain (owned models, airline, painter data), the model list and the pictures from the
// content server, and what each failure of that chain leads to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "catalogue/AircraftToEdit.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/AuthFinder.h"
#include "catalogue/CataloguePictures.h"
#include "catalogue/SaveAircraftDataManager.h"
#include "devserver_fixture.h"
#include "main_screen_fixture.h"
#include "platform/config.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui/label.h"
#include "screens/boot_screen.h"
#include "screens/main_screen.h"
#include "server/NewDeepLinkingManager.h"
#include "server/server_setup.h"
#include "server/single_instance.h"

namespace fs = std::filesystem;

namespace {

int cachedPreviews(const fs::path& data) {
    std::error_code ec;
    int n = 0;
    for (const auto& e : fs::directory_iterator(data / "AircraftData", ec)) n += e.path().string().ends_with("_preview.dat");
    return n;
}

// The banner of the main screen: the term it shows, or "" while hidden.
std::string bannerTerm(eng::Runtime& rt) {
    auto* screen = MainScreen::find(rt);
    if (!screen || !screen->banner || !screen->banner->node()->parent()->activeSelf()) return "";
    return screen->banner->term;
}

// A model list as "/painter/model" sends it, of seeded models under other names.
std::string modelList(const std::vector<std::pair<std::string, int>>& models) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [name, id] : models) {
        const std::string dir = "AircraftFullData/" + std::to_string(id) + "/";
        list.push_back({{"name", name}, {"brand", "Test"}, {"rangeType", "MC"}, {"year", 2000}, {"classic", false},
                        {"aircraftId", id}, {"isPossessed", true}, {"image", dir + "mainTexture.png"},
                        {"mask", dir + "mask.png"}, {"preview", dir + "card.png"}});
    }
    return nlohmann::json{{"status", 200}, {"modelList", list}, {"cloudFrontUrl", Devserver::baseUrl + "/content/"}}.dump();
}

fs::path freshDataDir(const std::string& name) {
    const fs::path d = Devserver::root / ("catalogue-" + name);
    fs::remove_all(d);
    return d;
}

}  // namespace

TEST(CatalogueChain, SignedInCatalogueLoadsWithPicturesAndNoTokenIsLogged) {
    ASSERT_TRUE(Devserver::reset());
    const fs::path data = freshDataDir("ok");
    const std::string sessionText = Devserver::session();
    auto session = USER::AuthenticatedUser::fromJson(sessionText);
    ASSERT_TRUE(session.ok());
    {
        Chain c(data);
        c.store->SetString("authUser", sessionText);
        c.run();
        ASSERT_TRUE(c.loaded()) << AuthFinder::lastFailureTerm;
        auto* loader = AircraftsDataResumeLoader::Instance;
        EXPECT_GE(loader->planes.size(), 40u);
        auto* auth = AuthFinder::instance;
        // The chain runs alongside the cards; let it finish.
        for (int i = 0; i < 600 && !AuthFinder::painterData; ++i) {
            c.rt.frame();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        EXPECT_FALSE(auth->planesModel.models.empty());
        EXPECT_EQ(auth->airline.profile.name, "Dapple Test Airways");
        ASSERT_TRUE(AuthFinder::painterData.has_value());
        EXPECT_GT(AuthFinder::painterData->painterData.templateCountMax, 0);
        EXPECT_FALSE(loader->_onOff);  // the airline owns models: its own view first
        // The pictures come in after the screen.
        ASSERT_TRUE(c.until([&] { return loader->pictures && loader->pictures->idle(); }));
        int shown = 0;
        for (auto* card : loader->planes) {
            EXPECT_TRUE(card->AircraftPreview()) << card->planeName;
            shown += card->shown();
        }
        EXPECT_GT(shown, 0);
        EXPECT_LT(shown, static_cast<int>(loader->planes.size()));
        EXPECT_EQ(cachedPreviews(data), static_cast<int>(loader->planes.size()));

        // Choosing a server card fetches its template images once, then hands them over.
        auto* card = loader->planes[2];
        const int before = Devserver::count("/content/AircraftFullData/" + std::to_string(card->aircraftId) + "/mask.png");
        card->Selected();
        for (int i = 0; i < 3000 && !card->aircraftDownloaded; ++i) {
            c.rt.frame();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_TRUE(card->aircraftDownloaded);
        card->Selected();
        c.rt.frame();
        EXPECT_EQ(Devserver::count("/content/AircraftFullData/" + std::to_string(card->aircraftId) + "/mask.png"),
                  before + 1);
        auto* screen = MainScreen::find(c.rt);
        ASSERT_TRUE(screen && screen->aircraft);
        EXPECT_EQ(screen->aircraft->aircraftId, card->aircraftId);
        EXPECT_EQ(screen->aircraft->GetAircraftMask(), card->AircraftMask());
        EXPECT_EQ(screen->aircraft->GetAircraftImage()->width(), 900);

        for (const std::string& secret : {session->access_token, *session->refresh_token, sessionText})
            for (const auto& l : c.lines) EXPECT_EQ(l.find(secret), std::string::npos) << l;
    }

    // A second visit reads the cached pictures; one whose file went missing is downloaded again.
    fs::remove(data / "AircraftData" / SaveAircraftDataManager::cacheFileName("DC-3"));
    const int cards = Devserver::count("/content/AircraftFullData/14/card.png");
    const int other = Devserver::count("/content/AircraftFullData/1/card.png");
    {
        Chain c(data);
        c.store->SetString("authUser", Devserver::session());
        c.run();
        ASSERT_TRUE(c.loaded());
        auto* loader = AircraftsDataResumeLoader::Instance;
        ASSERT_TRUE(c.until([&] { return loader->pictures->idle(); }));
        for (auto* card : loader->planes) EXPECT_TRUE(card->AircraftPreview()) << card->planeName;
    }
    EXPECT_EQ(Devserver::count("/content/AircraftFullData/14/card.png"), cards + 1);
    EXPECT_EQ(Devserver::count("/content/AircraftFullData/1/card.png"), other);  // read from the cache
}

TEST(CatalogueChain, EachFailureOfTheChainHasItsOutcome) {
    struct Row {
        const char* endpoint;
        const char* fault;
        bool loads;           // the catalogue still completes
        bool sessionKept;     // "authUser" is still stored afterwards
        const char* reason;   // what screen 0 is told ("" when it loads)
    };
    const std::vector<Row> rows = {
        {"/aircraft/model", "status:503", false, true, "UI/MainMenu/Error/CatalogueFailed"},
        {"/aircraft/model", "status:401", false, false, "UI/MainMenu/Error/SessionRefused"},
        {"/airline", "status:500", false, true, "UI/MainMenu/Error/CatalogueFailed"},
        {"/painter/data", "status:500", true, true, ""},
        {"/painter/model", "status:500", false, true, "UI/MainMenu/Error/CatalogueFailed"},
        // The pictures come once the screen is shown: a failed one leaves it then.
        {"/content/AircraftFullData/3/card.png", "status:404", false, true, "UI/MainMenu/Error/CatalogueFailed"},
        // Past the 500-frame bound (about 8 s of frames) long before the request's own time-out.
        {"/painter/model", "stall:6000", false, true, "UI/MainMenu/Error/CatalogueTimeOut"},
        // Answers that cannot be read fail as a server error does, saying so, and at once.
        {"/aircraft/model", "body:[[[not json", false, true, "UI/MainMenu/Error/CatalogueUnreadable"},
        {"/aircraft/model", R"(body:{"models":"none"})", false, true, "UI/MainMenu/Error/CatalogueUnreadable"},
        {"/airline", "body:[[[not json", false, true, "UI/MainMenu/Error/CatalogueUnreadable"},
        {"/painter/model", R"(body:{"modelList":"none"})", false, true, "UI/MainMenu/Error/CatalogueUnreadable"},
        {"/painter/model", "body:[[[not json", false, true, "UI/MainMenu/Error/CatalogueUnreadable"},
        {"/painter/data", "body:[[[not json", true, true, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.endpoint) + " " + row.fault);
        ASSERT_TRUE(Devserver::reset());
        const fs::path data = freshDataDir("row");
        Chain c(data);
        c.store->SetString("authUser", Devserver::session());
        ASSERT_TRUE(Devserver::fault(row.endpoint, row.fault));
        AuthFinder::painterData.reset();
        c.run();
        EXPECT_TRUE(c.reachedMain);
        // A failure may come once the screen is shown: the pictures, and the session holder's
        // answers, arrive alongside the cards.
        if (row.loads) EXPECT_TRUE(c.loaded());
        else EXPECT_TRUE(c.until([&] { return c.rt.currentScreen() == 0 || c.rt.pendingScreen() == 0; }));
        EXPECT_EQ(c.store->HasKey("authUser"), row.sessionKept);
        if (!row.loads) {
            EXPECT_EQ(AuthFinder::lastFailureTerm, row.reason);
            for (int i = 0; i < 5 && c.rt.currentScreen() != 0; ++i) c.rt.frame();
            auto* boot = BootScreen::find(c.rt);
            ASSERT_TRUE(boot && boot->failureLabel);  // the boot screen says why
            EXPECT_EQ(boot->failureLabel->term, row.reason);
        }
        if (row.loads) EXPECT_FALSE(AuthFinder::painterData.has_value());  // only logged
    }
    ASSERT_TRUE(Devserver::reset());
}

// A model name as long as a file name may be cannot cost the catalogue: the cache names files by a
// hash of the name.
TEST(CatalogueChain, LongModelNamesAreCachedLikeAnyOther) {
    ASSERT_TRUE(Devserver::reset());
    const fs::path data = freshDataDir("long-name");
    const std::string list = modelList({{std::string(240, 'L'), 1}, {"Boeing " + std::string(300, '7'), 2}, {"A320neo", 3}});
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        ASSERT_TRUE(Devserver::fault("/painter/model", "body:" + list));
        Chain c(data);
        c.store->SetString("authUser", Devserver::session());
        c.run();
        ASSERT_TRUE(c.loaded()) << AuthFinder::lastFailureTerm;
        ASSERT_EQ(AircraftsDataResumeLoader::Instance->planes.size(), 3u);
        ASSERT_TRUE(c.until([&] { return AircraftsDataResumeLoader::Instance->pictures->idle(); }));
        for (auto* card : AircraftsDataResumeLoader::Instance->planes) EXPECT_TRUE(card->AircraftPreview());
        EXPECT_EQ(cachedPreviews(data), 3);
        EXPECT_EQ(bannerTerm(c.rt), "");
    }
    // The second visit read all three from the cache.
    for (int id : {1, 2, 3}) EXPECT_EQ(Devserver::count("/content/AircraftFullData/" + std::to_string(id) + "/card.png"), 1);
    ASSERT_TRUE(Devserver::reset());
}

// Pictures that cannot be stored stay in memory: the catalogue is browsable, and the user is told
// why (a full disk as such) instead of a time-out.
TEST(CatalogueChain, PicturesThatCannotBeStoredAreShownAndTheReasonIsSaid) {
    struct Case {
        int error;
        const char* term;
    };
    for (const Case& k : {Case{ENOSPC, "UI/MainMenu/Error/DiskFull"}, Case{EACCES, "UI/MainMenu/Error/PicturesNotStored"}}) {
        SCOPED_TRACE(k.term);
        ASSERT_TRUE(Devserver::reset());
        const fs::path data = freshDataDir("full");
        Chain c(data);
        c.store->SetString("authUser", Devserver::session());
        eng::setWriteFault(data, k.error);  // every write below the data folder
        c.run();
        auto* loader = AircraftsDataResumeLoader::Instance;
        const bool settled = c.loaded() && c.until([&] { return loader->pictures->idle(); });
        eng::setWriteFault({}, 0);
        ASSERT_TRUE(settled) << AuthFinder::lastFailureTerm;
        EXPECT_GE(loader->planes.size(), 40u);
        for (auto* card : loader->planes) EXPECT_TRUE(card->AircraftPreview()) << card->planeName;
        EXPECT_EQ(cachedPreviews(data), 0);
        EXPECT_EQ(bannerTerm(c.rt), k.term);
    }
}

// A device clock hours ahead: the refreshed token counts on the server's clock, the user is told,
// and the next start uses the token it has instead of spending a refresh.
TEST(CatalogueChain, AClockHoursAheadIsToldAndCostsNoRefreshAtTheNextStart) {
    ASSERT_TRUE(Devserver::reset());
    const fs::path data = freshDataDir("clock");
    struct Restore {
        ~Restore() {
            NewDeepLinkingManager::utcNow = [] {
                return std::chrono::time_point_cast<DappleTool::Ticks>(std::chrono::system_clock::now());
            };
        }
    } restore;
    NewDeepLinkingManager::utcNow = [] {
        return std::chrono::time_point_cast<DappleTool::Ticks>(std::chrono::system_clock::now() + std::chrono::hours(5));
    };
    std::string session = Devserver::session(), clock;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Chain c(data);
        c.store->SetString("authUser", session);
        if (!clock.empty()) c.store->SetString(NewDeepLinkingManager::ClockKey, clock);
        c.run(15);
        ASSERT_TRUE(c.loaded()) << AuthFinder::lastFailureTerm;
        EXPECT_EQ(Devserver::count("/oauth/v2/token"), 1);  // the first start's only
        EXPECT_EQ(bannerTerm(c.rt), "UI/MainMenu/Error/ClockWrong");
        session = c.store->GetString("authUser");
        clock = c.store->GetString(NewDeepLinkingManager::ClockKey);
    }
}

// The screen is there once the records are read, before any picture: the first card's picture is
// held back by the server, and the catalogue is browsable all the same; the card shows its
// picture once the server lets it go.
TEST(CatalogueChain, TheMainScreenComesBeforeThePictures) {
    ASSERT_TRUE(Devserver::reset());
    const fs::path data = freshDataDir("first");
    Chain c(data);
    c.store->SetString("authUser", Devserver::session());
    ASSERT_TRUE(Devserver::fault("/content/AircraftFullData/1/card.png", "hold", 1));
    c.run();
    ASSERT_TRUE(c.loaded()) << AuthFinder::lastFailureTerm;
    auto* loader = AircraftsDataResumeLoader::Instance;
    auto* first = loader->planes[0];
    ASSERT_EQ(first->aircraftId, 1);
    ASSERT_TRUE(c.until([&] { return !loader->panelLoading->activeSelf(); }));
    EXPECT_FALSE(first->AircraftPreview());
    EXPECT_TRUE(first->picturePlaceholder->node()->activeSelf());
    // The others come meanwhile; the held one once the server answers.
    ASSERT_TRUE(c.until([&] {
        return std::all_of(loader->planes.begin() + 1, loader->planes.end(), [](auto* p) { return p->AircraftPreview() != nullptr; });
    }));
    EXPECT_FALSE(first->AircraftPreview());
    EXPECT_EQ(loader->pictures->requestsInFlight(), 1);
    ASSERT_TRUE(Devserver::reset());
    ASSERT_TRUE(c.until([&] { return loader->pictures->idle(); }));
    for (auto* card : loader->planes) EXPECT_TRUE(card->AircraftPreview()) << card->planeName;
    EXPECT_FALSE(first->picturePlaceholder->node()->activeSelf());
    EXPECT_EQ(c.rt.currentScreen(), 1);
}
