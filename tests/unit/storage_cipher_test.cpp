/*
 * Checks StringCipher, which encrypts with AES-256-CBC under a key derived from a pass phrase,
 * using the project's own configuration. Besides round trips, its results are compared with two
 * independent sources: a key derivation written here on plain SHA-1, and the openssl command line.
 * The initialisation vector is shared static state, so SetUp configures the cipher before each
 * test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <openssl/sha.h>

#include "platform/config.h"
#include "storage/StringCipher.h"

using EncryptStringSample::Bytes;
using EncryptStringSample::StringCipher;
namespace fs = std::filesystem;

namespace {

eng::Config shippedConfig() {
    auto c = eng::Config::load(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "config.json", {}, false);
    // A failed load is recorded without ending the test, and the caller gets an empty
    // configuration.
    EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error());
    return c.ok() ? *c : eng::Config{};
}

Bytes randomBytes(std::size_t n, unsigned seed) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// The derivation written out from its definition with OpenSSL's one-shot SHA1.
std::array<std::uint8_t, 32> referenceKey(const std::string& phrase) {
    std::uint8_t t[20];
    SHA1(reinterpret_cast<const unsigned char*>(phrase.data()), phrase.size(), t);
    // With the hash above this makes 99 rounds; the hash into a below is the hundredth.
    for (int k = 2; k <= 99; ++k) {
        std::uint8_t next[20];
        SHA1(t, 20, next);
        std::copy(next, next + 20, t);
    }
    // The second block hashes the character '1' (not the number 1) followed by the 20 bytes of
    // round 99.
    std::uint8_t a[20], b[20], withOne[21] = {'1'};
    SHA1(t, 20, a);
    std::copy(t, t + 20, withOne + 1);
    SHA1(withOne, 21, b);
    std::array<std::uint8_t, 32> key{};
    std::copy(a, a + 20, key.begin());
    // One SHA-1 gives 20 bytes and the key needs 32, so 12 come from the second block and its last
    // 8 are dropped.
    std::copy(b, b + 12, key.begin() + 20);
    return key;
}

struct StorageCipherTest : ::testing::Test {
    void SetUp() override {
        config = shippedConfig();
        ASSERT_TRUE(StringCipher::configure(config).ok());
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("dapple_cipher_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    eng::Config config;
    fs::path dir;
};

}  // namespace

TEST_F(StorageCipherTest, ShippedPassPhrasesHaveTheirFixedShape) {
    const std::string iv = config.string("storage.initVectorBytes");
    const std::string stringKey = config.string("storage.stringKey");
    const std::string layerKey = config.string("storage.layerKey");
    ASSERT_EQ(iv.size(), 16u);
    for (char c : iv) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << iv;
    ASSERT_EQ(stringKey.size(), 18u);
    int punctuation = 0;
    for (char c : stringKey) {
        EXPECT_TRUE(c > 32 && c < 127) << stringKey;
        // ispunct is undefined for negative values, hence the cast to unsigned char.
        if (std::ispunct(static_cast<unsigned char>(c))) ++punctuation;
    }
    EXPECT_EQ(punctuation, 1);
    ASSERT_EQ(layerKey.size(), 3u);
    for (char c : layerKey) EXPECT_TRUE(c >= 'a' && c <= 'z') << layerKey;
}

TEST_F(StorageCipherTest, KeyDerivationFollowsTheShaChain) {
    for (const std::string phrase : {"abc", "Hello, wide world", ""}) {
        const auto expected = referenceKey(phrase);
        const auto got = StringCipher::deriveKey(phrase);
        EXPECT_EQ(hex(got.data(), 32), hex(expected.data(), 32)) << phrase;
    }
    // Guards against a derivation that ignores part of the phrase.
    EXPECT_NE(hex(StringCipher::deriveKey("abc").data(), 32), hex(StringCipher::deriveKey("abd").data(), 32));
}

TEST_F(StorageCipherTest, SizesRoundUpToTheNextBlock) {
    // Padding adds 1 to 16 bytes, never none: 1000 grows by 8 to 1008, while 1008 is already full
    // blocks and gains a whole one, 1024.
    const struct { std::size_t in, out; } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {1000, 1008}, {1008, 1024}};
    for (auto c : cases) {
        auto sealed = StringCipher::Encrypt(randomBytes(c.in, 7), "qzt");
        ASSERT_TRUE(sealed.ok());
        EXPECT_EQ(sealed->size(), c.out) << c.in;
    }
}

TEST_F(StorageCipherTest, RoundTripsAndRefusesWrongKeyOrLength) {
    const Bytes plain = randomBytes(1000, 3);
    auto sealed = StringCipher::Encrypt(plain, "qzt");
    ASSERT_TRUE(sealed.ok());
    auto opened = StringCipher::Decrypt(*sealed, "qzt");
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, plain);

    // A wrong key almost always breaks the padding; when it happens not to, the bytes differ.
    auto wrong = StringCipher::Decrypt(*sealed, "qzu");
    EXPECT_TRUE(!wrong.ok() || *wrong != plain);
    // 1000 bytes encrypt to 1008; one less is 1007, no multiple of 16.
    Bytes cut(sealed->begin(), sealed->end() - 1);
    EXPECT_FALSE(StringCipher::Decrypt(cut, "qzt").ok());
    // Even empty plain text encrypts to one block, so empty input cannot be valid.
    EXPECT_FALSE(StringCipher::Decrypt({}, "qzt").ok());
}

TEST_F(StorageCipherTest, OpensslCommandLineDecryptsOurOutput) {
    // A multiple of 16, so openssl also has to strip a full block of padding.
    const Bytes plain = randomBytes(1008, 11);
    const std::string phrase = config.string("storage.stringKey");
    auto sealed = StringCipher::Encrypt(plain, phrase);
    ASSERT_TRUE(sealed.ok());
    const fs::path in = dir / "sealed.bin", out = dir / "plain.bin";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(sealed->data()),
                                               static_cast<std::streamsize>(sealed->size()));
    // Taken from referenceKey and not deriveKey, so a matching result confirms the cipher's
    // derivation as well as its encryption.
    const auto key = referenceKey(phrase);
    const std::string iv = config.string("storage.initVectorBytes");
    const std::string cmd = "openssl enc -d -aes-256-cbc -K " + hex(key.data(), 32) + " -iv " +
                            hex(reinterpret_cast<const std::uint8_t*>(iv.data()), 16) + " -in " + in.string() +
                            " -out " + out.string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const Bytes back((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, plain);
}

TEST_F(StorageCipherTest, RefusesAnInitialisationVectorOfTheWrongLength) {
    // A copy, since the member is static: a refused vector must leave the old one in force.
    const std::string before = StringCipher::initVectorBytes;
    EXPECT_FALSE(StringCipher::setInitVector("short").ok());
    EXPECT_EQ(StringCipher::initVectorBytes, before);
}
