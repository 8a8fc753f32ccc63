// Leaving the editor for the main screen, offline: from the quit button to the catalogue shown
// again on a screen loaded anew (the built-in catalogue and the list of 30 saved liveries built
// again), on the real clock and the headless software renderer at 1365 x 768. Counter: the
// longest frame on the way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

#include "back_to_main.h"
#include "canvas/NewLayerManager.h"
#include "platform/image_codec.h"
#include "screens/main_saved_liveries.h"
#include "storage/SaveHandler.h"

namespace {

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
    // Shown, with its list of saved liveries complete.
    auto shown = [&]() -> MainScreen* {
        MainScreen* m = shownMainScreen(rt);
        auto* list = m ? m->node()->getComponent<SavedLiveryList>() : nullptr;
        return list && list->built() ? m : nullptr;
    };
    framesUntil(app, [&] { return shown() != nullptr; });
    MainScreen* screen = shown();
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
        framesUntil(app, [&] { return !store->zipRunning(); });
        (void)eng::savePngFile(*preview, store->savesDirectory() / folder / (plane + ".png"));
    }

    double longest = 0;
    for (auto _ : state) {
        eng::Button* quit = openEditorOnFirstCard(app);
        if (!quit) {
            state.SkipWithError("the editor did not open");
            break;
        }
        const auto t = std::chrono::steady_clock::now();
        quit->onClick.invoke();
        if (!framesUntil(app, [&] { return shown() != nullptr; }, 30, &longest)) {
            state.SkipWithError("the main screen did not come back");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
    }
    state.counters["longest_frame_ms"] = longest;
    made->reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_BackToMainScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
