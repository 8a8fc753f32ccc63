// Leaving the editor for the main screen: from the quit button to the catalogue shown again on a
// screen loaded anew (catalogue and the list of 30 saved liveries built again), on the real clock
// and the headless software renderer at 1365 x 768. Counters: the longest frame on the way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>

#include "app/app.h"
#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftToEdit.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "platform/ui/button.h"
#include "platform/ui/root.h"
#include "screens/editor_screen.h"
#include "screens/main_saved_liveries.h"
#include "screens/main_screen.h"
#include "storage/SaveHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Runs frames until `done`, or `limit` frames; returns the longest frame in milliseconds.
template <class Done>
double runUntil(dapple::AppContext& app, Done done, int limit = 5000) {
    double longest = 0;
    for (int i = 0; i < limit && !done(); ++i) {
        const auto t = Clock::now();
        app.runFrames(1);
        longest = std::max(longest, millisSince(t));
    }
    return longest;
}

MainScreen* shownMainScreen(eng::Runtime& rt) {
    MainScreen* m = MainScreen::find(rt);
    if (!m || m->editor || !m->loader || !m->loader->panelLoading || m->loader->panelLoading->activeSelf()) return nullptr;
    auto* list = m->node()->getComponent<SavedLiveryList>();
    return list && list->built() ? m : nullptr;
}

void BM_BackToMainScreen(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("dapple-back-bench-" + std::to_string(getpid()));
    dapple::AppSetup s;
    s.dataDir = dir.string();
    s.readEnvironment = false;
    s.firstScreen = dapple::kMainScreen;
    s.clock = std::make_unique<eng::RealClock>();
    auto made = dapple::AppContext::create(std::move(s));
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    auto& app = **made;
    auto& rt = app.runtime();
    runUntil(app, [&] { return shownMainScreen(rt) != nullptr; });
    MainScreen* screen = shownMainScreen(rt);
    if (!screen || screen->loader->planes.empty()) {
        state.SkipWithError("the catalogue did not load");
        return;
    }
    // 30 saved liveries of one painted layer, each with its preview.
    SaveHandler* store = screen->node()->getComponent<SavedLiveryList>()->saveHandler;
    auto layer = eng::Texture::create(900, 260);
    for (int x = 0; x < 900; x += 2) layer->setPixel32(x, x % 260, {200, 30, 60, 255});
    layer->apply();
    auto preview = eng::Texture::create(900, 260);
    preview->fill({40, 90, 200, 255});
    const std::string plane = screen->loader->planes[0]->planeName;
    for (int i = 0; i < 30; ++i) {
        PainterCodeBase::Item item;
        item.texture = layer;
        const std::string folder = "Livery " + std::to_string(i) + "_local";
        (void)store->writeLivery(folder, {item}, false);
        runUntil(app, [&] { return !store->zipRunning(); });
        (void)eng::savePngFile(*preview, store->savesDirectory() / folder / (plane + ".png"));
    }

    double longest = 0, frames = 0;
    for (auto _ : state) {
        screen = shownMainScreen(rt);
        if (!screen) {
            state.SkipWithError("no main screen");
            break;
        }
        screen->loader->planes[0]->Selected();
        runUntil(app, [] { return AircraftToEdit::isLoadingDone(); });
        screen->openEditor();
        EditorScreen* ed = EditorScreen::find(rt);
        if (!ed) {
            state.SkipWithError("the editor did not open");
            break;
        }
        app.runFrames(30);
        auto* quit = ed->root->node()->find("TopBar/Left/QuitButton")->getComponent<eng::Button>();
        const auto t = Clock::now();
        quit->onClick.invoke();
        int n = 0;
        const double worst = runUntil(app, [&] { return ++n && shownMainScreen(rt) != nullptr; });
        state.SetIterationTime(millisSince(t) / 1000);
        longest = std::max(longest, worst);
        frames = n;
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = frames;
    made->reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_BackToMainScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
