#pragma once
// PNG encode/decode (libspng) and JPEG decode (TurboJPEG). Errors are values. Decoded images
// are RGBA8 textures with row 0 at the bottom (files store the top row first).
#include <cstdint>
#include <filesystem>
#include <vector>

#include "result.h"
#include "texture.h"

namespace eng {

using Bytes = std::vector<std::uint8_t>;

// What a decoder may allocate; checked from the header before any pixel memory is reserved.
// Callers that know their pictures ask for less.
struct ImageLimits {
    std::uint32_t maxSide = 8192;
    std::uint64_t maxBytes = 256ull << 20;  // decoded RGBA8
};

Result<TexturePtr> decodePng(const Bytes& data, const ImageLimits& limits = {});
// A PNG shown small: made the largest whole number of times smaller that still keeps at least
// minWidth x minHeight pixels (at most kMaxReduction), each pixel the mean of its block (colours
// weighted by alpha), decoded row by row without holding the full-size picture. `limits` bound
// the picture as stored.
inline constexpr int kMaxReduction = 16;
Result<TexturePtr> decodePngReduced(const Bytes& data, int minWidth, int minHeight, const ImageLimits& limits = {});
Result<Bytes> encodePng(const Texture& texture);
Result<TexturePtr> decodeJpeg(const Bytes& data, const ImageLimits& limits = {});
// Sniffs the signature: PNG or JPEG.
Result<TexturePtr> decodeImage(const Bytes& data, const ImageLimits& limits = {});

// The whole file; a folder or a missing file is an error.
Result<Bytes> readFileBytes(const std::filesystem::path& file);
// Reads and decodes a PNG or JPEG file; the texture is named after the file stem.
Result<TexturePtr> loadImageFile(const std::filesystem::path& file);
// Written through a temp file and a rename; the folder must exist.
Status savePngFile(const Texture& texture, const std::filesystem::path& file);

}  // namespace eng
