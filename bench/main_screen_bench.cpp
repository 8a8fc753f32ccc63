// The main screen scrolling its grid of 200 catalogue cards, one frame per scroll step, drawn by
// the headless software renderer at 1920 x 1080 (display rate: 16.7 ms a frame at 60 Hz).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "app/app.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "platform/runtime.h"
#include "platform/ui/scene_drawer.h"
#include "platform/ui/scroll_view.h"
#include "screens/main_screen.h"

namespace {

void BM_MainScreenScroll200(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("dapple-main-bench-" + std::to_string(getpid()));
    dapple::AppSetup s;
    s.dataDir = dir.string();
    s.width = 1920;
    s.height = 1080;
    s.readEnvironment = false;
    s.firstScreen = dapple::kMainScreen;
    auto made = dapple::AppContext::create(std::move(s));
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    auto& app = **made;
    app.runFrames(200);  // the built-in catalogue loads and its panel goes
    auto* screen = MainScreen::find(app.runtime());
    auto* loader = screen ? screen->loader : nullptr;
    if (!loader || loader->allAircraftsData.empty()) {
        state.SkipWithError("the catalogue did not load");
        return;
    }
    // 200 cards from the built-in models.
    for (size_t i = loader->planes.size(); i < 200; ++i) {
        auto* card = loader->cardTemplate(loader->aircraftGrid->node());
        card->Init(loader->allAircraftsData[i % loader->allAircraftsData.size()]);
        loader->planes.push_back(card);
    }
    loader->reposition();
    if (screen->notice) screen->notice->setActive(false);
    app.runFrames(2);
    float step = 40;
    for (auto _ : state) {
        auto* scroll = screen->scroll;
        if (scroll->offset() + step > scroll->maxOffset() || scroll->offset() + step < 0) step = -step;
        scroll->setOffset(scroll->offset() + step);
        app.runFrames(1);
    }
    state.counters["cards"] = static_cast<double>(loader->planes.size());
    state.counters["quads"] = static_cast<double>(eng::SceneDrawer::ensure(app.runtime()).lastDrawList().quads.size());
    made->reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_MainScreenScroll200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
