// Layer files of a saved livery: enciphered PNGs read back from the device. A file of any content
// must be refused or give a sane picture, and the cipher must undo itself for any plain bytes.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "storage/LiveryFiles.h"
#include "storage/StringCipher.h"

namespace {
const std::string kKey = "fuzz pass phrase";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Any 16 bytes do: the real vector is a configuration setting.
    if (!EncryptStringSample::StringCipher::setInitVector("0123456789abcdef")) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const eng::Bytes bytes(data, data + size);
    auto layer = storage::decodeLayerFile(bytes, kKey);
    if (layer) FUZZ_CHECK((*layer)->width() > 0 && (*layer)->width() <= storage::kLayerWidth &&
                          (*layer)->pixels32().size() <= std::size_t{storage::kLayerWidth} * storage::kLayerHeight);

    using EncryptStringSample::StringCipher;
    auto sealed = StringCipher::Encrypt(bytes, kKey);
    FUZZ_CHECK(sealed.ok());
    FUZZ_CHECK(sealed->size() % 16 == 0 && sealed->size() > bytes.size());
    auto opened = StringCipher::Decrypt(*sealed, kKey);
    FUZZ_CHECK(opened.ok());
    FUZZ_CHECK(*opened == bytes);

    // The plain bytes as a PNG, behind the cipher: the same answer as decoding them directly.
    auto direct = eng::decodePng(bytes, storage::kLayerImageLimits);
    auto viaFile = storage::decodeLayerFile(*sealed, kKey);
    FUZZ_CHECK(direct.ok() == viaFile.ok());
    if (direct) FUZZ_CHECK((*direct)->pixels32() == (*viaFile)->pixels32());
    return 0;
}
