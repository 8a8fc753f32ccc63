// The desktop portal's file chooser against a stand-in portal on a private session bus, and the
// in-app browser's listing.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/file_chooser.h"
#include "platform/runtime.h"
#include "platform/ui/file_browser.h"

// POSIX leaves this declaration to the program. posix_spawnp below passes it on, so the daemon
// starts with the test's own environment.
extern char** environ;
namespace fs = std::filesystem;

// Each row is decoded and compared as a string, where a refused URI gives an empty path. Percent
// escapes become bytes (%20 a space, %C3%A9 the two UTF-8 bytes of é), an empty host and localhost
// both count as local, and ".." is resolved, so /tmp/../etc/x.png gives /etc/x.png. Another host,
// another scheme, a cut-off or non-hex escape and an encoded NUL are refused.
TEST(FileChooser, FileUrisBecomeLocalPaths) {
    struct Case {
        const char* uri;
        const char* path;  // "" : refused
    } cases[] = {
        {"file:///home/a/My%20Pictures/logo.png", "/home/a/My Pictures/logo.png"},
        {"file://localhost/tmp/x.jpg", "/tmp/x.jpg"},
        {"file:///tmp/caf%C3%A9.png", "/tmp/caf\xC3\xA9.png"},
        {"file:///tmp/../etc/x.png", "/etc/x.png"},
        {"file://otherhost/tmp/x.png", ""},
        {"https://example.org/x.png", ""},
        {"file:///tmp/bad%2", ""},
        {"file:///tmp/nul%00.png", ""},
        {"file:///tmp/%zz.png", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::pathFromFileUri(c.uri).string(), c.path) << c.uri;
}

TEST(FileBrowser, FoldersFirstThenPicturesByName) {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable string, and tmpl holds the real
    // folder name afterwards.
    std::string tmpl = ::testing::TempDir() + "dapple-browser-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "zeta");
    fs::create_directories(dir / "Alpha");
    fs::create_directories(dir / ".hidden");
    // The names probe the filter: b.PNG must match ".png" despite its case, .secret.png is left
    // out as a dot file, and d.png.txt fails because its last extension is what counts.
    for (const char* n : {"b.PNG", "a.jpeg", "c.jpg", "notes.txt", ".secret.png", "d.png.txt"})
        std::ofstream(dir / n) << "x";
    std::vector<std::string> names;
    // A leading "/" marks folders in the collected names, so a single comparison checks order,
    // kind and filtering together.
    for (const auto& e : eng::listForBrowser(dir, {".png", ".jpg", ".jpeg"}))
        names.push_back((e.folder ? "/" : "") + e.path.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"/Alpha", "/zeta", "a.jpeg", "b.PNG", "c.jpg"}));
    EXPECT_TRUE(eng::listForBrowser(dir / "missing", {".png"}).empty());
    fs::remove_all(dir);
}

namespace {

// A private session bus (dbus-daemon) for the length of a test.
struct PrivateBus {
    // Zero means that no daemon runs; the read loop and the destructor both test for it.
    pid_t pid = 0;
    // An empty address after construction is how the test learns that the daemon did not start.
    std::string address, previous;
    bool hadPrevious = false;
    PrivateBus() {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's standard output becomes the pipe's write end, which is where
        // --print-address=1 sends the address.
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        // With --nofork the daemon stays the spawned process, so pid is the one to signal and wait
        // for.
        std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
        // argv points into the strings of args, so args must stay alive and unchanged until the
        // spawn call returns. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "dbus-daemon", &fa, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&fa);
        // The parent must drop its copy of the write end before reading. Otherwise a daemon that
        // exits without printing would leave read blocked, since end of file comes once every
        // writer has closed.
        close(out[1]);
        char buf[512];
        std::string line;
        ssize_t n;
        while (pid && line.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0) line.append(buf, n);
        close(out[0]);
        // The address may arrive in several reads, so the loop above collects up to the first
        // newline; the part before it is kept.
        address = line.substr(0, line.find('\n'));
        // The old value is copied into a string because the setenv below may invalidate the
        // pointer that getenv returned.
        if (const char* p = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            hadPrevious = true;
            previous = p;
        }
        // Set before the chooser connects, so that a session bus lookup through the environment
        // lands on this private daemon and not on the user's desktop.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~PrivateBus() {
        if (hadPrevious) setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
        else unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (pid) {
            // Waiting after the signal reaps the child, so no zombie stays behind and the daemon
            // is gone when the destructor returns.
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The stand-in portal: answers OpenFile with a request handle, then its Response.
struct FakePortal {
    GDBusConnection* conn = nullptr;
    // The registration id from GDBus; zero means nothing was registered, and the destructor then
    // skips unregistering.
    guint object = 0;
    guint32 response = 0;  // 0 chosen, 1 cancelled
    std::vector<std::string> uris;
    std::string title, filterMime;
    bool multiple = false;

    // Handles one OpenFile call: it records what the chooser asked for, returns the request
    // handle, then emits Response on that handle with the scripted answer. GDBus invokes it from
    // the main context of the thread that registered the object, so it runs while that context is
    // being iterated.
    static void call(GDBusConnection* c, const gchar* sender, const gchar*, const gchar*, const gchar*,
                     GVariant* params, GDBusMethodInvocation* inv, gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        const gchar *parent = nullptr, *title = nullptr;
        GVariant* options = nullptr;
        // "&s" borrows the strings from params, while "@a{sv}" hands over a new reference that is
        // released further down.
        g_variant_get(params, "(&s&s@a{sv})", &parent, &title, &options);
        self->title = title;
        const gchar* token = "t";
        g_variant_lookup(options, "handle_token", "&s", &token);
        gboolean multiple = FALSE;
        g_variant_lookup(options, "multiple", "b", &multiple);
        self->multiple = multiple;
        if (GVariant* filters = g_variant_lookup_value(options, "filters", G_VARIANT_TYPE("a(sa(us))"))) {
            GVariantIter* it = nullptr;
            const gchar* name = nullptr;
            GVariantIter* pats = nullptr;
            g_variant_get(filters, "a(sa(us))", &it);
            // Reads just the first pattern of the first filter. For the filter that ask sends,
            // with image/png and image/jpeg, filterMime becomes "image/png".
            if (g_variant_iter_next(it, "(&sa(us))", &name, &pats)) {
                guint32 kind = 0;
                const gchar* mime = nullptr;
                if (g_variant_iter_next(pats, "(u&s)", &kind, &mime)) self->filterMime = mime;
                g_variant_iter_free(pats);
            }
            g_variant_iter_free(it);
            g_variant_unref(filters);
        }
        g_variant_unref(options);
        // Builds the handle path in the portal's convention: the caller's unique name without its
        // colon and with dots as underscores, then the token. A sender ":1.42" with token "t"
        // gives .../request/1_42/t. The caller can work out the same path in advance and listen
        // there before the answer comes.
        std::string s = sender + 1;
        for (char& ch : s)
            if (ch == '.') ch = '_';
        const std::string path = std::string("/org/freedesktop/portal/desktop/request/") + s + "/" + token;
        g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", path.c_str()));
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
        // With no URIs the key is left out of the results altogether, as opposed to being sent as
        // an empty list.
        if (!self->uris.empty()) {
            std::vector<const gchar*> list;
            for (auto& u : self->uris) list.push_back(u.c_str());
            list.push_back(nullptr);
            g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(list.data(), -1));
        }
        // Sent after the handle has been returned, and addressed to the caller alone. Building the
        // tuple consumes the results builder.
        g_dbus_connection_emit_signal(c, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(ua{sv})", self->response, &results), nullptr);
    }

    explicit FakePortal(const std::string& address) {
        // A connection of its own gives the portal a unique bus name separate from the chooser's.
        // The message bus flag makes GDBus perform the Hello exchange that assigns that name.
        conn = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!conn) return;
        g_dbus_connection_set_exit_on_close(conn, FALSE);
        static const char* xml =
            "<node><interface name='org.freedesktop.portal.FileChooser'><method name='OpenFile'>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
            "<arg type='o' direction='out'/></method></interface></node>";
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {call, nullptr, nullptr, {}};
        // The object is registered before the well-known name is requested, so whoever finds the
        // name also finds the object behind it.
        object = g_dbus_connection_register_object(conn, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable,
                                                   this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        GVariant* r = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (r) g_variant_unref(r);
    }
    ~FakePortal() {
        if (conn) {
            // Unregistered first, because the registration holds a pointer to this object.
            if (object) g_dbus_connection_unregister_object(conn, object);
            g_dbus_connection_close_sync(conn, nullptr, nullptr);
            g_object_unref(conn);
        }
    }
};

// Turns the asynchronous chooser into a blocking call: it opens the dialog, then steps frames
// until the callback has stored its result. After ten real seconds it gives up, records a test
// failure and returns a default result.
eng::ChooserResult ask(eng::Runtime& rt, eng::PortalFileChooser& chooser) {
    eng::ChooserResult got;
    bool done = false;
    chooser.openFiles("Choose a picture", {{"Pictures", {"image/png", "image/jpeg"}}}, true,
                      [&](const eng::ChooserResult& r) {
                          got = r;
                          done = true;
                      });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < end) {
        rt.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(done);
    return got;
}

}  // namespace

TEST(FileChooser, ThePortalAnswersWithTheChosenFiles) {
    // Declared first, so it is destroyed last: the daemon outlives the portal, the chooser and the
    // runtime that use it.
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    auto chooser = eng::PortalFileChooser::connect(rt);
    ASSERT_TRUE(chooser);
    {
        // No portal on the bus: the caller falls back to its own browser.
        const auto none = ask(rt, *chooser);
        EXPECT_EQ(none.outcome, eng::ChooserResult::Outcome::Unavailable);
        EXPECT_FALSE(none.problem.empty());
    }
    // The portal appears after the chooser has already failed once, so the next ask also shows
    // that one unavailable answer does not stick.
    FakePortal portal(bus.address);
    ASSERT_TRUE(portal.conn);
    // The https entry cannot become a local path. It is dropped while its neighbours are kept, so
    // three URIs yield two files in their original order.
    portal.uris = {"file:///home/p/My%20Pictures/logo.png", "https://elsewhere/x.png", "file:///tmp/b.jpg"};
    const auto chosen = ask(rt, *chooser);
    ASSERT_EQ(chosen.outcome, eng::ChooserResult::Outcome::Chosen);
    EXPECT_EQ(chosen.files, (std::vector<fs::path>{"/home/p/My Pictures/logo.png", "/tmp/b.jpg"}));
    EXPECT_EQ(portal.title, "Choose a picture");
    EXPECT_EQ(portal.filterMime, "image/png");
    EXPECT_TRUE(portal.multiple);
    portal.response = 1;
    portal.uris.clear();
    EXPECT_EQ(ask(rt, *chooser).outcome, eng::ChooserResult::Outcome::Cancelled);
}
