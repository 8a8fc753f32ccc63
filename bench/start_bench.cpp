// Start to first frame with a stored (expired) session and devserver up: the app's whole set-up
// (configuration, settings, fonts, renderer, services, screen 0) and its first frame, headless.
// The token refresh must run behind the boot screen, not before its first frame.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/settings.h"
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
        auto link = eng::runAndCapture({program, "--login-link", "--issued-ago", "7200", "--state", state.string()});
        if (!link) {
            fprintf(stderr, "devserver --login-link: %s\n", link.error().c_str());
            std::exit(1);
        }
        std::string l = *link;
        while (!l.empty() && l.back() == '\n') l.pop_back();
        sessionLink = l;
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
    std::string sessionLink;
};

Stand& stand() {
    static Stand s;
    return s;
}

std::string sessionText() {
    const std::string prefix = "dapple://loginInfos=";
    auto text = DappleTool::Base64Decode(stand().sessionLink.substr(prefix.size()));
    return text ? *text : "";
}

}  // namespace

static void BM_StartToFirstFrame(benchmark::State& state) {
    const std::string session = sessionText();
    if (session.empty()) {
        state.SkipWithError("no session from devserver");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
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

BENCHMARK_MAIN();
