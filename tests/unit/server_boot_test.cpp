#include <gtest/gtest.h>

#include <algorithm>

#include "http_fixture_server.h"
#include "platform/debug.h"
#include "platform/desktop.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "server/API_AP_Info.h"
#include "server/ApplocalizationManager.h"
#include "server/BootPanel.h"
#include "server/CGUManager.h"
#include "server/ForceResize.h"
#include "server/NewDeepLinkingManager.h"
#include "server/PlayerprefsManager.h"
#include "server/Reload.h"

namespace {

struct FakeSystem : eng::SystemServices {
    bool connected = true, installed = true;
    std::vector<std::string> opened;
    std::vector<std::pair<int, int>> resolutions;
    bool isConnected() override { return connected; }
    bool IsCorvaneInstalled() override { return installed; }
    eng::Status openURL(const std::string& url) override {
        opened.push_back(url);
        return {};
    }
    void setScreenResolution(int w, int h, bool) override { resolutions.emplace_back(w, h); }
};

const DappleTool::Date kNow = DappleTool::makeDate(2024, 5, 10, 12, 0, 0);

std::string session(const std::string& issued, const std::string& refresh = "\"ref-1\"", int expiresIn = 3600,
                    const std::string& locale = "en") {
    return R"({"access_token":"acc-1","expires_in":)" + std::to_string(expiresIn) + R"(,"refresh_token":)" + refresh +
           R"(,"airlineId":42,"locale":")" + locale + R"(","gameServer":"127.0.0.1","multiplier":7,)" +
           R"("irlDateTime":{"date":")" + issued + R"(","timezone_type":3,"timezone":"UTC"}})";
}

std::string base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        for (int k = 3; k >= 0; --k) out += t[(v >> (6 * k)) & 63];
    }
    if (i + 1 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

struct BootTest : ::testing::Test {
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    std::shared_ptr<eng::Settings> store = std::make_shared<eng::Settings>();
    std::shared_ptr<eng::Localisation> loc = std::make_shared<eng::Localisation>();
    std::shared_ptr<eng::DeviceInfo> device = std::make_shared<eng::DeviceInfo>();
    std::vector<std::string> lines;
    int screen1Loads = 0;

    void SetUp() override {
        eng::HttpClient::install(rt);
        rt.platform().set<eng::SystemServices>(system);
        rt.platform().set<eng::Settings>(store);
        rt.platform().set<eng::Localisation>(loc);
        rt.platform().set<eng::DeviceInfo>(device);
        device->systemLanguage = "English";
        NewDeepLinkingManager::utcNow = [] { return kNow; };
        NewDeepLinkingManager::IsConnectedToInternet = false;
        NewDeepLinkingManager::_isCorvaneInstalled = false;
        API_AP_Info::configure("http://127.0.0.1:1", "1_client", "secret");
        eng::Debug::setEnabled(true);
        eng::Debug::setSink([this](const std::string&, const std::string& line) { lines.push_back(line); });
        rt.registerScreen(0, [](eng::Runtime& r) {
            r.createNode("DeepLinks")->addComponent<NewDeepLinkingManager>();
            r.createNode("Prefs")->addComponent<PlayerprefsManager>();
            r.createNode("Language")->addComponent<ApplocalizationManager>();
            eng::Node* panel = r.createNode("BootPanel");
            auto* boot = panel->addComponent<BootManager>();
            boot->connectButton = panel->addChild("connectButton");
            boot->disclaimer = panel->addChild("disclaimer");
            boot->tips = panel->addChild("tips");
            boot->startLoading = panel->addChild("startLoading");
            eng::Node* popups = r.createNode("Popups");
            auto* pm = popups->addComponent<PopupManager>();
            pm->Corvane2NotInstalled = popups->addChild("Corvane2NotInstalled");
            pm->Corvane2NotInstalled->setActive(false);
        });
        rt.registerScreen(1, [this](eng::Runtime& r) {
            ++screen1Loads;
            r.createNode("MainScreen");
        });
    }
    void TearDown() override {
        eng::Debug::resetSink();
        NewDeepLinkingManager::utcNow = [] {
            return std::chrono::time_point_cast<DappleTool::Ticks>(std::chrono::system_clock::now());
        };
    }

    NewDeepLinkingManager* manager() { return NewDeepLinkingManager::Instance; }
    bool signInShown() {
        auto* b = BootManager::Instance;
        return b && b->connectButton->activeSelf() && b->tips->activeSelf() && b->disclaimer->activeSelf() &&
               !b->startLoading->activeSelf();
    }
    // Loads screen 0 and runs until the start-up sequence has ended (and a pending screen is shown).
    void boot(double wall = 10) {
        rt.loadScreen(0);
        rt.frame();
        ASSERT_NE(manager(), nullptr);
        ASSERT_TRUE(runFramesUntil(rt, [&] { return manager()->startupFinished(); }, wall));
    }
    void settle(const std::function<bool()>& until, double wall = 10) {
        ASSERT_TRUE(runFramesUntil(rt, until, wall));
        for (int i = 0; i < 3; ++i) rt.frame();
    }
    bool logged(const std::string& line) { return std::find(lines.begin(), lines.end(), "[info] " + line) != lines.end(); }
};

}  // namespace

TEST_F(BootTest, NoConnectivityShowsSignInAndConnectStartsOffline) {
    system->connected = false;
    store->SetString("authUser", session("2024-05-10 11:30:00.000000"));
    boot();
    rt.frame();
    EXPECT_EQ(rt.currentScreen(), 0);
    EXPECT_TRUE(signInShown());
    EXPECT_FALSE(NewDeepLinkingManager::IsConnectedToInternet);
    EXPECT_TRUE(logged("User is not connected to internet"));
    BootManager::Instance->ConnectProcess();
    rt.frame();
    EXPECT_EQ(rt.currentScreen(), 1);
    EXPECT_TRUE(system->opened.empty());
}

TEST_F(BootTest, GameMissingOpensThePopupAndRemovesTheSession) {
    system->installed = false;
    store->SetString("authUser", session("2024-05-10 11:30:00.000000"));
    boot();
    EXPECT_FALSE(store->HasKey("authUser"));
    EXPECT_TRUE(PopupManager::Instance->Corvane2NotInstalled->activeSelf());
    EXPECT_FALSE(manager()->IsCorvaneInstalled());
    EXPECT_TRUE(logged("is Corvane installed ? : No"));
    EXPECT_EQ(rt.currentScreen(), 0);
}

TEST_F(BootTest, NothingStoredShowsSignInAndConnectOpensTheGame) {
    boot();
    EXPECT_TRUE(signInShown());
    EXPECT_TRUE(logged("Do we need to request a token : True"));
    BootManager::Instance->ConnectProcess();
    EXPECT_EQ(system->opened, (std::vector<std::string>{"corvane2://dappleLogin"}));
}

TEST_F(BootTest, ValidTokenGoesToScreenOneWithoutARequest) {
    FixtureServer auth([](const std::string&) { return FixtureReply{httpReply(500, "")}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    store->SetString("authUser", session("2024-05-10 11:00:01.000000"));  // 3599 s ago
    boot();
    settle([&] { return rt.currentScreen() == 1; });
    EXPECT_TRUE(auth.requests().empty());
    EXPECT_TRUE(logged("Token is valid, load scene..."));
}

TEST_F(BootTest, ExpiredTokenRefreshesAndStoresTheAnswerVerbatim) {
    const std::string answer = R"({"access_token":"acc-2","expires_in":3600,"token_type":"bearer","scope":"user",)"
                               R"("refresh_token":"ref-2","airlineId":42,"notKnownHere":[1,2],)"
                               R"("irlDateTime":{"date":"2024-05-10 11:59:58.000000"}})";
    FixtureServer auth([&](const std::string&) { return FixtureReply{httpReply(200, answer)}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    store->SetString("authUser", session("2024-05-10 10:59:59.000000"));  // 3601 s ago
    boot();
    settle([&] { return rt.currentScreen() == 1; });
    ASSERT_EQ(auth.requests().size(), 1u);
    const std::string first = auth.requests()[0].substr(0, auth.requests()[0].find("\r\n"));
    EXPECT_EQ(first, "GET /oauth/v2/token?client_id=1_client&client_secret=secret&grant_type=refresh_token"
                     "&refresh_token=ref-1 HTTP/1.1");
    EXPECT_EQ(store->GetString("authUser"), answer);
    EXPECT_EQ(manager()->AuthenticatedUser->access_token, "acc-2");
    EXPECT_EQ(screen1Loads, 1);
}

TEST_F(BootTest, RefreshRefusedRemovesTheSessionAndShowsSignIn) {
    FixtureServer auth([](const std::string&) { return FixtureReply{httpReply(400, R"({"error":"invalid_grant"})")}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    store->SetString("authUser", session("2024-05-10 09:00:00.000000"));
    boot();
    settle([&] { return logged("Refresh Token is invalid"); });
    EXPECT_FALSE(store->HasKey("authUser"));
    EXPECT_EQ(manager()->AuthenticatedUser, nullptr);
    EXPECT_TRUE(signInShown());
    EXPECT_EQ(rt.currentScreen(), 0);
}

TEST_F(BootTest, NoRefreshTokenSendsNothing) {
    FixtureServer auth([](const std::string&) { return FixtureReply{httpReply(200, "{}")}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    store->SetString("authUser", session("2024-05-10 09:00:00.000000", "null"));
    boot();
    for (int i = 0; i < 30; ++i) rt.frame();
    EXPECT_TRUE(auth.requests().empty());
    EXPECT_TRUE(signInShown());
    EXPECT_TRUE(store->HasKey("authUser"));
}

TEST_F(BootTest, UnreachableAuthServerKeepsTheStoredSession) {
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(closedPort()), "1_client", "secret");
    store->SetString("authUser", session("2024-05-10 09:00:00.000000"));
    boot();
    settle([&] { return logged("The authentication server could not be reached"); });
    EXPECT_TRUE(store->HasKey("authUser"));
    EXPECT_TRUE(signInShown());
}

TEST_F(BootTest, RefreshedTokenThatIsAlreadyExpiredDoesNotLoop) {
    const std::string stale = session("2024-05-10 08:00:00.000000", "\"ref-2\"");
    FixtureServer auth([&](const std::string&) { return FixtureReply{httpReply(200, stale)}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    store->SetString("authUser", session("2024-05-10 09:00:00.000000"));
    boot();
    settle([&] { return signInShown() && !auth.requests().empty(); });
    for (int i = 0; i < 60; ++i) rt.frame();
    EXPECT_EQ(auth.requests().size(), 1u);
    EXPECT_EQ(rt.currentScreen(), 0);
}

TEST_F(BootTest, SignOutShowsScreenZeroWithoutRestartAndTheNextStartUpConsumesTheMarker) {
    store->SetString("authUser", session("2024-05-10 11:30:00.000000"));
    boot();
    settle([&] { return rt.currentScreen() == 1; });
    auto* longLived = manager();
    rt.findNode("MainScreen")->addComponent<Reload>()->disconnectFnc();
    rt.frame();
    rt.frame();
    EXPECT_EQ(rt.currentScreen(), 0);
    EXPECT_EQ(manager(), longLived);           // the second manager removed itself
    EXPECT_FALSE(store->HasKey("authUser"));
    EXPECT_NE(rt.findNode("disconnected"), nullptr);
    for (int i = 0; i < 400; ++i) rt.frame();
    EXPECT_EQ(rt.currentScreen(), 0);          // no new start-up sequence
    EXPECT_NE(rt.findNode("disconnected"), nullptr);

    // The main screen discards the manager: the next start-up runs, finds the marker, skips the wait.
    store->SetString("authUser", session("2024-05-10 11:30:00.000000"));
    NewDeepLinkingManager::Discard();
    rt.loadScreen(0);
    rt.frame();
    ASSERT_NE(manager(), nullptr);
    EXPECT_FALSE(manager()->startupFinished());  // a new manager (it may reuse the old one's memory)
    rt.frame();
    rt.frame();
    rt.frame();
    EXPECT_TRUE(manager()->startupFinished());
    EXPECT_EQ(rt.findNode("disconnected"), nullptr);
    EXPECT_TRUE(signInShown());
}

TEST_F(BootTest, DeepLinkOnScreenZeroSignsInAndOnScreenOneOnlyStores) {
    boot();
    ASSERT_TRUE(signInShown());
    const std::string first = session("2024-05-10 11:59:00.000000");
    system->deepLinkActivated.invoke("dapple://loginInfos=" + base64(first));
    EXPECT_EQ(store->GetString("authUser"), first);
    settle([&] { return rt.currentScreen() == 1; });
    EXPECT_TRUE(NewDeepLinkingManager::IsConnectedToInternet);

    const std::string second = session("2024-05-10 11:59:30.000000", "\"ref-9\"");
    system->deepLinkActivated.invoke("dapple://loginInfos=" + base64(second));
    for (int i = 0; i < 5; ++i) rt.frame();
    EXPECT_EQ(store->GetString("authUser"), second);
    EXPECT_EQ(manager()->AuthenticatedUser->refresh_token, std::optional<std::string>("ref-9"));
    EXPECT_EQ(screen1Loads, 1);
    EXPECT_EQ(rt.pendingScreen(), -1);
}

TEST_F(BootTest, BadDeepLinkPayloadIsRefusedWithoutLoggingIt) {
    boot();
    const std::string kept = session("2024-05-10 11:59:00.000000");
    store->SetString("authUser", kept);
    for (const std::string& payload : {std::string("not*base64!"), base64("this is not json"), base64("[1,2,3]")}) {
        lines.clear();
        system->deepLinkActivated.invoke("dapple://loginInfos=" + payload);
        EXPECT_EQ(store->GetString("authUser"), kept);
        for (const auto& l : lines) EXPECT_EQ(l.find(payload), std::string::npos) << l;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Deep link refused") != std::string::npos; }));
    }
    EXPECT_EQ(manager()->AuthenticatedUser, nullptr);
    EXPECT_EQ(rt.currentScreen(), 0);
}

TEST_F(BootTest, LaunchUrlIsTakenAsADeepLink) {
    system->launchURL = "dapple://loginInfos=" + base64(session("2024-05-10 11:59:00.000000"));
    boot();
    settle([&] { return rt.currentScreen() == 1; });
    EXPECT_TRUE(store->HasKey("authUser"));
    EXPECT_TRUE(system->launchURL.empty());
}

TEST_F(BootTest, TokenValidityAtTheBoundary) {
    rt.loadScreen(0);
    rt.frame();
    auto* m = manager();
    struct Case {
        std::string issued;
        int expiresIn;
        bool valid;
    };
    const Case cases[] = {
        {"2024-05-10 11:00:00.000000", 3600, true},   // exactly expires_in ago
        {"2024-05-10 10:59:59.000000", 3600, false},  // one second more
        {"2024-05-10 12:00:00.000000", 0, true},
        {"2024-05-10 11:59:59.000000", 0, false},
        {"2024-05-10 13:00:00.000000", 60, true},     // server clock ahead of the device
    };
    for (const auto& c : cases) {
        m->AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>(
            *USER::AuthenticatedUser::fromJson(session(c.issued, "\"r\"", c.expiresIn)));
        EXPECT_EQ(m->CheckIfTokenIsValid(), c.valid) << c.issued << " " << c.expiresIn;
    }
    m->AuthenticatedUser.reset();
    EXPECT_FALSE(m->CheckIfTokenIsValid());
    EXPECT_TRUE(logged("Authenticated User is null"));

    // A session without a readable date: not valid on screen 0 (sign-in shown), valid elsewhere.
    m->AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>();
    BootManager::Instance->SetLoadingState(true);
    EXPECT_FALSE(m->CheckIfTokenIsValid());
    EXPECT_TRUE(signInShown());
    BootManager::Instance->disclaimer = nullptr;
    EXPECT_TRUE(m->CheckIfTokenIsValid());
    EXPECT_TRUE(logged("WebApp detected"));
}

TEST_F(BootTest, TabletListSetsTheResolution) {
    struct Case {
        std::string model;
        bool forced;
    };
    const Case cases[] = {{"SM-T815N", true}, {"Galaxy Tab T819", true}, {"ThinkPad X1 Carbon", false}, {"", false}};
    for (const auto& c : cases) {
        system->resolutions.clear();
        EXPECT_EQ(ForceResize::Apply(c.model, system.get()), c.forced) << c.model;
        EXPECT_EQ(system->resolutions.size(), c.forced ? 1u : 0u);
        if (c.forced) {
            EXPECT_EQ(system->resolutions[0], std::make_pair(2048, 1536));
        }
    }
    device->model = "SM-T815N";
    boot();
    EXPECT_EQ(system->resolutions.size(), 1u);
}

TEST_F(BootTest, LanguageFollowsTheSessionLocale) {
    rt.loadScreen(0);
    rt.frame();
    auto* lang = ApplocalizationManager::Instance;
    ASSERT_NE(lang, nullptr);
    int relocalised = 0;
    loc->addListener([&] { ++relocalised; });
    lang->SetAppLanguageFromInfos("fr");
    EXPECT_EQ(loc->language(), "fr");
    lang->SetAppLanguageFromInfos("de");
    EXPECT_EQ(loc->language(), "fr");
    lang->SetAppLanguageFromInfos("es");
    EXPECT_EQ(loc->language(), "es");
    lang->SetAppLanguageFromInfos("");
    EXPECT_EQ(loc->language(), "en");
    EXPECT_GE(relocalised, 3);
    device->systemLanguage = "German";
    lang->SetAppLanguageFromInfos("fr");
    lang->SetAppLanguageFromDevice();
    EXPECT_EQ(loc->language(), "en");
}

TEST_F(BootTest, LegalPagesFollowTheLocaleAndTermsAcceptanceIsStored) {
    rt.loadScreen(0);
    rt.frame();
    auto* cgu = rt.createNode("Legal")->addComponent<CGUManager>();
    cgu->legalPagesUrl = "https://legal.example";
    const std::string en = "https://legal.example/eula_dapple_english.html";
    device->systemLanguage = "French";
    EXPECT_EQ(cgu->PageFor(en), "https://legal.example/eula_dapple_french.html");
    manager()->AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>();
    manager()->AuthenticatedUser->locale = "en";
    EXPECT_EQ(cgu->PageFor(en), en);
    manager()->AuthenticatedUser->locale = "fr";
    cgu->ShowWebview("https://legal.example/privacy-policy-english.html");
    EXPECT_EQ(system->opened.back(), "https://legal.example/privacy-policy-french.html");
    EXPECT_EQ(cgu->PageFor("https://elsewhere.example/eula_dapple_english.html"),
              "https://elsewhere.example/eula_dapple_english.html");

    int played = 0;
    cgu->playNoticeIn = [&] { ++played; };
    cgu->DisclaimerDisplay();
    store->SetString("CGUv1", "old");
    cgu->AcceptCgu();
    cgu->DisclaimerDisplay();
    EXPECT_EQ(played, 1);
    EXPECT_EQ(store->GetInt("CGUv1"), 1);
}
