// Start to first frame with a stored (expired) session and devserver up: the app's whole set-up
// (configuration, settings, fonts, renderer, services, screen 0) and its first frame, headless.
// The token refresh must run behind the boot screen, not before its first frame.
// Then, signed in against devserver, the editor's way back: from its quit button to the main
// screen shown again, its catalogue, pictures and templates loaded anew (no new sign-in).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "back_to_main.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "server/NewDeepLinkingManager.h"
#include "tools/DappleTool.h"

namespace fs = std::filesystem;

namespace {

struct Stand {
    fs::path root, state, appConfig, dataDir;
    pid_t pid = 0;

    Stand() {
        root = fs::temp_directory_path() / ("dapple-start-bench-" + std::to_string(::getpid()));
        state = root / "state";
        appConfig = root / "app-config.json";
        dataDir = root / "profile";
        fs::create_directories(state);
        const std::string program = std::string(DAPPLE_BINARY_DIR) + "/devserver/devserver";
        auto started = eng::spawnProgram({program, "--port", "0", "--state", state.string(), "--app-config",
                                          appConfig.string()});
        if (!started) {
            fprintf(stderr, "devserver: %s\n", started.error().c_str());
            std::exit(1);
        }
        pid = *started;
        for (int i = 0; i < 200 && !(fs::exists(state / "server.json") && fs::exists(appConfig)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~Stand() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // A session of its own for each app, issued two hours ago so that the start refreshes it:
    // refresh tokens are single-use, so one shared by several starts is spent after the first.
    std::string newSession() const {
        const std::string program = std::string(DAPPLE_BINARY_DIR) + "/devserver/devserver";
        auto link = eng::runAndCapture({program, "--login-link", "--issued-ago", "7200", "--state", state.string()});
        if (!link) {
            fprintf(stderr, "devserver --login-link: %s\n", link.error().c_str());
            return "";
        }
        std::string l = *link;
        while (!l.empty() && l.back() == '\n') l.pop_back();
        const std::string prefix = "dapple://loginInfos=";
        if (l.rfind(prefix, 0) != 0) return "";
        auto text = DappleTool::Base64Decode(l.substr(prefix.size()));
        return text ? *text : "";
    }
};

// The first call starts the server and later calls share it until the program ends. Both
// benchmarks reach it through sessionText() before their loops, so the server's start is never
// timed.
Stand& stand() {
    static Stand s;
    return s;
}

}  // namespace

static void BM_StartToFirstFrame(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string session = stand().newSession();
        if (session.empty()) {
            state.SkipWithError("no session from devserver");
            return;
        }
        const fs::path data = stand().dataDir / std::to_string(n++);
        fs::create_directories(data / "config");
        eng::Settings(data / "config" / "settings.json").SetString("authUser", session);
        state.ResumeTiming();

        dapple::AppSetup s;
        s.dataDir = data.string();
        s.configFile = stand().appConfig.string();
        s.readEnvironment = false;
        s.headless = true;
        s.clock = std::make_unique<eng::RealClock>();
        auto app = dapple::AppContext::create(std::move(s));
        if (!app) {
            state.SkipWithError(app.error().c_str());
            return;
        }
        (*app)->runFrames(1);

        state.PauseTiming();
        app->reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->UseRealTime();

namespace {
// One app signed in for every repetition (a refreshed session replaces the stored one). Made
// once: a set-up that failed fails every repetition alike (repetitions of different lengths stop
// the statistics).
dapple::AppContext* signedInApp(std::string* why) {
    static std::unique_ptr<dapple::AppContext> app;
    static std::string failed;
    static bool tried = false;
    if (tried) {
        *why = failed;
        return app.get();
    }
    tried = true;
    auto fail = [&](const std::string& reason) -> dapple::AppContext* {
        *why = failed = reason;
        app.reset();
        return nullptr;
    };
    const std::string session = stand().newSession();
    auto config = eng::readTextFile(stand().appConfig);
    if (session.empty() || !config) return fail("no session or app config from devserver");
    // The game counts as installed, so the boot goes on to the main screen with the session.
    auto j = nlohmann::json::parse(*config);
    j["platform"]["gameInstalled"] = true;
    const fs::path configFile = stand().root / "app-config-game.json";
    std::ofstream(configFile) << j.dump(2);
    const fs::path data = stand().dataDir / "back";
    fs::create_directories(data / "config");
    eng::Settings(data / "config" / "settings.json").SetString("authUser", session);
    dapple::AppSetup s;
    s.dataDir = data.string();
    s.configFile = configFile.string();
    s.readEnvironment = false;
    s.headless = true;
    s.clock = std::make_unique<eng::RealClock>();
    auto made = dapple::AppContext::create(std::move(s));
    if (!made) return fail(made.error());
    app = std::move(*made);
    if (!framesUntil(*app, [&] { return shownMainScreen(app->runtime()) != nullptr; }))
        return fail("the main screen did not load from devserver");
    return app.get();
}
}  // namespace

static void BM_BackToMainOnline(benchmark::State& state) {
    std::string why;
    dapple::AppContext* made = signedInApp(&why);
    if (!made) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto& app = *made;
    auto& rt = app.runtime();
    // Kept from before the first trip and compared after the last, to show that no trip replaced
    // the session.
    const std::string token = NewDeepLinkingManager::Instance && NewDeepLinkingManager::Instance->AuthenticatedUser
                                  ? NewDeepLinkingManager::Instance->AuthenticatedUser->access_token
                                  : "";
    for (auto _ : state) {
        // Opening the editor is preparation. Timing resumes just before the quit button is invoked
        // and runs until the main screen is shown.
        state.PauseTiming();
        eng::Button* quit = openEditorOnFirstCard(app);
        if (!quit) {
            state.SkipWithError("the editor did not open");
            break;
        }
        state.ResumeTiming();
        quit->onClick.invoke();
        if (!framesUntil(app, [&] { return shownMainScreen(rt) != nullptr; })) {
            state.SkipWithError("the main screen did not come back");
            break;
        }
    }
    // The same session all along: no new sign-in on the way back.
    auto* dlm = NewDeepLinkingManager::Instance;
    if (!dlm || !dlm->AuthenticatedUser || dlm->AuthenticatedUser->access_token != token)
        state.SkipWithError("the session changed on the way back");
}
// Five repetitions of three trips make 15 trips in all, reported as aggregates such as the mean
// and the median.
BENCHMARK(BM_BackToMainOnline)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->UseRealTime()->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
