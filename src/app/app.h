#pragma once
// The app: command line, the set of services a runtime needs, the window or headless loop.
// AppContext is the one place that builds a ready runtime, so the app, GUI tests and benches
// share the same set-up.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/device.h"
#include "platform/result.h"
#include "platform/runtime.h"

struct SDL_Window;

namespace eng {
class Localisation;
class Settings;
class SingleInstance;
class SystemServices;
}  // namespace eng

namespace dapple {

class SdlRenderer;
class SdlWindow;

// Screen numbers: the boot screen, the main screen (catalogue and editor), and the start screen
// that shows the engine on its own (a development aid).
constexpr int kBootScreen = 0;
constexpr int kMainScreen = 1;
constexpr int kStartScreen = 2;
// Developer option: the editor alone on the first built-in aircraft (--screen editor).
constexpr int kEditorScreen = 3;

struct CommandLine {
    std::string url;         // a dapple:// link to open
    std::string dataDir;     // --data-dir
    std::string configFile;  // --config
    bool headless = false;
    int frames = 0;          // --frames: stop after this many frames (0: run until quit)
    std::string screenshot;  // --screenshot: PNG of the last frame
    int screen = kBootScreen;  // --screen: the first screen shown
    bool version = false, help = false;
    bool registerUrlHandler = false;  // --register-url-handler
};

struct ParsedCommandLine {
    CommandLine options;
    std::string error;  // not empty: the message for stderr (exit status 2)
    bool ok() const { return error.empty(); }
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);  // without argv[0]
std::string usageText();
std::string versionText();
// What a start that handed over to the running Dapple prints, in the system's language.
constexpr const char* kHandedOverTerm = "App/AlreadyRunning";
std::string handedOverText(const std::filesystem::path& assetDir);

struct AppSetup {
    std::string dataDir, configFile, url;
    bool headless = true;
    int width = 1365, height = 768;  // window size, or the headless surface
    std::unique_ptr<eng::Clock> clock;  // null: manual 1/60 s when headless, real otherwise
    bool readEnvironment = true;        // DAPPLE_* overrides of the configuration
    bool registerScreens = true;        // the app's screen builders, `firstScreen` loaded
    int firstScreen = kBootScreen;
    // Builds the system's services from the configuration; unset: the Linux desktop's
    // (DesktopSystem), wired to the window.
    std::function<std::shared_ptr<eng::SystemServices>(const eng::Config&)> system;
    // Builds the window's renderer; unset: SdlRenderer::forWindow.
    std::function<eng::Result<std::unique_ptr<SdlRenderer>>(SDL_Window*)> renderer;
};

class AppContext {
public:
    static eng::Result<std::unique_ptr<AppContext>> create(AppSetup setup);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    eng::Runtime& runtime() { return *runtime_; }
    const eng::Paths& paths() const { return paths_; }
    const eng::Config& config() const { return *config_; }
    eng::Settings& settings() { return *settings_; }
    eng::Localisation& localisation() { return *localisation_; }
    SdlRenderer& renderer() { return *renderer_; }
    SdlWindow* window() { return window_.get(); }
    bool headless() const { return !window_; }

    // Runs `n` frames (headless: the manual clock steps; window: input is read first).
    void runFrames(int n);
    // Window loop until quit or `maxFrames` (> 0) frames. Without a frame limit it sleeps while
    // nothing moves; with one, frames follow the display rate.
    void runLoop(int maxFrames = 0);
    // What the window shows now, as a PNG file.
    eng::Status saveScreenshot(const std::filesystem::path& file);

    // Screen builders the app knows; later screens register here too.
    static void registerAppScreens(eng::Runtime& rt);

    // Clock seconds until a frame has work (0: now); what the window loop sleeps on.
    double idleSeconds();

    // Stored settings of the window's size (points).
    static constexpr const char* kWindowWidthKey = "window.width";
    static constexpr const char* kWindowHeightKey = "window.height";

private:
    AppContext() = default;
    void rememberWindowSize();
    static std::shared_ptr<eng::SystemServices> desktopServices(AppContext& app);
    double frameSeconds() const;
    eng::Paths paths_;
    std::shared_ptr<eng::Config> config_;
    std::shared_ptr<eng::Settings> settings_;
    std::shared_ptr<eng::Localisation> localisation_;
    std::unique_ptr<SdlWindow> window_;
    std::shared_ptr<SdlRenderer> renderer_;
    std::unique_ptr<eng::Runtime> runtime_;
    bool sdlStarted_ = false;
};

// main(): parses, sets up, runs; returns the exit status.
int runApp(const std::vector<std::string>& args);

}  // namespace dapple
