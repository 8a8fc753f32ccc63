/*
 * Starts the server side in two steps around the creation of the runtime. handOverIfRunning tries
 * to take the single-instance socket and parks it in a static holder; installServerServices later
 * moves it from there to the runtime, after the HTTP client, the request settings and the system
 * services are in place.
 */
#include "server_setup.h"

#include <memory>

#include "API_AP_Info.h"
#include "API_Request.h"
#include "Debug.h"
#include "platform/config.h"
#include "platform/desktop.h"
#include "platform/http.h"
#include "platform/runtime.h"

namespace {

// The socket taken before the runtime exists, waiting for installServerServices.
std::shared_ptr<eng::SingleInstance>& heldInstance() {
    static std::shared_ptr<eng::SingleInstance> held;
    return held;
}

}  // namespace

int handOverIfRunning(const std::string& url, const std::filesystem::path& socketPath) {
    // Three outcomes: an error, a socket that is now ours, or null when another process holds it.
    auto acquired = eng::SingleInstance::acquire(socketPath);
    if (!acquired) {
        Debug::LogWarning("Single instance: " + acquired.error() + "; links from other processes will not arrive");
        return -1;
    }
    if (*acquired) {
        heldInstance() = std::shared_ptr<eng::SingleInstance>(std::move(*acquired));
        return -1;
    }
    // Another Dapple listens: it gets the link, or is asked to come to the front, and this one ends.
    if (auto s = eng::SingleInstance::handOver(socketPath, url); !s) {
        Debug::LogWarning("Could not hand over to the running Dapple (" + s.error() + "); starting here");
        // Nothing was parked on this path, so installServerServices will find no socket to attach.
        return -1;
    }
    return 0;
}

void installServerServices(eng::Runtime& rt, const eng::Config& config, const std::string& launchUrl) {
    auto& platform = rt.platform();
    // A client that is already registered is kept, and the configured options are then not applied
    // to it.
    if (!platform.get<eng::HttpClient>()) eng::HttpClient::install(rt, eng::HttpClient::optionsFrom(config));
    API_AP_Info::configure(config);
    API_Request::timeoutSeconds = config.number("server.requestTimeout", API_Request::TIMEOUT);

    auto* system = platform.get<eng::SystemServices>();
    if (!system) {
        auto desktop = std::make_shared<eng::DesktopSystem>(config);
        system = desktop.get();
        platform.set<eng::SystemServices>(std::static_pointer_cast<eng::SystemServices>(desktop));
    }
    // Applies to services set beforehand as well; an empty link leaves their launchURL untouched.
    if (!launchUrl.empty()) system->launchURL = launchUrl;

    // The move empties the holder, so a second call attaches nothing.
    if (auto held = std::move(heldInstance())) eng::SingleInstance::attach(rt, std::move(held));
}
