// The final picture of ten layers, with its PNG encoding, and the colour field while dragging.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "colour/ColorField.h"
#include "colour/ColorpickerBehavior.h"
#include "platform/colour_convert.h"
#include "platform/image_codec.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/slider.h"
#include "platform/ui/widget.h"
#include "platform/ui/sprite.h"
#include "storage/ExportImage.h"

namespace {

// A painted layer: a few flat bands of colour with soft edges, the rest transparent.
eng::TexturePtr painted(int w, int h, int i) {
    // Starts as transparent black, so a pixel the band below does not reach keeps alpha 0 and lets
    // the layers under it show.
    std::vector<eng::Colour32> px(static_cast<size_t>(w) * h, eng::Colour32{0, 0, 0, 0});
    // The index shifts the colour so that layers can be told apart. For 0 to 9, red runs from 40
    // to 220 and green from 200 down to 65, which both fit a byte.
    const eng::Colour32 c{static_cast<std::uint8_t>(40 + 20 * i), static_cast<std::uint8_t>(200 - 15 * i), 120, 255};
    // A band is 30 rows high but starts only 20 rows below the one before, so neighbouring layers
    // overlap by 10 rows. Layer 0 fills rows 10 to 39 and layer 9 rows 190 to 219. The width
    // shrinks with the index too: at 900 wide, layer 9 covers columns 270 to 719.
    for (int y = 10 + 20 * i; y < 40 + 20 * i && y < h; ++y)
        for (int x = 30 * i; x < w - 20 * i; ++x) {
            eng::Colour32 p = c;
            // The first and last rows of the band get half alpha, so blending also meets partly
            // covered pixels and not just 0 and 255.
            p.a = static_cast<std::uint8_t>(y == 10 + 20 * i || y == 39 + 20 * i ? 128 : 255);
            px[static_cast<size_t>(y) * w + x] = p;
        }
    auto t = eng::Texture::create(w, h, std::move(px));
    t->apply();
    return t;
}

// Smooth shading over an aircraft-like silhouette.
eng::TexturePtr shading(int w, int h) {
    std::vector<eng::Colour32> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Grey rises from 150 in row 0 to 249 in row 259 of a 260-row picture, so the cast to
            // a byte loses nothing.
            const auto v = static_cast<std::uint8_t>(150 + (y * 100) / h);
            // These bounds are fixed numbers that suit a 900 x 260 picture. Outside them only the
            // alpha drops to 0; the grey is still written.
            const bool inside = y > 60 && y < 200 && x > 40 && x < 860;
            px[static_cast<size_t>(y) * w + x] = {v, v, v, static_cast<std::uint8_t>(inside ? 255 : 0)};
        }
    auto t = eng::Texture::create(w, h, std::move(px));
    t->apply();
    return t;
}

// Worst case for the encoder: every pixel different.
eng::TexturePtr noise(int w, int h, unsigned seed) {
    std::vector<eng::Colour32> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i) {
        // Unsigned arithmetic wraps by definition, so a given seed yields the same picture on
        // every run and timings stay comparable.
        seed = seed * 1664525u + 1013904223u;
        // At a width of 900, i / 900 is the row number: odd rows are opaque, while even rows take
        // a varying alpha from the generator. The encoder thus gets noise in the alpha channel as
        // well.
        px[i] = {static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                 static_cast<std::uint8_t>(seed >> 8), static_cast<std::uint8_t>((i / 900) % 2 ? 255 : seed >> 4)};
    }
    auto t = eng::Texture::create(w, h, std::move(px));
    t->apply();
    return t;
}

// The scene is built once, before the timed loop, so the time covers composing and encoding alone.
// Both variants share this code and differ just in how their textures are filled.
void finalPicture(benchmark::State& state, bool worstCase) {
    eng::Runtime rt;
    eng::Node* plane = rt.createNode("plane");
    auto* view = plane->addComponent<eng::LiveryView>();
    view->material = std::make_shared<eng::Material>();
    view->material->textures["_BlendTex"] = worstCase ? noise(900, 260, 1) : shading(900, 260);
    auto mask = worstCase ? noise(900, 260, 2) : shading(900, 260);
    for (int i = 0; i < 10; ++i) {
        auto* layer = plane->addChild("layer" + std::to_string(i))->addComponent<eng::CanvasLayer>();
        // Seeds 10 to 19 stay clear of seeds 1 and 2 used above, so no noise layer repeats the
        // template or the mask.
        layer->texture = worstCase ? noise(900, 260, 10 + i) : painted(900, 260, i);
        layer->material = std::make_shared<eng::Material>();
        layer->material->shader = "normal";
        layer->material->textures["_BlendTex"] = view->material->textures["_BlendTex"];
        layer->material->textures["_AlphaMap"] = mask;
        layer->depth = i;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        auto pic = ExportImage::render(*view, {1365, 768}, {900, 260}, eng::Colour::clear());
        auto png = eng::encodePng(**pic);
        bytes = png->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
void BM_FinalPictureTenLayersAndPng(benchmark::State& state) { finalPicture(state, false); }
void BM_FinalPictureTenNoiseLayersAndPng(benchmark::State& state) { finalPicture(state, true); }
BENCHMARK(BM_FinalPictureTenLayersAndPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinalPictureTenNoiseLayersAndPng)->Unit(benchmark::kMillisecond);

// One frame of a drag over the field: sample, select, retint, refresh sliders and code.
void BM_ColourFieldDragFrame(benchmark::State& state) {
    eng::Runtime rt;
    eng::Node* n = rt.createNode("panel");
    auto* cp = n->addComponent<ColorpickerBehavior>();
    eng::Node* f = n->addChild("field");
    auto* field = f->addComponent<ColorField>();
    auto* sampler = f->addComponent<NewColorPicker>();
    sampler->tex = NewColorPicker::makePicture();
    sampler->field = field;
    cp->colorPicker = field;
    // Walks over the addresses of the pointer members, so the assignment through s fills the
    // members themselves and gives each its own slider. The sprites below are filled the same way.
    for (auto** s : {&cp->sliderRed, &cp->sliderGreen, &cp->sliderBlue}) *s = n->addChild("s")->addComponent<eng::Slider>();
    for (auto** v : {&cp->redSprite, &cp->greenSprite, &cp->blueSprite, &cp->satSprite, &cp->valSprite, &cp->hueSprite})
        *v = n->addChild("g")->addComponent<eng::TextureView>();
    // Runs after the field, sliders and sprites above are assigned, so none of those pointers is
    // still null when the connections are made.
    cp->wire();
    float x = -158;
    for (auto _ : state) {
        sampler->touchLocal({x, 20});
        // Steps by 3 from -158 up to 157 and then 160, which is past the limit and sends the next
        // touch back to -158. A sweep is 107 touches, and successive touches are at different
        // places.
        x = x >= 158 ? -158 : x + 3;
    }
}
BENCHMARK(BM_ColourFieldDragFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
