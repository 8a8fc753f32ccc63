// The "Your liveries" list with 100 saved liveries, each with its preview picture: found, pictures
// decoded (on a worker), cards made and laid out, from the tab opening until the list is complete,
// in the real main screen (headless software renderer, 1920 x 1080). Counters: the longest frame
// on the way (the goal: none over 50 ms) and the frames it took.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>

#include "app/app.h"
#include "catalogue/AircraftDataPreview.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "screens/main_saved_liveries.h"
#include "screens/main_screen.h"
#include "storage/SaveHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_SavedLiveryList100(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("dapple-list-bench-" + std::to_string(getpid()));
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
    app.runFrames(200);
    auto* screen = MainScreen::find(app.runtime());
    auto* list = screen ? screen->node()->getComponent<SavedLiveryList>() : nullptr;
    if (!list || !screen->loader || screen->loader->planes.empty()) {
        state.SkipWithError("the main screen did not load");
        return;
    }
    if (screen->notice) screen->notice->setActive(false);
    // 100 liveries of the catalogue's aircraft, each with a 900 x 260 preview of some detail.
    std::mt19937 rng(3);
    const auto saves = list->saveHandler->savesDirectory();
    for (int i = 0; i < 100; ++i) {
        auto pic = eng::Texture::create(900, 260);
        for (int y = 60; y < 200; ++y)
            for (int x = 20; x < 880; ++x)
                pic->setPixel32(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                       static_cast<std::uint8_t>(rng() & 0x3f), 255});
        const auto& plane = screen->loader->planes[static_cast<std::size_t>(i) % screen->loader->planes.size()];
        const auto folder = saves / ("Livery " + std::to_string(i) + "_local");
        std::filesystem::create_directories(folder);
        (void)eng::savePngFile(*pic, folder / (plane->planeName + ".png"));
    }
    list->yourLivery();
    app.runFrames(2);
    double longest = 0, decoded = 0;
    int frames = 0;
    std::size_t cards = 0;
    for (auto _ : state) {
        longest = 0;
        frames = 0;
        const auto start = Clock::now();
        list->LoadPreviews();
        // When the pictures are decoded (the worker's part), for the note on where the time goes.
        auto inner = list->saveHandler->onPreviewsLoaded;
        list->saveHandler->onPreviewsLoaded = [&, inner](std::vector<storage::SavedPreview> found) {
            decoded = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            inner(std::move(found));
        };
        while (!list->built() && Clock::now() - start < std::chrono::seconds(10)) {
            const auto t0 = Clock::now();
            app.runFrames(1);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            ++frames;
            if (!list->built()) std::this_thread::yield();
        }
        const auto t0 = Clock::now();
        app.runFrames(1);  // the laid-out list drawn
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cards = list->cards().size();
    }
    state.counters["cards"] = static_cast<double>(cards);
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = frames;
    state.counters["decoded_ms"] = decoded;
    made->reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SavedLiveryList100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
