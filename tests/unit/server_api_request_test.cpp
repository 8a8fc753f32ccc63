/*
 * Sends requests through API_Request to a local fixture server and checks what reaches the
 * caller's callback, when, and how often. Each delivery is copied into a list with its frame and
 * time, so a test can run further frames and still see whether a second one came. Time advances by
 * a sixtieth of a second per frame, which lets a timeout of many seconds be tested by counting
 * frames. Replies can be held back until the server is released, to place an abort, a timeout or
 * the loss of the owner before the answer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http_fixture_server.h"
#include "platform/debug.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "server/API_Request.h"

namespace {

// Holds copies of the response values, since the callback receives the response by reference.
struct Delivery {
    API_Response::State state;
    int code;
    std::string message;
    bool unauthorized;
    std::int64_t frame;
    double time;
    bool hadParams;
};

struct ApiRequestTest : ::testing::Test {
    // Declared first because the client and the context below are built from it, and members are
    // initialised in declaration order.
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    eng::HttpClient& client = eng::HttpClient::install(rt);
    eng::Component* context = rt.createNode("Caller")->addComponent<eng::Component>();
    std::vector<Delivery> got;

    API_Request send(const std::string& url, std::optional<API_Request::Hashtable> params = std::nullopt) {
        return API_Request(
            eng::HttpRequest::Get(url), context,
            [this](const API_Response& r, const API_Request::Hashtable* p) {
                got.push_back({r.state, r.responseCode, r.responseMessage, r.isUnauthorized(), rt.time().frameCount,
                               rt.time().time, p != nullptr});
            },
            std::move(params));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) rt.frame();
    }
};

}  // namespace

TEST_F(ApiRequestTest, StatusesBecomeStatesAndBodiesOneFrameAfterTheTransfer) {
    struct Case {
        int status;
        std::string body;
        API_Response::State state;
        bool unauthorized;
    };
    // Success means exactly 200: 201 and 204 are errors although HTTP counts them as successes,
    // and of the two refusals 401 sets the unauthorized flag while 403 does not.
    const Case cases[] = {
        {200, "", API_Response::State::OK, false},
        {200, "{\"models\":[]}", API_Response::State::OK, false},
        {201, "made", API_Response::State::ERROR, false},
        {204, "", API_Response::State::ERROR, false},
        {401, "{\"error\":\"invalid_token\"}", API_Response::State::ERROR, true},
        {403, "14001", API_Response::State::ERROR, false},
    };
    for (const auto& c : cases) {
        got.clear();
        FixtureServer server([&](const std::string&) { return FixtureReply{httpReply(c.status, c.body)}; });
        API_Request req = send(server.url("/x"));
        // -1 means the transfer has not been seen to finish; the predicate then keeps the first
        // frame count at which it has, and the delivery must carry the next one.
        std::int64_t doneFrame = -1;
        ASSERT_TRUE(runFramesUntil(rt, [&] {
            if (doneFrame < 0 && req.request()->isDone()) doneFrame = rt.time().frameCount;
            return !got.empty();
        })) << c.status;
        // Extra frames give a second delivery the chance to show up before the count is checked.
        frames(3);
        ASSERT_EQ(got.size(), 1u) << c.status;
        EXPECT_EQ(got[0].state, c.state) << c.status;
        EXPECT_EQ(got[0].code, c.status);
        EXPECT_EQ(got[0].message, c.body);
        EXPECT_EQ(got[0].unauthorized, c.unauthorized);
        EXPECT_EQ(got[0].frame, doneFrame + 1) << c.status;
        EXPECT_FALSE(req.TimeoutProcess().valid());
        EXPECT_FALSE(req.request()->chunkedTransfer);
    }
}

TEST_F(ApiRequestTest, StallGetsTheTimeoutRecordAtEighteenSecondsAndNeverTheLateAnswer) {
    std::vector<std::string> lines;
    eng::Debug::setEnabled(true);
    eng::Debug::setSink([&](const std::string&, const std::string& line) { lines.push_back(line); });
    FixtureServer server([](const std::string&) { return FixtureReply{httpReply(200, "late"), true}; });
    const double start = rt.time().time;
    API_Request req = send(server.url("/slow"), API_Request::Hashtable{{"k", 1}});
    ASSERT_TRUE(runFramesUntil(rt, [&] { return !got.empty(); }, 30));
    EXPECT_EQ(got[0].code, 408);
    EXPECT_EQ(got[0].state, API_Response::State::ERROR);
    EXPECT_EQ(got[0].message, "Reached the defined timeout");
    EXPECT_TRUE(got[0].hadParams);
    // The small allowance absorbs rounding from summing frame steps; the upper bound leaves two
    // and a half frames, about 0.042 s.
    EXPECT_GE(got[0].time - start, 18.0 - 1e-6);
    EXPECT_LT(got[0].time - start, 18.0 + 2.5 / 60);
    EXPECT_TRUE(req.request()->aborted());
    server.release();  // the answer comes at last; nobody listens any more
    frames(120);
    eng::Debug::resetSink();
    EXPECT_EQ(got.size(), 1u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[info] Request progress:0"), lines.end());
}

TEST_F(ApiRequestTest, AbortWhileRunningDeliversNothingEvenPastTheTimeout) {
    FixtureServer server([](const std::string&) { return FixtureReply{httpReply(200, "late"), true}; });
    API_Request req = send(server.url());
    frames(5);
    req.Abort();
    EXPECT_FALSE(req.TimeoutProcess().valid());
    server.release();
    // 1200 frames are 20 s, past the 18 s timeout, so neither the late answer nor the timeout
    // record may appear.
    frames(60 * 20);
    EXPECT_TRUE(got.empty());
}

TEST_F(ApiRequestTest, AbortAfterDeliveryChangesNothing) {
    FixtureServer server([](const std::string&) { return FixtureReply{httpReply(200, "done")}; });
    API_Request req = send(server.url());
    ASSERT_TRUE(runFramesUntil(rt, [&] { return !got.empty(); }));
    req.Abort();
    frames(60 * 20);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(req.response().state, API_Response::State::OK);
    EXPECT_EQ(req.response().responseMessage, "done");
    // Abort() on a finished request leaves the transfer unmarked and the stored response as
    // delivered.
    EXPECT_FALSE(req.request()->aborted());
}

TEST_F(ApiRequestTest, RefusedConnectionIsDeliveredOnceAsStatusZeroError) {
    API_Request req = send("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
    ASSERT_TRUE(runFramesUntil(rt, [&] { return !got.empty(); }));
    frames(60 * 20);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].state, API_Response::State::ERROR);
    EXPECT_EQ(got[0].code, 0);
    // rfind() from position 0 tests for a prefix. The prefix has five characters, so the size
    // check below demands some error text after it.
    EXPECT_EQ(got[0].message.rfind(" 0 - ", 0), 0u) << got[0].message;
    EXPECT_GT(got[0].message.size(), 5u);
}

TEST_F(ApiRequestTest, DestroyedContextGetsNothing) {
    FixtureServer server([](const std::string&) { return FixtureReply{httpReply(200, "x"), true}; });
    send(server.url());
    frames(2);
    // The node goes at the end of the next frame; from then on neither the answer nor the timeout
    // has an owner to report to.
    context->node()->destroy();
    server.release();
    frames(60 * 20);
    EXPECT_TRUE(got.empty());
}

TEST_F(ApiRequestTest, InactiveContextSendsNothing) {
    FixtureServer server([](const std::string&) { return FixtureReply{httpReply(200, "x")}; });
    context->node()->setActive(false);
    API_Request req = send(server.url());
    frames(30);
    EXPECT_FALSE(req.sent());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(got.empty());
}

TEST(CheckRequest, SuccessOnlyFor200WithoutTransportError) {
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    auto& client = eng::HttpClient::install(rt);
    FixtureServer server([](const std::string& raw) {
        return FixtureReply{httpReply(raw.find("/missing") != std::string::npos ? 404 : 200, "img")};
    });
    auto ok = eng::HttpRequest::Get(server.url("/a.png"));
    auto missing = eng::HttpRequest::Get(server.url("/missing"));
    auto refused = eng::HttpRequest::Get("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
    // The braces copy the handles, not the requests, so the three variables still see the progress
    // of what was sent.
    for (auto& r : {ok, missing, refused}) client.send(r);
    EXPECT_FALSE(checkRequest::IsSuccess(*ok));  // not finished yet
    ASSERT_TRUE(runFramesUntil(rt, [&] { return ok->isDone() && missing->isDone() && refused->isDone(); }));
    EXPECT_TRUE(checkRequest::IsSuccess(*ok));
    EXPECT_FALSE(checkRequest::IsSuccess(*missing));
    EXPECT_FALSE(checkRequest::IsSuccess(*refused));
}
