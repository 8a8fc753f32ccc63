// The main screen scrolling its grid of 200 (and 5,000) catalogue cards, one frame per scroll step,
// drawn by the headless software renderer at 1920 x 1080 (display rate: 16.7 ms a frame at 60 Hz).
#include <benchmark/benchmark.h>

#include "main_screen_app.h"
#include "platform/ui/scene_drawer.h"
#include "platform/ui/scroll_view.h"

namespace {

void BM_MainScreenScroll(benchmark::State& state) {
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    MainScreenApp m("main");
    if (!m.error.empty()) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    auto& app = *m.app;
    auto* screen = m.screen;
    auto* loader = screen->loader;
    if (loader->allAircraftsData.empty()) {
        state.SkipWithError("the catalogue did not load");
        return;
    }
    // Cards from the built-in models.
    for (size_t i = loader->planes.size(); i < count; ++i) {
        auto* card = loader->cardTemplate(loader->aircraftGrid->node());
        card->Init(loader->allAircraftsData[i % loader->allAircraftsData.size()]);
        loader->planes.push_back(card);
    }
    loader->reposition();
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
}
BENCHMARK(BM_MainScreenScroll)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
