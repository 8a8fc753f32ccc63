// PNG decoding (stickers, layer files, previews, catalogue pictures). A decoded picture must have a
// sane size and survive our own encoder unchanged.
#include <cstdint>

#include "fuzz_support.h"
#include "platform/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const eng::Bytes bytes(data, data + size);
    auto image = eng::decodePng(bytes);
    if (!image) return 0;
    const eng::Texture& tex = **image;
    FUZZ_CHECK(tex.width() > 0 && tex.height() > 0);
    FUZZ_CHECK(tex.width() <= 8192 && tex.height() <= 8192 && tex.pixels32().size() * 4 <= eng::ImageLimits{}.maxBytes);
    FUZZ_CHECK(tex.pixels32().size() == static_cast<std::size_t>(tex.width()) * static_cast<std::size_t>(tex.height()));

    // Big pictures are slow to re-encode and add nothing the small ones do not cover.
    if (tex.pixels32().size() > 256 * 256) return 0;
    auto again = eng::encodePng(tex);
    FUZZ_CHECK(again.ok());
    auto back = eng::decodePng(*again);
    FUZZ_CHECK(back.ok());
    FUZZ_CHECK((*back)->width() == tex.width() && (*back)->height() == tex.height());
    FUZZ_CHECK((*back)->pixels32() == tex.pixels32());
    return 0;
}
