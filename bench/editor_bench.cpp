// The editor's costs: one brush drag event against a plain layer copy, a frame of the editor with
// ten painted layers at 1920 x 1080, and the memory of ten layers with a full undo ring.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/app.h"
#include "app/sdl_renderer.h"
#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/camera.h"
#include "platform/ui/root.h"
#include "screens/editor_screen.h"
#include "tools/BrushSize.h"
#include "tools/Painter.h"
#include "tools/ToolManager.h"
#include "tools/ViewTools.h"

namespace {

// The data folders of the run, removed when the program ends.
struct TempDirs {
    std::vector<std::filesystem::path> dirs;
    ~TempDirs() {
        for (auto& d : dirs) {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
} tempDirs;

std::unique_ptr<dapple::AppContext> openEditor(int w, int h) {
    dapple::AppSetup s;
    s.registerScreens = false;
    s.width = w;
    s.height = h;
    s.readEnvironment = false;
    // A folder per app (one process owns a data folder, and the editors of several sizes live
    // side by side), per run: another user's leftover folder must not stop the bench.
    static int n = 0;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("dapple-editor-bench-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    tempDirs.dirs.push_back(dir);
    s.dataDir = dir.string();
    auto app = dapple::AppContext::create(std::move(s));
    if (!app) {
        std::fprintf(stderr, "editor_bench: %s\n", app.error().c_str());
        std::exit(1);
    }
    buildEditorScreen((*app)->runtime());
    (*app)->runFrames(60);  // the brush is selected after 0.5 s
    return std::move(*app);
}

long rssKiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long v = 0;
            in >> v;
            return v;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

// A drag event of the brush: `from` and `to` in canvas pixels.
void pointAt(EditorScreen& ed, eng::Vec2 canvasPixel) {
    auto* cam = eng::UICamera::get(ed.runtime());
    cam->currentTouchId = 0;
    cam->lastTouchPosition = ed.canvasPixelToScreen(canvasPixel);
    cam->lastWorldPosition = eng::Vec3(ed.root->screenToWorld(cam->lastTouchPosition));
}

void dragEvent(EditorScreen& ed, eng::Vec2 canvasFrom, eng::Vec2 canvasTo) {
    ed.painter->lastPositions[0] = canvasFrom;
    pointAt(ed, canvasTo);
    ed.painter->Listener_OnDrag(ed.canvasArea, {});
}

// Press, drag start (stroke preparation, undo step, the dab at the press point) and the first
// drag event.
void strokeStart(EditorScreen& ed, eng::Vec2 press, eng::Vec2 firstMove) {
    pointAt(ed, press);
    ed.painter->Listener_OnPointer(true);
    ed.painter->Listener_OnDragStart(ed.canvasArea);
    pointAt(ed, firstMove);
    ed.painter->Listener_OnDrag(ed.canvasArea, {});
    ed.painter->Listener_OnDragEnd();
}

void paintLayers(EditorScreen& ed, int layers) {
    auto* lm = ed.layerManager;
    while (lm->activeLayers < layers) lm->createItem("layer");
    ed.runtime().frame();
    for (int i = 0; i < layers; ++i) {
        lm->selectLayer(lm->dragDropItemList[static_cast<size_t>(i)], "layer");
        auto tex = lm->selectedTexture();
        // A band per layer, like stripes of a livery.
        for (int y = 20 + i * 22; y < 40 + i * 22 && y < tex->height(); ++y)
            for (int x = 0; x < tex->width(); ++x) tex->setPixel32(x, y, {static_cast<std::uint8_t>(25 * i), 90, 200, 255});
        tex->apply();
    }
}

struct Shared {
    std::unique_ptr<dapple::AppContext> app;
    EditorScreen* ed = nullptr;
};

Shared& editorAt(int w, int h) {
    static std::map<std::pair<int, int>, Shared> cache;
    auto& s = cache[{w, h}];
    if (!s.app) {
        s.app = openEditor(w, h);
        s.ed = EditorScreen::find(s.app->runtime());
    }
    return s;
}

void BM_BrushDragEvent70(benchmark::State& state) {
    auto& s = editorAt(1365, 768);
    EditorScreen& ed = *s.ed;
    ed.brushSize->brushSize = 70;
    pointAt(ed, {300, 130});
    ed.painter->Listener_OnPointer(true);
    ed.painter->Listener_OnDragStart(ed.canvasArea);  // stroke preparation: dab resized and tinted once
    const float step = 7.f;                           // brush 70 / 10
    bool flip = false;
    int stamps = 0;
    for (auto _ : state) {
        const eng::Vec2 a{300, 130}, b{300 + 10.5f * step, 130};  // 10.5 steps: 10 dabs
        if (flip) dragEvent(ed, a, b);
        else dragEvent(ed, b, a);
        flip = !flip;
        stamps = ed.painter->lastStampCount();
    }
    state.counters["stamps"] = stamps;
    state.counters["dab_px"] = ed.painter->toApplyWidth;
}

void BM_BrushStrokeStart70(benchmark::State& state) {
    auto& s = editorAt(1365, 768);
    EditorScreen& ed = *s.ed;
    ed.brushSize->brushSize = 70;
    const float step = 7.f;
    for (auto _ : state) strokeStart(ed, {300, 130}, {300 + 10.5f * step, 130});
    state.counters["stamps"] = ed.painter->lastStampCount();
}

void BM_PlainLayerCopy(benchmark::State& state) {
    auto tex = eng::Texture::create(900, 260);
    std::vector<eng::Colour32> src(900 * 260, eng::Colour32{1, 2, 3, 255});
    for (auto _ : state) {
        std::copy(src.begin(), src.end(), tex->mutablePixels32().begin());
        tex->apply();
        benchmark::DoNotOptimize(tex->mutablePixels32().data());
    }
}

void BM_EditorFrame10LayersIdle(benchmark::State& state) {
    auto& s = editorAt(1920, 1080);
    paintLayers(*s.ed, 10);
    for (auto _ : state) s.app->runFrames(1);
}

// Painting on the layer given by the argument (0: bottom, 9: top) while the frame is drawn.
void BM_EditorFrame10LayersPainting(benchmark::State& state) {
    auto& s = editorAt(1920, 1080);
    EditorScreen& ed = *s.ed;
    paintLayers(ed, 10);
    auto* lm = ed.layerManager;
    lm->selectLayer(lm->dragDropItemList[static_cast<size_t>(state.range(0))], "layer");
    ed.brushSize->brushSize = 35;
    s.app->runFrames(60);  // the new rows' slides and the banner end before the measure
    pointAt(ed, {100, 120});
    ed.painter->Listener_OnPointer(true);  // a stroke starts with its press
    ed.painter->Listener_OnDragStart(ed.canvasArea);
    float x = 100;
    for (auto _ : state) {
        dragEvent(ed, {x, 120}, {x + 8, 124});
        x = x > 800 ? 100 : x + 8;
        s.app->runFrames(1);
    }
    auto& target = s.app->renderer().target();
    state.counters["redrawn_px"] = static_cast<double>(target.lastRedrawnPixels());
    state.counters["uploads"] = static_cast<double>(target.uploads()) / static_cast<double>(state.iterations());
}

// A frame while the view pans, zooms and turns (a drag, a wheel step, a twist each frame).
void BM_EditorFrame10LayersViewMoving(benchmark::State& state) {
    auto& s = editorAt(1920, 1080);
    EditorScreen& ed = *s.ed;
    paintLayers(ed, 10);
    auto* move = static_cast<Move*>(ed.toolManager->move);
    auto* zoom = static_cast<Zoom*>(ed.toolManager->zoom);
    auto* rotate = static_cast<Rotate*>(ed.toolManager->rotate);
    int i = 0;
    for (auto _ : state) {
        const float dir = (i / 30) % 2 ? -1.f : 1.f;
        move->pan({3 * dir, 2 * dir});
        zoom->zoomFnc(0.05f * dir);
        rotate->turn(1.5f * dir);
        ++i;
        s.app->runFrames(1);
    }
    auto& target = s.app->renderer().target();
    state.counters["redrawn_px"] = static_cast<double>(target.lastRedrawnPixels());
    state.counters["flattened"] = target.lastFlattened();
}

void BM_MemoryTenLayersFullUndoRing(benchmark::State& state) {
    for (auto _ : state) {
        const long before = rssKiB();
        auto app = openEditor(1365, 768);
        auto* ed = EditorScreen::find(app->runtime());
        paintLayers(*ed, 10);
        for (int i = 0; i < 11; ++i)
            ed->undo->storeUndo(*ed->layerManager->selectedTexture(), ed->layerManager->selectedLayer);
        app->runFrames(5);
        const long after = rssKiB();
        state.counters["rss_MiB"] = after / 1024.0;
        state.counters["editor_MiB"] = (after - before) / 1024.0;
    }
}

// Prints the drag event's ratio to the plain copy measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double drag = 0, copy = 0;
        for (auto& [name, t] : times_) {
            if (name.rfind("BM_BrushDragEvent70", 0) == 0) drag = t;
            if (name.rfind("BM_PlainLayerCopy", 0) == 0) copy = t;
        }
        if (drag > 0 && copy > 0)
            std::printf("drag event / plain 900x260 copy: %.2f (%.1f us vs %.1f us)\n", drag / copy, drag, copy);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(BM_MemoryTenLayersFullUndoRing)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushDragEvent70)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrushStrokeStart70)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLayerCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrame10LayersIdle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame10LayersPainting)->Arg(0)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame10LayersViewMoving)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
