#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "catalogue/SaveAircraftDataManager.h"
#include "platform/config.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "storage/StringCipher.h"

namespace fs = std::filesystem;
using EncryptStringSample::StringCipher;

namespace {

struct StoragePreviewCacheTest : ::testing::Test {
    void SetUp() override {
        root = fs::temp_directory_path() / ("dapple_preview_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data");
        auto config = eng::Config::load(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "config.json", {}, false);
        ASSERT_TRUE(config.ok());
        // Config and paths are in place before the component is added, and one frame runs before a
        // test uses it.
        rt.platform().set(std::make_shared<eng::Config>(*config));
        eng::Paths paths;
        paths.dataDir = root / "data";
        rt.platform().set(std::make_shared<eng::Paths>(paths));
        eng::Debug::setEnabled(true);
        eng::Debug::setSink([this](const std::string&, const std::string& line) { log.push_back(line); });
        cache = rt.createNode("Cache")->addComponent<SaveAircraftDataManager>();
        rt.frame();
    }
    void TearDown() override {
        // The sink captures this fixture. Members are destroyed in reverse order, so rt outlives
        // log, and a line logged during its shutdown would reach a dead vector.
        eng::Debug::resetSink();
        fs::remove_all(root);
    }
    bool logged(const std::string& text) const {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    static eng::TexturePtr picture() {
        auto t = eng::Texture::create(64, 32);
        // Each pixel gets its own colour, so a flip or shift would show. The largest values, 63 *
        // 4 = 252 and 31 * 8 = 248, still fit in a byte.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                t->setPixel32(x, y, {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 8), 90, 255});
        return t;
    }

    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    fs::path root;
    std::vector<std::string> log;
    SaveAircraftDataManager* cache = nullptr;
};

}  // namespace

TEST_F(StoragePreviewCacheTest, StoresEncipheredPngAndReadsItBack) {
    EXPECT_EQ(SaveAircraftDataManager::Instance, cache);
    EXPECT_FALSE(cache->LoadAircraftPreviews());
    auto pic = picture();
    ASSERT_TRUE(cache->SaveAircraftPreviews(*pic, "A320neo").ok());
    EXPECT_TRUE(cache->LoadAircraftPreviews());

    const fs::path file = cache->cacheFile("A320neo");
    EXPECT_EQ(file.parent_path(), root / "data" / "AircraftData");
    ASSERT_TRUE(fs::is_regular_file(file));
    auto png = eng::encodePng(*pic);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(fs::file_size(file), (png->size() / 16 + 1) * 16);
    auto plain = StringCipher::Decrypt(*eng::readFileBytes(file), cache->StringKey);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(*plain, *png);

    auto back = cache->ReadAircraftPreview("A320neo");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels32(), pic->pixels32());

    ASSERT_TRUE(cache->SaveAircraftPreviews(*pic, "B737"));
    EXPECT_TRUE(logged("Aircraft data directory already exist"));
}

TEST_F(StoragePreviewCacheTest, UnreadableFilesCountAsMissing) {
    EXPECT_EQ(cache->ReadAircraftPreview("Nothing"), nullptr);
    EXPECT_TRUE(logged("File not found"));

    // No save has run in this test, so the folder has to be made by hand.
    fs::create_directories(root / "data" / "AircraftData");
    auto pic = picture();
    auto png = eng::encodePng(*pic);
    // Each case fails at a different point: 37 bytes are not whole 16-byte blocks, a real PNG is
    // under another key, the right key yields bytes that are no PNG, and a file is empty.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"Garbage", std::vector<std::uint8_t>(37, 0x5a)},
        {"WrongKey", *StringCipher::Encrypt(*png, "another pass phrase")},
        {"NotPng", *StringCipher::Encrypt(std::vector<std::uint8_t>(500, 7), cache->StringKey)},
        {"Empty", {}},
    };
    for (const auto& c : cases) {
        std::ofstream(root / "data" / "AircraftData" / (std::string(c.name) + "_preview.dat"), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        EXPECT_EQ(cache->ReadAircraftPreview(c.name), nullptr) << c.name;
    }
}

// Names come from the server: whatever they hold, each is one short file of the cache folder.
TEST_F(StoragePreviewCacheTest, AnyNameIsOneShortFileOfTheCacheFolder) {
    auto pic = picture();
    const std::vector<std::string> names = {"../escape", "sub/dir", "/abs", "..", "", std::string(240, 'A'),
                                            std::string(300, 'x') + "/..", "Boeing 747-8 \xE2\x80\x94 Intercontinental",
                                            std::string("nul\0inside", 10)};
    std::set<fs::path> files;
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        ASSERT_TRUE(cache->SaveAircraftPreviews(*pic, name).ok());
        const fs::path file = cache->cacheFile(name);
        EXPECT_EQ(file.parent_path(), root / "data" / "AircraftData");
        EXPECT_LE(file.filename().string().size(), 76u);
        EXPECT_TRUE(fs::is_regular_file(file));
        auto back = cache->ReadAircraftPreview(name);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels32(), pic->pixels32());
        files.insert(file);
    }
    EXPECT_EQ(files.size(), names.size());  // no two names share a file
    EXPECT_EQ(cache->cacheFile("B737"), cache->cacheFile(std::string("B737")));
    std::vector<fs::path> outside;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().parent_path() != root / "data" / "AircraftData") outside.push_back(e.path());
    EXPECT_TRUE(outside.empty()) << outside.front();
}

// Earlier builds named the file after the model: such a picture is found, and moved to its new name.
TEST_F(StoragePreviewCacheTest, PicturesCachedByEarlierBuildsAreFoundAndMoved) {
    fs::create_directories(root / "data" / "AircraftData");
    auto pic = picture();
    const fs::path legacy = root / "data" / "AircraftData" / "A320neo_preview.dat";
    ASSERT_TRUE(eng::writeFileAtomic(legacy, *StringCipher::Encrypt(*eng::encodePng(*pic), cache->StringKey)).ok());
    auto back = cache->ReadAircraftPreview("A320neo");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels32(), pic->pixels32());
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_TRUE(fs::is_regular_file(cache->cacheFile("A320neo")));
    EXPECT_TRUE(cache->ReadAircraftPreview("A320neo"));
}
