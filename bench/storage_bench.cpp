// Saving and loading a livery of ten painted layers, and the layer cipher against raw OpenSSL.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <sys/resource.h>
#include <zip.h>

#include "platform/config.h"
#include "platform/texture.h"
#include "storage/LiveryFiles.h"
#include "storage/StringCipher.h"

namespace fs = std::filesystem;
using EncryptStringSample::StringCipher;

namespace {

// The number of pictures painted, and the count BM_LoadLivery expects back from the decoder.
constexpr int kLayers = 10;

// The config is loaded once, on the first call, and the cipher is configured before the key is
// handed out. Each case that uses the cipher fetches its key first, so it never meets an
// unconfigured cipher. Without a key no such case can run, hence the abort.
std::string layerKey() {
    static std::string key = [] {
        auto config = eng::Config::load(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "config.json", {}, false);
        if (!config || !StringCipher::configure(*config)) std::abort();
        return config->string("storage.layerKey");
    }();
    return key;
}

// What a painted layer looks like: a few soft brush strokes and filled shapes on transparency,
// the bottom layer a full base coat with a gradient.
std::vector<eng::TexturePtr> paintedLayers() {
    // A fixed seed makes every run of one build paint the same pixels, so timings can be compared
    // between runs.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<eng::TexturePtr> layers;
    for (int n = 0; n < kLayers; ++n) {
        auto t = eng::Texture::create(900, 260);
        auto& px = t->mutablePixels32();
        if (n == 0) {
            // The gradient stays within a byte: red ends at 20 + 259 / 3 = 106 and green at 60 +
            // 899 / 8 = 172.
            for (int y = 0; y < 260; ++y)
                for (int x = 0; x < 900; ++x)
                    px[static_cast<std::size_t>(y * 900 + x)] = {static_cast<std::uint8_t>(20 + y / 3),
                                                                 static_cast<std::uint8_t>(60 + x / 8), 180, 255};
        }
        const eng::Colour32 c{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                              static_cast<std::uint8_t>(rng()), 255};
        for (int s = 0; s < 6; ++s) {  // strokes: dabs of a soft round brush along a curve
            float x = u(rng) * 900, y = u(rng) * 260, dir = u(rng) * 6.28f;
            const float r = 4 + u(rng) * 14;
            for (int d = 0; d < 120; ++d) {
                // Each dab turns the stroke by at most 0.15 radians and moves it 0.4 of the
                // radius, so neighbouring dabs overlap into a line. With r = 10 the 120 dabs cover
                // a path of about 480 pixels.
                dir += (u(rng) - 0.5f) * 0.3f;
                x += std::cos(dir) * r * 0.4f;
                y += std::sin(dir) * r * 0.4f;
                for (int yy = static_cast<int>(y - r); yy <= static_cast<int>(y + r); ++yy)
                    for (int xx = static_cast<int>(x - r); xx <= static_cast<int>(x + r); ++xx) {
                        // A stroke may wander over the edge, so each pixel is checked before the
                        // index is formed; otherwise an xx of 900 would land on the next row.
                        if (xx < 0 || yy < 0 || xx >= 900 || yy >= 260) continue;
                        const float dist = std::hypot(xx - x, yy - y) / r;
                        if (dist >= 1) continue;
                        auto& p = px[static_cast<std::size_t>(yy * 900 + xx)];
                        // Opacity falls with the square of the distance: 255 at the centre, 191 at
                        // half the radius, near 0 at the rim.
                        const auto a = static_cast<std::uint8_t>(255 * (1 - dist * dist));
                        // The stronger alpha wins, so overlapping dabs do not darken each other.
                        // On layer 0 the alpha is already 255 everywhere, so strokes leave the
                        // base coat as it is and only the rectangle below shows on it.
                        if (a > p.a) p = {c.r, c.g, c.b, a};
                    }
            }
        }
        // The ranges keep the 180 x 50 rectangle inside the picture without clipping: it ends by
        // column 880 and row 250.
        const int rx = static_cast<int>(u(rng) * 700), ry = static_cast<int>(u(rng) * 200);
        for (int yy = ry; yy < ry + 50; ++yy)
            for (int xx = rx; xx < rx + 180; ++xx) px[static_cast<std::size_t>(yy * 900 + xx)] = c;
        t->apply();
        layers.push_back(t);
    }
    return layers;
}

// Painted on first use and then shared, so the save and load cases work on the same pictures.
const std::vector<eng::TexturePtr>& layers() {
    static auto l = paintedLayers();
    return l;
}

// The process id in the name keeps two runs at the same time apart. The folder is made on the
// first call, and main removes the whole tree.
fs::path benchDir() {
    static fs::path d = [] {
        auto p = fs::temp_directory_path() / ("dapple_bench_" + std::to_string(::getpid()));
        fs::create_directories(p / "Saves");
        return p;
    }();
    return d;
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark: it never falls, so a difference of
// two readings shows only growth beyond the earlier peak.
long peakRssKb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// An archive made with libzip from (name, bytes) entries, deflated.
fs::path makeZip(const std::string& name, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) {
    const fs::path folder = benchDir() / "Saves" / name;
    fs::create_directories(folder);
    int err = 0;
    // ZIP_TRUNCATE starts from an empty archive, so a case that the library calls again does not
    // add to the entries of the last call.
    zip_t* z = zip_open((folder / "layers.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [entry, bytes] : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so the
        // entries must stay alive and unchanged until then.
        const zip_int64_t i = zip_file_add(z, entry.c_str(), zip_source_buffer(z, bytes.data(), bytes.size(), 0), 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1);
    }
    zip_close(z);
    return folder / "layers.zip";
}

// Hostile archives: refused from the entry list (or the first bytes past a lying size), before
// anything is decoded or written. "peak_growth_MB": growth of the peak resident memory over the
// whole run of the case (these run first, so the figure is theirs).
void refuseHostile(benchmark::State& state, const fs::path& archive) {
    // Read after the archive is built, so memory already used for building is part of the
    // baseline.
    const long before = peakRssKb();
    for (auto _ : state) {
        auto read = storage::readLayerArchive(archive, {});
        if (read) state.SkipWithError("a hostile archive was accepted");
        benchmark::DoNotOptimize(read);
    }
    state.counters["peak_growth_MB"] = static_cast<double>(peakRssKb() - before) / 1024.0;
}

void BM_RefuseThreeHundredLayers(benchmark::State& state) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
    for (int i = 0; i < 300; ++i) entries.push_back({"layers/" + storage::layerFileName(i), std::vector<std::uint8_t>(4096, 7)});
    const fs::path archive = makeZip("Many_local", entries);
    refuseHostile(state, archive);
}
// Cases run in the order they are registered. Moved below the save cases, the refusals would start
// from a higher peak and their own growth could vanish under it.
BENCHMARK(BM_RefuseThreeHundredLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// 256 MiB of zeros, made as they are read, so building the bomb costs no memory.
zip_int64_t zeros(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* left = static_cast<zip_uint64_t*>(state);
    switch (cmd) {
    // Opening resets the counter to 268,435,456 bytes, so the source can be read from the start
    // more than once.
    case ZIP_SOURCE_OPEN: *left = 256u << 20; return 0;
    case ZIP_SOURCE_READ: {
        // Each read hands out what is asked for or what is left. Once the counter reaches 0 the
        // read returns 0, which libzip takes as the end of the data.
        const zip_uint64_t n = std::min(len, *left);
        std::memset(data, 0, n);
        *left -= n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        // The initialised record claims no size, so libzip learns the length by reading to the
        // end.
        zip_stat_init(st);
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list must end in -1. Seeking is not offered, so the source is only read forwards.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return -1;
    }
}

// One entry that unpacks to 256 MiB of zeros.
fs::path zipBomb() {
    // Deflating 256 MiB is slow, so the static does it once however often the case is called.
    static const fs::path honest = [] {
        const fs::path folder = benchDir() / "Saves" / "Bomb_local";
        fs::create_directories(folder);
        // The callback's counter must outlive zip_close, where the data is pulled through zeros().
        static zip_uint64_t left = 0;
        int err = 0;
        zip_t* z = zip_open((folder / "layers.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        const zip_int64_t i = zip_file_add(z, "layers/layer0.dat", zip_source_function(z, zeros, &left), 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1);
        zip_close(z);
        return folder / "layers.zip";
    }();
    return honest;
}

// The archive is built while the argument is evaluated, before the first memory reading and
// outside the timed loop.
void BM_RefuseZipBomb(benchmark::State& state) { refuseHostile(state, zipBomb()); }
BENCHMARK(BM_RefuseZipBomb)->Unit(benchmark::kMillisecond)->UseRealTime();

// PNG encoding, enciphering and writing of every layer: the main thread's share.
void BM_SaveOnMainThread(benchmark::State& state) {
    const std::string key = layerKey();
    for (auto _ : state) {
        auto w = storage::writeLayerFiles(benchDir() / "Saves", "Bench_local", layers(), key, false);
        if (!w) state.SkipWithError(w.error().c_str());
        // The clock stands still while the written work is thrown away, so clearing up is not
        // counted as saving.
        state.PauseTiming();
        storage::discardWork(w->workPath);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveOnMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Packing the written layer files into "layers.zip" and swapping the folder in: the worker's share.
void BM_SaveOnWorker(benchmark::State& state) {
    const std::string key = layerKey();
    for (auto _ : state) {
        state.PauseTiming();
        auto w = storage::writeLayerFiles(benchDir() / "Saves", "Bench_local", layers(), key, false);
        state.ResumeTiming();
        auto st = storage::finishLivery(*w, w->workPath / "layers.zip");
        if (!st) state.SkipWithError(st.error().c_str());
    }
}
BENCHMARK(BM_SaveOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the archive, then deciphering and decoding every layer (the unzip worker's share; the
// main thread only hands the textures over).
void BM_LoadLivery(benchmark::State& state) {
    const std::string key = layerKey();
    // The case saves a livery of its own under a separate name, so it also works when a filter
    // leaves the save cases out.
    auto w = storage::writeLayerFiles(benchDir() / "Saves", "Load_local", layers(), key, false);
    if (!w || !storage::compressLayerFiles(w->finalFilePath, w->workPath / "layers.zip") ||
        !storage::commitLivery(w->workPath, w->liveryPath)) {
        state.SkipWithError("could not prepare the livery");
        return;
    }
    const fs::path folder = benchDir() / "Saves" / "Load_local";
    for (auto _ : state) {
        auto archive = storage::readLayerArchive(folder / "layers.zip", {});
        if (!archive) {
            state.SkipWithError(archive.error().c_str());
            // Leaving the loop here matters: the next step dereferences the archive.
            break;
        }
        auto textures = storage::decodeLayerFiles(archive->layers, key);
        if (!textures || textures->size() != kLayers) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(textures);
    }
}
BENCHMARK(BM_LoadLivery)->Unit(benchmark::kMillisecond)->UseRealTime();

// One MiB of pseudo-random bytes from a fixed seed, shared by both cipher cases so that their
// throughput can be compared.
const std::vector<std::uint8_t>& cipherInput() {
    static std::vector<std::uint8_t> b = [] {
        std::vector<std::uint8_t> v(1 << 20);
        std::mt19937 rng(1);
        for (auto& x : v) x = static_cast<std::uint8_t>(rng());
        return v;
    }();
    return b;
}

// The layer cipher as the store uses it: key derived anew for every file.
void BM_StringCipherEncrypt(benchmark::State& state) {
    const std::string key = layerKey();
    for (auto _ : state) {
        auto out = StringCipher::Encrypt(cipherInput(), key);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(cipherInput().size()));
}
BENCHMARK(BM_StringCipherEncrypt)->Unit(benchmark::kMicrosecond);

// OpenSSL's AES-256-CBC on the same bytes with a ready key: the ceiling.
void BM_RawOpensslAes256Cbc(benchmark::State& state) {
    // The key is derived once, outside the timed loop, whereas Encrypt above is handed the key
    // text on every pass.
    const auto key = StringCipher::deriveKey(layerKey());
    const auto* iv = reinterpret_cast<const unsigned char*>(StringCipher::initVectorBytes.data());
    const auto& in = cipherInput();
    // CBC padding adds 1 to 16 bytes. The input is a multiple of 16, so a whole block is added:
    // 1,048,576 bytes become 1,048,592.
    std::vector<std::uint8_t> out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n1 = 0, n2 = 0;
        // Initialising on every pass puts the chaining back to the IV, so each pass encrypts a
        // complete message.
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv);
        EVP_EncryptUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size()));
        // The padding block goes right behind the n1 bytes already written.
        EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_RawOpensslAes256Cbc)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The cases keep their archives and saves here, so the folder may go only after the last one
    // has run.
    fs::remove_all(benchDir());
    return 0;
}
