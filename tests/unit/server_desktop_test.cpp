/*
 * Tests the desktop layer against real files, child processes, environment variables and Unix
 * sockets rather than mocks: route tables, URL opening, the desktop entry, the single-instance
 * socket and the data folder lock. Tests that touch the disk work in their own temporary folder,
 * declared first so that it is deleted after everything that uses it. In the socket tests a client
 * thread or forked child talks to an instance that makes progress only while the test thread calls
 * poll() or rt.frame(), so each wait is a bounded loop that keeps pumping.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/config.h"
#include "platform/desktop.h"
#include "platform/debug.h"
#include "platform/runtime.h"
#include "server/server_setup.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "dapple-desktop-XXXXXX").string();
        // mkdtemp replaces the six X characters inside t's own buffer, which is why it is given a
        // mutable string and not a temporary.
        path = ::mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// The temporary stream closes at the end of the statement, so the text is on disk when the
// function returns. An existing file is truncated first.
void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// A file that does not exist reads as an empty string; the wait loop in the URL test relies on
// this.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns only the permission bits, without following a symlink. The zeroed struct makes a missing
// path read as 0, which matches neither 0700 nor 0600.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// Sets environment variables for one test and puts the old values back.
struct ScopedEnv {
    // An empty optional means the variable was not set at all, which is restored with unsetenv and
    // kept apart from an empty value.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        // Undoing in reverse matters when a name is set twice: with A=1, then set to 2 and 3, the
        // saved values are 1 and 2, and walking backwards restores 2 and finally 1.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
};

const char* kRouteHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

}  // namespace

TEST(DesktopConnectivity, DefaultRouteDecidesAndLoopbackOrRejectDoNotCount) {
    TempDir d;
    struct Case {
        std::string v4, v6;
        bool online;
    };
    // 32 hex digits are one 128-bit IPv6 address. As a destination followed by prefix length 00 it
    // is the default route, so both IPv6 rows below are defaults and differ in flags and
    // interface.
    const std::string z32(32, '0');
    const Case cases[] = {
        {"eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "", true},
        {"eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", "", false},  // a subnet only
        {"eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", "", false},  // default, not up
        {"", z32 + " 00 " + z32 + " 00 " + z32 + " ffffffff 00000001 00000000 00200200 lo\n", false},
        {"", z32 + " 00 " + z32 + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wlan0\n",
         true},
    };
    for (const auto& c : cases) {
        // Both files are rewritten for each case, an empty string giving an empty file, so no
        // route is left over from the case before.
        writeFile(d.path / "route", kRouteHeader + c.v4);
        writeFile(d.path / "ipv6_route", c.v6);
        EXPECT_EQ(eng::hasDefaultRoute(d.path / "route", d.path / "ipv6_route"), c.online) << c.v4 << c.v6;
    }
    // With neither table readable the answer is offline, not an error.
    EXPECT_FALSE(eng::hasDefaultRoute(d.path / "missing", d.path / "missing6"));
}

TEST(DesktopSystemOverrides, SettingsOverrideTheSystem) {
    nlohmann::json j = {{"platform", {{"online", false}, {"gameInstalled", true}}}};
    eng::DesktopSystem s{eng::Config(j)};
    EXPECT_FALSE(s.isConnected());
    EXPECT_TRUE(s.IsCorvaneInstalled());
    // A null setting counts as no override: the optional stays empty, unlike false above, which
    // forces offline.
    nlohmann::json k = {{"platform", {{"online", nullptr}}}};
    eng::DesktopSystem ask{eng::Config(k)};
    EXPECT_FALSE(ask.onlineOverride.has_value());
}

TEST(DesktopOpenUrl, OnlyPlainUrlsAndNeverThroughAShell) {
    struct Case {
        std::string url;
        bool ok;
    };
    // A scheme has to start with a letter, though digits may follow, so corvane2 passes and 1http
    // does not. A leading dash would reach the opener as an option, and blanks or line breaks are
    // refused anywhere in the URL.
    const Case cases[] = {{"corvane2://dappleLogin", true},
                          {"https://legal.example/eula_dapple_french.html", true},
                          {"market://details?id=com.Brightwake.Corvane2", true},
                          {"--help", false},
                          {"no-scheme-here", false},
                          {"https://a b", false},
                          {"https://a\nb", false},
                          {"1http://x", false},
                          {"", false}};
    for (const auto& c : cases) EXPECT_EQ(eng::isOpenableUrl(c.url), c.ok) << c.url;

    TempDir d;
    // For sh -c, the first argument after the script is $0 and the next is $1. The output path is
    // therefore $0, and the URL that openURL appends becomes $1.
    const fs::path out = d.path / "opened";
    eng::DesktopSystem s;
    // The stand-in opener writes its last argument; the URL's $( ) must arrive as text.
    s.openCommand = {"sh", "-c", "printf %s \"$1\" > \"$0\"", out.string()};
    // The space is written as %20 because isOpenableUrl refuses a raw one. Had a shell expanded
    // the $( ), the recorded text would differ from url.
    const std::string url = "corvane2://x?a=$(touch%20" + (d.path / "pwned").string() + ")";
    ASSERT_TRUE(s.openURL(url).ok());
    // Allows for an opener still running when openURL returns: up to 200 waits of 10 ms, about two
    // seconds, ending once the file has content.
    for (int i = 0; i < 200 && readFile(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(out), url);
    EXPECT_FALSE(fs::exists(d.path / "pwned"));
    EXPECT_FALSE(s.openURL("-x").ok());
}

TEST(DesktopProcesses, CaptureAndTimeout) {
    auto hi = eng::runAndCapture({"echo", "hi"});
    ASSERT_TRUE(hi.ok());
    EXPECT_EQ(*hi, "hi\n");
    auto start = std::chrono::steady_clock::now();
    // The limit is 0.2 seconds and the child would run for 5, so finishing in under 3 shows that
    // the call did not wait for the child's natural end.
    EXPECT_FALSE(eng::runAndCapture({"sleep", "5"}, 0.2).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // A program that runs but exits non-zero is a failure, just like one that cannot be started.
    EXPECT_FALSE(eng::runAndCapture({"false"}).ok());
    EXPECT_FALSE(eng::runAndCapture({"/no/such/program"}).ok());
}

TEST(DesktopEntry, ExecArgumentsAreQuoted) {
    struct Case {
        std::string in, out;
    };
    // Two layers of escaping apply: the Exec quoting puts a backslash before $ or a double quote,
    // and the desktop file's string rules double that backslash. So $HOME comes out as two
    // backslashes and $HOME inside quotes. A percent sign is doubled because a single one starts a
    // field code such as %u.
    const Case cases[] = {
        {"/usr/bin/dapple", "/usr/bin/dapple"},
        {"/opt/my apps/dapple", "\"/opt/my apps/dapple\""},
        {"/x/$HOME/100%", "\"/x/\\\\$HOME/100%%\""},
        {"/x/a\"b", "\"/x/a\\\\\"b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::desktopExecArgument(c.in), c.out) << c.in;
}

TEST(DesktopEntry, RegistersTheSchemeHandler) {
    TempDir d;
    ScopedEnv env;
    // All lookups are pointed into the temporary folder, so the user's own associations are
    // neither read nor changed. The folder "none" is never created, which hides system-wide
    // handlers.
    env.set("HOME", d.path.string());
    env.set("XDG_DATA_HOME", (d.path / "data").string());
    env.set("XDG_CONFIG_HOME", (d.path / "config").string());
    env.set("XDG_DATA_DIRS", (d.path / "none").string());
    env.set("XDG_CONFIG_DIRS", (d.path / "none").string());
    env.set("XDG_CURRENT_DESKTOP", "");
    fs::create_directories(d.path / "config");
    EXPECT_FALSE(eng::isSchemeHandled("dapple"));
    ASSERT_TRUE(eng::registerUrlHandler("/opt/dapple app/dapple").ok());
    const std::string entry = readFile(d.path / "data" / "applications" / "dapple.desktop");
    // The %u stands outside the quotes because field codes are not allowed inside a quoted
    // argument; the desktop puts the URL there.
    EXPECT_NE(entry.find("Exec=\"/opt/dapple app/dapple\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/dapple;"), std::string::npos);
    // Asks xdg-mime itself, so the registration is checked through the system's tool and not just
    // through isSchemeHandled.
    auto handler = eng::runAndCapture({"xdg-mime", "query", "default", "x-scheme-handler/dapple"});
    ASSERT_TRUE(handler.ok());
    EXPECT_EQ(*handler, "dapple.desktop\n");
    EXPECT_TRUE(eng::isSchemeHandled("dapple"));
    EXPECT_FALSE(eng::isSchemeHandled("corvane2"));
}

TEST(SingleInstanceSocket, SecondInstanceHandsOverAndOnlyDappleLinksPass) {
    TempDir d;
    const fs::path sock = d.path / "run" / "dapple" / "instance.sock";
    // acquire has three outcomes: an error, a non-null instance when this process becomes the
    // running one, and success with a null pointer when another already listens. The parent
    // folders do not exist yet, so it has to create them too.
    auto first = eng::SingleInstance::acquire(sock);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_NE(*first, nullptr);
    EXPECT_EQ(modeOf(sock.parent_path()), 0700u);
    EXPECT_EQ(modeOf(sock), 0600u);
    auto second = eng::SingleInstance::acquire(sock);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, nullptr);

    std::vector<std::string> links;
    // Polls on the test thread until done() holds or 500 rounds of 2 ms have passed. The callback
    // runs here as well, so links needs no lock.
    auto pump = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            (*first)->poll([&](const std::string& l) { links.push_back(l); });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    // Written by the client thread and read only after join(), which makes the plain variable
    // sufficient.
    eng::Status handed;
    std::thread client([&] { handed = eng::SingleInstance::handOver(sock, "dapple://loginInfos=e30="); });
    pump([&] { return !links.empty(); });
    client.join();
    EXPECT_TRUE(handed.ok()) << handed.error();
    EXPECT_EQ(links, (std::vector<std::string>{"dapple://loginInfos=e30="}));

    // Nobody polls at this point, so the call has to fail without an answer from the instance.
    EXPECT_FALSE(eng::SingleInstance::handOver(sock, "https://elsewhere").ok());
    // Raw peers: another scheme and an over-long link are refused by the running instance.
    for (const std::string& raw : {std::string("https://evil.example"),
                                   "dapple://" + std::string(eng::SingleInstance::maxLinkLength + 10, 'a')}) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, sock.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        std::string reply;
        std::atomic<bool> finished{false};
        std::thread writer([&] {
            size_t sent = 0;
            while (sent < raw.size()) {
                // send may take only part of the long link, hence the loop. MSG_NOSIGNAL turns a
                // connection closed by the instance into an error return; without it SIGPIPE would
                // end the whole test program.
                ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            // Only the write half is shut down, which marks the end of the link while the reply
            // can still be read.
            char buf[16];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) reply.assign(buf, static_cast<size_t>(n));
            // Set last and atomic, because pump reads it from the other thread. The reply itself
            // is read only after join().
            finished = true;
        });
        pump([&] { return finished.load(); });
        writer.join();
        ::close(fd);
        EXPECT_EQ(reply, "REFUSED\n");
    }
    // Still just the link from the first hand-over: neither refused link reached the callback.
    EXPECT_EQ(links.size(), 1u);

    // Once the instance ends, the next one takes over the socket.
    first->reset();
    EXPECT_FALSE(fs::exists(sock));
    auto third = eng::SingleInstance::acquire(sock);
    ASSERT_TRUE(third.ok());
    EXPECT_NE(*third, nullptr);
}

// The socket follows the data folder: one name whatever the folder is called by, another for
// another folder, always in the user's runtime folder and short enough for a socket address.
TEST(SingleInstanceSocket, EachDataFolderHasItsOwnSocket) {
    TempDir d;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", (d.path / "run").string());
    fs::create_directories(d.path / "a" / "sub");
    fs::create_directory_symlink(d.path / "a", d.path / "a-link");
    const fs::path a = eng::SingleInstance::socketPathFor(d.path / "a");
    EXPECT_EQ(a.parent_path(), d.path / "run" / "dapple");
    EXPECT_EQ(a.extension(), ".sock");
    // Strictly less, to leave room for the terminating null in sun_path.
    EXPECT_LT(a.string().size(), sizeof(sockaddr_un::sun_path));
    // The working directory belongs to the whole process, so it is changed only for the
    // relative-name check and put back at once.
    const fs::path cwd = fs::current_path();
    fs::current_path(d.path);
    EXPECT_EQ(eng::SingleInstance::socketPathFor("a"), a);
    fs::current_path(cwd);
    // A trailing slash, a ".." and a symlink all have to resolve to the same folder before the
    // name is derived.
    for (const fs::path& same : {d.path / "a" / "", d.path / "a" / "sub" / "..", d.path / "a-link"})
        EXPECT_EQ(eng::SingleInstance::socketPathFor(same), a) << same;
    // Neither "b" nor "A" is created, so a name must also come out for a folder that does not
    // exist. "A" shows that letter case counts.
    for (const fs::path& other : {d.path / "b", d.path / "a" / "sub", d.path / "A"})
        EXPECT_NE(eng::SingleInstance::socketPathFor(other), a) << other;
    // The name does not grow with the folder's path.
    EXPECT_EQ(eng::SingleInstance::socketPathFor(d.path / std::string(200, 'x')).string().size(), a.string().size());
}

TEST(SingleInstanceSocket, LeftoverSocketIsTakenOver) {
    TempDir d;
    const fs::path sock = d.path / "dapple" / "instance.sock";
    fs::create_directories(sock.parent_path());
    fs::permissions(sock.parent_path(), fs::perms(0700));
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, sock.c_str());
    // bind creates the socket file, but listen is never called, so a connection attempt is
    // refused. That is how a leftover differs from a live instance, whose socket accepts.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);  // a crashed instance: the file stays, nobody listens
    auto inst = eng::SingleInstance::acquire(sock);
    ASSERT_TRUE(inst.ok()) << inst.error();
    EXPECT_NE(*inst, nullptr);
}

TEST(SingleInstanceSocket, LinksArriveAsActivationEventsInTheInputPhase) {
    TempDir d;
    const fs::path sock = d.path / "dapple" / "instance.sock";
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    auto system = std::make_shared<eng::DesktopSystem>();
    rt.platform().set<eng::SystemServices>(system);
    auto inst = eng::SingleInstance::acquire(sock);
    ASSERT_TRUE(inst.ok() && *inst);
    // Ownership moves to the runtime and inst is left empty. The test never calls poll() itself,
    // so the link can only arrive through rt.frame().
    eng::SingleInstance::attach(rt, std::shared_ptr<eng::SingleInstance>(std::move(*inst)));
    std::vector<std::string> got;
    system->deepLinkActivated.add([&](const std::string& l) { got.push_back(l); });
    std::thread client([&] { (void)eng::SingleInstance::handOver(sock, "dapple://loginInfos=abc="); });
    for (int i = 0; i < 1000 && got.empty(); ++i) {
        rt.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client.join();
    EXPECT_EQ(got, (std::vector<std::string>{"dapple://loginInfos=abc="}));
}

TEST(SingleInstanceSocket, PeersOfAnotherUserAreRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir d;
    const fs::path sock = d.path / "dapple" / "instance.sock";
    auto inst = eng::SingleInstance::acquire(sock);
    ASSERT_TRUE(inst.ok() && *inst);
    // Open the folders up so that only the peer check stands in the way.
    fs::permissions(d.path, fs::perms(0711));
    // 0711 lets another user pass through a folder without listing it, and connecting to a socket
    // needs write permission on its file, hence 0666.
    fs::permissions(sock.parent_path(), fs::perms(0711));
    fs::permissions(sock, fs::perms(0666));
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, sock.c_str());
    const char link[] = "dapple://loginInfos=e30=";
    pid_t child = ::fork();
    // The child leaves through _exit on every path, which skips destructors; otherwise its copy of
    // TempDir would delete the folder under the parent. Exit codes: 0 refused, 1 accepted, 3 could
    // not change user, 4 could not connect.
    if (child == 0) {
        // The group is changed first, since after setuid the process no longer has the right to do
        // it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(4);
        (void)::send(fd, link, sizeof link - 1, MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buf[16];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        ::_exit(n > 0 && buf[0] == 'O' ? 1 : 0);  // anything but "OK" is a refusal
    }
    std::vector<std::string> links;
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
        (*inst)->poll([&](const std::string& l) { links.push_back(l); });
        // WNOHANG keeps the parent polling while the child waits for its reply; a blocking wait
        // here could leave both waiting for each other.
        if (::waitpid(child, &status, WNOHANG) == child) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WIFEXITED(status));
    // Codes 3 and 4 fail the test too, so a pass means the child did connect and was turned away
    // after that.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(links.empty());
}

// A second start without a link hands over to the running instance, which comes to the front;
// the probe that acquire() makes is not taken for a refused link.
TEST(SingleInstanceSocket, SecondStartWithoutALinkRaisesTheFirstAndEnds) {
    TempDir d;
    const fs::path sock = d.path / "dapple" / "instance.sock";
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    auto system = std::make_shared<eng::DesktopSystem>();
    rt.platform().set<eng::SystemServices>(system);
    auto inst = eng::SingleInstance::acquire(sock);
    ASSERT_TRUE(inst.ok() && *inst);
    eng::SingleInstance::attach(rt, std::shared_ptr<eng::SingleInstance>(std::move(*inst)));
    int raised = 0;
    std::vector<std::string> links, warnings;
    system->raiseRequested.add([&] { ++raised; });
    system->deepLinkActivated.add([&](const std::string& l) { links.push_back(l); });
    // Debug output is switched on so that a warning would reach the sink, which collects warnings
    // for the check at the end.
    eng::Debug::setEnabled(true);
    eng::Debug::setSink([&](const std::string& level, const std::string& line) {
        if (level == "warning") warnings.push_back(line);
    });
    // A start value other than the expected 0, so a result that was never assigned cannot pass.
    int rc = -2;
    std::thread second([&] { rc = handOverIfRunning("", sock); });
    for (int i = 0; i < 2000 && raised == 0; ++i) {
        rt.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    second.join();
    // Twenty more frames give a second raise or a late warning the chance to show up before the
    // counts are checked.
    for (int i = 0; i < 20; ++i) rt.frame();
    // The sink captures the local warnings vector by reference, so it is removed before that
    // vector goes away.
    eng::Debug::resetSink();
    EXPECT_EQ(rc, 0);  // the second process ends
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(links.empty());
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST(DataFolderLock, OneProcessOwnsTheDataFolder) {
    TempDir d;
    auto first = eng::DataFolderLock::acquire(d.path);
    ASSERT_TRUE(first.ok()) << first.error();
    // Another process: the lock is per open file, so a child asks for it.
    pid_t child = ::fork();
    // The child inherits the first lock's open file, but its own acquire opens the folder's lock
    // anew and must be refused. _exit keeps the inherited objects from being destroyed in the
    // child.
    if (child == 0) ::_exit(eng::DataFolderLock::acquire(d.path).ok() ? 1 : 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a second process took the data folder";
    // Destroying the owner releases the lock, so the same process can take it again.
    first->reset();
    EXPECT_TRUE(eng::DataFolderLock::acquire(d.path).ok());
}
