/*
 * Asks the desktop portal for files over D-Bus and turns the answer into local paths. openFiles
 * subscribes to the Response signal of a request object and then calls OpenFile. The method reply,
 * taken by onCalled, only confirms the request or reports that the portal is unavailable; the
 * user's choice arrives later as the signal, taken by onResponse. Both end in finish, which runs
 * the caller's callback at most once. None of this moves unless step runs the default GLib main
 * context, which connect arranges through a hook in the runtime's input phase.
 */
#include "file_chooser.h"

#include <gio/gio.h>

#include <atomic>
#include <random>

#include "runtime.h"
#include "strings.h"

namespace eng {

namespace {
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

}  // namespace

std::filesystem::path pathFromFileUri(const std::string& uri) {
    const std::string prefix = "file://";
    if (uri.compare(0, prefix.size(), prefix) != 0) return {};
    std::string rest = uri.substr(prefix.size());
    // "file://localhost/..." and "file:///..." only: another host is not a local file.
    if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/') return {};
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            // Both digits must exist: in "/a%2" the percent sign is at index 2 and the size is 4,
            // so 2 + 2 >= 4 refuses it.
            if (i + 2 >= rest.size()) return {};
            const int hi = hexDigit(rest[i + 1]), lo = hexDigit(rest[i + 2]);
            if (hi < 0 || lo < 0) return {};
            // "%20" is 2 * 16 + 0 = 32, a space.
            const char c = static_cast<char>(hi * 16 + lo);
            // A NUL would end the path early in any system call that takes a C string.
            if (c == '\0') return {};
            out += c;
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            // An unescaped "?" or "#" starts the query or fragment, which is no part of the path.
            // An escaped "%3F" was decoded above and stays in the name.
            break;
        } else {
            out += rest[i];
        }
    }
    return std::filesystem::path(out).lexically_normal();
}

struct PortalFileChooser::Impl {
    GDBusConnection* bus = nullptr;
    Runtime* rt = nullptr;
    int hook = 0;
    // One openFiles call. GLib holds its raw address as callback data for both the signal and the
    // method reply, so it must not move or be freed while either can still arrive.
    struct Request {
        // Null once the chooser has been destroyed; both callbacks test it before they touch the
        // chooser.
        Impl* owner = nullptr;
        std::string path;
        guint subscription = 0;
        std::function<void(const ChooserResult&)> done;
        bool finished = false;
        // Set when the OpenFile reply has come. Until then onCalled still has to receive this
        // object, and the destructor uses the flag to decide who frees it.
        bool callAnswered = false;
    };
    // Held by pointer so that a growing vector does not move the requests whose addresses GLib
    // has.
    std::vector<std::unique_ptr<Request>> requests;

    // Ends a request from whichever side gets here first; a later call returns at once. The
    // subscription goes before the callback runs, so no further signal is asked for.
    void finish(Request& r, const ChooserResult& result) {
        if (r.finished) return;
        r.finished = true;
        if (r.subscription) g_dbus_connection_signal_unsubscribe(bus, r.subscription);
        r.subscription = 0;
        // Moved to a local because the callback may call openFiles again, which erases finished
        // requests, this one included. Nothing may use r after the call.
        auto done = std::move(r.done);
        if (done) done(result);
    }

    static void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
        auto* r = static_cast<Request*>(data);
        if (!r->owner) return;
        ChooserResult result;
        // Any value but 0 means nothing was chosen. Starting at 2 makes a signal of an unexpected
        // type end as Cancelled, the default outcome.
        guint32 response = 2;
        GVariant* results = nullptr;
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) g_variant_get(parameters, "(u@a{sv})", &response, &results);
        if (response == 0 && results) {
            const gchar** uris = nullptr;
            // "^a&s" allocates only the array; the strings still belong to results. Hence a plain
            // g_free, and results is released only after the loop.
            if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris) {
                for (const gchar** u = uris; *u; ++u) {
                    auto p = pathFromFileUri(*u);
                    if (!p.empty()) result.files.push_back(p);
                }
                g_free(uris);
            }
            // An accepted dialog whose URIs are all non-local leaves no files and counts as
            // Cancelled, so Chosen always comes with at least one path.
            result.outcome = result.files.empty() ? ChooserResult::Outcome::Cancelled : ChooserResult::Outcome::Chosen;
        }
        if (results) g_variant_unref(results);
        r->owner->finish(*r, result);
    }

    static void onCalled(GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Request*>(data);
        GError* err = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err);
        if (!r->owner) {  // the chooser has gone; the request was left for this reply
            if (reply) g_variant_unref(reply);
            if (err) g_error_free(err);
            delete r;
            return;
        }
        r->callAnswered = true;
        // No reply covers a missing portal as well as a timed-out call; the caller can then fall
        // back to another chooser.
        if (!reply) {
            ChooserResult result;
            result.outcome = ChooserResult::Outcome::Unavailable;
            result.problem = err ? err->message : "no reply";
            if (err) g_error_free(err);
            r->owner->finish(*r, result);
            return;
        }
        // Older portals answer on another path than the one asked for: follow theirs.
        const gchar* handle = nullptr;
        // "&o" borrows the string from reply, so it is copied into r->path before reply is
        // released.
        g_variant_get(reply, "(&o)", &handle);
        if (handle && r->path != handle && !r->finished) {
            g_dbus_connection_signal_unsubscribe(r->owner->bus, r->subscription);
            r->path = handle;
            r->subscription = g_dbus_connection_signal_subscribe(r->owner->bus, kPortal, "org.freedesktop.portal.Request",
                                                                 "Response", r->path.c_str(), nullptr,
                                                                 G_DBUS_SIGNAL_FLAGS_NONE, onResponse, r, nullptr);
        }
        g_variant_unref(reply);
    }
};

// Opens the bus in two blocking steps, address and then connection; a failure in either returns
// null. The chooser keeps a pointer to rt and uses it in its destructor, so rt must outlive it.
std::shared_ptr<PortalFileChooser> PortalFileChooser::connect(Runtime& rt) {
    GError* err = nullptr;
    // A connection of our own: the shared one would end the process when the bus goes away.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    GDBusConnection* bus = nullptr;
    if (address) {
        // The message bus flag makes GLib register with the bus and obtain the unique name from
        // which openFiles builds its request path.
        bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &err);
        g_free(address);
    }
    if (!bus) {
        if (err) g_error_free(err);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    auto chooser = std::shared_ptr<PortalFileChooser>(new PortalFileChooser());
    chooser->impl_ = std::make_unique<Impl>();
    chooser->impl_->bus = bus;
    chooser->impl_->rt = &rt;
    chooser->impl_->hook = rt.addPhaseHook(Phase::Input, [] { step(); });
    return chooser;
}

PortalFileChooser::~PortalFileChooser() {
    if (!impl_) return;
    if (impl_->rt && impl_->hook) impl_->rt->removePhaseHook(impl_->hook);
    for (auto& r : impl_->requests) {
        if (r->subscription) g_dbus_connection_signal_unsubscribe(impl_->bus, r->subscription);
        r->subscription = 0;
        r->owner = nullptr;
        // A call still waiting for its reply keeps its request; the reply frees it.
        if (!r->callAnswered) (void)r.release();
    }
    if (impl_->bus) g_object_unref(impl_->bus);
}

// Never blocks: the loop stops as soon as nothing is ready, and after 16 rounds at the latest, so
// a busy bus cannot hold up a frame.
void PortalFileChooser::step() {
    for (int i = 0; i < 16 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

void PortalFileChooser::openFiles(const std::string& title, const std::vector<ChooserFilter>& filters, bool multiple,
                                  std::function<void(const ChooserResult&)> done) {
    // Finished requests are dropped here, never inside their own callback.
    std::erase_if(impl_->requests, [](const auto& r) { return r->finished; });
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const std::string token = "dapple" + std::to_string(rd() % 1000000) + "_" + std::to_string(++counter);
    // The portal derives the request path from the caller's bus name and token. The name ":1.42"
    // becomes "1_42", so with token "dapple4711_1" the path ends in "/request/1_42/dapple4711_1".
    // The path must be known now, to subscribe before calling.
    std::string sender = g_dbus_connection_get_unique_name(impl_->bus) ? g_dbus_connection_get_unique_name(impl_->bus) : "";
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    auto r = std::make_unique<Impl::Request>();
    r->owner = impl_.get();
    r->done = std::move(done);
    r->path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    // Subscribed before the call, so a quick answer is not missed.
    r->subscription = g_dbus_connection_signal_subscribe(impl_->bus, kPortal, "org.freedesktop.portal.Request", "Response",
                                                         r->path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                         Impl::onResponse, r.get(), nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(multiple));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    if (!filters.empty()) {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(us))"));
        for (const auto& f : filters) {
            GVariantBuilder patterns;
            g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
            // The 1 tags the pattern as a MIME type rather than a file name glob.
            for (const auto& m : f.mimeTypes) g_variant_builder_add(&patterns, "(us)", 1u, m.c_str());
            g_variant_builder_add(&list, "(sa(us))", f.name.c_str(), &patterns);
        }
        g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&list));
    }
    // Taken before the move, which leaves r null.
    Impl::Request* raw = r.get();
    impl_->requests.push_back(std::move(r));
    // The 10000 ms limit covers only the reply that names the request. The user may take longer to
    // choose, since the choice comes as a signal.
    g_dbus_connection_call(impl_->bus, kPortal, kPortalPath, "org.freedesktop.portal.FileChooser", "OpenFile",
                           g_variant_new("(ssa{sv})", "", title.c_str(), &options), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, Impl::onCalled, raw);
}

}  // namespace eng
