#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <zip.h>

#include "platform/config.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "storage/LiveryFiles.h"
#include "storage/SaveHandler.h"
#include "storage/StringCipher.h"

namespace fs = std::filesystem;
using eng::Bytes;
using eng::TexturePtr;

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    return out;
}

// Entry names as `unzip -l` lists them.
std::vector<std::string> unzipListing(const fs::path& zip) {
    std::vector<std::string> names;
    const std::string out = run("unzip -Z1 " + zip.string() + " 2>&1");
    std::size_t start = 0;
    for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        names.push_back(out.substr(start, nl - start));
    return names;
}

Bytes readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TexturePtr layer(std::uint8_t tag) {
    auto t = eng::Texture::create(900, 260);
    for (int x = 0; x < 300; ++x) t->setPixel32(x, 100, {tag, 0, 0, 255});
    return t;
}

TexturePtr noise(unsigned seed) {
    auto t = eng::Texture::create(900, 260);
    std::mt19937 rng(seed);
    for (auto& p : t->mutablePixels32()) p = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                               static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    return t;
}

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

struct StorageSaveHandlerTest : ::testing::Test {
    void SetUp() override {
        root = fs::temp_directory_path() / ("dapple_save_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data");
        auto config = eng::Config::load(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "config.json", {}, false);
        ASSERT_TRUE(config.ok());
        rt.platform().set(std::make_shared<eng::Config>(*config));
        eng::Paths paths;
        paths.dataDir = root / "data";
        rt.platform().set(std::make_shared<eng::Paths>(paths));
        eng::Debug::setEnabled(true);
        eng::Debug::setSink([this](const std::string&, const std::string& line) { log.push_back(line); });

        handler = rt.createNode("SaveHandler")->addComponent<SaveHandler>();
        handler->layerStack.createLayers = [this](int n) {
            ++createCalls;
            for (int i = 0; i < n; ++i) stack.push_back(eng::Texture::create(900, 260));
        };
        handler->layerStack.setLayers = [this](int i, TexturePtr t) { stack.at(static_cast<std::size_t>(i)) = t; };
        handler->layerStack.repositionTable = [this] { ++repositions; };
        handler->layerStack.layerCount = [this] { return static_cast<int>(stack.size()); };
        handler->onSaveFailed = [this](const std::string& r) { saveFailures.push_back(r); };
        handler->onLoadFailed = [this](const std::string& r) { loadFailures.push_back(r); };
        // Stands in for the preview export: the picture is written after the frame ends.
        handler->savePreviewPicture = [this](const std::string& folder) {
            rt.startTask(nullptr, writePreviewLater(folder));
        };
        rt.frame();
        key = handler->key;
    }
    void TearDown() override {
        eng::Debug::resetSink();
        rt.destroyImmediate(handler->node());
        fs::remove_all(root);
    }
    eng::Task writePreviewLater(std::string folder) {
        co_await eng::endOfFrame();
        writeFile(fs::path(folder) / "A320.png", {1, 2, 3});
    }
    void waitForZip() {
        for (int i = 0; i < 5000 && handler->zipRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rt.frame();
        }
        ASSERT_FALSE(handler->zipRunning());
    }
    void waitForLoad() {
        for (int i = 0; i < 5000 && handler->loadRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rt.frame();
        }
        ASSERT_FALSE(handler->loadRunning());
        for (int i = 0; i < 60; ++i) rt.frame();  // the texture tasks and their half-second wait
    }
    bool logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    fs::path saves() const { return root / "data" / "Saves"; }
    // A livery folder with an archive made by the zip command from the given layer files.
    void makeLivery(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& files) {
        const fs::path src = root / "src" / name;
        for (const auto& [n, b] : files) writeFile(src / "layers" / n, b);
        fs::create_directories(saves() / name);
        const std::string cmd = "cd " + src.string() + " && zip -qr " + (saves() / name / "layers.zip").string() + " layers";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    fs::path root;
    std::string key;
    std::vector<std::string> log, saveFailures, loadFailures;
    std::vector<TexturePtr> stack;
    int createCalls = 0, repositions = 0;
    SaveHandler* handler = nullptr;
};

}  // namespace

TEST_F(StorageSaveHandlerTest, OpeningTheScreenPreparesTheStore) {
    EXPECT_EQ(SaveHandler::Instance, handler);
    EXPECT_TRUE(handler->saveFile);
    EXPECT_TRUE(fs::is_directory(saves()));
    SaveHandler::needNewPreview = false;
    rt.frame();
    rt.frame();
    EXPECT_TRUE(SaveHandler::needNewPreview);
    handler->cleanCloudFolder();
    EXPECT_TRUE(logged("Folder is empty"));
}

TEST_F(StorageSaveHandlerTest, ThreeLayerLocalSaveYieldsOnlyTheArchiveAndPreview) {
    ASSERT_TRUE(handler->writeLivery("Blue_local", {layer(10), layer(20), layer(30)}, false).ok());
    waitForZip();
    const fs::path folder = saves() / "Blue_local";
    EXPECT_EQ(handler->liveryPath, folder.string());
    EXPECT_EQ(unzipListing(folder / "layers.zip"),
              (std::vector<std::string>{"layers/layer0.dat", "layers/layer1.dat", "layers/layer2.dat"}));
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"A320.png", "Layers", "layers.zip"}));
    EXPECT_EQ(listing(saves()), (std::vector<std::string>{"Blue_local", "Blue_local/A320.png", "Blue_local/Layers",
                                                          "Blue_local/layers.zip"}));
    EXPECT_TRUE(logged("Local save, set zipThread to finished"));
    EXPECT_TRUE(saveFailures.empty());

    // Each entry, taken out by unzip itself, deciphers to that layer's PNG.
    const fs::path out = root / "entry.dat";
    ASSERT_EQ(std::system(("unzip -p " + (folder / "layers.zip").string() + " layers/layer1.dat > " + out.string()).c_str()), 0);
    auto tex = storage::decodeLayerFile(readFile(out), key);
    ASSERT_TRUE(tex.ok()) << tex.error();
    EXPECT_EQ((*tex)->width(), 900);
    EXPECT_EQ((*tex)->height(), 260);
    EXPECT_EQ((*tex)->getPixel32(5, 100).r, 20);
}

TEST_F(StorageSaveHandlerTest, OverwriteDropsARemovedLayer) {
    ASSERT_TRUE(handler->writeLivery("Blue_local", {layer(1), layer(2), layer(3)}, false).ok());
    waitForZip();
    ASSERT_TRUE(handler->writeLivery("Blue_local", {layer(1), layer(3)}, false).ok());
    waitForZip();
    const fs::path folder = saves() / "Blue_local";
    EXPECT_EQ(unzipListing(folder / "layers.zip"), (std::vector<std::string>{"layers/layer0.dat", "layers/layer1.dat"}));
    // A local overwrite writes its layer files at the top of the folder, and they are gone now.
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"A320.png", "layers.zip"}));
    EXPECT_FALSE(fs::exists(saves() / storage::kWorkFolder));
}

TEST_F(StorageSaveHandlerTest, SaveStartedWhilePackingFinishesTheFirstOne) {
    ASSERT_TRUE(handler->writeLivery("Red_local", {layer(1), layer(2)}, false).ok());
    ASSERT_TRUE(handler->writeLivery("Red_local", {layer(3)}, false).ok());
    waitForZip();
    EXPECT_EQ(unzipListing(saves() / "Red_local" / "layers.zip"), (std::vector<std::string>{"layers/layer0.dat"}));
    EXPECT_TRUE(saveFailures.empty());
}

TEST_F(StorageSaveHandlerTest, FailedSavesKeepTheOldLivery) {
    ASSERT_TRUE(handler->writeLivery("Blue_local", {layer(1), layer(2)}, false).ok());
    waitForZip();
    const fs::path folder = saves() / "Blue_local";
    const Bytes oldZip = readFile(folder / "layers.zip");
    const auto oldListing = listing(folder);

    // The main-thread work fails: a layer that cannot be encoded.
    EXPECT_FALSE(handler->writeLivery("Blue_local", {layer(5), eng::Texture::create(0, 0)}, false).ok());
    EXPECT_EQ(saveFailures.size(), 1u);

    // The worker fails: the archive does not fit ("disk full").
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1200 * 1024;  // each noise layer is ~0.9 MiB, the archive of two is not
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto started = handler->writeLivery("Blue_local", {noise(1), noise(2)}, false);
    waitForZip();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_EQ(saveFailures.size(), 2u);
    EXPECT_FALSE(handler->lastSaveError.empty());

    EXPECT_EQ(readFile(folder / "layers.zip"), oldZip);
    EXPECT_EQ(listing(folder), oldListing);
    EXPECT_FALSE(fs::exists(saves() / storage::kWorkFolder));
}

TEST_F(StorageSaveHandlerTest, SaveNamesCannotLeaveSaves) {
    for (const std::string& name : std::vector<std::string>{"../Out_local", "a/b_local", "..", "", std::string(storage::kWorkFolder)})
        EXPECT_FALSE(handler->writeLivery(name, {layer(1)}, false).ok()) << name;
    EXPECT_FALSE(fs::exists(root / "data" / "Out_local"));
    EXPECT_TRUE(listing(saves()).empty());
}

TEST_F(StorageSaveHandlerTest, LoadsFiveLayersInOrder) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (int i = 0; i < 5; ++i) files.push_back({storage::layerFileName(i), *storage::encodeLayerFile(*layer(static_cast<std::uint8_t>(40 + i)), key)});
    files.push_back({"notes.DAT", {1}});
    files.push_back({"thumb.png", {1}});
    makeLivery("Green_local", files);

    ASSERT_TRUE(handler->decompressLayers((saves() / "Green_local").string(), "A320", "17").ok());
    EXPECT_TRUE(logged("Start unpack"));
    waitForLoad();
    EXPECT_TRUE(logged("normal Unzip succedeed or new unpack"));
    EXPECT_EQ(createCalls, 1);
    ASSERT_EQ(stack.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(stack[static_cast<std::size_t>(i)]->getPixel32(0, 100).r, 40 + i) << i;
    EXPECT_EQ(repositions, 5);
    EXPECT_FALSE(fs::exists(saves() / "Green_local" / "layers"));
    EXPECT_TRUE(loadFailures.empty());
}

TEST_F(StorageSaveHandlerTest, PackedArchiveOfTwoEntriesLoadsAsTwoLayers) {
    Bytes b = {2, 0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::string name = storage::layerFileName(i);
        const Bytes data = *storage::encodeLayerFile(*layer(static_cast<std::uint8_t>(70 + i)), key);
        b.push_back(static_cast<std::uint8_t>(name.size() * 2));
        for (char c : name) b.insert(b.end(), {static_cast<std::uint8_t>(c), 0});
        const auto n = static_cast<std::uint32_t>(data.size());
        b.insert(b.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)});
        b.insert(b.end(), data.begin(), data.end());
    }
    writeFile(saves() / "Old_cloud_A320_9" / "layers.zip", b);
    ASSERT_TRUE(handler->decompressLayers((saves() / "Old_cloud_A320_9").string(), "A320", "9").ok());
    waitForLoad();
    EXPECT_TRUE(logged("normal Unzip failed, try new unpack FNC"));
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[1]->getPixel32(0, 100).r, 71);
    EXPECT_FALSE(fs::exists(saves() / "Old_cloud_A320_9" / "layers"));
}

TEST_F(StorageSaveHandlerTest, BrokenLiveriesStopCleanlyWithOneLayerLeft) {
    const Bytes good = *storage::encodeLayerFile(*layer(1), key);
    const Bytes wrongKey = *storage::encodeLayerFile(*layer(1), key + "x");
    const Bytes notPng = *EncryptStringSample::StringCipher::Encrypt(Bytes(300, 9), key);
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, Bytes>> files;  // made into a zip; empty: raw archive below
        Bytes raw;
    };
    const std::vector<Case> cases = {
        {"Gap_local", {{"layer0.dat", good}, {"layer2.dat", good}}, {}},
        {"Key_local", {{"layer0.dat", wrongKey}}, {}},
        {"Png_local", {{"layer0.dat", notPng}}, {}},
        {"Noise_local", {}, Bytes(64, 0x33)},
        {"Empty_local", {{"readme.txt", {1}}}, {}},
    };
    for (const auto& c : cases) {
        if (!c.files.empty()) makeLivery(c.name, c.files);
        else writeFile(saves() / c.name / "layers.zip", c.raw);
    }
    fs::create_directories(saves() / "Missing_local");  // no archive at all
    // Entries that would land outside the livery folder.
    {
        fs::create_directories(saves() / "Sly_local");
        int err = 0;
        zip_t* z = zip_open((saves() / "Sly_local" / "layers.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        zip_file_add(z, "layers/layer0.dat", zip_source_buffer(z, good.data(), good.size(), 0), 0);
        zip_file_add(z, "../../escape.dat", zip_source_buffer(z, good.data(), good.size(), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }

    for (const std::string name : {"Gap_local", "Key_local", "Png_local", "Noise_local", "Empty_local",
                                   "Missing_local", "Sly_local"}) {
        stack.clear();
        loadFailures.clear();
        createCalls = 0;
        ASSERT_TRUE(handler->decompressLayers((saves() / name).string(), "A320", "1").ok()) << name;
        waitForLoad();
        EXPECT_EQ(loadFailures.size(), 1u) << name;
        EXPECT_EQ(stack.size(), 1u) << name;  // the editor keeps one layer to paint on
        EXPECT_FALSE(fs::exists(saves() / name / "layers")) << name;
    }
    EXPECT_FALSE(fs::exists(root / "data" / "escape.dat"));
    EXPECT_FALSE(fs::exists(saves() / "escape.dat"));

    // A folder outside "/Saves" is not loaded at all.
    EXPECT_FALSE(handler->decompressLayers((root / "data").string(), "A320", "1").ok());
    EXPECT_FALSE(handler->decompressLayers((saves() / "Gap_local" / ".." / "..").string(), "A320", "1").ok());
}
