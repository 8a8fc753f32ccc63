// The "Your liveries" list with 100 saved liveries, each with its preview picture: found, pictures
// decoded (on a worker), cards made and laid out, from the tab opening until the list is complete,
// in the real main screen (headless software renderer, 1920 x 1080). Counters: the longest frame
// on the way (the goal: none over 50 ms), the frames it took, and when the pictures were decoded.
// Then 1,000 saved liveries: the start of the app on its main screen and the tab opened at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "catalogue/AircraftDataPreview.h"
#include "main_screen_app.h"
#include "platform/files.h"
#include "platform/image_codec.h"
#include "screens/main_saved_liveries.h"
#include "storage/SaveHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

// A preview as a save writes it: the aircraft's template shading with a few painted bands, over
// the capture's plain background.
eng::TexturePtr renderedPreview(const AircraftDataPreview& plane, int i) {
    auto pic = eng::Texture::create(900, 260);
    pic->fill({38, 52, 66, 255});
    const eng::TexturePtr shading = plane._data.mainTexture;
    const eng::Colour32 band{static_cast<std::uint8_t>(40 * i), 90, static_cast<std::uint8_t>(200 - i), 255};
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 900; ++x) {
            const eng::Colour32 t = shading && shading->width() == 900 && shading->height() == 260
                                        ? shading->getPixel32(x, y)
                                        : eng::Colour32{200, 200, 200, 255};
            if (t.a == 0) continue;
            const bool painted = (y / 24 + i) % 4 == 0 || (x + y) % 300 < 40;
            const eng::Colour32 c = painted ? eng::Colour32{static_cast<std::uint8_t>(band.r * t.r / 255),
                                                            static_cast<std::uint8_t>(band.g * t.g / 255),
                                                            static_cast<std::uint8_t>(band.b * t.b / 255), 255}
                                            : eng::Colour32{t.r, t.g, t.b, 255};
            pic->setPixel32(x, y, c);
        }
    return pic;
}

// A 900 x 260 preview whose low bits are noise: it compresses badly, the worst case to decode.
eng::TexturePtr noisyPreview(std::mt19937& rng) {
    auto pic = eng::Texture::create(900, 260);
    for (int y = 60; y < 200; ++y)
        for (int x = 20; x < 880; ++x)
            pic->setPixel32(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                   static_cast<std::uint8_t>(rng() & 0x3f), 255});
    return pic;
}

// Argument 0: noisy previews; 1: previews like the renders saves write.
void BM_SavedLiveryList100(benchmark::State& state) {
    const bool rendered = state.range(0) == 1;
    state.SetLabel(rendered ? "rendered previews" : "noisy previews");
    MainScreenApp m(rendered ? "list-rendered" : "list-noisy");
    if (!m.error.empty()) {
        state.SkipWithError(m.error.c_str());
        return;
    }
    auto& app = *m.app;
    auto* screen = m.screen;
    auto* list = screen->node()->getComponent<SavedLiveryList>();
    if (!list) {
        state.SkipWithError("the main screen has no saved-livery list");
        return;
    }
    // 100 liveries of the catalogue's aircraft, each with a 900 x 260 preview.
    std::mt19937 rng(3);
    const auto saves = list->saveHandler->savesDirectory();
    for (int i = 0; i < 100; ++i) {
        const auto& plane = screen->loader->planes[static_cast<std::size_t>(i) % screen->loader->planes.size()];
        auto pic = rendered ? renderedPreview(*plane, i) : noisyPreview(rng);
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
}
BENCHMARK(BM_SavedLiveryList100)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A data folder holding 1,000 saved liveries of the built-in aircraft, made once.
struct ManyLiveries {
    std::filesystem::path dir;
    std::string error;
    ManyLiveries() : dir(std::filesystem::temp_directory_path() / ("dapple-liveries-1000-" + std::to_string(getpid()))) {
        MainScreenApp m("liveries-names");
        if (!m.error.empty()) {
            error = m.error;
            return;
        }
        auto* list = m.screen->node()->getComponent<SavedLiveryList>();
        const auto saves = dir / std::filesystem::relative(list->saveHandler->savesDirectory(), m.dir);
        const auto& planes = m.screen->loader->planes;
        std::vector<eng::Bytes> pngs;  // one picture per aircraft, written 1,000 times
        for (std::size_t k = 0; k < planes.size(); ++k) {
            auto png = eng::encodePng(*renderedPreview(*planes[k], static_cast<int>(k)));
            pngs.push_back(png ? *png : eng::Bytes{});
        }
        for (int i = 0; i < 1000; ++i) {
            const std::size_t k = static_cast<std::size_t>(i) % planes.size();
            const auto folder = saves / ("Livery " + std::to_string(i) + "_local");
            std::filesystem::create_directories(folder);
            (void)eng::writeFileAtomic(folder / (planes[k]->planeName + ".png"), pngs[k]);
        }
    }
    ~ManyLiveries() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

ManyLiveries& manyLiveries() {
    static ManyLiveries m;
    return m;
}

// 1,000 saved liveries: the app started on its main screen (built-in catalogue, real clock,
// frames at a display's rate) until its first frame (first_frame_s), until its catalogue is
// complete (start_s: the built-in models come one a frame) and until it can be used (browsable_s:
// the loading panel gone, after its fixed 0.75 s of full bar); then the "Your liveries" tab opened
// at once, until its list is complete and drawn (tab_open_s). The longest frame of each part.
void BM_SavedLiveries1000(benchmark::State& state) {
    auto& data = manyLiveries();
    if (!data.error.empty()) {
        state.SkipWithError(data.error.c_str());
        return;
    }
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    for (auto _ : state) {
        const auto t0 = Clock::now();
        dapple::AppSetup s;
        s.dataDir = data.dir.string();
        s.width = 1920;
        s.height = 1080;
        s.readEnvironment = false;
        s.firstScreen = dapple::kMainScreen;
        s.clock = std::make_unique<eng::RealClock>();
        auto made = dapple::AppContext::create(std::move(s));
        if (!made) {
            state.SkipWithError(made.error().c_str());
            return;
        }
        auto& app = **made;
        double longestStart = 0, longestTab = 0;
        auto frame = [&](double& longest) {
            const auto t = Clock::now();
            app.runFrames(1);
            longest = std::max(longest, ms(t, Clock::now()));
            std::this_thread::sleep_until(t + std::chrono::microseconds(16667));
        };
        frame(longestStart);
        const auto first = Clock::now();
        auto within = [&](auto done, double& longest) {
            const auto end = Clock::now() + std::chrono::seconds(30);
            while (!done() && Clock::now() < end) frame(longest);
            return done();
        };
        if (!within([] { return AircraftsDataResumeLoader::isLoadingDone; }, longestStart)) {
            state.SkipWithError("the main screen did not load");
            return;
        }
        const auto loaded = Clock::now();
        MainScreen* screen = MainScreen::find(app.runtime());
        auto* list = screen ? screen->node()->getComponent<SavedLiveryList>() : nullptr;
        if (!list || !within([&] { return !screen->loader->panelLoading->activeSelf(); }, longestStart)) {
            state.SkipWithError("the main screen did not show");
            return;
        }
        const auto browsable = Clock::now();
        list->yourLivery();
        if (!within([&] { return list->built(); }, longestTab)) {
            state.SkipWithError("the list was not built");
            return;
        }
        frame(longestTab);  // the complete list drawn
        const auto shown = Clock::now();
        state.counters["first_frame_s"] = ms(t0, first) / 1000;
        state.counters["start_s"] = ms(t0, loaded) / 1000;
        state.counters["browsable_s"] = ms(t0, browsable) / 1000;
        state.counters["tab_open_s"] = ms(browsable, shown) / 1000;
        state.counters["longest_frame_start_ms"] = longestStart;
        state.counters["longest_frame_tab_ms"] = longestTab;
        state.counters["cards"] = static_cast<double>(list->cards().size());
        state.PauseTiming();
        made->reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SavedLiveries1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
