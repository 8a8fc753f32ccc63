// Deep links into the app ("dapple://loginInfos=" + Base64 of a session record), as the system
// hands them over. Only a link that carries a readable session naming an allowed game server may
// change the stored session, what is stored must read back as that session, and the log holds
// printable lines without the session's tokens.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/debug.h"
#include "platform/desktop.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "server/API_AP_Info.h"
#include "server/NewDeepLinkingManager.h"
#include "server/ServerApi.h"
#include "server/UserRecords.h"

namespace {

struct QuietSystem : eng::SystemServices {
    bool isConnected() override { return true; }
    bool IsCorvaneInstalled() override { return true; }
    eng::Status openURL(const std::string&) override { return {}; }
    void setScreenResolution(int, int, bool) override {}
};

struct World {
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    std::shared_ptr<QuietSystem> system = std::make_shared<QuietSystem>();
    std::shared_ptr<eng::Settings> store = std::make_shared<eng::Settings>();
    std::vector<std::string> lines;
    NewDeepLinkingManager* manager = nullptr;

    World() {
        eng::Debug::setEnabled(true);
        eng::Debug::setSink([this](const std::string&, const std::string& line) { lines.push_back(line); });
        rt.platform().set<eng::SystemServices>(system);
        rt.platform().set<eng::Settings>(store);
        // Sessions may name the loopback address (the seeds do) or a subdomain of game.example.
        API_AP_Info::configure("https://127.0.0.1:8743", "1_client", "secret");
        API_AP_Info::ALLOWED_GAME_SERVERS = {"game.example"};
        // No screen is loaded, so a link is only taken in, never followed by a sign-in request.
        manager = rt.createNode("DeepLinks")->addComponent<NewDeepLinkingManager>();
    }
};

std::string base64(const std::uint8_t* p, std::size_t n) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out((n + 2) / 3 * 4, '=');
    for (std::size_t i = 0, o = 0; i < n; i += 3, o += 4) {
        const std::uint32_t v = std::uint32_t(p[i]) << 16 | (i + 1 < n ? std::uint32_t(p[i + 1]) << 8 : 0) |
                                (i + 2 < n ? std::uint32_t(p[i + 2]) : 0);
        out[o] = abc[v >> 18 & 63];
        out[o + 1] = abc[v >> 12 & 63];
        if (i + 1 < n) out[o + 2] = abc[v >> 6 & 63];
        if (i + 2 < n) out[o + 3] = abc[v & 63];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World* world = new World();  // lives for the process: the manager is a singleton
    World& w = *world;
    w.store->DeleteAll();
    w.manager->AuthenticatedUser.reset();
    w.lines.clear();

    // A leading NUL means "the rest is the session text": wrapped here, so the fuzzer reaches the
    // record reader behind the Base64 layer. Anything else is the link as the system passes it.
    const std::string url = size > 0 && data[0] == 0 ? "dapple://loginInfos=" + base64(data + 1, size - 1)
                                                     : std::string(reinterpret_cast<const char*>(data), size);
    w.system->deepLinkActivated(url);

    // Whatever the link held, the log holds printable lines only.
    for (const auto& line : w.lines)
        for (unsigned char c : line) FUZZ_CHECK(c >= 0x20 && c != 0x7f);

    if (!w.store->HasKey(ServerApi::AuthKey)) {
        FUZZ_CHECK(!w.manager->AuthenticatedUser);
        return 0;
    }
    const std::string stored = w.store->GetString(ServerApi::AuthKey);
    auto session = USER::AuthenticatedUser::fromJson(stored);
    FUZZ_CHECK(session.ok());
    FUZZ_CHECK(w.manager->AuthenticatedUser);
    FUZZ_CHECK(w.manager->AuthenticatedUser->toJson() == session->toJson());
    FUZZ_CHECK(w.manager->_authenticationsInfos == stored);
    FUZZ_CHECK(API_AP_Info::IsAllowedGameServer(session->gameServer));

    for (const std::string& secret : {session->access_token, session->refresh_token.value_or("")}) {
        if (secret.size() < 16) continue;
        for (const auto& line : w.lines) FUZZ_CHECK(line.find(secret) == std::string::npos);
    }
    return 0;
}
