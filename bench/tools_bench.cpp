// The pixel work of the line, fill, sticker and content-edit tools on a 900 x 260 layer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "stickers/StickerCore.h"
#include "tools/ToolCores.h"

namespace {

eng::TexturePtr paintedLayer() {
    auto t = eng::Texture::create(900, 260);
    auto& px = t->mutablePixels32();
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 900; ++x)
            if ((x / 30 + y / 20) % 3 == 0) px[static_cast<size_t>(y) * 900 + x] = {20, 40, 200, 255};
            else if ((x / 30 + y / 20) % 3 == 1) px[static_cast<size_t>(y) * 900 + x] = {20, 40, 200, 128};
    t->apply();
    return t;
}

// A fill tap on the ground: every pixel is visited and the layer written.
void BM_FillTap(benchmark::State& st) {
    auto base = paintedLayer();
    auto t = eng::Texture::create(900, 260);
    for (auto _ : st) {
        st.PauseTiming();
        t->setPixels32(base->pixels32());
        st.ResumeTiming();
        ToolCores::fill(*t, 45, 35, {1, 0, 0, 1});  // a transparent seed
        benchmark::DoNotOptimize(t->pixels32().data());
    }
}

// A line of length 900 at brush size 70, view scale 1.
void BM_Line900Size70(benchmark::State& st) {
    auto t = paintedLayer();
    const auto p = ToolCores::lineParams(70, 1);
    for (auto _ : st) {
        ToolCores::PaintLine({0, 130}, {900, 130}, p.rad, {1, 0, 0, 1}, p.hardness, *t);
        benchmark::DoNotOptimize(t->pixels32().data());
    }
}

// A sticker like the built-in art: an opaque shaded shape with a soft rim on transparency, and a
// half-transparent band across it.
eng::TexturePtr artLikeSticker(int size) {
    auto sticker = eng::Texture::create(size, size);
    auto& px = sticker->mutablePixels32();
    const float c = size / 2.f, r = size * 0.47f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
            float a = std::clamp(r - d, 0.f, 1.f);
            if (std::abs(y - size / 2) < size / 16) a *= 0.5f;
            const auto g = static_cast<std::uint8_t>(200 + 55 * y / size);
            px[static_cast<size_t>(y) * size + x] = {g, g, g, static_cast<std::uint8_t>(a * 255)};
        }
    sticker->apply();
    return sticker;
}

// A 512 x 512 sticker turned by 30 degrees at size factor 1.5, stamped at the layer's centre.
void BM_Sticker512Rot30Scale15(benchmark::State& st) {
    auto t = paintedLayer();
    auto sticker = artLikeSticker(512);
    StickerCore::Stamp s;
    s.pos = {450, 130};
    s.angle = 30;
    s.scaleFactor = 1.5f;
    s.colour = {0.9f, 0.2f, 0.1f, 1};
    for (auto _ : st) {
        StickerCore::stamp(*t, *sticker, s);
        benchmark::DoNotOptimize(t->pixels32().data());
    }
}

// Content edit write-back of a whole layer turned by 20 degrees and scaled by 1.3.
void BM_EditWriteBackRotatedScaled(benchmark::State& st) {
    auto content = paintedLayer();
    auto t = eng::Texture::create(900, 260);
    ToolCores::EditPlacement p;
    p.copyRotation = 20;
    p.copyScale = {1.3f, 1.3f};
    p.centre = {470, 120};
    for (auto _ : st) {
        ToolCores::writeBackEdit(*t, *content, p);
        benchmark::DoNotOptimize(t->pixels32().data());
    }
}

}  // namespace

BENCHMARK(BM_FillTap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Line900Size70)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sticker512Rot30Scale15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditWriteBackRotatedScaled)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
