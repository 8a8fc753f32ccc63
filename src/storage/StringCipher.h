#pragma once
// The pass-phrase cipher of the preview cache and the layer files: AES-256-CBC with PKCS#7
// padding, a key derived from the pass phrase (PBKDF1-style SHA-1 chain, no salt) and one fixed
// initialisation vector. Bytes in, bytes out: no header, no salt, no length.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace eng {
class Config;
}

namespace EncryptStringSample {

using Bytes = std::vector<std::uint8_t>;

class StringCipher {
public:
    static constexpr int keysize = 256;  // bits

    // The 16 ASCII bytes of the fixed initialisation vector; empty until configured.
    static std::string initVectorBytes;

    // Reads the vector from the configuration ("storage.initVectorBytes").
    static eng::Status configure(const eng::Config& config);
    // The one place the app sets the vector: the first caller configures it, later ones (the
    // store and the preview cache of every screen) find it set. Workers read it while they run,
    // so it is never changed under them.
    static eng::Status configureOnce(const eng::Config& config);
    // Must be exactly 16 bytes; anything else is refused and the old value kept.
    static eng::Status setInitVector(const std::string& iv);

    static eng::Result<Bytes> Encrypt(const Bytes& plainText, const std::string& passPhrase);
    // Fails on a length that is not a positive multiple of 16 or on bad padding (wrong key).
    static eng::Result<Bytes> Decrypt(const Bytes& cipherText, const std::string& passPhrase);

    // The 32-byte key for a pass phrase.
    static std::array<std::uint8_t, keysize / 8> deriveKey(const std::string& passPhrase);
};

}  // namespace EncryptStringSample
