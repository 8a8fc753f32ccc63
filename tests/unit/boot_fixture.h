/*
 * Runs the start-up sequence inside a test process. SetUp installs scripted services in the
 * runtime and overwrites process-wide state such as the UTC source, the connectivity flags, the
 * server settings and the debug sink; TearDown puts several of these back so that later suites do
 * not inherit them. A test adjusts the services or the stored settings first, then calls boot, and
 * then drives the screen with settle, frames and click. Results are read from the boot panel, the
 * captured log lines and the count of screen 1 loads.
 */
#pragma once
// Screen 0 as the app builds it, headless under the manual clock, with a scripted platform:
// connectivity, whether the game is installed, and every link the app opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_system.h"
#include "http_fixture_server.h"
#include "platform/config.h"
#include "platform/debug.h"
#include "platform/desktop.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "screens/boot_screen.h"
#include "server/API_AP_Info.h"
#include "server/API_Request.h"
#include "server/BootPanel.h"
#include "server/NewDeepLinkingManager.h"

// Sessions are dated relative to this fixed instant: one issued at 11:30 with 3600 seconds to run
// still has half an hour left.
inline const DappleTool::Date kBootNow = DappleTool::makeDate(2024, 5, 10, 12, 0, 0);

// A session record as the game hands it over; `issued` in the server's date form.
inline std::string sessionText(const std::string& issued, const std::string& refresh = "\"ref-1\"",
                               int expiresIn = 3600, const std::string& locale = "en") {
    // The refresh value is pasted in raw, so it must bring its own quotes; that also lets a test
    // pass null. The date and locale are quoted here but not escaped.
    return R"({"access_token":"acc-1","expires_in":)" + std::to_string(expiresIn) + R"(,"refresh_token":)" + refresh +
           R"(,"airlineId":42,"locale":")" + locale + R"(","gameServer":"127.0.0.1","multiplier":7,)" +
           R"("irlDateTime":{"date":")" + issued + R"(","timezone_type":3,"timezone":"UTC"}})";
}

// Standard Base64 with "=" padding, written here so the tests do not lean on the decoder's module.
inline std::string base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // The casts keep bytes above 127 from sign-extending into their neighbours. Three bytes
        // make 24 bits, read as four groups of six from the top: "Man" gives "TWFu".
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        for (int k = 3; k >= 0; --k) out += t[(v >> (6 * k)) & 63];
    }
    // One byte left over gives two characters and two pads ("M" gives "TQ=="), two give three and
    // one ("Ma" gives "TWE="). Empty input or a multiple of three takes neither branch.
    if (i + 1 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

struct BootFixture : ::testing::Test {
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    // The fixture shares ownership of the services, so a test can still change them after SetUp
    // has registered them.
    std::shared_ptr<eng::Settings> store = std::make_shared<eng::Settings>();
    std::shared_ptr<eng::Localisation> loc = std::make_shared<eng::Localisation>();
    std::shared_ptr<eng::DeviceInfo> device = std::make_shared<eng::DeviceInfo>();
    std::shared_ptr<eng::Config> config = std::make_shared<eng::Config>();
    std::vector<std::string> lines;
    int screen1Loads = 0;

    void SetUp() override {
        eng::HttpClient::install(rt);
        rt.platform().set<eng::SystemServices>(system);
        rt.platform().set<eng::Settings>(store);
        rt.platform().set<eng::Localisation>(loc);
        rt.platform().set<eng::DeviceInfo>(device);
        config->set("server.legalPagesUrl", "https://legal.example");
        rt.platform().set<eng::Config>(config);
        // A failure here ends SetUp early and skips the test body, but TearDown still runs.
        ASSERT_TRUE(loc->loadDirectory(std::string(DAPPLE_SOURCE_ASSET_DIR) + "/localisation").ok());
        device->systemLanguage = "English";
        NewDeepLinkingManager::utcNow = [] { return kBootNow; };
        NewDeepLinkingManager::IsConnectedToInternet = false;
        NewDeepLinkingManager::_isCorvaneInstalled = false;
        API_AP_Info::configure("http://127.0.0.1:1", "1_client", "secret");
        API_AP_Info::ALLOWED_GAME_SERVERS.clear();
        eng::Debug::setEnabled(true);
        eng::Debug::setSink([this](const std::string&, const std::string& line) { lines.push_back(line); });
        rt.registerScreen(0, buildBootScreen);
        // A bare node takes the place of the main screen, so reaching it is seen by the counter
        // alone.
        rt.registerScreen(1, [this](eng::Runtime& r) {
            ++screen1Loads;
            r.createNode("MainScreen");
        });
    }
    void TearDown() override {
        API_Request::timeoutSeconds = API_Request::TIMEOUT;
        API_AP_Info::ALLOWED_GAME_SERVERS.clear();
        // The sink captures this fixture, so it must go before the fixture is destroyed.
        eng::Debug::resetSink();
        // The connectivity the boot found is process-wide: later suites start offline again.
        NewDeepLinkingManager::IsConnectedToInternet = false;
        NewDeepLinkingManager::_isCorvaneInstalled = false;
        NewDeepLinkingManager::utcNow = [] {
            // The system clock may tick finer than Ticks, and that narrowing needs an explicit
            // cast.
            return std::chrono::time_point_cast<DappleTool::Ticks>(std::chrono::system_clock::now());
        };
    }

    NewDeepLinkingManager* manager() { return NewDeepLinkingManager::Instance; }
    BootScreen* screen() { return BootScreen::find(rt); }
    bool signInShown() {
        auto* b = BootManager::Instance;
        return b && b->connectButton->activeSelf() && b->tips->activeSelf() && b->disclaimer->activeSelf() &&
               !b->startLoading->activeSelf();
    }
    // Loads screen 0 and runs until the start-up sequence has ended.
    void boot(double wall = 10) {
        rt.loadScreen(0);
        rt.frame();
        // A failed assertion returns from this helper, not from the calling test.
        ASSERT_NE(manager(), nullptr);
        ASSERT_TRUE(runFramesUntil(rt, [&] { return manager()->startupFinished(); }, wall));
    }
    void settle(const std::function<bool()>& until, double wall = 10) {
        ASSERT_TRUE(runFramesUntil(rt, until, wall));
        // Extra frames let work triggered by the condition run before the test looks.
        for (int i = 0; i < 3; ++i) rt.frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) rt.frame();
    }
    bool logged(const std::string& line) {
        // Matches the whole line at info level; a fragment or another level does not count.
        return std::find(lines.begin(), lines.end(), "[info] " + line) != lines.end();
    }

    // A press and release at the centre of a widget, through the runtime's input.
    void click(eng::Node* n) {
        ASSERT_NE(n, nullptr);
        auto* root = eng::UIRoot::of(n);
        ASSERT_NE(root, nullptr);
        auto* w = n->getComponent<eng::Widget>();
        const eng::Vec2 at = root->worldToScreen(w ? w->worldCenter() : n->position().xy());
        // Press and release get a frame each, so they are handled as separate steps.
        for (auto type : {eng::InputType::PointerDown, eng::InputType::PointerUp}) {
            eng::InputEvent e;
            e.type = type;
            e.position = at;
            e.buttonHeld = type == eng::InputType::PointerDown;
            rt.postInput(e);
            rt.frame();
        }
    }
};
