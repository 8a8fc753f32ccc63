/*
 * Turns a command line into a running painter window, or a headless run, and tears it down again.
 * runApp parses the arguments, answers the ones that only print or register something, tries to
 * hand a link to a Dapple already on the same data folder, and otherwise has AppContext::create
 * build paths, configuration, settings, renderer and runtime. The pieces meet in the runtime's
 * platform table, where components look services up by type. runLoop or runFrames then drives pump
 * and frame in turn, and a screenshot is taken while the context still lives. Creation and
 * teardown order matter: services hold a raw window handle, so the runtime goes before the
 * renderer and the window.
 */
#include "app/sdl_clipboard.h"
#include "platform/file_chooser.h"
#include "app/sdl_cursor.h"
#include "app/app.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>
#include <iostream>

#include "app/sdl_renderer.h"
#include "app/sdl_window.h"
#include "platform/debug.h"
#include "platform/desktop.h"
#include "platform/http.h"
#include "platform/image_codec.h"
#include "platform/localisation.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/ui/scene_drawer.h"
#include "platform/ui/sprite.h"
#include "screens/boot_screen.h"
#include "screens/editor_screen.h"
#include "screens/main_screen.h"
#include "server/server_setup.h"
#include "screens/start_screen.h"

#ifndef DAPPLE_VERSION
// Stands in when the build defines no version: --version then prints "dapple 0".
#define DAPPLE_VERSION "0"
#endif

namespace dapple {
namespace {

// SIGUSR1 ends a run as the end of --frames does: no questions, the screenshot written. Scripts
// that drive the window end it this way once they have seen what they waited for.
volatile std::sig_atomic_t gScriptedEnd = 0;
// A signal may arrive in the middle of anything, so the handler only sets a flag; runLoop looks at
// it after each frame and does the real work of ending there.
extern "C" void onScriptedEnd(int) { gScriptedEnd = 1; }

// True for a name of at least one character followed by .png in any case: "a.PNG" passes, while a
// bare ".png" is too short at four characters.
bool endsWithPng(const std::string& s) {
    if (s.size() < 5) return false;
    std::string tail = s.substr(s.size() - 4);
    // The unsigned char parameter matters: std::tolower is undefined for the negative values that
    // bytes above 127 have where char is signed.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".png";
}

}  // namespace

std::string usageText() {
    return "Usage: dapple [URL] [options]\n"
           "Paint liveries for the aircraft of Corvane.\n"
           "\n"
           "  URL                    a dapple:// link to open (handed to a running Dapple if there is one)\n"
           "  --data-dir DIR         keep data and settings in DIR (also DAPPLE_DATA_DIR)\n"
           "  --config FILE          read configuration overrides from FILE\n"
           "  --headless             render without a display\n"
           "  --frames N             stop after N frames\n"
           "  --screenshot FILE.png  write what the window shows after the last frame (or on SIGUSR1)\n"
           "  --screen NAME          first screen: boot (default), main, editor or start\n"
           "  --register-url-handler make this dapple the handler of dapple:// links\n"
           "  --version              print the version and exit\n"
           "  --help                 print this help and exit\n";
}

// Builds its own localisation because the process that hands over ends before any AppContext
// exists. The load result is ignored on purpose: get gives the term itself back when no text was
// loaded, and the last line swaps that for an English sentence.
std::string handedOverText(const std::filesystem::path& assetDir) {
    eng::Localisation loc;
    (void)loc.loadDirectory(assetDir / "localisation");
    if (std::string code = eng::Localisation::codeFor(eng::DeviceInfo::detect().systemLanguage); !code.empty())
        loc.setLanguage(code);
    std::string text = loc.get(kHandedOverTerm);
    // Without the assets the term itself would show.
    return text == kHandedOverTerm ? "Dapple is already running: brought its window to the front" : text;
}

std::string versionText() { return std::string("dapple ") + DAPPLE_VERSION + "\n"; }

// Reads the arguments from left to right and stops at the first mistake, with the message in
// error. An option given twice keeps its last value, but a second URL is refused. The order of the
// branches matters: anything that starts with a dash and matched no option is an error, and only
// what remains is tried as a link.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine out;
    CommandLine& o = out.options;
    // Gives back a copy of the result with the message in it. Options read before the mistake are
    // still set in that copy, so a caller has to look at ok() before using them.
    auto fail = [&](std::string msg) {
        out.error = std::move(msg);
        return out;
    };
    bool framesGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool inlineValue = false;
        // Only words that start with two dashes are split at the first equals sign, so a link with
        // "=" in its query stays whole. "--frames=3" becomes the option "--frames" with the inline
        // value "3".
        if (a.rfind("--", 0) == 0) {
            if (auto eq = a.find('='); eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                inlineValue = true;
            }
        }
        // Takes the inline value if there was one, else the next argument, which it steps over by
        // moving i so that the outer loop does not read it as an option. An empty value counts as
        // missing in both forms: "--data-dir=" fails just as "--data-dir" at the end of the line
        // does.
        auto takeValue = [&](const char* what) -> bool {
            if (inlineValue) return !value.empty();
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            (void)what;
            return !value.empty();
        };
        auto noValue = [&] { return !inlineValue; };

        if (a == "--help" || a == "-h") {
            if (!noValue()) return fail("--help takes no value");
            o.help = true;
        } else if (a == "--version") {
            if (!noValue()) return fail("--version takes no value");
            o.version = true;
        } else if (a == "--register-url-handler") {
            if (!noValue()) return fail("--register-url-handler takes no value");
            o.registerUrlHandler = true;
        } else if (a == "--headless") {
            if (!noValue()) return fail("--headless takes no value");
            o.headless = true;
        } else if (a == "--data-dir") {
            if (!takeValue("DIR")) return fail("--data-dir needs a folder");
            o.dataDir = value;
        } else if (a == "--config") {
            if (!takeValue("FILE")) return fail("--config needs a file");
            o.configFile = value;
        } else if (a == "--frames") {
            if (!takeValue("N")) return fail("--frames needs a number of frames");
            int n = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            // from_chars stops at the first character that is no digit, so the end pointer has to
            // be compared too: "12x" reads 12 but leaves p at the "x" and is refused. A number too
            // large for int comes back as an error code.
            if (ec != std::errc() || p != value.data() + value.size() || n < 1 || n > 1000000)
                return fail("--frames: '" + value + "' is not a number of frames from 1 to 1000000");
            o.frames = n;
            framesGiven = true;
        } else if (a == "--screenshot") {
            if (!takeValue("FILE")) return fail("--screenshot needs a file name");
            if (!endsWithPng(value)) return fail("--screenshot: '" + value + "' must be a .png file");
            o.screenshot = value;
        } else if (a == "--screen") {
            if (!takeValue("NAME")) return fail("--screen needs a name: boot, main, editor or start");
            if (value == "boot") o.screen = kBootScreen;
            else if (value == "main") o.screen = kMainScreen;
            else if (value == "editor") o.screen = kEditorScreen;
            else if (value == "start") o.screen = kStartScreen;
            else return fail("--screen: '" + value + "' is not one of boot, main, editor, start");
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option '" + a + "'");
        } else {
            if (!o.url.empty()) return fail("only one URL can be given ('" + o.url + "', '" + a + "')");
            if (!eng::isAcceptableLink(a)) return fail("'" + a + "' is not a dapple:// link");
            o.url = a;
        }
    }
    // Without a display nothing would ever end the loop.
    if (o.headless && !framesGiven) o.frames = 1;
    return out;
}

// ---------------------------------------------------------------------------------------------

void AppContext::registerAppScreens(eng::Runtime& rt) {
    rt.registerScreen(kBootScreen, buildBootScreen);
    rt.registerScreen(kMainScreen, buildMainScreen);
    rt.registerScreen(kEditorScreen, buildEditorScreen);
    rt.registerScreen(kStartScreen, buildStartScreen);
}

// Builds the context step by step, and each later step relies on earlier ones: settings need the
// paths, the window size needs the settings, the runtime's screen size needs the renderer. On an
// error the half-built context is destroyed on the way out, so the destructor must cope with a
// runtime, renderer or window that was never made.
eng::Result<std::unique_ptr<AppContext>> AppContext::create(AppSetup setup) {
    std::unique_ptr<AppContext> app(new AppContext());
    app->paths_ = eng::Paths::resolve(setup.dataDir);
    if (auto s = app->paths_.createDirectories(); !s) return eng::Error{"cannot create the data folders: " + s.error()};
    // Two processes must never write one "Saves" folder or settings file.
    auto folderLock = eng::DataFolderLock::acquire(app->paths_.dataDir);
    if (!folderLock) return eng::Error{folderLock.error()};

    std::vector<std::filesystem::path> overrides{app->paths_.configDir / "config.json"};
    if (!setup.configFile.empty()) {
        std::error_code ec;
        // A file named by the caller has to exist, while the user's own config.json is put in the
        // list unchecked.
        if (!std::filesystem::is_regular_file(setup.configFile, ec))
            return eng::Error{"configuration file '" + setup.configFile + "' cannot be read"};
        overrides.push_back(setup.configFile);
    }
    auto config = eng::Config::load(app->paths_.assetDir / "config.json", overrides, setup.readEnvironment);
    if (!config) return eng::Error{"configuration: " + config.error()};
    app->config_ = std::make_shared<eng::Config>(std::move(*config));

    app->settings_ = std::make_shared<eng::Settings>(app->paths_.configDir / "settings.json");
    // Trouble with the settings, like trouble with the localisation below, is only logged and the
    // start goes on; a configuration that fails to load ends it.
    if (!app->settings_->loadProblem().empty()) eng::Debug::LogWarning(app->settings_->loadProblem());

    app->localisation_ = std::make_shared<eng::Localisation>();
    if (auto s = app->localisation_->loadDirectory(app->paths_.assetDir / "localisation"); !s)
        eng::Debug::LogWarning("localisation: " + s.error());

    auto device = std::make_shared<eng::DeviceInfo>(eng::DeviceInfo::detect());
    // The system's language until the boot screen picks the session's.
    if (std::string code = eng::Localisation::codeFor(device->systemLanguage); !code.empty())
        app->localisation_->setLanguage(code);

    // SDL: a window, or a software surface that needs no display.
    int outW = setup.width, outH = setup.height;
    // Headless leaves window_ null, and the rest of the class takes that null as the sign that
    // there is no desktop: no event pump, cursor, clipboard or remembered size.
    if (setup.headless) {
        auto r = SdlRenderer::headless(setup.width, setup.height);
        if (!r) return eng::Error{r.error()};
        app->renderer_ = std::move(*r);
    } else {
        // Set before the window is opened, so that SDL_Quit also runs when opening fails halfway.
        app->sdlStarted_ = true;
        WindowOptions wo;
        // The size the user left the window at, else the wanted one; fitted to the display.
        wo.width = app->settings_->GetInt(kWindowWidthKey, setup.width);
        wo.height = app->settings_->GetInt(kWindowHeightKey, setup.height);
        auto w = SdlWindow::open(wo);
        if (!w) return eng::Error{w.error()};
        app->window_ = std::move(*w);
        SDL_Window* handle = app->window_->handle();
        auto r = setup.renderer ? setup.renderer(handle) : SdlRenderer::forWindow(handle);
        if (!r) return eng::Error{r.error()};
        app->renderer_ = std::move(*r);
        // What the renderer reports replaces the size asked for, since the window may have been
        // fitted to the display; the device info and the runtime below both get this size.
        const eng::Vec2 out = app->renderer_->outputSize();
        outW = static_cast<int>(out.x);
        outH = static_cast<int>(out.y);
        app->window_->setOutputSize(out);
        eng::Debug::Log("renderer: " + app->renderer_->rendererName() +
                        (app->renderer_->hasVsync() ? ", vsync" : ", no vsync"));
    }
    device->screenWidth = outW;
    device->screenHeight = outH;

    std::unique_ptr<eng::Clock> clock = std::move(setup.clock);
    // A clock handed in by the caller wins. Otherwise a headless run gets a manual clock made with
    // a sixtieth of a second, so its animation does not depend on how fast the machine draws.
    if (!clock) {
        if (setup.headless) clock = std::make_unique<eng::ManualClock>(1.0 / 60);
        else clock = std::make_unique<eng::RealClock>();
    }
    app->runtime_ = std::make_unique<eng::Runtime>(std::move(clock));
    eng::Runtime& rt = *app->runtime_;
    rt.setScreenSize({static_cast<float>(outW), static_cast<float>(outH)});

    auto& pf = rt.platform();
    pf.set<eng::Paths>(std::make_shared<eng::Paths>(app->paths_));
    pf.set<eng::DataFolderLock>(std::move(*folderLock));
    pf.set<eng::Config>(app->config_);
    pf.set<eng::Settings>(app->settings_);
    pf.set<eng::Localisation>(app->localisation_);
    pf.set<eng::DeviceInfo>(device);
    pf.set<eng::FontLibrary>(std::make_shared<eng::FontLibrary>(app->config_->string("ui.font", "DejaVu Sans")));
    pf.set<eng::AtlasLibrary>(std::make_shared<eng::AtlasLibrary>(app->paths_.assetDir));
    pf.set<eng::Renderer>(std::static_pointer_cast<eng::Renderer>(app->renderer_));
    // Without a window neither service is registered, so code that asks the platform for them has
    // to expect none.
    if (app->window_) {
        pf.set<eng::CursorControl>(std::static_pointer_cast<eng::CursorControl>(std::make_shared<SdlCursor>()));
        pf.set<eng::Clipboard>(std::static_pointer_cast<eng::Clipboard>(std::make_shared<SdlClipboard>()));
    }
    // desktopServices reads the window and the runtime from the context, so this has to come after
    // both are in place. The launch link is set on whichever services object results, the caller's
    // or the desktop one.
    std::shared_ptr<eng::SystemServices> services = setup.system ? setup.system(*app->config_) : desktopServices(*app);
    services->launchURL = setup.url;
    pf.set<eng::SystemServices>(std::move(services));
    installServerServices(rt, *app->config_, setup.url);

    // A caller that turns this off gets a runtime with its services but no screen registered or
    // loaded here.
    if (setup.registerScreens) {
        registerAppScreens(rt);
        rt.loadScreen(setup.firstScreen);
        // Screens load at the end of a frame: this one brings screen 0 in without moving the clock.
        rt.frame(0);
    }
    return app;
}

std::shared_ptr<eng::SystemServices> AppContext::desktopServices(AppContext& app) {
    auto system = std::make_shared<eng::DesktopSystem>(*app.config_);
    if (SdlWindow* w = app.window_.get()) {
#ifndef DAPPLE_WEB  // the desktop portal speaks D-Bus; a page has none
        eng::Runtime& rt = *app.runtime_;
        // When no chooser comes back from the portal, none is registered and the start goes on.
        if (auto chooser = eng::PortalFileChooser::connect(rt))
            rt.platform().set<eng::FileChooser>(std::static_pointer_cast<eng::FileChooser>(chooser));
#endif
        // Both callbacks below keep this raw handle. It stays good because the destructor drops
        // the runtime, which holds these services, before it closes the window.
        SDL_Window* handle = w->handle();
        // The tablet list asks for another resolution; a desktop window takes it as its size.
        system->onResolution = [handle](int width, int height, bool fullScreen) {
            // Full screen here keeps the desktop's own resolution, so the size asked for is used
            // only when windowed, and only after full screen has been left.
            SDL_SetWindowFullscreen(handle, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            if (!fullScreen && width > 0 && height > 0) SDL_SetWindowSize(handle, width, height);
        };
        system->raiseRequested.add([handle] {
            eng::Debug::Log("Another start handed over: the window comes to the front");
            SDL_RestoreWindow(handle);
            SDL_RaiseWindow(handle);
        });
    }
    return system;
}

AppContext::~AppContext() {
    // Has to come first: it asks the window for its size, and the window is gone a few lines
    // further down.
    rememberWindowSize();
    // The scene goes first (its components may still use services), then SDL's objects.
    runtime_.reset();
    renderer_.reset();
    window_.reset();
    if (sdlStarted_) SDL_Quit();
}

// Runs up to n frames back to back with no pacing, and fewer if something asks to quit; the
// request is looked at before each frame, so n of zero draws nothing.
void AppContext::runFrames(int n) {
    for (int i = 0; i < n && !runtime_->quitRequested(); ++i) {
        if (window_) window_->pump(*runtime_);
        runtime_->frame();
    }
}

void AppContext::rememberWindowSize() {
    if (!window_ || !settings_) return;
    const eng::Vec2 now = window_->windowPoints();
    const int w = static_cast<int>(now.x), h = static_cast<int>(now.y);
    // A size of zero or less is not worth restoring at the next start, so the stored one is kept.
    if (w <= 0 || h <= 0) return;
    if (settings_->GetInt(kWindowWidthKey) == w && settings_->GetInt(kWindowHeightKey) == h) return;
    settings_->SetInt(kWindowWidthKey, w);
    settings_->SetInt(kWindowHeightKey, h);
}

double AppContext::frameSeconds() const {
    int rate = 0;
    if (window_) {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window_->handle());
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) rate = mode.refresh_rate;
    }
    // Rates outside 24 to 360 fall back to 60, which also covers a display that reports 0 for
    // unknown and the case without a window. A 144 Hz display gives about 0.0069 seconds.
    return 1.0 / (rate >= 24 && rate <= 360 ? rate : 60);
}

// How long the loop may sleep before the next frame is due; zero means do not sleep beyond the
// frame pacing.
double AppContext::idleSeconds() {
    // Transfers move on only when stepped: poll them at the frame rate while any runs.
    if (auto* http = runtime_->platform().get<eng::HttpClient>(); http && http->running() > 0) return 0;
    return runtime_->idleSeconds();
}

void AppContext::runLoop(int maxFrames) {
    // Frames at the display's rate while something moves: vsync paces presented frames; other
    // frames (and every frame without vsync) are held to the rate by sleeping. With nothing to
    // move, the loop sleeps until input, the next timed task, or a slow heartbeat for work polled
    // by components (connectivity, worker threads, the single-instance socket).
    constexpr double kHeartbeatSeconds = 0.25;
    const double period = frameSeconds();
    const bool vsync = renderer_->hasVsync();
    const double perfHz = static_cast<double>(SDL_GetPerformanceFrequency());
    auto seconds = [perfHz] { return static_cast<double>(SDL_GetPerformanceCounter()) / perfHz; };
    auto* drawer = runtime_->platform().get<eng::SceneDrawer>();
    std::uint64_t frames = 0;
    // Cleared before the handler is installed, so a signal from an earlier run in this process
    // cannot end this one.
    gScriptedEnd = 0;
    std::signal(SIGUSR1, onScriptedEnd);
    while (!runtime_->quitRequested()) {
        const double start = seconds();
        if (window_) window_->pump(*runtime_);
        runtime_->frame();
        // The count goes up only when a limit was given; with maxFrames at zero or below the loop
        // runs until a quit or the signal. With 3, the third frame makes the count 3 and the loop
        // ends without a further sleep.
        if (maxFrames > 0 && ++frames >= static_cast<std::uint64_t>(maxFrames)) break;
        if (gScriptedEnd) {
            // Input that reached the window before the signal is still taken, and drawn.
            if (window_) window_->pump(*runtime_);
            runtime_->frame();
            eng::Debug::Log("Run ended by SIGUSR1");
            break;
        }
        // The drawer may not be registered yet when the loop starts, so it is looked up again
        // until it is found.
        if (!drawer) drawer = runtime_->platform().get<eng::SceneDrawer>();
        // A run of a given number of frames (tests, captures) keeps frames coming at the display
        // rate, so N frames last N periods whatever happens on screen.
        const double idle = maxFrames > 0 ? 0 : idleSeconds();
        if (idle <= 0) {
            // The shortcut needs a frame that was really drawn: a skipped one presented nothing,
            // so vsync did not hold it back and the loop would spin at full speed without the
            // sleep below.
            if (vsync && drawer && drawer->lastFrameRendered()) continue;  // present waited already
            // Measured from the start of the frame, so drawing time counts towards the period: at
            // 60 Hz a frame that took 5 ms leaves about 11.7 ms, cut to an 11 ms delay. A frame
            // that overran leaves a negative rest and is followed at once by the next.
            const double left = start + period - seconds();
            if (left > 0) SDL_Delay(static_cast<Uint32>(left * 1000));
            continue;
        }
        // The shorter of the two wins: a task due in 10 seconds still wakes the loop after 250 ms,
        // one due in 40 ms after about 40. Below, anything under a millisecond is raised to 1,
        // since a timeout of 0 would return at once.
        const double wait = std::min(idle, kHeartbeatSeconds);
        // Wakes on the first event; the next pump takes it.
        SDL_WaitEventTimeout(nullptr, std::max(1, static_cast<int>(wait * 1000)));
    }
}

eng::Status AppContext::saveScreenshot(const std::filesystem::path& file) {
    auto frame = renderer_->readFrame();
    if (!frame || frame->empty()) return eng::Error{"nothing to capture"};
    return eng::savePngFile(*frame, file);
}

// ---------------------------------------------------------------------------------------------

int runApp(const std::vector<std::string>& args) {
    // Exit codes: 2 for a command line that does not parse, 1 for a failure later on, 0 for
    // success, and the hand-over's own code when a running Dapple took the request. Parsing comes
    // first, so a bad option next to --help still ends with 2.
    auto parsed = parseCommandLine(args);
    if (!parsed.ok()) {
        std::cerr << "dapple: " << parsed.error << "\nTry 'dapple --help'.\n";
        return 2;
    }
    const CommandLine& o = parsed.options;
    if (o.help) {
        std::cout << usageText();
        return 0;
    }
    if (o.version) {
        std::cout << versionText();
        return 0;
    }

    if (o.registerUrlHandler) {
        std::error_code ec;
        // The link names the running executable itself, so the path registered does not depend on
        // how the program was called or from which folder.
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            std::cerr << "dapple: cannot find this program's path: " << ec.message() << "\n";
            return 1;
        }
        if (auto s = eng::registerUrlHandler(self); !s) {
            std::cerr << "dapple: " << s.error() << "\n";
            return 1;
        }
        std::cout << "dapple:// links now open " << self.string() << "\n";
        return 0;
    }

    // One window per data folder: a start on the folder of a running Dapple hands its link (or a
    // request to come to the front) over to it and ends, saying so.
    if (!o.headless) {
        // Resolved from the same --data-dir that create gets below, so the socket asked belongs to
        // the folder this start would use.
        const eng::Paths paths = eng::Paths::resolve(o.dataDir);
        // A negative code means nobody took the request, and this process goes on to start its own
        // window.
        if (int rc = handOverIfRunning(o.url, eng::SingleInstance::socketPathFor(paths.dataDir)); rc >= 0) {
            std::cout << handedOverText(paths.assetDir) << std::endl;
            return rc;
        }
    }

    AppSetup setup;
    setup.dataDir = o.dataDir;
    setup.configFile = o.configFile;
    setup.url = o.url;
    setup.headless = o.headless;
    setup.firstScreen = o.screen;
    auto app = AppContext::create(std::move(setup));
    if (!app) {
        std::cerr << "dapple: " << app.error() << "\n";
        return 1;
    }

    // The parser sets one frame for a headless run without --frames, so this does not end up
    // drawing nothing.
    if (o.headless) (*app)->runFrames(o.frames);
    else (*app)->runLoop(o.frames);

    // Reached after a quit by the user as well as after the last frame or SIGUSR1. The context is
    // still alive here, which the capture needs because it reads the frame back from the renderer.
    if (!o.screenshot.empty()) {
        if (auto s = (*app)->saveScreenshot(o.screenshot); !s) {
            std::cerr << "dapple: screenshot: " << s.error() << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace dapple
