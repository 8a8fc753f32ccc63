#pragma once
// Downloads of the catalogue's pictures from the content server, within the catalogue's bounds.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/picture_download.h"

namespace catalogue {

inline constexpr std::uint64_t kMaxDownloadBytes = 64ull << 20;
inline constexpr int kMaxPictureSide = 4096;
inline constexpr std::uint64_t kMaxPictureDecodedBytes = 64ull << 20;

using PictureResult = eng::PictureResult;

// GET `url` with the request header "Access-Control-Allow-Origin": `origin`, then decode.
eng::Task downloadPicture(eng::Runtime& rt, std::string url, std::string origin, std::shared_ptr<PictureResult> out);

}  // namespace catalogue
