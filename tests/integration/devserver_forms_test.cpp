// devserver's form reader against the forms the app's HTTP client sends: fields in order, file
// names and types, binary bytes intact; malformed and oversized bodies refused.
#include <gtest/gtest.h>

#include <thread>

#include <httplib.h>

#include "../unit/http_fixture_server.h"
#include "forms.h"
#include "platform/http.h"
#include "platform/runtime.h"

namespace {

// An in-process HTTP server that passes each body to readForm, answers 200 or 400 by the outcome,
// and keeps the latest form or error for the test to inspect.
struct FormServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Guards last, which is written on the server's threads and read on the test's.
    std::mutex mutex;
    eng::Result<Form> last = eng::Error{"nothing received"};

    FormServer() {
        auto route = [this](std::size_t limit) {
            // limit is captured by value, because the call to route has long returned when a
            // request arrives.
            return [this, limit](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
                auto form = readForm(req, reader, limit);
                // The status has to be taken before form is moved into last.
                res.status = form ? 200 : 400;
                std::lock_guard lock(mutex);
                last = std::move(form);
            };
        };
        server.set_keep_alive_max_count(1);  // so that stop() need not wait for idle connections
        server.Post("/form", route(kMaxFormBytes));
        server.Post("/small", route(64));
        // Binding before the thread starts makes the port known here. The wait below keeps the
        // destructor's stop() from running before the server listens.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~FormServer() {
        // stop() makes listen_after_bind return, so the join can finish. Destroying a thread that
        // is still joinable would terminate the program.
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

struct FormsTest : ::testing::Test {
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    // Refers to the client installed in rt, so rt has to be declared first.
    eng::HttpClient& client = eng::HttpClient::install(rt);
    FormServer server;

    long send(const eng::HttpRequestPtr& r) {
        client.send(r);
        // The request completes while frames run, so this drives the runtime until it is done and
        // fails the test if it never is.
        EXPECT_TRUE(runFramesUntil(rt, [&] { return r->isDone(); }));
        return r->responseCode();
    }
    Form received() {
        std::lock_guard lock(server.mutex);
        EXPECT_TRUE(server.last.ok()) << (server.last.ok() ? "" : server.last.error());
        // An empty form stands in for an error, so later expectations fail without reading a
        // missing value.
        return server.last.ok() ? *server.last : Form{};
    }
};

}  // namespace

// The payload literal is given its length, 13, because it holds a zero byte at which a C string
// would end. With the 70000 filler bytes it also makes the body large.
TEST_F(FormsTest, MultipartPartsArriveInOrderWithTheirNamesTypesAndBytes) {
    // Bytes that look like a boundary or a header end must come through untouched.
    const std::string zip = std::string("PK\x03\x04\x00\r\n--\r\n\r\n", 13) + std::string(70000, '\xfe');
    eng::MultipartForm form;
    form.addField("name", "Bleu \xC3\xA9t\xC3\xA9_cloud_A320");
    form.addBinaryData("template", zip);
    form.addBinaryData("preview", "\x89PNG", "preview.png", "image/png");
    form.addField("hash", "0123abcd");
    ASSERT_EQ(send(eng::HttpRequest::PostMultipart(server.url("/form"), form)), 200);
    const Form f = received();
    EXPECT_EQ(f.kind, Form::Kind::Multipart);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"name", "template", "preview", "hash"}));
    EXPECT_EQ(f.text("name"), "Bleu \xC3\xA9t\xC3\xA9_cloud_A320");
    ASSERT_NE(f.find("template"), nullptr);
    EXPECT_TRUE(f.find("template")->isFile);
    // No file name or type was given for this part, so these are the client's defaults: the field
    // name with .dat, and a generic binary type.
    EXPECT_EQ(f.find("template")->fileName, "template.dat");
    EXPECT_EQ(f.find("template")->contentType, "application/octet-stream");
    EXPECT_EQ(f.find("template")->value, zip);
    EXPECT_EQ(f.find("preview")->fileName, "preview.png");
    EXPECT_EQ(f.find("preview")->contentType, "image/png");
    EXPECT_EQ(f.text("preview"), "");  // a file is not a text field
    EXPECT_FALSE(f.find("hash")->isFile);
    EXPECT_EQ(f.text("hash"), "0123abcd");
}

TEST_F(FormsTest, UrlEncodedFieldsAreDecoded) {
    // The hash value holds a space, &, = and +, so it survives only if the client escapes it and
    // the reader decodes it.
    ASSERT_EQ(send(eng::HttpRequest::PostUrlEncoded(server.url("/form"),
                                                    {{"id", "4242"}, {"templateId", "17"}, {"hash", "a b&c=d+\xC3\xA9"}})),
              200);
    const Form f = received();
    EXPECT_EQ(f.kind, Form::Kind::UrlEncoded);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"id", "templateId", "hash"}));
    EXPECT_EQ(f.text("hash"), "a b&c=d+\xC3\xA9");

    struct Case {
        const char* body;
        bool ok;
        std::vector<std::string> names;
    };
    // An empty piece between two & is skipped, a name without = counts as a field, and an empty
    // body is a valid form with no fields. An escape with non-hex digits or cut short refuses the
    // whole body.
    for (const Case& c : std::vector<Case>{{"a=1&&b=x+y%21", true, {"a", "b"}},
                                           {"flag", true, {"flag"}},
                                           {"", true, {}},
                                           {"a=%zz", false, {}},
                                           {"a=%4", false, {}}}) {
        auto parsed = parseUrlEncoded(c.body);
        ASSERT_EQ(parsed.ok(), c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(parsed->names(), c.names) << c.body;
        }
    }
    // In this encoding + stands for a space and %21 for an exclamation mark.
    EXPECT_EQ(parseUrlEncoded("a=1&&b=x+y%21")->text("b"), "x y!");
}

TEST_F(FormsTest, BodiesThatAreNoFormOrTooLargeAreRefused) {
    auto plain = eng::HttpRequest::PostUrlEncoded(server.url("/form"), {{"a", "1"}});
    // The body is still a well-formed form, so only the replaced content type can cause the
    // refusal.
    plain->SetRequestHeader("Content-Type", "text/plain");
    EXPECT_EQ(send(plain), 400);
    // "a=" and 100 characters make 102 bytes, over the 64 that /small accepts.
    EXPECT_EQ(send(eng::HttpRequest::PostUrlEncoded(server.url("/small"), {{"a", std::string(100, 'x')}})), 400);
    eng::MultipartForm big;
    big.addBinaryData("template", std::string(1000, 'z'));
    EXPECT_EQ(send(eng::HttpRequest::PostMultipart(server.url("/small"), big)), 400);
    // A multipart form within the limit passes, which ties the refusal above to size and not to
    // the encoding.
    eng::MultipartForm fits;
    fits.addField("a", "1");
    EXPECT_EQ(send(eng::HttpRequest::PostMultipart(server.url("/form"), fits)), 200);
}
