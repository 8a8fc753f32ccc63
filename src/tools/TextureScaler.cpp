#include "tools/TextureScaler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Tap {
    int index;
    float weight;
};

// For each destination sample along one axis, the source samples and their normalised weights.
std::vector<std::vector<Tap>> axisTaps(int srcLen, int dstLen) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(dstLen));
    const float scale = static_cast<float>(srcLen) / static_cast<float>(dstLen);
    const float radius = std::max(1.f, scale);
    for (int i = 0; i < dstLen; ++i) {
        const float centre = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
        const int lo = static_cast<int>(std::floor(centre - radius)) + 1;
        const int hi = static_cast<int>(std::ceil(centre + radius)) - 1;
        float total = 0;
        auto& list = taps[static_cast<size_t>(i)];
        for (int s = lo; s <= hi; ++s) {
            const float w = 1.f - std::fabs(static_cast<float>(s) - centre) / radius;
            if (w <= 0.f) continue;
            list.push_back({std::clamp(s, 0, srcLen - 1), w});
            total += w;
        }
        if (list.empty()) {
            list.push_back({std::clamp(static_cast<int>(std::lround(centre)), 0, srcLen - 1), 1.f});
            total = 1.f;
        }
        for (auto& t : list) t.weight /= total;
    }
    return taps;
}

struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
};

std::uint8_t toByte(float v) {  // v in 0..255
    if (!(v > 0.f)) return 0;
    if (v >= 255.f) return 255;
    return static_cast<std::uint8_t>(std::nearbyint(v));
}

}  // namespace

eng::TexturePtr TextureScaler::scaled(eng::Texture& src, int width, int height, eng::Colour /*c*/,
                                      eng::FilterMode mode) {
    width = std::max(1, width);
    height = std::max(1, height);
    src.filter = mode;
    auto out = eng::Texture::create(width, height);
    if (src.empty()) return out;  // nothing to sample: a transparent image of the asked size

    const int sw = src.width(), sh = src.height();
    const auto& in = src.pixels32();
    auto& dst = out->mutablePixels32();

    if (mode == eng::FilterMode::Point) {
        for (int y = 0; y < height; ++y) {
            const int sy = std::min(sh - 1, static_cast<int>((y + 0.5f) * sh / height));
            for (int x = 0; x < width; ++x) {
                const int sx = std::min(sw - 1, static_cast<int>((x + 0.5f) * sw / width));
                dst[static_cast<size_t>(y) * width + x] = in[static_cast<size_t>(sy) * sw + sx];
            }
        }
        out->apply();
        return out;
    }

    std::vector<Premul> pre(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const float a = in[i].a / 255.f;
        pre[i] = {in[i].r * a, in[i].g * a, in[i].b * a, static_cast<float>(in[i].a)};
    }
    const auto tx = axisTaps(sw, width), ty = axisTaps(sh, height);

    // Horizontal pass: width x sh.
    std::vector<Premul> mid(static_cast<size_t>(width) * sh);
    for (int y = 0; y < sh; ++y) {
        const Premul* row = &pre[static_cast<size_t>(y) * sw];
        for (int x = 0; x < width; ++x) {
            Premul acc;
            for (const Tap& t : tx[static_cast<size_t>(x)]) {
                const Premul& p = row[t.index];
                acc.r += p.r * t.weight;
                acc.g += p.g * t.weight;
                acc.b += p.b * t.weight;
                acc.a += p.a * t.weight;
            }
            mid[static_cast<size_t>(y) * width + x] = acc;
        }
    }
    // Vertical pass, then back to straight alpha.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Premul acc;
            for (const Tap& t : ty[static_cast<size_t>(y)]) {
                const Premul& p = mid[static_cast<size_t>(t.index) * width + x];
                acc.r += p.r * t.weight;
                acc.g += p.g * t.weight;
                acc.b += p.b * t.weight;
                acc.a += p.a * t.weight;
            }
            eng::Colour32 px{0, 0, 0, 0};
            if (acc.a > 0.f) {
                const float inv = 255.f / acc.a;
                px = {toByte(acc.r * inv), toByte(acc.g * inv), toByte(acc.b * inv), toByte(acc.a)};
            }
            dst[static_cast<size_t>(y) * width + x] = px;
        }
    }
    out->apply();
    return out;
}
