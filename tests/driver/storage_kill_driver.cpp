// A small program over the real SaveHandler, for the kill-during-save test.
//   storage_kill_driver save DIR GEN   prints "ready" once the store is open, then saves "Kill_local"
//                                      again and again, generations GEN, GEN+1, ...; prints
//                                      "done G" once generation G is reported saved.
//   storage_kill_driver once DIR GEN [STEP]  saves generation GEN once and exits; with STEP it
//                                      kills itself when the save reaches that step instead.
//   storage_kill_driver check DIR      opens the store as a new start does, loads "Kill_local" and
//                                      prints the generation it holds; exit 1 when the livery is
//                                      missing, incomplete or mixed.
// Generation G has 1 + G % 3 layers, every pixel of every layer tagged with G.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/config.h"
#include "platform/device.h"
#include "platform/runtime.h"
#include "storage/LiveryFiles.h"
#include "storage/SaveHandler.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLivery = "Kill_local";

int layersOf(int gen) { return 1 + gen % 3; }
eng::Colour32 tagOf(int gen) {
    return {static_cast<std::uint8_t>(gen), static_cast<std::uint8_t>(gen >> 8), 77, 255};
}

struct Store {
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    SaveHandler* handler = nullptr;

    explicit Store(const fs::path& dir) {
        auto config = eng::Config::load(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "config.json", {}, false);
        if (!config) std::exit(3);
        rt.platform().set(std::make_shared<eng::Config>(*config));
        eng::Paths paths;
        paths.dataDir = dir;
        rt.platform().set(std::make_shared<eng::Paths>(paths));
        handler = rt.createNode("Screen")->addComponent<SaveHandler>();
        rt.frame();
    }
    template <class Busy>
    void stepWhile(Busy busy) {
        while (busy()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            rt.frame();
        }
    }
};

std::vector<PainterCodeBase::Item> generation(int gen) {
    std::vector<PainterCodeBase::Item> layers(static_cast<std::size_t>(layersOf(gen)));
    for (auto& item : layers) {
        item.texture = eng::Texture::create(900, 260);
        for (auto& p : item.texture->mutablePixels32()) p = tagOf(gen);
    }
    return layers;
}

storage::SaveStep dieAt;
void dieHere(storage::SaveStep step) {
    if (step == dieAt) ::raise(SIGKILL);
}

int once(const fs::path& dir, int gen, const char* step) {
    if (step) {
        const char* names[] = {"layersWritten", "archiveFlushed", "removingLayerFiles", "swappingFolders", "cleaningUp"};
        int i = 0;
        while (i < 5 && std::strcmp(names[i], step) != 0) ++i;
        if (i == 5) return 64;
        dieAt = static_cast<storage::SaveStep>(i);
        storage::saveStepReached = &dieHere;
    }
    Store s(dir);
    if (!s.handler->writeLivery(kLivery, generation(gen), false)) return 2;
    s.stepWhile([&] { return s.handler->zipRunning(); });
    return s.handler->lastSaveError.empty() && !step ? 0 : 2;
}

int save(const fs::path& dir, int gen) {
    Store s(dir);
    std::printf("ready\n");
    std::fflush(stdout);
    int current = gen;
    s.handler->onFeedback.add(&s, "driver", [&](const std::string&) {
        std::printf("done %d\n", current);
        std::fflush(stdout);
    });
    for (;; ++gen) {
        current = gen;
        if (!s.handler->writeLivery(kLivery, generation(gen), false)) return 2;
        s.stepWhile([&] { return s.handler->zipRunning(); });
        if (!s.handler->lastSaveError.empty()) return 2;
    }
}

int check(const fs::path& dir) {
    Store s(dir);
    std::vector<PainterCodeBase::Item> loaded;
    bool failed = false;
    s.handler->onLayersLoaded.add(&s, "driver", [&](std::vector<PainterCodeBase::Item> l) { loaded = std::move(l); });
    s.handler->onLoadFailed.add(&s, "driver", [&](const std::string& why) {
        std::fprintf(stderr, "load failed: %s\n", why.c_str());
        failed = true;
    });
    if (!s.handler->decompressLayers((s.handler->savesDirectory() / kLivery).string(), "", "")) return 1;
    s.stepWhile([&] { return s.handler->loadRunning(); });
    if (failed || loaded.empty()) return 1;
    const eng::Colour32 first = loaded[0].texture->pixels32()[0];
    const int gen = first.r | (first.g << 8);
    if (static_cast<int>(loaded.size()) != layersOf(gen)) {
        std::fprintf(stderr, "generation %d has %zu layers\n", gen, loaded.size());
        return 1;
    }
    for (const auto& item : loaded)
        for (const auto& p : item.texture->pixels32())
            if (p != tagOf(gen)) {
                std::fprintf(stderr, "generation %d is mixed\n", gen);
                return 1;
            }
    if (fs::exists(s.handler->savesDirectory() / ".work")) {
        std::fprintf(stderr, "work left after the start\n");
        return 1;
    }
    // Only the archive holds the layers.
    for (const auto& e : fs::recursive_directory_iterator(s.handler->savesDirectory() / kLivery))
        if (e.path().extension() == ".dat") {
            std::fprintf(stderr, "layer file left: %s\n", e.path().c_str());
            return 1;
        }
    std::printf("%d\n", gen);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "save") return save(argv[2], std::atoi(argv[3]));
    if (argc >= 4 && std::string(argv[1]) == "once") return once(argv[2], std::atoi(argv[3]), argc >= 5 ? argv[4] : nullptr);
    if (argc >= 3 && std::string(argv[1]) == "check") return check(argv[2]);
    std::fprintf(stderr, "usage: storage_kill_driver save DIR GEN | once DIR GEN [STEP] | check DIR\n");
    return 64;
}
