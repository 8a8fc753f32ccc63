// Frame cost on the headless software renderer at 1920 x 1080: a busy UI scene of 1,000 nodes,
// and the editor's canvas with ten painted layers while one of them is being painted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "app/app.h"
#include "app/sdl_renderer.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/task.h"
#include "platform/ui/ui.h"
#include "screens/start_screen.h"

using namespace eng;

namespace {

// Data folders of the runs, removed when the program ends.
struct TempDirs {
    std::vector<std::filesystem::path> dirs;
    ~TempDirs() {
        for (auto& d : dirs) {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
} tempDirs;

std::unique_ptr<dapple::AppContext> makeApp(const char* tag) {
    static int n = 0;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("dapple-bench-" + std::to_string(getpid()) + "-" + tag + std::to_string(n++));
    tempDirs.dirs.push_back(dir);
    dapple::AppSetup s;
    s.dataDir = dir.string();
    s.width = 1920;
    s.height = 1080;
    s.readEnvironment = false;
    s.registerScreens = false;
    auto app = dapple::AppContext::create(std::move(s));
    if (!app) {
        fprintf(stderr, "set-up failed: %s\n", app.error().c_str());
        std::exit(1);
    }
    return std::move(*app);
}

// Moves its node in a circle every frame.
struct Orbit : Component {
    float phase = 0;
    Vec3 centre;
    void start() override { centre = node()->localPosition; }
    void update() override {
        phase += runtime().time().deltaTime * 2.f;
        node()->localPosition = centre + Vec3{std::cos(phase) * 20.f, std::sin(phase) * 20.f, 0};
    }
};

Task pulse(Widget* w) {
    for (int i = 0;; ++i) {
        w->alpha = 0.5f + 0.5f * std::sin(i * 0.1f);
        co_await nextFrame();
    }
}

struct Pulse : Component {
    void start() override { (void)startTask(pulse(getComponent<Widget>())); }
};

Task counter(Label* l) {
    for (int i = 0;; ++i) {
        l->setText("Frame " + std::to_string(i % 100));
        co_await nextFrame();
    }
}

struct Counter : Component {
    void start() override { (void)startTask(counter(getComponent<Label>())); }
};

void BM_Scene1000Nodes(benchmark::State& state) {
    auto app = makeApp("scene");
    Runtime& rt = app->runtime();
    Node* root = rt.createNode("UI Root");
    root->addComponent<UIRoot>();
    const char* sprites[] = {"bt_blc", "panel", "circle", "brush", "eraser", "eye", "trash", "plus"};
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> px(-900, 900), py(-500, 500);
    for (int i = 0; i < 1000; ++i) {
        Node* n = rt.createNode("n" + std::to_string(i), root);
        n->localPosition = {px(rng), py(rng), 0};
        if (i % 5 == 4) {
            auto* l = n->addComponent<Label>();
            l->setText("Label " + std::to_string(i));
            l->depth = i;
            if (i % 50 == 4) n->addComponent<Counter>();  // 20 labels change text every frame
        } else {
            auto* s = n->addComponent<Sprite>();
            s->spriteName = sprites[i % 8];
            s->size = {64, 64};
            s->depth = i;
            if (i % 10 == 0) s->type = SpriteType::Sliced;
        }
        if (i % 3 == 0) n->addComponent<Orbit>();
        if (i % 7 == 0) n->addComponent<Pulse>();
    }
    for (int i = 0; i < 3; ++i) rt.frame();  // starts, first uploads, label rasters
    for (auto _ : state) rt.frame();
    state.counters["quads"] = static_cast<double>(SceneDrawer::ensure(rt).lastDrawList().quads.size());
}
BENCHMARK(BM_Scene1000Nodes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The editor's canvas: ten painted layers over the first built-in aircraft, at zoom 1.
struct Canvas {
    std::unique_ptr<dapple::AppContext> app = makeApp("canvas");
    LiveryView* view = nullptr;
    std::vector<CanvasLayer*> layers;

    Canvas() {
        Runtime& rt = app->runtime();
        Node* root = rt.createNode("UI Root");
        root->addComponent<UIRoot>();
        Node* plane = rt.createNode("planeSprite", root);
        view = plane->addComponent<LiveryView>();
        auto mat = std::make_shared<Material>();
        if (auto a = dapple::loadFirstBuiltinAircraft(app->paths().assetDir)) {
            mat->textures["_BlendTex"] = a->image;
            mat->textures["_AlphaMap"] = a->mask;
        } else {
            fprintf(stderr, "no built-in aircraft (%s): plain template\n", a.error().c_str());
            auto t = Texture::create(900, 260);
            t->fill({220, 220, 220, 255});
            mat->textures["_BlendTex"] = t;
            mat->textures["_AlphaMap"] = t;
        }
        view->material = mat;
        std::mt19937 rng(2);
        std::uniform_int_distribution<int> x(0, 899), y(0, 259), c(0, 255);
        for (int i = 0; i < 10; ++i) {
            Node* n = rt.createNode("layer " + std::to_string(i + 1), plane);
            auto* l = n->addComponent<CanvasLayer>();
            l->depth = i;
            l->material = std::make_shared<Material>(*mat);
            l->texture = Texture::create(900, 260);
            // Painted: a few dozen strokes of round dabs per layer.
            for (int s = 0; s < 40; ++s) {
                const Colour32 col(c(rng), c(rng), c(rng), 255);
                const int cx = x(rng), cy = y(rng), r = 6 + c(rng) % 24;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r * 4; dx <= r * 4; ++dx)
                        if (dx * dx / 16 + dy * dy <= r * r) {
                            const int X = cx + dx, Y = cy + dy;
                            if (X >= 0 && X < 900 && Y >= 0 && Y < 260) l->texture->setPixel32(X, Y, col);
                        }
            }
            l->texture->apply();
            layers.push_back(l);
        }
        for (int i = 0; i < 3; ++i) rt.frame();
    }
    // One brush dab of 70 px on a layer, as a paint tool does each drag event.
    void dab(int layer, int k) {
        auto& t = *layers[static_cast<size_t>(layer)]->texture;
        const int cx = 100 + (k * 37) % 700, cy = 60 + (k * 13) % 140;
        for (int dy = -35; dy <= 35; ++dy)
            for (int dx = -35; dx <= 35; ++dx)
                if (dx * dx + dy * dy <= 35 * 35)  // a new colour each time, so every dab changes pixels
                    t.setPixel32(cx + dx, cy + dy, {200, static_cast<std::uint8_t>(k * 7), 40, 255});
        t.apply();
    }
};

// A whole frame (compose, upload, draw at 1920 x 1080) after a dab on layer `range(0)`.
void BM_EditorFrameAfterDab(benchmark::State& state) {
    Canvas canvas;
    const int layer = static_cast<int>(state.range(0));
    int k = 0;
    for (auto _ : state) {
        canvas.dab(layer, k++);
        canvas.app->runtime().frame();
    }
    state.counters["layersDrawn"] = canvas.view->lastLayersDrawn();
}
BENCHMARK(BM_EditorFrameAfterDab)->Arg(0)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Only the recompose after a dab (the cache skips the layers below the painted one).
void BM_RecomposeAfterDab(benchmark::State& state) {
    Canvas canvas;
    const int layer = static_cast<int>(state.range(0));
    int k = 0;
    for (auto _ : state) {
        canvas.dab(layer, k++);
        benchmark::DoNotOptimize(canvas.view->composite());
    }
}
BENCHMARK(BM_RecomposeAfterDab)->Arg(0)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A fresh picture of all ten layers (previews, the final picture, the eyedropper).
void BM_CaptureTenLayers(benchmark::State& state) {
    Canvas canvas;
    for (auto _ : state) benchmark::DoNotOptimize(canvas.view->capture());
}
BENCHMARK(BM_CaptureTenLayers)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// An empty frame at 1920 x 1080 drawn anyway: the floor of a drawn frame (clear and present).
// An unchanged frame is not drawn at all.
void BM_EmptyFrame(benchmark::State& state) {
    auto app = makeApp("empty");
    Node* root = app->runtime().createNode("UI Root");
    root->addComponent<UIRoot>();
    for (auto _ : state) {
        SceneDrawer::ensure(app->runtime()).invalidate();
        app->runtime().frame();
    }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// From nothing to the first drawn frame of the editor: configuration, services, assets, the
// screen's build and its first frame (headless, 1365 x 768).
void BM_StartToFirstEditorFrame(benchmark::State& state) {
    static int n = 0;
    for (auto _ : state) {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("dapple-bench-" + std::to_string(getpid()) + "-start" + std::to_string(n++));
        tempDirs.dirs.push_back(dir);
        dapple::AppSetup s;
        s.dataDir = dir.string();
        s.readEnvironment = false;
        s.firstScreen = dapple::kEditorScreen;
        auto app = dapple::AppContext::create(std::move(s));
        if (!app) {
            state.SkipWithError(app.error().c_str());
            return;
        }
        (*app)->runFrames(1);
        benchmark::DoNotOptimize(SceneDrawer::ensure((*app)->runtime()).renderedFrames());
        state.PauseTiming();  // the teardown is not part of the start
        app->reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstEditorFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
