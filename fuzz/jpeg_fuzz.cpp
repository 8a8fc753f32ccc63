// JPEG decoding (pictures the user imports as stickers). The size check must hold and the
// signature sniffing of decodeImage must agree with the direct decoder.
#include <cstdint>

#include "fuzz_support.h"
#include "platform/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const eng::Bytes bytes(data, data + size);
    auto image = eng::decodeJpeg(bytes);
    auto sniffed = eng::decodeImage(bytes);
    FUZZ_CHECK(image.ok() == sniffed.ok());
    if (!image) return 0;
    const eng::Texture& tex = **image;
    FUZZ_CHECK(tex.width() > 0 && tex.height() > 0);
    FUZZ_CHECK(tex.width() <= 8192 && tex.height() <= 8192 && tex.pixels32().size() * 4 <= eng::ImageLimits{}.maxBytes);
    FUZZ_CHECK(tex.pixels32().size() == static_cast<std::size_t>(tex.width()) * static_cast<std::size_t>(tex.height()));
    FUZZ_CHECK((*sniffed)->pixels32() == tex.pixels32());
    return 0;
}
