/*
 * Starts the devserver binary as a child process, learns its address, CA file and control key from
 * its output and its state folder, and keeps them in static members that tests read without
 * holding an object. SetUp has to finish before the other functions are called, since they build
 * on state, baseUrl, caFile and controlKey. Faults, resets and counts go over HTTP to the running
 * child, while login links come from a second, short run of the same program on the same state
 * folder. TearDown ends the child and then deletes the folder tree.
 */
#pragma once
// One devserver for the whole integration binary, over TLS on an ephemeral loopback port, with its
// own state and a private desktop environment; and the control calls that set its faults and read
// its request counts.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/config.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "tools/DappleTool.h"

extern char** environ;

struct Devserver : ::testing::Environment {
    static inline const std::string program = std::string(DAPPLE_BINARY_DIR) + "/devserver/devserver";
    static inline std::filesystem::path root, state, appConfig;
    static inline std::string baseUrl, caFile, clientId, clientSecret, controlKey;
    static inline pid_t pid = 0;

    void SetUp() override {
        namespace fs = std::filesystem;
        // mkdtemp overwrites the X's in place, so the template must be a mutable string that
        // outlives the call.
        std::string t = (fs::temp_directory_path() / "dapple-integration-XXXXXX").string();
        root = ::mkdtemp(t.data());
        state = root / "state";
        for (const char* d : {"home", "data", "config", "run", "state"}) fs::create_directories(root / d);
        // Owner-only, as the XDG rules ask of a runtime directory; create_directories would leave
        // the mode to the umask.
        fs::permissions(root / "run", fs::perms(0700));
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("BROWSER");
        // xdg-open only consults scheme handlers when it believes a display is there.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) ::setenv("DISPLAY", ":dapple-test", 1);

        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        appConfig = root / "app-config.json";
        // Port 0 lets the system pick a free port, so the real address is known only once the
        // child has printed it.
        std::vector<std::string> args = {program, "--port", "0", "--state", state.string(), "--app-config",
                                         appConfig.string(), "--exit-with-parent"};
        // These pointers refer into the strings of args, which must therefore stay unchanged until
        // posix_spawn returns; the list ends in a null pointer.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        std::string text;
        char buf[256];
        // A pipe can deliver the text in pieces, so reading goes on until the ca-file line has
        // begun and the text ends in a newline. back() is reached only after a match, when text
        // can't be empty. The parent's write end is already closed, so a child that exits early
        // makes read return 0 instead of blocking.
        while (text.find("ca-file ") == std::string::npos || text.back() != '\n') {
            ssize_t n = ::read(out[0], buf, sizeof buf);
            ASSERT_GT(n, 0) << "devserver did not start";
            text.append(buf, static_cast<size_t>(n));
        }
        ::close(out[0]);
        // Cuts out what follows key up to the end of its line: for "ca-file /tmp/ca.pem\n" at
        // position 0, the newline is at 19 and the key is 8 long, so 11 characters are taken.
        auto line = [&](const std::string& key) {
            auto at = text.find(key);
            return text.substr(at + key.size(), text.find('\n', at) - at - key.size());
        };
        baseUrl = line("listening ");
        caFile = line("ca-file ");
        auto info = eng::readTextFile(state / "server.json");
        ASSERT_TRUE(info.ok());
        controlKey = nlohmann::json::parse(*info).value("controlKey", "");
        auto config = eng::Config::load(fs::path(DAPPLE_BINARY_DIR) / "assets" / "config.json", {}, false);
        ASSERT_TRUE(config.ok()) << config.error();
        clientId = config->string("server.clientId");
        clientSecret = config->string("server.clientSecret");
    }
    void TearDown() override {
        // pid is still 0 if SetUp stopped before the spawn, and kill with 0 would signal the
        // test's own process group.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        std::filesystem::remove_all(root);
    }

    // One blocking request to the control endpoints; the answer's body ("" on failure).
    static std::string control(const std::string& path, const std::string& fields, bool post = true) {
        CURL* e = curl_easy_init();
        std::string body;
        // The same text serves as the POST body or, for a GET, as the query string. Values in
        // fields are not escaped here, so a caller must do that itself.
        const std::string query = "key=" + controlKey + (fields.empty() ? "" : "&" + fields);
        const std::string url = baseUrl + path + (post ? "" : "?" + query);
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(e, CURLOPT_TIMEOUT, 10L);
        if (post) curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, query.c_str());
        // The plus turns the lambda into a plain function pointer, which a variadic call needs.
        // Returning less than s * n would make curl abort the transfer.
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
            static_cast<std::string*>(u)->append(d, s * n);
            return s * n;
        });
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
        const CURLcode rc = curl_easy_perform(e);
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(e);
        return rc == CURLE_OK && status == 200 ? body : "";
    }
    // `fault` as docs/devserver.md names them ("stall:2000", "status:503", "body:TEXT", ...).
    static bool fault(const std::string& endpoint, const std::string& fault, int times = 0) {
        // A fault text may hold characters that would break up the form, so it is percent-encoded:
        // "status:503" is sent as "status%3A503".
        char* escaped = curl_easy_escape(nullptr, fault.c_str(), static_cast<int>(fault.size()));
        std::string fields = "endpoint=" + endpoint + "&fault=" + (escaped ? escaped : "");
        curl_free(escaped);
        if (times > 0) fields += "&times=" + std::to_string(times);
        return !control("/devserver/fault", fields).empty();
    }
    static bool reset() { return !control("/devserver/reset", "").empty(); }
    // A failed call gives "", which parses to a discarded value instead of throwing, and so yields
    // -1, distinct from a true count of 0.
    static int count(const std::string& endpoint) {
        auto j = nlohmann::json::parse(control("/devserver/count", "endpoint=" + endpoint, false), nullptr, false);
        return j.is_object() ? j.value("count", -1) : -1;
    }

    static std::string loginLink(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {program, "--login-link", "--state", state.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto r = eng::runAndCapture(argv, 20);
        std::string link = r ? *r : "";
        while (!link.empty() && link.back() == '\n') link.pop_back();
        return link;
    }
    // The session record a fresh login link carries.
    static std::string session(const std::vector<std::string>& extra = {}) {
        const std::string link = loginLink(extra);
        const std::string prefix = "dapple://loginInfos=";
        // A search limited to position 0 is a starts-with test; it also catches the empty link of
        // a failed run.
        if (link.rfind(prefix, 0) != 0) return "";
        auto text = DappleTool::Base64Decode(link.substr(prefix.size()));
        return text ? *text : "";
    }
};

// Registered during static initialisation, before the tests run. As an inline variable it exists
// once however many sources include this header, so one server is started; gtest owns and deletes
// the object.
inline const auto* const kDevserverEnvironment = ::testing::AddGlobalTestEnvironment(new Devserver);
