/*
 * Reads a picture's width and height from its leading bytes without touching pixel data. The
 * signature picks the parser: PNG has its size at a fixed offset, while JPEG needs a walk from
 * marker to marker until a frame header turns up. The bounds check builds on that result, so
 * unreadable headers and oversized pictures both come back as errors.
 */
#include "platform/image_header.h"

#include <algorithm>
#include <string>

namespace eng {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
int be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

Result<ImageHeader> pngHeader(const std::vector<std::uint8_t>& d) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (d.size() < 24 || d[12] != 'I' || d[13] != 'H' || d[14] != 'D' || d[15] != 'R')
        return Error{"PNG without an IHDR header"};
    const std::uint32_t w = be32(&d[16]), h = be32(&d[20]);
    // The upper bound keeps the casts to int below from turning negative.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return Error{"PNG with an invalid size"};
    return ImageHeader{static_cast<int>(w), static_cast<int>(h)};
}

Result<ImageHeader> jpegHeader(const std::vector<std::uint8_t>& d) {
    // Starts past the two-byte FF D8 that the caller has already matched.
    size_t i = 2;
    while (i + 4 <= d.size()) {
        if (d[i] != 0xFF) return Error{"JPEG with a broken marker"};
        const std::uint8_t marker = d[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // These markers stand alone: no length field follows, so reading one would misinterpret
        // the next marker.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;  // end of image, or scan data before any frame
        const int length = be16(&d[i + 2]);
        if (length < 2) return Error{"JPEG with a broken segment"};
        // C4, C8 and CC fall inside the frame range but do not start a frame, so they are skipped
        // by length like other segments.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > d.size()) break;
            const int h = be16(&d[i + 5]), w = be16(&d[i + 7]);
            if (w == 0 || h == 0) return Error{"JPEG with an invalid size"};
            return ImageHeader{w, h};
        }
        // The length counts its own two bytes but not the marker: with i = 2 and length 16, the
        // next marker is at 20.
        i += 2 + static_cast<size_t>(length);
    }
    return Error{"JPEG without a frame header"};
}

}  // namespace

Result<ImageHeader> readImageHeader(const std::vector<std::uint8_t>& data) {
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() >= 8 && std::equal(png, png + 8, data.begin())) return pngHeader(data);
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return jpegHeader(data);
    return Error{"not a PNG or JPEG picture"};
}

Status checkImageBounds(const std::vector<std::uint8_t>& data, int maxSide, std::uint64_t maxDecodedBytes) {
    auto h = readImageHeader(data);
    if (!h) return Error{h.error()};
    if (h->width > maxSide || h->height > maxSide)
        return Error{"picture of " + std::to_string(h->width) + " x " + std::to_string(h->height) +
                     " pixels is larger than " + std::to_string(maxSide) + " a side"};
    // Widened before multiplying, since 32-bit arithmetic would overflow: 40000 x 40000 x 4 is
    // 6,400,000,000.
    const std::uint64_t decoded = std::uint64_t(h->width) * std::uint64_t(h->height) * 4;
    if (decoded > maxDecodedBytes)
        return Error{"picture would take " + std::to_string(decoded) + " bytes decoded, more than " +
                     std::to_string(maxDecodedBytes)};
    return {};
}

}  // namespace eng
