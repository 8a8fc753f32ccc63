/*
 * Checks what a start-up makes of the stored session: go on to screen 1, show sign-in, ask the
 * server for a new token, or start offline. A test prepares the store, the simulated system and
 * the clock, calls boot(), and runs frames until the outcome is visible. Requests go to a small
 * local server that records them, so their number can be checked as well as their effect. Deep
 * links enter through the system's event or its launch URL and end in the same stored session. The
 * boot manager outlives a screen change, so tests with several start-ups discard it and run a
 * frame in between.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "boot_fixture.h"
#include "platform/debug.h"
#include "platform/desktop.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "server/API_AP_Info.h"
#include "server/API_Request.h"
#include "server/ApplocalizationManager.h"
#include "server/BootPanel.h"
#include "server/CGUManager.h"
#include "server/ForceResize.h"
#include "server/NewDeepLinkingManager.h"
#include "server/PlayerprefsManager.h"
#include "server/Reload.h"

namespace {

// The boot manager's decisions, through screen 0 as the app builds it.
using BootTest = BootFixture;

}  // namespace

TEST_F(BootTest, NoConnectivityShowsSignInAndConnectStartsOffline) {
    system->connected = false;
    // Half an hour old and good for an hour, so sign-in appears because of the missing connection
    // and not because of the token's age.
    store->SetString("authUser", sessionText("2024-05-10 11:30:00.000000"));
    boot();
    rt.frame();
    EXPECT_EQ(rt.currentScreen(), 0);
    EXPECT_TRUE(signInShown());
    EXPECT_FALSE(NewDeepLinkingManager::IsConnectedToInternet);
    EXPECT_TRUE(logged("User is not connected to internet"));
    // Without a connection the button leads straight to screen 1; with one, as a later test shows,
    // it opens the game for signing in.
    BootManager::Instance->ConnectProcess();
    rt.frame();
    EXPECT_EQ(rt.currentScreen(), 1);
    EXPECT_TRUE(system->opened.empty());
}

// The missing game outweighs the session: the token stored here is still valid, yet both the
// stored copy and the one in memory must be gone after the start.
TEST_F(BootTest, GameMissingOpensThePopupAndRemovesTheSession) {
    system->installed = false;
    store->SetString("authUser", sessionText("2024-05-10 11:30:00.000000"));
    boot();
    EXPECT_FALSE(PlayerprefsManager::Instance->HasAuthKey());
    EXPECT_EQ(manager()->AuthenticatedUser, nullptr);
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
    // Compares the whole list, so a second opening of the game would fail too.
    EXPECT_EQ(system->opened, (std::vector<std::string>{"corvane2://dappleLogin"}));
}

TEST_F(BootTest, ValidTokenGoesToScreenOneWithoutARequest) {
    // This server is there to be left alone. A 500 answer would not help a refresh succeed, and
    // the request list must stay empty.
    FixtureServer auth([](const std::string&) { return FixtureReply{httpReply(500, "")}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    const std::string stored = sessionText("2024-05-10 11:00:01.000000");  // 3599 s ago
    store->SetString("authUser", stored);
    boot();
    EXPECT_EQ(PlayerprefsManager::Instance->GetAuthKey(), stored);
    // The change of screen takes some frames, so the test runs until it has happened instead of
    // counting them.
    settle([&] { return rt.currentScreen() == 1; });
    EXPECT_TRUE(auth.requests().empty());
    EXPECT_TRUE(logged("Token is valid, load scene..."));
}

TEST_F(BootTest, ExpiredTokenRefreshesAndStoresTheAnswerVerbatim) {
    // Holds a field the app does not know. The stored text must equal this one byte for byte, so
    // writing the parsed session back, which would lose that field, is not enough.
    const std::string answer = R"({"access_token":"acc-2","expires_in":3600,"token_type":"bearer","scope":"user",)"
                               R"("refresh_token":"ref-2","airlineId":42,"gameServer":"game.example","locale":"fr",)"
                               R"("notKnownHere":[1,2],"irlDateTime":{"date":"2024-05-10 11:59:58.000000"}})";
    FixtureServer auth([&](const std::string&) { return FixtureReply{httpReply(200, answer)}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    // The answer moves the session to another game server, which has to be on the list for the
    // session to be accepted.
    API_AP_Info::ALLOWED_GAME_SERVERS = {"game.example"};
    store->SetString("authUser", sessionText("2024-05-10 10:59:59.000000"));  // 3601 s ago
    boot();
    settle([&] { return rt.currentScreen() == 1; });
    ASSERT_EQ(auth.requests().size(), 1u);
    // Cuts the request at the first line end, leaving the request line. The ref-1 expected in it
    // is the refresh token of the stored session, not the ref-2 of the answer.
    const std::string first = auth.requests()[0].substr(0, auth.requests()[0].find("\r\n"));
    EXPECT_EQ(first, "GET /oauth/v2/token?client_id=1_client&client_secret=secret&grant_type=refresh_token"
                     "&refresh_token=ref-1 HTTP/1.1");
    EXPECT_EQ(store->GetString("authUser"), answer);
    EXPECT_EQ(manager()->AuthenticatedUser->access_token, "acc-2");
    // One load exactly: the refresh must not open screen 1 a second time.
    EXPECT_EQ(screen1Loads, 1);
}

// An answer with the tokens only would leave the session without its game server: it is merged.
TEST_F(BootTest, TokensOnlyAnswerIsMergedIntoTheStoredSession) {
    // Leaves out the game server and the multiplier, which the stored session has.
    const std::string answer = R"({"access_token":"acc-2","expires_in":3600,"refresh_token":"ref-2","airlineId":42,)"
                               R"("irlDateTime":{"date":"2024-05-10 11:59:58.000000"}})";
    FixtureServer auth([&](const std::string&) { return FixtureReply{httpReply(200, answer)}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    store->SetString("authUser", sessionText("2024-05-10 10:59:59.000000"));
    boot();
    settle([&] { return rt.currentScreen() == 1; });
    // Parses the store instead of comparing text, because a merged record matches neither source.
    // The tokens must come from the answer; the game server and the multiplier of 7 must come from
    // the old session.
    auto stored = USER::AuthenticatedUser::fromJson(store->GetString("authUser"));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->access_token, "acc-2");
    EXPECT_EQ(stored->refresh_token, std::optional<std::string>("ref-2"));
    EXPECT_EQ(stored->gameServer, "127.0.0.1");
    EXPECT_EQ(stored->multiplier, 7);
}

TEST_F(BootTest, RefreshRefusedRemovesTheSessionAndShowsSignIn) {
    FixtureServer auth([](const std::string&) { return FixtureReply{httpReply(400, R"({"error":"invalid_grant"})")}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    store->SetString("authUser", sessionText("2024-05-10 09:00:00.000000"));
    boot();
    // Waits for the log line, since the screen number stays 0 and cannot show that the refusal has
    // been handled.
    settle([&] { return logged("Refresh Token is invalid"); });
    EXPECT_FALSE(store->HasKey("authUser"));
    EXPECT_EQ(manager()->AuthenticatedUser, nullptr);
    EXPECT_TRUE(signInShown());
    EXPECT_EQ(rt.currentScreen(), 0);
}

TEST_F(BootTest, NoRefreshTokenSendsNothing) {
    FixtureServer auth([](const std::string&) { return FixtureReply{httpReply(200, "{}")}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    // The second argument goes into the JSON as it is written, so this gives a null refresh token;
    // a text value needs its own quotes, as in other tests.
    store->SetString("authUser", sessionText("2024-05-10 09:00:00.000000", "null"));
    boot();
    // Something that must not happen gives no event to wait for, so a fixed number of frames
    // leaves room for a request to turn up.
    for (int i = 0; i < 30; ++i) rt.frame();
    EXPECT_TRUE(auth.requests().empty());
    EXPECT_TRUE(signInShown());
    // Sign-in is shown, but the record stays: no server has refused it.
    EXPECT_TRUE(store->HasKey("authUser"));
}

// Only the server's refusal of the refresh token ends the session; a time-out, no answer, a server
// error or an answer that is not a session keep it, and the app starts offline.
TEST_F(BootTest, RefreshFailuresKeepTheSessionUnlessTheServerRefusesIt) {
    // Shortened so that the case without an answer ends after half a second.
    API_Request::timeoutSeconds = 0.5;
    struct Case {
        const char* name;
        int status;            // 0: nobody listens; -1: no answer before the time-out
        std::string body;
        bool sessionKept;
        size_t requests;       // attempts that reached the server
    };
    // The counts also fix the retry rule: 502 and 503 are tried twice, while a time-out, an
    // unusable 200 answer and a refusal are tried once.
    const Case cases[] = {
        {"refused connection", 0, "", true, 0},
        {"stall", -1, "", true, 1},
        {"server error", 503, "", true, 2},
        {"bad gateway", 502, "<html>", true, 2},
        {"empty record", 200, "{}", true, 1},
        {"error body with 200", 200, R"({"error":"invalid_grant"})", true, 1},
        {"not JSON", 200, "<html>", true, 1},
        {"invalid grant", 400, R"({"error":"invalid_grant"})", false, 1},
        {"unauthorised client", 401, R"({"error":"invalid_client"})", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer auth([&](const std::string&) {
            // A negative status is no HTTP code, so the reply is built as a 200 and then held
            // back, which makes the client run into its time-out.
            FixtureReply r{httpReply(c.status < 0 ? 200 : c.status, c.body)};
            r.holdBack = c.status < 0;
            return r;
        });
        // For status 0 the client is pointed at a port where nobody listens; the server above
        // still runs, and its request count must stay 0.
        const int port = c.status == 0 ? closedPort() : auth.port;
        API_AP_Info::configure("http://127.0.0.1:" + std::to_string(port), "1_client", "secret");
        const std::string stored = sessionText("2024-05-10 09:00:00.000000");
        store->SetString("authUser", stored);
        // Cleared for each case, because the log line checked below could otherwise come from an
        // earlier one.
        lines.clear();
        screen1Loads = 0;
        boot();
        // Stops at either outcome, so a wrong decision fails in the checks below instead of being
        // waited for.
        settle([&] { return rt.currentScreen() == 1 || signInShown(); });
        if (c.sessionKept) {
            EXPECT_EQ(store->GetString("authUser"), stored);
            EXPECT_EQ(rt.currentScreen(), 1);
            // The network works in most of these cases, but the app counts itself as offline once
            // the refresh has failed.
            EXPECT_FALSE(NewDeepLinkingManager::IsConnectedToInternet);
        } else {
            EXPECT_FALSE(store->HasKey("authUser"));
            EXPECT_EQ(manager()->AuthenticatedUser, nullptr);
            EXPECT_TRUE(signInShown());
            EXPECT_TRUE(logged("Refresh Token is invalid"));
        }
        EXPECT_EQ(auth.requests().size(), c.requests);
        // Lets a reply that is still held back go before the server is destroyed at the end of the
        // round.
        auth.release();
        NewDeepLinkingManager::Discard();
        rt.frame();
    }
}

TEST_F(BootTest, RefreshedTokenThatIsAlreadyExpiredDoesNotLoop) {
    // Issued a second ago for no time at all: expired on any clock.
    const std::string stale = sessionText("2024-05-10 11:59:59.000000", "\"ref-2\"", 0);
    // The answer is one second old with a lifetime of zero, so the new token is expired as well.
    // Asking again would bring the same text and start a loop.
    FixtureServer auth([&](const std::string&) { return FixtureReply{httpReply(200, stale)}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    store->SetString("authUser", sessionText("2024-05-10 09:00:00.000000"));
    boot();
    // Waits for the request as well as for sign-in, so that the count below is not taken before
    // the refresh has been tried.
    settle([&] { return signInShown() && !auth.requests().empty(); });
    // Gives a second request time to appear if there were one.
    for (int i = 0; i < 60; ++i) rt.frame();
    EXPECT_EQ(auth.requests().size(), 1u);
    EXPECT_EQ(rt.currentScreen(), 0);
}

// A device clock hours ahead of the server's: the refreshed token's age is counted on the server's
// clock, so it is used, and the next start needs no refresh; once the clock is put right, the
// device's own clock counts again.
TEST_F(BootTest, ClockHoursAheadCountsOnTheServersClockUntilItIsPutRight) {
    const std::string answer = sessionText("2024-05-10 07:00:00.000000", "\"ref-2\"");  // the server's now
    FixtureServer auth([&](const std::string&) { return FixtureReply{httpReply(200, answer)}; });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    // By the server's clock this token is an hour old, but by the device's it is six hours old, so
    // the first start refreshes it.
    store->SetString("authUser", sessionText("2024-05-10 06:00:00.000000"));
    struct Start {
        const char* what;
        DappleTool::Date now;
        bool clockWrong;
    };
    // At the first start the device says 12:00 and the answer 07:00, five hours apart. Ten minutes
    // later the token's age must come out as 10 minutes and not 5 h 10 min. In the last row the
    // device says 07:40, so its own clock gives 40 minutes, still within the hour.
    const Start starts[] = {
        {"device 5 h ahead: one refresh", kBootNow, true},
        {"next start, 10 min later: the stored token", kBootNow + std::chrono::minutes(10), true},
        {"clock put right, 40 min after the refresh", DappleTool::makeDate(2024, 5, 10, 7, 40, 0), false},
    };
    for (const Start& st : starts) {
        SCOPED_TRACE(st.what);
        // The time is copied into the function, which stays installed after this line has run.
        NewDeepLinkingManager::utcNow = [now = st.now] { return now; };
        boot();
        settle([&] { return rt.currentScreen() == 1; });
        // The server is shared by the three starts, so a count of 1 each time means that the
        // second and third sent nothing.
        EXPECT_EQ(auth.requests().size(), 1u);
        EXPECT_EQ(manager()->clockIsWrong(), st.clockWrong);
        // The stored clock entry exists just as long as the clock counts as wrong; the third start
        // has to remove it.
        EXPECT_EQ(store->HasKey(NewDeepLinkingManager::ClockKey), st.clockWrong);
        EXPECT_EQ(store->GetString("authUser"), answer);
        NewDeepLinkingManager::Discard();
        rt.frame();
    }
}

TEST_F(BootTest, SignOutShowsScreenZeroWithoutRestartAndTheNextStartUpConsumesTheMarker) {
    store->SetString("authUser", sessionText("2024-05-10 11:30:00.000000"));
    boot();
    settle([&] { return rt.currentScreen() == 1; });
    // Kept to compare with later: returning to screen 0 must leave this very manager in charge.
    auto* longLived = manager();
    rt.findNode("MainScreen")->addComponent<Reload>()->disconnectFnc();
    rt.frame();
    rt.frame();
    EXPECT_EQ(rt.currentScreen(), 0);
    EXPECT_EQ(manager(), longLived);           // the second manager removed itself
    EXPECT_TRUE(signInShown());                // the screen opens where the start-up ended
    EXPECT_FALSE(store->HasKey("authUser"));
    // This node is the marker of a sign-out. It has to survive until the next real start-up reads
    // it.
    EXPECT_NE(rt.findNode("disconnected"), nullptr);
    // At 60 frames per second this is more than 6 seconds, longer than the 3-second start-up wait,
    // so a sequence begun by mistake would have ended by now.
    for (int i = 0; i < 400; ++i) rt.frame();
    EXPECT_EQ(rt.currentScreen(), 0);          // no new start-up sequence
    EXPECT_NE(rt.findNode("disconnected"), nullptr);

    // The main screen discards the manager: the next start-up runs, finds the marker, skips the wait.
    store->SetString("authUser", sessionText("2024-05-10 11:30:00.000000"));
    NewDeepLinkingManager::Discard();
    rt.loadScreen(0);
    rt.frame();
    ASSERT_NE(manager(), nullptr);
    EXPECT_FALSE(manager()->startupFinished());  // a new manager (it may reuse the old one's memory)
    // Three more frames are enough because the marker skips the wait, which would otherwise take
    // about 180.
    rt.frame();
    rt.frame();
    rt.frame();
    EXPECT_TRUE(manager()->startupFinished());
    EXPECT_EQ(rt.findNode("disconnected"), nullptr);
    // The session stored just before was valid, but after a sign-out the app stays at sign-in.
    EXPECT_TRUE(signInShown());
}

TEST_F(BootTest, DeepLinkOnScreenZeroSignsInAndOnScreenOneOnlyStores) {
    boot();
    ASSERT_TRUE(signInShown());
    const std::string first = sessionText("2024-05-10 11:59:00.000000");
    // The link carries the session's JSON in base64, and the decoded text is what must be stored.
    system->deepLinkActivated.invoke("dapple://loginInfos=" + base64(first));
    EXPECT_EQ(store->GetString("authUser"), first);
    settle([&] { return rt.currentScreen() == 1; });
    EXPECT_TRUE(NewDeepLinkingManager::IsConnectedToInternet);

    const std::string second = sessionText("2024-05-10 11:59:30.000000", "\"ref-9\"");
    // The main screen is already open, so this link replaces the session in the store and in
    // memory but must cause no screen change; the load count stays 1 and no screen is pending.
    system->deepLinkActivated.invoke("dapple://loginInfos=" + base64(second));
    for (int i = 0; i < 5; ++i) rt.frame();
    EXPECT_EQ(store->GetString("authUser"), second);
    EXPECT_EQ(manager()->AuthenticatedUser->refresh_token, std::optional<std::string>("ref-9"));
    EXPECT_EQ(screen1Loads, 1);
    EXPECT_EQ(rt.pendingScreen(), -1);
}

TEST_F(BootTest, DeepLinkDuringTheStartupWaitIsDecidedOnceTheGameIsKnown) {
    // The main screen chooses between the server's catalogue and the built-in one by whether the
    // game is installed: it must be known when screen 1 opens.
    std::vector<bool> installedWhenShown;
    // Replaces the fixture's screen 1 with one that notes the answer at the moment it is built;
    // reading it afterwards could hide that it came too late.
    rt.registerScreen(1, [&](eng::Runtime& r) {
        installedWhenShown.push_back(manager()->IsCorvaneInstalled());
        r.createNode("MainScreen");
    });
    // The two rounds cover both ways in: a link that arrives as an event during the wait, and one
    // that is already there when the app starts.
    for (const bool launched : {false, true}) {
        SCOPED_TRACE(launched ? "launch link" : "deep link during the wait");
        installedWhenShown.clear();
        // The first round leaves its session in the store, and the second must get to screen 1 by
        // its own link.
        store->DeleteKey("authUser");
        const std::string link = "dapple://loginInfos=" + base64(sessionText("2024-05-10 11:59:00.000000"));
        if (launched) system->launchURL = link;
        rt.loadScreen(0);
        rt.frame();
        ASSERT_NE(manager(), nullptr);
        for (int i = 0; i < 10; ++i) rt.frame();
        if (!launched) {
            ASSERT_FALSE(manager()->startupFinished());
            system->deepLinkActivated.invoke(link);
        }
        settle([&] { return rt.currentScreen() == 1; });
        // One entry, and true: screen 1 was built once, after the game had been found.
        EXPECT_EQ(installedWhenShown, (std::vector<bool>{true}));
        EXPECT_TRUE(logged("is Corvane installed ? : Yes"));
        NewDeepLinkingManager::Discard();
        // This flag is static and survives the manager, so without the reset the second round
        // could pass on the first one's result.
        NewDeepLinkingManager::_isCorvaneInstalled = false;
        rt.frame();
    }
}

TEST_F(BootTest, BadDeepLinkPayloadIsRefusedWithoutLoggingIt) {
    boot();
    const std::string kept = sessionText("2024-05-10 11:59:00.000000");
    // Stored after the start-up, so the manager has no session in memory while the store has one.
    // A refused link must leave both as they are.
    store->SetString("authUser", kept);
    // Each payload fails at a later stage: text that is not base64, base64 that is not JSON, and
    // JSON that is an array where a session is needed.
    for (const std::string& payload : {std::string("not*base64!"), base64("this is not json"), base64("[1,2,3]")}) {
        lines.clear();
        system->deepLinkActivated.invoke("dapple://loginInfos=" + payload);
        EXPECT_EQ(store->GetString("authUser"), kept);
        // A real payload holds tokens, so a refusal must not copy it into the log, not even one
        // that cannot be read.
        for (const auto& l : lines) EXPECT_EQ(l.find(payload), std::string::npos) << l;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Deep link refused") != std::string::npos; }));
    }
    EXPECT_EQ(manager()->AuthenticatedUser, nullptr);
    EXPECT_EQ(rt.currentScreen(), 0);
}

// A session issued in 1009 once read as 2179 and counted as valid for ever; one of 3020 as 1851.
TEST_F(BootTest, SessionDatedOutsideTheClocksRangeIsNoSession) {
    // Each date is tried by both routes, first as a stored session at start-up and then inside a
    // deep link.
    for (const char* issued : {"1009-06-01 00:00:00.000000", "3020-01-01 00:00:00.000000"}) {
        SCOPED_TRACE(issued);
        store->SetString("authUser", sessionText(issued));
        boot();
        frames(5);
        EXPECT_EQ(rt.currentScreen(), 0);
        EXPECT_EQ(screen1Loads, 0);
        EXPECT_TRUE(signInShown());
        // Cleared so that the refusal found below belongs to the link.
        lines.clear();
        const std::string link = "dapple://loginInfos=" + base64(sessionText(issued));
        system->deepLinkActivated.invoke(link);
        frames(5);
        EXPECT_EQ(manager()->AuthenticatedUser, nullptr);
        EXPECT_EQ(store->GetString("authUser"), sessionText(issued));  // only what was there
        EXPECT_EQ(screen1Loads, 0);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Deep link refused") != std::string::npos; }));
        NewDeepLinkingManager::Discard();
        rt.frame();
    }
}

// A link naming another game server would send every later request, token and all, there.
TEST_F(BootTest, DeepLinkNamingAGameServerTheConfigurationDoesNotAllowIsRefusedWithAMessage) {
    const std::string kept = sessionText("2024-05-10 11:59:00.000000");
    store->SetString("authUser", kept);
    boot();
    settle([&] { return rt.currentScreen() == 1; });
    // Goes back to screen 0 with the manager and its session still alive, because the refusal
    // message needs that screen to appear on.
    rt.loadScreen(0);
    rt.frame();
    ASSERT_EQ(rt.currentScreen(), 0);
    const auto before = manager()->AuthenticatedUser;
    const auto withServer = [](const std::string& server) {
        std::string text = sessionText("2024-05-10 11:59:30.000000");
        // The 11 characters replaced are the address with its two quotes. The address has to occur
        // in the text: replace() throws if find() gives npos.
        text.replace(text.find("\"127.0.0.1\""), 11, "\"" + server + "\"");
        return text;
    };
    // Besides a foreign name with and without a port, these are near misses: a neighbouring
    // address, and the permitted address with a label put in front.
    for (const char* server : {"evil.example.com", "evil.example.com:443", "127.0.0.2", "x.127.0.0.1"}) {
        SCOPED_TRACE(server);
        lines.clear();
        system->deepLinkActivated.invoke("dapple://loginInfos=" + base64(withServer(server)));
        frames(3);
        EXPECT_EQ(store->GetString("authUser"), kept);
        // Compares pointers, so even an equal session put in place of the old one would fail.
        EXPECT_EQ(manager()->AuthenticatedUser, before);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Deep link refused") != std::string::npos; }));
        ASSERT_NE(screen()->failureLabel, nullptr);
        // The label holds a localisation key and not the text itself, so the check does not depend
        // on the language.
        EXPECT_EQ(screen()->failureLabel->term, "Boot/Link/UnknownServer");
        EXPECT_TRUE(screen()->failureLabel->node()->activeInHierarchy());
    }
    // The configured host (any port) and the development list are taken.
    API_AP_Info::ALLOWED_GAME_SERVERS = {"localhost"};
    // Ports are ignored, and a name below a listed host is accepted as well, so dev.localhost
    // passes because of localhost.
    for (const char* server : {"127.0.0.1:8443", "localhost:9000", "dev.localhost"}) {
        SCOPED_TRACE(server);
        system->deepLinkActivated.invoke("dapple://loginInfos=" + base64(withServer(server)));
        EXPECT_EQ(store->GetString("authUser"), withServer(server));
        EXPECT_EQ(manager()->AuthenticatedUser->gameServer, server);
    }
    // The list is static; emptying it leaves the configured host as the only permitted one for the
    // last part.
    API_AP_Info::ALLOWED_GAME_SERVERS.clear();

    // A stored session that names one is not used at the next start either.
    NewDeepLinkingManager::Discard();
    rt.frame();
    // Written straight into the store, past the check that deep links go through, so the start-up
    // has to check the server itself.
    store->SetString("authUser", withServer("evil.example.com"));
    boot();
    frames(5);
    EXPECT_EQ(manager()->AuthenticatedUser, nullptr);
    EXPECT_TRUE(signInShown());
}

TEST_F(BootTest, LaunchUrlIsTakenAsADeepLink) {
    system->launchURL = "dapple://loginInfos=" + base64(sessionText("2024-05-10 11:59:00.000000"));
    boot();
    settle([&] { return rt.currentScreen() == 1; });
    EXPECT_TRUE(store->HasKey("authUser"));
    // The link is used up; left in place, it could be taken again at the next start-up.
    EXPECT_TRUE(system->launchURL.empty());
}

TEST_F(BootTest, TokenValidityAtTheBoundary) {
    // Loads screen 0 for one frame, just enough to create the manager, whose check is then called
    // directly.
    rt.loadScreen(0);
    rt.frame();
    auto* m = manager();
    struct Case {
        std::string issued;
        int expiresIn;
        bool valid;
    };
    // A token is valid while its age is at most its lifetime: 3600 <= 3600 passes, 3601 does not,
    // and an age of 0 passes even with a lifetime of 0. The last one is dated an hour ahead, so
    // its age is negative and it is valid too.
    const Case cases[] = {
        {"2024-05-10 11:00:00.000000", 3600, true},   // exactly expires_in ago
        {"2024-05-10 10:59:59.000000", 3600, false},  // one second more
        {"2024-05-10 12:00:00.000000", 0, true},
        {"2024-05-10 11:59:59.000000", 0, false},
        {"2024-05-10 13:00:00.000000", 60, true},     // server clock ahead of the device
    };
    for (const auto& c : cases) {
        m->AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>(
            *USER::AuthenticatedUser::fromJson(sessionText(c.issued, "\"r\"", c.expiresIn)));
        EXPECT_EQ(m->CheckIfTokenIsValid(), c.valid) << c.issued << " " << c.expiresIn;
    }
    m->AuthenticatedUser.reset();
    EXPECT_FALSE(m->CheckIfTokenIsValid());
    EXPECT_TRUE(logged("Authenticated User is null"));

    // A session without a readable date: not valid on screen 0 (sign-in shown), valid elsewhere.
    m->AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>();
    // Puts the screen into its loading state first, so that the sign-in seen afterwards is the
    // work of the check.
    BootManager::Instance->SetLoadingState(true);
    EXPECT_FALSE(m->CheckIfTokenIsValid());
    EXPECT_TRUE(signInShown());
    // Without the disclaimer the check takes itself to be away from screen 0, and the same undated
    // session then counts as valid.
    BootManager::Instance->disclaimer = nullptr;
    EXPECT_TRUE(m->CheckIfTokenIsValid());
    EXPECT_TRUE(logged("WebApp detected"));
}

TEST_F(BootTest, TabletListSetsTheResolution) {
    struct Case {
        std::string model;
        bool forced;
    };
    // A listed model number is found within a longer name too, as in the second case; an empty
    // model matches nothing.
    const Case cases[] = {{"SM-T815N", true}, {"Galaxy Tab T819", true}, {"ThinkPad X1 Carbon", false}, {"", false}};
    for (const auto& c : cases) {
        system->resolutions.clear();
        EXPECT_EQ(ForceResize::Apply(c.model, system.get()), c.forced) << c.model;
        EXPECT_EQ(system->resolutions.size(), c.forced ? 1u : 0u);
        if (c.forced) {
            EXPECT_EQ(system->resolutions[0], std::make_pair(2048, 1536));
        }
    }
    // The same rule through a real start-up: one boot sets the resolution once.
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
    // German is not offered, so the call leaves the language at French; an empty locale, further
    // down, does change it, to English.
    lang->SetAppLanguageFromInfos("de");
    EXPECT_EQ(loc->language(), "fr");
    lang->SetAppLanguageFromInfos("es");
    EXPECT_EQ(loc->language(), "es");
    lang->SetAppLanguageFromInfos("");
    EXPECT_EQ(loc->language(), "en");
    // The three real changes, to French, Spanish and English, must each reach the listeners; more
    // calls are tolerated.
    EXPECT_GE(relocalised, 3);
    device->systemLanguage = "German";
    // Moves away from English first, otherwise the fallback for a German device would not be
    // visible.
    lang->SetAppLanguageFromInfos("fr");
    lang->SetAppLanguageFromDevice();
    EXPECT_EQ(loc->language(), "en");
}

TEST_F(BootTest, LegalPagesFollowTheLocaleAndTermsAcceptanceIsStored) {
    // Decides the page as long as there is no session; once one exists, its locale takes over, as
    // the English page on this French system shows.
    device->systemLanguage = "French";
    system->connected = false;
    boot();
    frames(2);
    ASSERT_TRUE(signInShown());
    auto* cgu = screen()->cgu;
    click(screen()->termsLink->node());
    EXPECT_EQ(system->opened.back(), "https://legal.example/eula_dapple_french.html");  // no session: the system's
    manager()->AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>();
    manager()->AuthenticatedUser->locale = "en";
    click(screen()->privacyLink->node());
    EXPECT_EQ(system->opened.back(), "https://legal.example/privacy-policy-english.html");
    manager()->AuthenticatedUser->locale = "fr";
    click(screen()->privacyLink->node());
    EXPECT_EQ(system->opened.back(), "https://legal.example/privacy-policy-french.html");
    // An address on another host comes back unchanged, although its file name looks like one that
    // would be translated.
    EXPECT_EQ(cgu->PageFor("https://elsewhere.example/eula_dapple_english.html"),
              "https://elsewhere.example/eula_dapple_english.html");

    int played = 0;
    // Counts how often the notice is played. The first display finds no acceptance and plays it;
    // the one after AcceptCgu must not.
    cgu->playNoticeIn = [&] { ++played; };
    cgu->DisclaimerDisplay();
    // An older text value under the key must not get in the way: accepting replaces it with the
    // number 1.
    store->SetString("CGUv1", "old");
    cgu->AcceptCgu();
    cgu->DisclaimerDisplay();
    EXPECT_EQ(played, 1);
    EXPECT_EQ(store->GetInt("CGUv1"), 1);
}

// A deep link during the connectivity wait signs in at once; the end of the wait decides nothing more.
TEST_F(BootTest, DeepLinkDuringTheWaitLoadsScreenOneOnce) {
    rt.loadScreen(0);
    // Thirty frames are half a second, so the connectivity wait is still running when the link
    // arrives.
    frames(30);  // inside the 3-second wait
    ASSERT_FALSE(manager()->startupFinished());
    system->deepLinkActivated.invoke("dapple://loginInfos=" + base64(sessionText("2024-05-10 11:59:00.000000")));
    // Four seconds of frames go past the end of the wait, where a second decision would have
    // loaded screen 1 again.
    frames(4 * 60);
    EXPECT_TRUE(manager()->startupFinished());
    EXPECT_EQ(rt.currentScreen(), 1);
    EXPECT_EQ(screen1Loads, 1);
}

// A refusal that arrives after a deep link replaced the session must not remove the new one.
TEST_F(BootTest, LateRefreshRefusalKeepsTheSessionOfADeepLink) {
    FixtureServer auth([](const std::string&) {
        FixtureReply r{httpReply(400, R"({"error":"invalid_grant"})")};
        // Holding the refusal back lets the test choose the order: request sent, link received,
        // refusal delivered.
        r.holdBack = true;
        return r;
    });
    API_AP_Info::configure("http://127.0.0.1:" + std::to_string(auth.port), "1_client", "secret");
    store->SetString("authUser", sessionText("2024-05-10 09:00:00.000000"));
    boot();
    // The request must have reached the server before the link comes in; otherwise the new session
    // could prevent it and nothing would arrive late.
    settle([&] { return !auth.requests().empty(); });
    const std::string fresh = sessionText("2024-05-10 11:59:00.000000", "\"ref-new\"");
    system->deepLinkActivated.invoke("dapple://loginInfos=" + base64(fresh));
    auth.release();
    // The log line is the sign that the late refusal has been handled; checking earlier would pass
    // without testing anything.
    settle([&] { return logged("The refresh answer is for a session that was replaced"); });
    EXPECT_EQ(store->GetString("authUser"), fresh);
    EXPECT_EQ(manager()->AuthenticatedUser->refresh_token, std::optional<std::string>("ref-new"));
    EXPECT_EQ(rt.currentScreen(), 1);
    // The new session is valid, so replacing the old one must not lead to another refresh.
    EXPECT_EQ(auth.requests().size(), 1u);
}
