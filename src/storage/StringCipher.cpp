/*
 * Encrypts and decrypts byte vectors with AES-256-CBC through OpenSSL, under a key stretched from
 * a pass phrase by a chain of SHA-1 hashes. Encrypt and Decrypt both go through run, which checks
 * the vector and the input length, takes the key from a per-thread cache or derives it, and then
 * drives one cipher context. The initialisation vector is shared static state and has to be set
 * before run is called, or an error comes back instead of bytes.
 */
#include "storage/StringCipher.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include <openssl/evp.h>

#include "platform/config.h"

namespace EncryptStringSample {

namespace {

constexpr std::size_t kSha1Size = 20;
constexpr std::size_t kBlock = 16;

using Digest = std::array<std::uint8_t, kSha1Size>;

// One context and one fetched algorithm for the 101 hashes of a key: looking SHA-1 up anew for
// every hash cost more than hashing.
class Sha1 {
public:
    Sha1() : ctx_(EVP_MD_CTX_new()) {}
    ~Sha1() { EVP_MD_CTX_free(ctx_); }
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;
    Digest operator()(const std::uint8_t* data, std::size_t size) {
        Digest out{};
        unsigned int len = 0;
        // Starting the digest again resets the context, which is what lets one object compute the
        // whole chain. The input may be the previous digest, because the result goes to a separate
        // buffer.
        EVP_DigestInit_ex(ctx_, md(), nullptr);
        EVP_DigestUpdate(ctx_, data, size);
        EVP_DigestFinal_ex(ctx_, out.data(), &len);
        return out;
    }

private:
    static const EVP_MD* md() {
        static EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);  // thread-safe static; kept for the process
        return fetched ? fetched : EVP_sha1();
    }
    EVP_MD_CTX* ctx_;
};

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Fetched once, as the hash is: an implicit fetch for every file cost more than the file.
const EVP_CIPHER* aes256cbc() {
    static EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);  // kept for the process
    return fetched ? fetched : EVP_aes_256_cbc();
}

eng::Result<Bytes> run(const Bytes& input, const std::string& passPhrase, bool encrypt) {
    if (StringCipher::initVectorBytes.size() != kBlock)
        return eng::Error{"cipher: initialisation vector not configured"};
    // Padding makes even an empty plain text one full block, so an empty input cannot be
    // ciphertext. Encryption takes any length, zero included.
    if (!encrypt && (input.empty() || input.size() % kBlock != 0))
        return eng::Error{"cipher: ciphertext length " + std::to_string(input.size()) + " is not a multiple of 16"};
    // OpenSSL takes the length as an int; the block kept in reserve leaves room for the padding in
    // n1 + n2.
    if (input.size() > static_cast<std::size_t>(INT32_MAX) - kBlock) return eng::Error{"cipher: input too large"};

    // A livery's layer files and the preview cache use one pass phrase each: its key is derived once
    // per thread (101 hashes), not once per file.
    thread_local std::string lastPhrase;
    thread_local std::array<std::uint8_t, StringCipher::keysize / 8> lastKey{};
    thread_local bool derived = false;
    // The flag is needed because lastPhrase starts out empty: without it an empty pass phrase
    // would match at once and use the zeroed key.
    if (!derived || lastPhrase != passPhrase) {
        lastKey = StringCipher::deriveKey(passPhrase);
        lastPhrase = passPhrase;
        derived = true;
    }
    const auto& key = lastKey;
    const auto* iv = reinterpret_cast<const unsigned char*>(StringCipher::initVectorBytes.data());
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return eng::Error{"cipher: out of memory"};
    if (EVP_CipherInit_ex(ctx.get(), aes256cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) != 1)
        return eng::Error{"cipher: initialisation failed"};

    // Padding adds 1 to 16 bytes, so 30 bytes become 32 and 32 become 48. One spare block covers
    // the largest case, and the resize below cuts the rest.
    Bytes out(input.size() + kBlock);
    int n1 = 0, n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, input.data(), static_cast<int>(input.size())) != 1)
        return eng::Error{"cipher: update failed"};
    // The last block lands behind the n1 bytes already written. When decrypting, this step also
    // checks and strips the padding, so the final size is known only now.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
        return eng::Error{encrypt ? "cipher: finalising failed" : "cipher: bad padding (wrong pass phrase?)"};
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

}  // namespace

std::string StringCipher::initVectorBytes;

eng::Status StringCipher::setInitVector(const std::string& iv) {
    if (iv.size() != kBlock)
        return eng::Error{"cipher: initialisation vector must be 16 bytes, got " + std::to_string(iv.size())};
    initVectorBytes = iv;
    return {};
}

eng::Status StringCipher::configure(const eng::Config& config) {
    auto iv = config.getString("storage.initVectorBytes");
    if (!iv) return eng::Error{iv.error()};
    return setInitVector(*iv);
}

eng::Status StringCipher::configureOnce(const eng::Config& config) {
    // A failed configure leaves the vector empty, so the next caller tries again.
    if (!initVectorBytes.empty()) return {};
    return configure(config);
}

std::array<std::uint8_t, StringCipher::keysize / 8> StringCipher::deriveKey(const std::string& passPhrase) {
    // T1 = SHA-1(pw), Tk = SHA-1(Tk-1) up to T99.
    Sha1 sha1;
    Digest t = sha1(reinterpret_cast<const std::uint8_t*>(passPhrase.data()), passPhrase.size());
    // t holds T1 here; 98 more rounds make it T99.
    for (int k = 2; k <= 99; ++k) t = sha1(t.data(), t.size());

    std::array<std::uint8_t, keysize / 8> key{};
    // SHA-1 gives 20 bytes and the key needs 32: the first 20 are SHA-1(T99), the other 12 the
    // start of SHA-1 over the character '1' followed by T99. Any change here makes files already
    // encrypted unreadable.
    const Digest first = sha1(t.data(), t.size());
    std::uint8_t prefixed[1 + kSha1Size];
    prefixed[0] = '1';
    std::copy(t.begin(), t.end(), prefixed + 1);
    const Digest second = sha1(prefixed, sizeof prefixed);
    std::copy(first.begin(), first.end(), key.begin());
    std::copy(second.begin(), second.begin() + (key.size() - kSha1Size), key.begin() + kSha1Size);
    return key;
}

eng::Result<Bytes> StringCipher::Encrypt(const Bytes& plainText, const std::string& passPhrase) {
    return run(plainText, passPhrase, true);
}

eng::Result<Bytes> StringCipher::Decrypt(const Bytes& cipherText, const std::string& passPhrase) {
    return run(cipherText, passPhrase, false);
}

}  // namespace EncryptStringSample
