/*
 * These tests run the HTTP client against servers in the same process and step the runtime by hand
 * until a request ends. A fixture server is given a function that turns a request into a scripted
 * reply, and it keeps the raw text of what it received. A test can therefore check both sides: the
 * result stored on the request object and the exact bytes that went out. The remaining tests cover
 * masking of secrets in text, limits on redirects and silent servers, and the bounding of
 * configured numbers.
 */
#include <gtest/gtest.h>

#include "http_fixture_server.h"
#include "platform/config.h"
#include "platform/http.h"
#include "platform/runtime.h"

using namespace eng;

namespace {

struct HttpClientTest : ::testing::Test {
    // Declared before client because members are initialised in order and install needs a
    // constructed runtime.
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    HttpClient& client = HttpClient::install(rt);

    // True means only that the request ended before the frame loop gave up. A failed transfer also
    // counts as done, so callers check the result separately.
    bool finish(const HttpRequestPtr& r) {
        client.send(r);
        return runFramesUntil(rt, [&] { return r->isDone(); });
    }
};

// The blank line itself is left out, so the body starts four characters after the head's end.
// Without a separator, find gives npos and the whole text is returned.
std::string headOf(const std::string& raw) { return raw.substr(0, raw.find("\r\n\r\n")); }

}  // namespace

TEST_F(HttpClientTest, GetCarriesHeadersAndReturnsStatusBodyAndResponseHeaders) {
    FixtureServer server([](const std::string&) { return FixtureReply{httpReply(404, "gone", "X-Kind: test\r\n")}; });
    auto r = HttpRequest::Get(server.url("/a?b=1"));
    r->SetRequestHeader("Access-Control-Allow-Origin", "https://cdn.example");
    ASSERT_TRUE(finish(r));
    // Success describes the transport: a complete 404 reply still counts, and its body and headers
    // stay readable.
    EXPECT_EQ(r->result(), HttpRequest::Result::Success);
    EXPECT_EQ(r->responseCode(), 404);
    EXPECT_EQ(r->body(), "gone");
    EXPECT_EQ(r->error(), "");
    // Sent as X-Kind and looked up in lower case, so header names must match without regard to
    // case.
    EXPECT_EQ(r->responseHeader("x-kind"), "test");
    auto head = headOf(server.requests().at(0));
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(head.rfind("GET /a?b=1 HTTP/1.1", 0), 0u) << head;
    EXPECT_NE(head.find("Access-Control-Allow-Origin: https://cdn.example"), std::string::npos);
}

TEST_F(HttpClientTest, MultipartFilePartWithoutNameIsSentWithLengthNotChunked) {
    FixtureServer server([](const std::string&) { return FixtureReply{httpReply(200, "")}; });
    MultipartForm form;
    form.addField("name", "My livery");
    // The explicit length is needed because the data begins with a zero byte; built from the bare
    // literal, the string would be empty.
    form.addBinaryData("layers", std::string("\x00\x01zip", 5));
    form.addBinaryData("preview", "png", "preview.png", "image/png");
    auto r = HttpRequest::PostMultipart(server.url("/save"), form);
    ASSERT_TRUE(finish(r));
    const std::string raw = server.requests().at(0);
    const std::string head = headOf(raw);
    EXPECT_EQ(head.rfind("POST /save", 0), 0u);
    EXPECT_NE(head.find("Content-Type: multipart/form-data; boundary="), std::string::npos);
    EXPECT_NE(head.find("Content-Length: "), std::string::npos);
    EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos);
    EXPECT_EQ(head.find("Expect:"), std::string::npos);
    // With no file name given, the part takes its field name plus .dat and a generic binary type.
    EXPECT_NE(raw.find("Content-Disposition: form-data; name=\"layers\"; filename=\"layers.dat\"\r\n"
                       "Content-Type: application/octet-stream\r\n\r\n" + std::string("\x00\x01zip", 5)),
              std::string::npos);
    EXPECT_NE(raw.find("name=\"preview\"; filename=\"preview.png\"\r\nContent-Type: image/png"), std::string::npos);
    EXPECT_NE(raw.find("name=\"name\"\r\n\r\nMy livery\r\n"), std::string::npos);
    // The declared length is the body's.
    auto cl = head.find("Content-Length: ");
    // 16 is the length of "Content-Length: ", stoul stops at the line end, and 4 is the blank-line
    // separator that headOf drops.
    EXPECT_EQ(std::stoul(head.substr(cl + 16)), raw.size() - head.size() - 4);
}

TEST_F(HttpClientTest, UrlEncodedFormIsPercentEncoded) {
    FixtureServer server([](const std::string&) { return FixtureReply{httpReply(200, "ok")}; });
    auto r = HttpRequest::PostUrlEncoded(server.url("/delete/3"), {{"hash", "a b&c=d"}, {"id", "3"}});
    ASSERT_TRUE(finish(r));
    const std::string raw = server.requests().at(0);
    EXPECT_NE(headOf(raw).find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    // The & and = inside the value become %26 and %3D, so they cannot be read as separators; a
    // space becomes %20, not a plus sign.
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "hash=a%20b%26c%3Dd&id=3");
}

TEST_F(HttpClientTest, RefusedConnectionIsATransportErrorWithText) {
    auto r = HttpRequest::Get("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
    ASSERT_TRUE(finish(r));
    EXPECT_EQ(r->result(), HttpRequest::Result::ConnectionError);
    EXPECT_TRUE(r->transportFailed());
    EXPECT_EQ(r->responseCode(), 0);
    EXPECT_FALSE(r->error().empty());
}

TEST_F(HttpClientTest, AbortEndsARunningTransferWithStatusZero) {
    FixtureServer server([](const std::string&) { return FixtureReply{httpReply(200, "late"), true}; });
    auto r = HttpRequest::Get(server.url());
    client.send(r);
    // Waiting until the server has the request ensures that the abort hits a transfer already
    // under way.
    ASSERT_TRUE(runFramesUntil(rt, [&] { return !server.requests().empty(); }));
    r->Abort();
    EXPECT_TRUE(r->isDone());
    EXPECT_TRUE(r->aborted());
    EXPECT_EQ(r->responseCode(), 0);
    // Checked before another frame runs: Abort itself must take the transfer off the client's
    // count.
    EXPECT_EQ(client.running(), 0u);
    server.release();
    // These frames give the released reply a chance to arrive; it must not reach the aborted
    // request.
    for (int i = 0; i < 10; ++i) rt.frame();
    EXPECT_EQ(r->body(), "");
}

TEST_F(HttpClientTest, ProgressFollowsTheDeclaredLength) {
    // Headers promise 1000 bytes, 500 come, then the server waits.
    std::string half = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'x');
    FixtureServer server([&](const std::string&) { return FixtureReply{half, false, true}; });
    auto r = HttpRequest::Get(server.url());
    client.send(r);
    // finish() would not do here, as the request stays open with half its body: 500 of 1000 bytes
    // gives 0.5.
    ASSERT_TRUE(runFramesUntil(rt, [&] { return r->downloadedBytes() == 500; }));
    EXPECT_FLOAT_EQ(r->downloadProgress(), 0.5f);
    EXPECT_FALSE(r->isDone());
    r->Abort();
    // A finished request reports full progress even when it was aborted halfway.
    EXPECT_FLOAT_EQ(r->downloadProgress(), 1.0f);
}

TEST(RedactSecrets, HidesTokenValuesAndKeepsTheRest) {
    struct Case {
        std::string in, out;
    };
    const std::string dots = "\xE2\x80\xA6";
    // Names decide what is masked: refresh_token stays when it is the value of grant_type, and
    // mytoken is not a match. In the JSON case the escaped quote belongs to the value, so masking
    // must run on to the real closing quote.
    const Case cases[] = {
        {"https://h/api/7/airline?access_token=abc.DEF-1", "https://h/api/7/airline?access_token=" + dots},
        {"/oauth/v2/token?client_id=7_x&client_secret=s3&grant_type=refresh_token&refresh_token=r1",
         "/oauth/v2/token?client_id=7_x&client_secret=" + dots + "&grant_type=refresh_token&refresh_token=" + dots},
        {R"({"access_token": "a1", "expires_in": 3600, "refresh_token":"r\"2"})",
         R"({"access_token": ")" + dots + R"(", "expires_in": 3600, "refresh_token":")" + dots + R"("})"},
        {"dapple://loginInfos=eyJhIjoxfQ==", "dapple://loginInfos=" + dots},
        {"errorCode=14001 mytoken=keep", "errorCode=14001 mytoken=keep"},
    };
    for (const auto& c : cases) EXPECT_EQ(redactSecrets(c.in), c.out) << c.in;
}

TEST(HttpClientLimits, RedirectsAreBoundedAndASilentServerIsDroppedByTheLowSpeedTimeOut) {
    // Built here instead of in the fixture because the options are passed at installation.
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    HttpOptions options;
    options.maxRedirects = 3;
    options.lowSpeedLimit = 1;
    options.lowSpeedTime = 1;
    HttpClient& client = HttpClient::install(rt, options);

    // The reply needs the server's own port, known only once the server exists. The lambda
    // captures the variable by reference, and it is filled in before the first request is sent.
    int port = 0;
    FixtureServer loop([&](const std::string&) {
        return FixtureReply{httpReply(302, "", "Location: http://127.0.0.1:" + std::to_string(port) + "/again\r\n")};
    });
    port = loop.port;
    auto r = HttpRequest::Get(loop.url("/start"));
    client.send(r);
    ASSERT_TRUE(runFramesUntil(rt, [&] { return r->isDone(); }));
    // Running out of redirects is reported as a transport failure, not as a successful 302.
    EXPECT_EQ(r->result(), HttpRequest::Result::ConnectionError);
    EXPECT_EQ(loop.requests().size(), 4u);  // the request and three redirects

    // Headers, then nothing: the transfer ends on its own, without any caller's time-out.
    FixtureServer silent([](const std::string&) {
        return FixtureReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", false, true};
    });
    auto s = HttpRequest::Get(silent.url());
    client.send(s);
    ASSERT_TRUE(runFramesUntil(rt, [&] { return s->isDone(); }, 5));
    EXPECT_TRUE(s->transportFailed());
    silent.release();
}

// A configuration built by hand is not checked as a loaded one is: its numbers are still bounded
// before they become integers (a double beyond the range of a long converts to anything).
TEST(HttpClientLimits, OptionsFromTheConfigurationAreBoundedBeforeTheyAreConverted) {
    Config config;
    config.set("http.maxRedirects", 1e20);
    config.set("http.lowSpeedTime", -1e30);
    config.set("http.lowSpeedLimit", 1e300);
    config.set("http.connectTimeout", 1e300);
    config.set("http.downloadTimeout.sticker", -5);
    // Each value is pulled to the nearest end of its range: 1e20 redirects become 100, and a time
    // of -1e30 becomes 0.
    const HttpOptions o = HttpClient::optionsFrom(config);
    EXPECT_EQ(o.maxRedirects, 100);
    EXPECT_EQ(o.lowSpeedTime, 0);
    EXPECT_EQ(o.lowSpeedLimit, 1000000000);
    EXPECT_EQ(o.connectTimeout, 3600);
    // Only the sign is checked: a configured -5 must still yield a positive time-out.
    EXPECT_GT(HttpClient::downloadTimeout(&config, "sticker", 60), 0);
    // A kind with no setting, or no configuration at all, gets the caller's default of 60.
    EXPECT_EQ(HttpClient::downloadTimeout(&config, "catalogue", 60), 60);
    EXPECT_EQ(HttpClient::downloadTimeout(nullptr, "sticker", 60), 60);
}
