// Sign-in against devserver over TLS on an ephemeral loopback port: the stand-in game answers
// "corvane2://dappleLogin" through a registered scheme handler and hands the session over the
// single-instance socket.
#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/config.h"
#include "platform/debug.h"
#include "platform/desktop.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "screens/boot_screen.h"
#include "server/API_AP_Info.h"
#include "server/API_Request.h"
#include "server/ApiRecords.h"
#include "server/BootPanel.h"
#include "server/NewDeepLinkingManager.h"
#include "server/ServerApi.h"
#include "server/json_record.h"
#include "server/server_setup.h"

#include "devserver_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string& kDevserver = Devserver::program;

// The app's set-up against devserver: the configuration devserver wrote for it, the server
// services installed from it, screen 0 as the app builds it.
struct SignInTest : ::testing::Test {
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    // Borrowed from the runtime's platform services and set in SetUp; rt keeps ownership.
    eng::DesktopSystem* system = nullptr;
    std::shared_ptr<eng::Settings> store = std::make_shared<eng::Settings>();
    std::vector<std::string> lines;

    void SetUp() override {
        eng::Debug::setEnabled(true);
        eng::Debug::setSink([this](const std::string&, const std::string& line) { lines.push_back(line); });
        auto config = eng::Config::load(fs::path(DAPPLE_BINARY_DIR) / "assets" / "config.json", {Devserver::appConfig},
                                        false);
        ASSERT_TRUE(config.ok()) << config.error();
        rt.platform().set<eng::Config>(std::make_shared<eng::Config>(*config));
        rt.platform().set<eng::Settings>(store);
        // The default data folder: the stand-in game hands its link to the Dapple running there.
        ASSERT_EQ(handOverIfRunning("", eng::SingleInstance::socketPathFor(eng::Paths::resolve().dataDir)), -1);
        installServerServices(rt, *config, "");
        system = dynamic_cast<eng::DesktopSystem*>(rt.platform().get<eng::SystemServices>());
        ASSERT_NE(system, nullptr);
        // The address is a static filled from the configuration, so this stops the test before it
        // could talk to a server other than the fixture's.
        ASSERT_EQ(API_AP_Info::AUTHENTIFICATION_URL, Devserver::baseUrl);
        rt.registerScreen(0, buildBootScreen);
        rt.registerScreen(1, [](eng::Runtime& r) { r.createNode("MainScreen")->addComponent<eng::Component>(); });
    }
    void TearDown() override {
        NewDeepLinkingManager::Discard();
        rt.frame();
        // The sink captures this fixture, so it must be gone before lines is destroyed, yet stay
        // through the frame above, which may still log.
        eng::Debug::resetSink();
    }

    // The condition is tested before the first frame, so one that already holds costs no app time.
    // The limit is wall time because the network runs on it, while each round moves the app's
    // clock by 1/60 second; three app seconds can thus pass in 180 short rounds.
    bool runUntil(const std::function<bool()>& done, double wall = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wall);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            rt.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A press and release at a widget's centre, through the runtime's input.
    void click(eng::Node* n) {
        auto* w = n->getComponent<eng::Widget>();
        // Input events carry screen positions, so the widget's world centre is converted through
        // the UI root it belongs to.
        const eng::Vec2 at = eng::UIRoot::of(n)->worldToScreen(w->worldCenter());
        // Each event gets a frame of its own, so the press has been handled before the release is
        // posted.
        for (auto type : {eng::InputType::PointerDown, eng::InputType::PointerUp}) {
            eng::InputEvent e;
            e.type = type;
            e.position = at;
            e.buttonHeld = type == eng::InputType::PointerDown;
            rt.postInput(e);
            rt.frame();
        }
    }
    // One API_Request on the main screen; returns the delivered response.
    API_Response call(const std::string& url) {
        // Empty until the callback runs, which tells "no answer yet" from a response with default
        // values. Screen 1 must be loaded, or there is no MainScreen node to take the context
        // from.
        std::optional<API_Response> got;
        auto* context = rt.findNode("MainScreen")->getComponent<eng::Component>();
        API_Request(eng::HttpRequest::Get(url), context,
                    [&](const API_Response& r, const API_Request::Hashtable*) { got = r; });
        EXPECT_TRUE(runUntil([&] { return got.has_value(); }));
        // On a time-out the failure is already recorded, and the caller goes on with a default
        // response.
        return got.value_or(API_Response{});
    }
};

}  // namespace

TEST_F(SignInTest, TlsIsCheckedAgainstTheConfiguredCaOnly) {
    // A second runtime carries its own HTTP client, so the one that SetUp gave the configured CA
    // stays untouched.
    eng::Runtime other{std::make_unique<eng::ManualClock>(1.0 / 60)};
    auto& plain = eng::HttpClient::install(other);  // system trust store only
    auto untrusted = eng::HttpRequest::Get(Devserver::baseUrl + "/content/AircraftFullData/1/card.png");
    plain.send(untrusted);
    auto& trusted = *rt.platform().get<eng::HttpClient>();
    auto ok = eng::HttpRequest::Get(Devserver::baseUrl + "/content/AircraftFullData/1/card.png");
    trusted.send(ok);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each client makes progress through its own runtime, so both need frames or one request would
    // never finish.
    while ((!untrusted->isDone() || !ok->isDone()) && std::chrono::steady_clock::now() < end) {
        other.frame();
        rt.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The failure must lie in the transport, not in an HTTP status, and the empty body shows that
    // no content was handed over.
    EXPECT_TRUE(untrusted->transportFailed());
    EXPECT_EQ(untrusted->body(), "");
    EXPECT_TRUE(checkRequest::IsSuccess(*ok));
    // A PNG file starts with the byte 0x89 followed by the letters "PNG", hence the offset of 1.
    EXPECT_EQ(ok->body().substr(1, 3), "PNG");
}

TEST_F(SignInTest, ExpiredSessionIsRefreshedAtStartUpAndTheNewTokenIsAccepted) {
    // Issued 7200 seconds, or two hours, ago, which is long enough for the access token to have
    // expired.
    const std::string oldSession = Devserver::session({"--issued-ago", "7200"});
    auto old = USER::AuthenticatedUser::fromJson(oldSession);
    ASSERT_TRUE(old.ok());
    store->SetString("authUser", oldSession);
    system->gameInstalledOverride = true;
    rt.loadScreen(0);
    ASSERT_TRUE(runUntil([&] { return rt.currentScreen() == 1; }));

    // Read back from the settings, because the boot is expected to replace the stored session; the
    // lines below check that the copy in memory carries the same token.
    auto fresh = USER::AuthenticatedUser::fromJson(store->GetString("authUser"));
    ASSERT_TRUE(fresh.ok());
    EXPECT_NE(fresh->access_token, old->access_token);
    EXPECT_EQ(NewDeepLinkingManager::Instance->AuthenticatedUser->access_token, fresh->access_token);
    EXPECT_TRUE(NewDeepLinkingManager::Instance->CheckIfTokenIsValid());

    API_Response withOld = call(ServerApi::gameServerUrl(*old, "/painter/data"));
    EXPECT_EQ(withOld.state, API_Response::State::ERROR);
    EXPECT_TRUE(withOld.isUnauthorized());
    // The old session with nothing but the access token exchanged, so the different answer can be
    // put down to the token alone.
    USER::AuthenticatedUser session = *old;
    session.access_token = fresh->access_token;
    API_Response data = call(ServerApi::gameServerUrl(session, "/painter/data"));
    ASSERT_EQ(data.state, API_Response::State::OK) << data.responseCode;
    auto limits = records::fromJson<DATAS::AP_JSON_DATA>(data.responseMessage);
    ASSERT_TRUE(limits.ok());
    EXPECT_GT(limits->painterData.templateCountMax, 0);

    // The used refresh token is spent.
    API_Response again = call(ServerApi::refreshTokenUrl(*old->refresh_token));
    EXPECT_EQ(again.state, API_Response::State::ERROR);
    EXPECT_EQ(again.responseCode, 400);
}

TEST_F(SignInTest, NewUserSignsInThroughTheStandInGameAndNoSecretIsLogged) {
    // The stand-in game: devserver registers itself as the corvane2 handler and hands a fresh
    // session to the running app.
    ASSERT_TRUE(eng::runAndCapture({kDevserver, "--register-game-handler", "--state", Devserver::state.string()}).ok());
    // No override is set in this test, so the answer has to come from the handler registered just
    // above.
    ASSERT_TRUE(system->IsCorvaneInstalled());

    rt.loadScreen(0);
    // The manager does not exist until screen 0 has been built, so the pointer is tested before it
    // is used.
    ASSERT_TRUE(runUntil([&] { return NewDeepLinkingManager::Instance && NewDeepLinkingManager::Instance->startupFinished(); }));
    auto* screen = BootScreen::find(rt);
    ASSERT_TRUE(screen && screen->connectButton->node()->activeInHierarchy());
    rt.frame();
    EXPECT_EQ(screen->connectLabel->term, "Boot/Connect/SignIn");
    click(screen->connectButton->node());
    ASSERT_TRUE(runUntil([&] { return rt.currentScreen() == 1; }));

    const std::string sessionText = store->GetString("authUser");
    auto session = USER::AuthenticatedUser::fromJson(sessionText);
    ASSERT_TRUE(session.ok());
    EXPECT_FALSE(session->access_token.empty());

    API_Response models = call(ServerApi::gameServerUrl(*session, "/painter/model"));
    ASSERT_EQ(models.state, API_Response::State::OK) << models.responseMessage;
    auto list = records::fromJson<AircraftList>(models.responseMessage);
    ASSERT_TRUE(list.ok());
    ASSERT_FALSE(list->modelList.empty());
    // The base ends in a slash, so the preview path is appended to it as it stands.
    EXPECT_EQ(list->cloudFrontUrl, Devserver::baseUrl + "/content/");
    auto card = eng::HttpRequest::Get(list->cloudFrontUrl + list->modelList[0].preview);
    card->SetRequestHeader("Access-Control-Allow-Origin", list->cloudFrontUrl);
    rt.platform().get<eng::HttpClient>()->send(card);
    ASSERT_TRUE(runUntil([&] { return card->isDone(); }));
    EXPECT_TRUE(checkRequest::IsSuccess(*card));

    // A refresh on top, so the token endpoint's answer passes through the layer too.
    API_Response refreshed = call(ServerApi::refreshTokenUrl(*session->refresh_token));
    ASSERT_EQ(refreshed.state, API_Response::State::OK);
    auto answer = USER::AuthenticatedUser::fromJson(refreshed.responseMessage);
    ASSERT_TRUE(answer.ok());

    // Drops the 11 characters of "loginInfos=", so that the search below looks for the encoded
    // session itself and would find it under another prefix too.
    const std::string payload = NewDeepLinkingManager::DeepLinkingParameter.substr(std::string("loginInfos=").size());
    // With no lines captured, the search below would pass without having checked anything.
    ASSERT_FALSE(lines.empty());
    // The session is searched for in three forms: its single tokens, the encoded payload and the
    // stored text.
    for (const std::string& secret : {session->access_token, *session->refresh_token, answer->access_token,
                                      *answer->refresh_token, Devserver::clientSecret, payload, sessionText}) {
        // An empty string is found at position 0 of any line, so a missing secret would show up as
        // a false leak.
        ASSERT_FALSE(secret.empty());
        for (const auto& l : lines) EXPECT_EQ(l.find(secret), std::string::npos) << l;
    }
}

// Boot with an expired stored session while the token endpoint fails: only its refusal ends the
// session; a stall past the client's time-out or a server error start the app offline with it kept.
TEST_F(SignInTest, BootRefreshFailuresFromTheServer) {
    // 180 frames of the manual clock: a few hundred milliseconds, far below the stall.
    API_Request::timeoutSeconds = 3;
    struct Case {
        const char* fault;
        // Whether the stored session survives, which here goes together with the app moving on to
        // screen 1.
        bool kept;
        // Token requests the server should have counted for this case.
        int requests;
    };
    // The stall of 8000 ms outlasts the client's 3 seconds. The 503 expects two requests, the
    // first and one retry, whereas a time-out or a refusal is not tried again.
    const Case cases[] = {{"stall:8000", true, 1}, {"status:503", true, 2}, {"status:400", false, 1}};
    system->gameInstalledOverride = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Clears the faults and counts of the case before, so it must come ahead of the new fault
        // and the count checked at the end.
        ASSERT_TRUE(Devserver::reset());
        ASSERT_TRUE(Devserver::fault("/oauth/v2/token", c.fault));
        const std::string stored = Devserver::session({"--issued-ago", "7200"});
        store->SetString("authUser", stored);
        rt.loadScreen(0);
        rt.frame();
        // The case before may have ended on screen 1. If the app were still there, the wait below
        // would be satisfied at once and test nothing.
        ASSERT_EQ(rt.currentScreen(), 0);
        // The wait also matches on a log line, so older lines must not be around to satisfy it.
        lines.clear();
        ASSERT_TRUE(runUntil([&] {
            return rt.currentScreen() == 1 ||
                   std::find(lines.begin(), lines.end(), "[info] Refresh Token is invalid") != lines.end();
        }));
        EXPECT_EQ(store->HasKey("authUser"), c.kept);
        if (c.kept) {
            // An offline start has to leave the stored text exactly as it was, ready for another
            // attempt at the next boot.
            EXPECT_EQ(store->GetString("authUser"), stored);
            EXPECT_EQ(rt.currentScreen(), 1);
        }
        EXPECT_EQ(Devserver::count("/oauth/v2/token"), c.requests);
        // The manager is reached through a static, so it is dropped here for the next case to boot
        // with a new one.
        NewDeepLinkingManager::Discard();
        rt.frame();
    }
    // The server and the time-out are shared by the whole binary; left as they are, both would
    // carry over into later tests.
    Devserver::reset();
    API_Request::timeoutSeconds = API_Request::TIMEOUT;
}

TEST_F(SignInTest, HttpsNeverFollowsARedirectToHttp) {
    auto session = USER::AuthenticatedUser::fromJson(Devserver::session());
    ASSERT_TRUE(session.ok());
    // Goes straight to screen 1, which gives call its context without a boot that would need a
    // stored session.
    rt.loadScreen(1);
    rt.frame();
    ASSERT_TRUE(Devserver::reset());
    ASSERT_TRUE(Devserver::fault("/painter/data", "redirect-http"));
    API_Response refused = call(ServerApi::gameServerUrl(*session, "/painter/data"));
    EXPECT_EQ(refused.state, API_Response::State::ERROR);
    // The redirect's own status is reported, which shows that the client stopped at it.
    EXPECT_EQ(refused.responseCode, 302);
    EXPECT_NE(refused.responseMessage.find("refused a redirect from https to http"), std::string::npos)
        << refused.responseMessage;

    // Within TLS a redirect is followed, a bounded number of times.
    ASSERT_TRUE(Devserver::fault("/painter/data", "redirect-https", 1));
    API_Response followed = call(ServerApi::gameServerUrl(*session, "/painter/data"));
    EXPECT_EQ(followed.state, API_Response::State::OK) << followed.responseMessage;
    // Without a times value the fault is not limited to one request, so this time the client's own
    // bound has to end the chain.
    ASSERT_TRUE(Devserver::fault("/painter/data", "redirect-https"));
    API_Response looping = call(ServerApi::gameServerUrl(*session, "/painter/data"));
    EXPECT_EQ(looping.state, API_Response::State::ERROR);
    // Nothing is reset between the three calls, so the limit of 9 covers them together, not the
    // looping one alone.
    EXPECT_LE(Devserver::count("/painter/data"), 2 + 1 + 6);
    Devserver::reset();
}

// Two callers need a fresh token in the same frame: one request reaches the server and both get
// its answer (a second one would spend the rotated token and be refused).
TEST_F(SignInTest, TwoCallersShareOneRefresh) {
    auto session = USER::AuthenticatedUser::fromJson(Devserver::session({"--issued-ago", "7200"}));
    ASSERT_TRUE(session.ok());
    rt.loadScreen(1);
    rt.frame();
    ASSERT_TRUE(Devserver::reset());
    auto* screen = rt.findNode("MainScreen");
    auto* catalogue = screen->getComponent<eng::Component>();
    // A second component on a node of its own, so the sharing is shown between separate contexts
    // and not for one caller asking twice.
    auto* save = rt.createNode("SaveHandler", screen)->addComponent<eng::Component>();
    std::vector<API_Response> answers;
    auto collect = [&](const API_Response& r, const API_Request::Hashtable*) { answers.push_back(r); };
    ServerApi::RequestRefreshToken(*session->refresh_token, catalogue, collect);
    ServerApi::RequestRefreshToken(*session->refresh_token, save, collect);
    // No frame has run since the two calls, so the second was made while the first was still under
    // way.
    EXPECT_TRUE(ServerApi::RefreshInFlight());
    ASSERT_TRUE(runUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(Devserver::count("/oauth/v2/token"), 1);
    for (const auto& a : answers) {
        EXPECT_EQ(a.state, API_Response::State::OK);
        // Equal texts mean that both callers hold the same new tokens, not merely that both
        // succeeded.
        EXPECT_EQ(a.responseMessage, answers[0].responseMessage);
    }
    // The mark has to be down once both are answered, so that a later refresh can start a request
    // of its own.
    EXPECT_FALSE(ServerApi::RefreshInFlight());
}
