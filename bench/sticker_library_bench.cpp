// Opening the sticker library with 50 custom stickers on disk (decode, fit, thumbnails), and the
// eyedropper: the snapshot of ten layers and one move of the loupe.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/image_codec.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/root.h"
#include "platform/ui/sprite.h"
#include "stickers/StickerSelector.h"
#include "tools/PickerBehavior.h"

namespace fs = std::filesystem;

namespace {

// A custom sticker as stored: at most 900 x 512, a picture with gradients, shapes and a
// transparent surround (photos and logos alike compress to about this).
eng::TexturePtr customPicture(int w, int h, int seed) {
    std::vector<eng::Colour32> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 64-bit: the ellipse test of a 900 x 512 picture passes 2^31.
            const std::int64_t dx = x - w / 2, dy = y - h / 2, hw = std::int64_t(w) * h / 2;
            const bool inside = dx * dx * h * h + dy * dy * w * w < hw * hw;
            const auto r = static_cast<std::uint8_t>((x * 255) / w);
            const auto g = static_cast<std::uint8_t>((y * 255) / h);
            const auto b = static_cast<std::uint8_t>(((x ^ y) + seed * 37) & 0xff);
            px[static_cast<size_t>(y) * w + x] = {r, g, b, static_cast<std::uint8_t>(inside ? 255 : 0)};
        }
    return eng::Texture::create(w, h, std::move(px));
}

// Writes the 50 sticker files once and removes them with the folder. The benchmark holds it as a
// static, so every pass reads the same files and writing them is not timed.
struct StickerFolder {
    fs::path dir;
    StickerFolder() {
        // mkdtemp() replaces the X characters in place, so it needs a writable string that ends in
        // them.
        std::string tmpl = (fs::temp_directory_path() / "dapple-sticker-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        for (int i = 0; i < 50; ++i) {
            // Varies the sizes within the 900 x 512 limit: sticker 0 is 900 x 300, sticker 1 is
            // 605 x 512 and sticker 2 is 610 x 306.
            const int w = i % 3 == 0 ? 900 : 600 + 5 * i, h = i % 2 ? 512 : 300 + 3 * i;
            (void)eng::savePngFile(*customPicture(w, h, i), dir / ("CustomSticker" + std::to_string(i) + ".dat"));
        }
    }
    ~StickerFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_OpenPanelWith50CustomStickers(benchmark::State& state) {
    static StickerFolder folder;
    double worstFrameMs = 0, frames = 0;
    for (auto _ : state) {
        // Each pass builds a new runtime and selector, so no listing or thumbnail held by an
        // earlier selector can shorten it. This set-up counts in the benchmark's own time but not
        // in the worst frame, whose clock starts at open().
        eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
        eng::Node* root = rt.createNode("UI Root");
        root->addComponent<eng::UIRoot>();
        eng::Node* panel = root->addChild("Panel");
        auto* sel = panel->addComponent<StickerSelector>();
        eng::Node* grid = panel->addChild("Custom");
        grid->addComponent<eng::Widget>()->size = {500, 400};
        sel->customGrid = grid->addComponent<eng::UIGrid>();
        sel->stickerPath = folder.dir;
        // A frame before the measurement lets the new components start, so that work is not
        // charged to opening the panel.
        rt.frame();
        const auto t0 = std::chrono::steady_clock::now();
        sel->open();
        // The call to open() itself is the first candidate for the worst frame, since a slow one
        // would hold up the display just as a slow frame does.
        double worst = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        int n = 0;
        while (sel->listing()) {
            // Taken after the previous pause, so the sleep below adds to the total time but never
            // to a frame's length.
            const auto f0 = std::chrono::steady_clock::now();
            rt.frame();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count());
            ++n;
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // a display's frames leave the CPU free
        }
        // Guards the figures: a file that was not saved or not listed would otherwise make the
        // panel look faster than it is.
        if (sel->fileCount != 50) state.SkipWithError("not every sticker listed");
        worstFrameMs = std::max(worstFrameMs, worst);
        frames += n;
    }
    state.counters["worst_frame_ms"] = worstFrameMs;
    // frames is a sum over all passes, and this flag divides it by their number: 150 frames in 5
    // passes are shown as 30. The worst frame is a maximum and is reported as it stands.
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
// The listing loop sleeps between frames, so wall-clock time is what tells how long the panel
// takes to fill.
BENCHMARK(BM_OpenPanelWith50CustomStickers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Ten painted layers over a shaded template, as the editor draws them.
struct TenLayers {
    // The view and its layers sit on nodes made by this runtime, so the pointers are good only
    // while this object lives.
    eng::Runtime rt;
    eng::LiveryView* view = nullptr;
    TenLayers() {
        eng::Node* plane = rt.createNode("plane");
        view = plane->addComponent<eng::LiveryView>();
        view->material = std::make_shared<eng::Material>();
        auto shade = customPicture(900, 260, 1);
        view->material->textures["_BlendTex"] = shade;
        for (int i = 0; i < 10; ++i) {
            auto* layer = plane->addChild("layer" + std::to_string(i))->addComponent<eng::CanvasLayer>();
            auto t = customPicture(900, 260, 10 + i);
            // Pixels with alpha 0 stay so, and the others get one alpha per layer, from 60 on
            // layer 0 to 231 on layer 9. No layer is fully opaque, so the ones beneath always
            // contribute to the picture.
            for (auto& p : t->mutablePixels32()) p.a = p.a ? static_cast<std::uint8_t>(60 + 19 * i) : 0;
            t->apply();
            layer->texture = t;
            layer->material = std::make_shared<eng::Material>();
            layer->material->shader = "normal";
            layer->material->textures["_BlendTex"] = shade;
            layer->material->textures["_AlphaMap"] = shade;
            layer->depth = i;
        }
    }
};

// The view has drawn its picture in the frame before the colour panel opens.
void BM_EyedropperSnapshotTenLayers(benchmark::State& state) {
    TenLayers ten;
    (void)ten.view->composite();
    for (auto _ : state) {
        // Asks for the picture as well as the colours. It is declared inside the loop, so each
        // pass starts with an empty pointer and releases its picture at the end.
        eng::TexturePtr picture;
        PickerSnapshot s = PickerBehavior::snapshotOf(*ten.view, &picture);
        benchmark::DoNotOptimize(s.colors.data());
    }
}
BENCHMARK(BM_EyedropperSnapshotTenLayers)->Unit(benchmark::kMillisecond);

// The same right after a stroke on the top layer: the view recomposes that layer first.
void BM_EyedropperSnapshotAfterAStroke(benchmark::State& state) {
    TenLayers ten;
    (void)ten.view->composite();
    // Fetched once, as the loop changes only this layer's pixels and never the set of layers.
    eng::CanvasLayer* top = ten.view->layers().back();
    int x = 0;
    for (auto _ : state) {
        top->texture->setPixel32(x, 100, {255, 0, 0, 255});
        // Announces a change of a single pixel, the smallest stroke there can be, in place of the
        // whole texture.
        top->texture->applyRect({x, 100, 1, 1});
        // Moves along row 100 and returns to 0 after 899, the last column of the 900-wide texture.
        x = (x + 1) % 900;
        PickerSnapshot s = PickerBehavior::snapshotOf(*ten.view);
        benchmark::DoNotOptimize(s.colors.data());
    }
}
BENCHMARK(BM_EyedropperSnapshotAfterAStroke)->Unit(benchmark::kMillisecond);

// One drag event of the loupe: move, map to the canvas, sample, refresh the magnified view and
// hand the colour on.
void BM_LoupeMove(benchmark::State& state) {
    TenLayers ten;
    eng::Node* rootNode = ten.rt.createNode("UI Root");
    auto* root = rootNode->addComponent<eng::UIRoot>();
    ten.rt.setScreenSize({1365, 768});
    eng::Node* view = rootNode->addChild("View");
    // With a scale of 2 and a turn of 20, the way from the loupe to the canvas is more than a
    // shift, so the full mapping is measured. This node supplies only the transform; the colours
    // come from the snapshot of ten.view.
    view->localScale = {2, 2, 1};
    view->localRotation = 20;
    eng::Node* loupe = rootNode->addChild("Loupe");
    auto* magnified = loupe->addChild("Magnified")->addComponent<eng::TextureView>();
    auto* ppB = loupe->addComponent<pickerPanelBehavior>();
    ppB->reference = view;
    ppB->root = root;
    ppB->loupeView = magnified;
    PickerSnapshot snapshot = PickerBehavior::snapshotOf(*ten.view);
    // The panel gets a plain pointer to this local, so the snapshot has to stay in place for as
    // long as the loupe is dragged.
    ppB->_colors = &snapshot;
    eng::Colour last{};
    // Stores the colour handed on by a drag in a local that the loop then marks as used, so the
    // compiler cannot drop the result.
    ppB->setPickerColour = [&last](const eng::Colour& c) { last = c; };
    float step = 3;
    for (auto _ : state) {
        ppB->drag({step, 1});
        // Turns back once the loupe is more than 400 from the centre on either side, so a long run
        // keeps sweeping over the canvas instead of leaving it sideways.
        if (std::abs(loupe->localPosition.x) > 400) step = -step;
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(BM_LoupeMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
