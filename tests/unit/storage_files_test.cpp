#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <zip.h>

#include "platform/config.h"
#include "platform/image_codec.h"
#include "storage/LiveryFiles.h"
#include "storage/StringCipher.h"

namespace fs = std::filesystem;
using eng::Bytes;

namespace {

// The packed layer archive, written straight from its field table.
void putI32(Bytes& b, std::int32_t v) {
    // Low byte first. The cast to unsigned keeps the shift well defined for negative values: -3
    // becomes FD FF FF FF.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
// Layout: entry count, then for each entry the name's length in bytes, the name with two bytes per
// character, the data length and the data.
Bytes packed(const std::vector<std::pair<std::string, Bytes>>& entries) {
    Bytes b;
    putI32(b, static_cast<std::int32_t>(entries.size()));
    for (const auto& [name, data] : entries) {
        std::uint32_t len = static_cast<std::uint32_t>(name.size() * 2);  // ASCII names only here
        // Seven bits per byte, lowest first, with the top bit set while more follow. "layer0.dat"
        // has 20 bytes and needs one byte, 0x14; 100 characters make 200 bytes, written C8 01. The
        // do-while still writes one byte for an empty name.
        do {
            std::uint8_t byte = len & 0x7F;
            len >>= 7;
            if (len) byte |= 0x80;
            b.push_back(byte);
        } while (len);
        for (char c : name) {
            b.push_back(static_cast<std::uint8_t>(c));
            b.push_back(0);
        }
        putI32(b, static_cast<std::int32_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
    return b;
}

void writeFile(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A zip with the given entry names, each holding its own name.
void makeZip(const fs::path& file, const std::vector<std::string>& names) {
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    std::vector<std::string> keep(names);  // buffers must outlive zip_close
    for (const auto& n : keep) {
        zip_source_t* s = zip_source_buffer(z, n.data(), n.size(), 0);
        ASSERT_GE(zip_file_add(z, n.c_str(), s, ZIP_FL_ENC_UTF_8), 0) << n;
    }
    ASSERT_EQ(zip_close(z), 0);
}

struct StorageFilesTest : ::testing::Test {
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("dapple_files_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Saves" / "Blue_local");
        auto config = eng::Config::load(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "config.json", {}, false);
        ASSERT_TRUE(config.ok());
        // Must come before the tests that encipher or decipher, since the cipher takes its
        // settings from the config.
        ASSERT_TRUE(EncryptStringSample::StringCipher::configure(*config).ok());
        key = config->string("storage.layerKey");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path livery() const { return root / "Saves" / "Blue_local"; }
    std::vector<std::string> filesBelow(const fs::path& dir) const {
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
        // Directory iteration has no fixed order, so the list is sorted before tests compare it.
        // Folders are listed as well as files.
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path root;
    std::string key;
};

}  // namespace

TEST_F(StorageFilesTest, PackedArchiveOfTwoEntriesReads) {
    // The second entry has no data: it must come back as an empty layer, not be dropped.
    writeFile(livery() / "layers.zip", packed({{"layer0.dat", {1, 2, 3}}, {"layer1.dat", {}}}));
    auto read = storage::readLayerArchive(livery() / "layers.zip", {});
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(read->packed);
    EXPECT_EQ(read->layers, (std::vector<Bytes>{{1, 2, 3}, {}}));
    // Reading must not leave unpacked files beside the archive.
    EXPECT_EQ(filesBelow(livery()), (std::vector<std::string>{"layers.zip"}));
}

TEST_F(StorageFilesTest, PackedArchiveReaderRejectsBrokenInput) {
    auto good = packed({{"layer0.dat", {9, 9}}});
    Bytes longName = packed({{std::string(100, 'a'), {5}}});  // two-byte length prefix
    auto parsedLong = storage::parsePackedArchive(longName);
    ASSERT_TRUE(parsedLong.ok());
    EXPECT_EQ((*parsedLong)[0].name, std::string(100, 'a'));

    // A negative count reads as an archive without entries, not as an error.
    Bytes negativeCount;
    putI32(negativeCount, -3);
    auto none = storage::parsePackedArchive(negativeCount);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());

    Bytes hugeData = good;
    hugeData[4 + 1 + 20] = 0xFF;  // data length low byte: far past the end
    Bytes negativeData = good;
    // The data length starts at offset 25: 4 bytes of count, 1 of name length, 20 of name. Setting
    // the top bit of its last byte makes it negative.
    negativeData[4 + 1 + 20 + 3] = 0x80;
    Bytes oddName = good;
    // 19 bytes cannot hold whole two-byte characters.
    oddName[4] = 19;
    Bytes endlessLength = good;
    // Six bytes with the continuation bit set, more than the five that a 32-bit length can need.
    for (int i = 4; i < 10; ++i) endlessLength[static_cast<std::size_t>(i)] = 0xFF;
    // In order: the last data byte missing, a count cut off after two bytes, the four altered
    // copies, and the start of a real zip, which must not pass as a packed archive.
    const std::vector<Bytes> broken = {
        Bytes(good.begin(), good.end() - 1), {1, 0}, hugeData, negativeData, oddName, endlessLength,
        Bytes{'P', 'K', 3, 4, 20, 0, 0, 0}};
    for (std::size_t i = 0; i < broken.size(); ++i)
        EXPECT_FALSE(storage::parsePackedArchive(broken[i]).ok()) << "case " << i;
}

TEST_F(StorageFilesTest, ArchiveEntriesThatLeaveTheFolderAreRefused) {
    const std::vector<std::string> bad = {"../escape.dat", "layers/../../escape.dat", "/tmp/escape.dat",
                                          "layers//x.dat"};
    for (const auto& name : bad) {
        // The bad name follows a good entry, so accepting the first one must not let the archive
        // through. The same name is then tried in the packed format.
        makeZip(livery() / "layers.zip", {"layers/layer0.dat", name});
        EXPECT_FALSE(storage::readLayerArchive(livery() / "layers.zip", {}).ok()) << name;
        writeFile(livery() / "packed.bin", packed({{"layer0.dat", {1}}, {name, {2}}}));
        EXPECT_FALSE(storage::readLayerArchive(livery() / "packed.bin", {}).ok()) << name;
    }
    // Seen from Blue_local, "../escape.dat" would land in Saves. The folder above is checked as
    // well.
    EXPECT_FALSE(fs::exists(root / "Saves" / "escape.dat"));
    EXPECT_FALSE(fs::exists(root / "escape.dat"));
}

TEST_F(StorageFilesTest, ZipFromAnotherToolReadsWithFolderEntries) {
    const fs::path src = root / "src";
    writeFile(src / "layers" / "layer0.dat", {1});
    writeFile(src / "layers" / "layer1.dat", {2, 2});
    // Changing into src first makes the names start with "layers/". With -r, zip also adds an
    // entry for the folder itself, which must not count as a layer. The test needs the zip
    // program.
    const std::string cmd = "cd " + src.string() + " && zip -qr " + (livery() / "layers.zip").string() + " layers";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto read = storage::readLayerArchive(livery() / "layers.zip", {});
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->layers, (std::vector<Bytes>{{1}, {2, 2}}));
}

// Entries whose kind a zip tool reads from their external attributes.
struct TypedEntry {
    std::string name;
    zip_uint8_t opsys;
    zip_uint32_t attributes;
};
void makeTypedZip(const fs::path& file, const std::vector<TypedEntry>& entries) {
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& e : entries) {
        // Each entry holds its own name (a link's data is its target); a folder entry nothing.
        const std::size_t size = e.name.back() == '/' ? 0 : e.name.size();
        zip_source_t* s = zip_source_buffer(z, e.name.data(), size, 0);
        const zip_int64_t i = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << e.name;
        ASSERT_EQ(zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, e.opsys, e.attributes), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

TEST_F(StorageFilesTest, AnArchiveWithALinkOrASpecialEntryIsRefusedAsDamaged) {
    const auto unixMode = [](zip_uint32_t mode) { return mode << 16; };
    const TypedEntry layer0{"layers/layer0.dat", ZIP_OPSYS_UNIX, unixMode(S_IFREG | 0644)};
    struct Case {
        TypedEntry odd;
        const char* says;  // nullptr: read as usual
    };
    const std::vector<Case> cases = {
        {{"layers", ZIP_OPSYS_UNIX, unixMode(S_IFLNK | 0777)}, "symbolic link"},
        {{"layers/layer1.dat", ZIP_OPSYS_UNIX, unixMode(S_IFLNK | 0777)}, "symbolic link"},
        {{"layers/layer1.dat", ZIP_OPSYS_UNIX, unixMode(S_IFIFO | 0644)}, "special file"},
        {{"layers/layer1.dat", ZIP_OPSYS_UNIX, unixMode(S_IFCHR | 0644)}, "special file"},
        {{"layers/layer1.dat", ZIP_OPSYS_UNIX, unixMode(S_IFDIR | 0755)}, "folder"},
        {{"layers/layer1.dat", ZIP_OPSYS_DOS, 0x10}, "folder"},
        {{"layers/sub/", ZIP_OPSYS_UNIX, unixMode(S_IFLNK | 0777)}, "symbolic link"},
        {{"layers/sub/", ZIP_OPSYS_UNIX, unixMode(S_IFSOCK | 0777)}, "folder entry of another kind"},
        // What other tools write for plain files and folders.
        {{"layers/layer1.dat", ZIP_OPSYS_UNIX, 0}, nullptr},
        {{"layers/layer1.dat", ZIP_OPSYS_DOS, 0x20}, nullptr},
        {{"layers/layer1.dat", ZIP_OPSYS_WINDOWS_NTFS, 0x20}, nullptr},
        {{"layers/", ZIP_OPSYS_UNIX, unixMode(S_IFDIR | 0755) | 0x10}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.odd.name + " " + std::to_string(c.odd.attributes));
        std::vector<TypedEntry> entries = {c.odd, layer0};
        if (c.odd.name == "layers/") entries.push_back({"layers/layer1.dat", ZIP_OPSYS_UNIX, unixMode(S_IFREG | 0600)});
        makeTypedZip(livery() / "layers.zip", entries);
        for (const bool inMemory : {false, true}) {
            auto read = inMemory ? storage::readLayerArchive(readFile(livery() / "layers.zip"), {})
                                 : storage::readLayerArchive(livery() / "layers.zip", {});
            if (!c.says) {
                ASSERT_TRUE(read.ok()) << read.error();
                EXPECT_EQ(read->layers.size(), 2u);
                continue;
            }
            ASSERT_FALSE(read.ok()) << "read " << read->layers.size() << " layers";
            EXPECT_NE(read.error().find("damaged archive"), std::string::npos) << read.error();
            EXPECT_NE(read.error().find(c.says), std::string::npos) << read.error();
        }
    }
}

TEST_F(StorageFilesTest, CorruptZipIsAnError) {
    makeZip(livery() / "layers.zip", {"layers/layer0.dat"});
    Bytes z = readFile(livery() / "layers.zip");
    const std::string marker = "layers/layer0.dat";
    // Flip a byte of the stored data (it follows the local header's copy of the name).
    auto at = std::search(z.begin(), z.end(), marker.begin(), marker.end());
    ASSERT_NE(at, z.end());
    // Only the content changes, not its length, so the damage shows up against the checksum in the
    // zip.
    at[static_cast<long>(marker.size())] ^= 0x55;
    writeFile(livery() / "layers.zip", z);
    EXPECT_FALSE(storage::readLayerArchive(livery() / "layers.zip", {}).ok());
    // Broken in either format: read as packed, the name takes 66 bytes and the data length is then
    // 0x42424242, with 25 bytes left.
    writeFile(livery() / "layers.zip", Bytes(100, 0x42));
    EXPECT_FALSE(storage::readLayerArchive(livery() / "layers.zip", {}).ok());
}

TEST_F(StorageFilesTest, OnlyExactlyDatCounts) {
    // Two of the eight fit: layer0.dat and layer1.dat. The rest differ in extension, in case, by a
    // suffix, by having no stem, or by being a folder or inside one.
    EXPECT_EQ(storage::countLayerNames({"layer0.dat", "layer1.dat", "layer2.png", "layer3.DAT", "layer4.dat.bak", ".dat",
                                        "sub.dat/", "sub/layer5.dat"}),
              2);
}

TEST_F(StorageFilesTest, LayerFileIsAnEncipheredPngOfTheTexture) {
    auto tex = eng::Texture::create(900, 260);
    // The low alpha matters: premultiplying by 40/255 and dividing again would not give 10, 20, 30
    // back exactly.
    tex->setPixel32(3, 250, {10, 20, 30, 40});
    auto bytes = storage::encodeLayerFile(*tex, key);
    ASSERT_TRUE(bytes.ok());
    auto plain = EncryptStringSample::StringCipher::Decrypt(*bytes, key);
    ASSERT_TRUE(plain.ok());
    auto png = eng::decodePng(*plain);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ((*png)->width(), 900);
    EXPECT_EQ((*png)->height(), 260);
    EXPECT_EQ((*png)->getPixel32(3, 250), (eng::Colour32{10, 20, 30, 40}));
    // A wrong key must give an error, not a picture of garbage.
    EXPECT_FALSE(storage::decodeLayerFile(*bytes, key + "x").ok());
}

TEST_F(StorageFilesTest, ReadingLayersStopsAtAGap) {
    writeFile(livery() / "layers.zip", packed({{"layer0.dat", {1}}, {"layer2.dat", {2}}}));
    auto read = storage::readLayerArchive(livery() / "layers.zip", {});
    ASSERT_FALSE(read.ok());
    // The message has to name the layer that is absent, here the one between 0 and 2.
    EXPECT_NE(read.error().find("layer1.dat"), std::string::npos) << read.error();
}

TEST_F(StorageFilesTest, CompressFailureKeepsFilesAndOldArchive) {
    writeFile(livery() / "layers.zip", {7, 7, 7});
    writeFile(livery() / "Layers" / "layer0.dat", {1});
    // layer1.dat was never written, so compressing fails on its second file.
    const std::vector<fs::path> files = {livery() / "Layers" / "layer0.dat", livery() / "Layers" / "layer1.dat"};
    EXPECT_FALSE(storage::compressLayerFiles(files, livery() / "layers.zip").ok());
    EXPECT_EQ(readFile(livery() / "layers.zip"), (Bytes{7, 7, 7}));
    EXPECT_TRUE(fs::exists(files[0]));
    // The exact listing also rules out a half-written temporary archive.
    EXPECT_EQ(filesBelow(livery()), (std::vector<std::string>{"Layers", "Layers/layer0.dat", "layers.zip"}));
}

TEST_F(StorageFilesTest, CleanCloudFoldersKeepsLocalOnes) {
    for (const char* n : {"Blue_cloud", "Blue_cloud_A320_17"}) writeFile(root / "Saves" / n / "layers.zip", {1});
    writeFile(root / "Saves" / "Notes_cloud.txt", {1});  // a file, not a folder
    // Two folders go but 3 is expected, which fits a count that includes the kept Blue_local. Once
    // that is removed and only a file remains, the result is 0.
    EXPECT_EQ(storage::cleanCloudFolders(root / "Saves"), 3);
    EXPECT_EQ(filesBelow(root / "Saves"), (std::vector<std::string>{"Blue_local", "Notes_cloud.txt"}));
    fs::remove_all(root / "Saves" / "Blue_local");
    EXPECT_EQ(storage::cleanCloudFolders(root / "Saves"), 0);
}

TEST_F(StorageFilesTest, PlainNames) {
    for (const char* ok : {"Blue_local", "A 320 (neo)", "...x"}) EXPECT_TRUE(storage::isPlainName(ok)) << ok;
    // The explicit length 3 keeps the NUL inside the string; a plain literal would end at "a".
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)})
        EXPECT_FALSE(storage::isPlainName(bad)) << bad;
}
