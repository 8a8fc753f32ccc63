// The main screen on a catalogue of 5,000 models from devserver (--seed-models 5000), signed in,
// drawn by the headless software renderer at 1920 x 1080 with frames paced at 60 Hz as a display
// would: from the main screen's start to a browsable main screen (the loading panel gone, the
// cards in the grid), then the pictures arriving, then the grid scrolled. Argument 0: an empty
// preview cache (every picture downloaded); 1: the cache as a first visit leaves it (filled by the
// bench itself with the picture devserver serves for each model, stored as the app stores it).
// Counters: browsable_s, in_view_s (every card in view has its picture), all_pictures_s (every
// card has had its picture: shown, or waiting in the preview cache), for loading, the pictures
// arriving and scrolling the longest and mean frame and the frames over 16.7 ms, the renderer's
// mean share of a frame (mean_draw), and the longest frame and the frames over 16.7 ms without
// that share (longest_app, slow_app); the resident memory at the end. A main screen not
// browsable within DAPPLE_BENCH_LIMIT seconds (900 by default) gives browsable_s -1 and how far
// it got.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "back_to_main.h"
#include "catalogue/AircraftDataPreview.h"
#include "catalogue/SaveAircraftDataManager.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/image_codec.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/widget.h"
#include "server/NewDeepLinkingManager.h"
#include "store.h"
#include "tools/DappleTool.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The catalogue's size: 5,000, or DAPPLE_BENCH_MODELS (the test suite's one short run).
int models() {
    static const int n = std::getenv("DAPPLE_BENCH_MODELS") ? std::max(1, std::atoi(std::getenv("DAPPLE_BENCH_MODELS"))) : 5000;
    return n;
}
constexpr double kFrame = 1.0 / 60;

struct Stand {
    fs::path root, state, appConfig, gameConfig;
    pid_t pid = 0;
    std::string session;

    Stand() {
        root = fs::temp_directory_path() / ("dapple-scale-bench-" + std::to_string(::getpid()));
        state = root / "state";
        appConfig = root / "app-config.json";
        fs::create_directories(state);
        const std::string program = std::string(DAPPLE_BINARY_DIR) + "/devserver/devserver";
        auto started = eng::spawnProgram({program, "--port", "0", "--state", state.string(), "--app-config",
                                          appConfig.string(), "--seed-models", std::to_string(models()),
                                          "--exit-with-parent"});
        if (!started) {
            fprintf(stderr, "devserver: %s\n", started.error().c_str());
            std::exit(1);
        }
        pid = *started;
        for (int i = 0; i < 500 && !(fs::exists(state / "server.json") && fs::exists(appConfig)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto config = eng::readTextFile(appConfig);
        if (!config) {
            fprintf(stderr, "devserver wrote no app config\n");
            std::exit(1);
        }
        // The game counts as installed, so the boot goes on to the main screen with the session.
        auto j = nlohmann::json::parse(*config);
        j["platform"]["gameInstalled"] = true;
        gameConfig = root / "app-config-game.json";
        std::ofstream(gameConfig) << j.dump(2);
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

    std::string freshSession() const {
        const std::string program = std::string(DAPPLE_BINARY_DIR) + "/devserver/devserver";
        auto link = eng::runAndCapture({program, "--login-link", "--state", state.string()});
        if (!link) return "";
        std::string l = *link;
        while (!l.empty() && l.back() == '\n') l.pop_back();
        const std::string prefix = "dapple://loginInfos=";
        if (l.rfind(prefix, 0) != 0) return "";
        auto text = DappleTool::Base64Decode(l.substr(prefix.size()));
        return text ? *text : "";
    }
};

Stand& stand() {
    static Stand s;
    return s;
}

// The app's renderer, timed: what its rasterizing costs of a frame (the headless software
// renderer draws on the CPU what a display's GPU would).
struct TimedRenderer : eng::Renderer {
    std::shared_ptr<eng::Renderer> inner;
    double ms = 0;  // in drawFrame since the last look
    explicit TimedRenderer(std::shared_ptr<eng::Renderer> r) : inner(std::move(r)) {}
    void drawFrame(const eng::DrawList& l, const eng::ViewTransform& v, eng::Colour c) override {
        const auto t = Clock::now();
        inner->drawFrame(l, v, c);
        ms += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    }
    void invalidate() override { inner->invalidate(); }
    void present() override { inner->present(); }
    eng::TexturePtr readFrame() override { return inner->readFrame(); }
    eng::TexturePtr renderToTexture(const eng::DrawList& l, const eng::ViewTransform& v, eng::Colour c) override {
        return inner->renderToTexture(l, v, c);
    }
    eng::Vec2 outputSize() const override { return inner->outputSize(); }
    double take() { return std::exchange(ms, 0.0); }
};

TimedRenderer* timeRenderer(dapple::AppContext& app) {
    auto& pf = app.runtime().platform();
    auto timed = std::make_shared<TimedRenderer>(pf.shared<eng::Renderer>());
    pf.set<eng::Renderer>(std::static_pointer_cast<eng::Renderer>(timed));
    return timed.get();
}

// Runs one frame and waits out the rest of its 1/60 s; the frame's own time in ms.
double pacedFrame(dapple::AppContext& app) {
    const auto t = Clock::now();
    app.runFrames(1);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    std::this_thread::sleep_until(t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrame)));
    return ms;
}

// Whether the card lies in the scroll view's viewport.
bool inView(eng::ScrollView& scroll, AircraftDataPreview& card) {
    if (!card.node()->activeInHierarchy()) return false;
    const eng::Vec2 c = scroll.node()->inverseTransformPoint(card.node()->transformPoint({0, 0}));
    const float half = scroll.viewportHeight() / 2;
    return c.y < half + 90 && c.y > -half - 90;
}

bool pictureSettled(const AircraftDataPreview& card) { return card.AircraftPreview() || card.previewFailed; }

// The cards that have had their picture: shown at some frame (or given up on), or waiting in the
// preview cache (a picture far from the view may go back there, or wait there from the start).
struct Settled {
    std::vector<char> seen;
    std::size_t count = 0;
    int frames = 0;
    void look(const std::vector<AircraftDataPreview*>& planes) {
        seen.resize(planes.size(), 0);
        auto* cache = SaveAircraftDataManager::Instance;
        const bool files = cache && ++frames % 15 == 0;  // the folder now and then: it costs
        std::error_code ec;
        for (std::size_t i = 0; i < planes.size(); ++i)
            if (!seen[i] && (pictureSettled(*planes[i]) ||
                             (files && fs::exists(cache->cacheFile(planes[i]->_aircraftData.name), ec))))
                seen[i] = 1, ++count;
    }
    bool all(const std::vector<AircraftDataPreview*>& planes) const { return !planes.empty() && count == planes.size(); }
};

dapple::AppSetup setupFor(const fs::path& data, const fs::path& config) {
    dapple::AppSetup s;
    s.dataDir = data.string();
    s.configFile = config.string();
    s.readEnvironment = false;
    s.width = 1920;
    s.height = 1080;
    s.clock = std::make_unique<eng::RealClock>();
    return s;
}

// The preview cache of `data` as a first visit leaves it: each model of devserver's catalogue with
// the picture devserver serves for it, stored under the model's name as the app stores it.
std::string fillCache(const fs::path& data, const fs::path& config) {
    auto seed = loadSeed(DAPPLE_BUILD_ASSET_DIR, models());
    if (!seed) return seed.error();
    auto app = dapple::AppContext::create(setupFor(data, config));
    if (!app) return app.error();
    auto* cache = (*app)->runtime().createNode("Cache")->addComponent<SaveAircraftDataManager>();
    std::map<int, eng::TexturePtr> pictures;
    for (const auto& m : seed->models) {
        auto& picture = pictures[m.pictureOf];
        if (!picture) {
            auto read = eng::loadImageFile(seed->contentDir / "AircraftFullData" / std::to_string(m.pictureOf) / "card.png");
            if (!read) return read.error();
            picture = *read;
        }
        if (auto st = cache->SaveAircraftPreviews(*picture, m.name); !st) return st.error();
    }
    return "";
}

double rssMegabytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// Frames of one part of the run; `draw`: the renderer's share of each (see TimedRenderer).
struct Span {
    double longest = 0, total = 0, longestApp = 0, drawn = 0;
    int slow = 0, frames = 0, slowApp = 0;
    void add(double ms, double draw) {
        longest = std::max(longest, ms);
        longestApp = std::max(longestApp, ms - draw);
        total += ms;
        drawn += draw;
        slow += ms > 1000 * kFrame;
        slowApp += ms - draw > 1000 * kFrame;
        ++frames;
    }
    double mean() const { return frames ? total / frames : 0; }
    double meanDraw() const { return frames ? drawn / frames : 0; }
    void report(benchmark::State& state, const std::string& part) const {
        state.counters["longest_frame_" + part + "_ms"] = longest;
        state.counters["mean_frame_" + part + "_ms"] = mean();
        state.counters["slow_frames_" + part] = slow;
        state.counters["mean_draw_" + part + "_ms"] = meanDraw();
        state.counters["longest_app_" + part + "_ms"] = longestApp;
        state.counters["slow_app_" + part] = slowApp;
    }
};

void BM_Catalogue5000(benchmark::State& state) {
    const bool warm = state.range(0) == 1;
    state.SetLabel(warm ? "pictures in the preview cache" : "empty preview cache");
    const fs::path data = stand().root / (warm ? "warm" : "cold");
    for (auto _ : state) {
        state.PauseTiming();
        const std::string session = stand().freshSession();
        if (session.empty()) {
            state.SkipWithError("no session from devserver");
            return;
        }
        if (!warm) fs::remove_all(data);
        fs::create_directories(data / "config");
        eng::Settings(data / "config" / "settings.json").SetString("authUser", session);
        if (warm && !fs::exists(data / "AircraftData")) {
            if (auto error = fillCache(data, stand().gameConfig); !error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        state.ResumeTiming();

        auto made = dapple::AppContext::create(setupFor(data, stand().gameConfig));
        if (!made) {
            state.SkipWithError(made.error().c_str());
            return;
        }
        auto& app = **made;
        auto& rt = app.runtime();
        TimedRenderer* renderer = timeRenderer(app);
        // From the main screen's first frame.
        for (int i = 0; i < 3000 && rt.currentScreen() != 1; ++i) pacedFrame(app);
        renderer->take();
        const auto start = Clock::now();
        auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        Span loading, arriving, scrolling;
        double browsable = -1, inViewAt = -1, allAt = -1;
        std::size_t picturesAtBrowsable = 0;
        Settled settled;
        MainScreen* screen = nullptr;
        const double limit = std::getenv("DAPPLE_BENCH_LIMIT") ? std::atof(std::getenv("DAPPLE_BENCH_LIMIT")) : 900;
        while (since() < limit) {
            const double ms = pacedFrame(app);
            const double draw = renderer->take();
            if (rt.currentScreen() != 1) break;
            if (!screen) {
                loading.add(ms, draw);
                screen = shownMainScreen(rt);
                if (!screen) continue;
                browsable = since();
                for (auto* c : screen->loader->planes) picturesAtBrowsable += pictureSettled(*c);
                continue;
            }
            arriving.add(ms, draw);
            auto& planes = screen->loader->planes;
            if (inViewAt < 0 && std::all_of(planes.begin(), planes.end(), [&](auto* c) {
                    return !inView(*screen->scroll, *c) || pictureSettled(*c);
                }))
                inViewAt = since();
            settled.look(planes);
            if (settled.all(planes)) {
                allAt = since();
                break;
            }
        }
        if (!screen) {
            // Not browsable in time: how far it got, and its frames meanwhile.
            auto* loader = AircraftsDataResumeLoader::Instance;
            std::size_t pictures = 0;
            if (loader)
                for (auto* c : loader->planes) pictures += pictureSettled(*c);  // none goes back before the screen
            state.counters["browsable_s"] = -1;
            state.counters["limit_s"] = limit;
            state.counters["cards_at_limit"] = loader ? static_cast<double>(loader->planes.size()) : 0;
            state.counters["pictures_at_limit"] = static_cast<double>(pictures);
            loading.report(state, "loading");
            state.counters["rss_mb"] = rssMegabytes();
            state.PauseTiming();
            made->reset();
            state.ResumeTiming();
            continue;
        }
        // Scrolling down the grid and back, one step a frame (a fast fling).
        auto* scroll = screen->scroll;
        float step = 60;
        for (int i = 0; i < 600; ++i) {
            if (scroll->offset() + step > scroll->maxOffset() || scroll->offset() + step < 0) step = -step;
            scroll->setOffset(scroll->offset() + step);
            const double ms = pacedFrame(app);
            scrolling.add(ms, renderer->take());
        }
        state.counters["cards"] = static_cast<double>(screen->loader->planes.size());
        state.counters["browsable_s"] = browsable;
        state.counters["pictures_at_browsable"] = static_cast<double>(picturesAtBrowsable);
        state.counters["in_view_s"] = inViewAt;
        state.counters["all_pictures_s"] = allAt;
        state.counters["frames_arriving"] = arriving.frames;
        loading.report(state, "loading");
        arriving.report(state, "arriving");
        scrolling.report(state, "scroll");
        state.counters["rss_mb"] = rssMegabytes();
        state.PauseTiming();
        made->reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Catalogue5000)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
