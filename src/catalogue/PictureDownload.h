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
// Each picture's whole transfer, unless "http.downloadTimeout.catalogue" says otherwise.
inline constexpr double kDownloadSeconds = 60;

using PictureResult = eng::PictureResult;

// GET `url` with the request header "Access-Control-Allow-Origin": `origin`, then decode.
eng::Task downloadPicture(eng::Runtime& rt, std::string url, std::string origin, std::shared_ptr<PictureResult> out);

// An aircraft's template images as fetched from the file server.
struct TemplateImages {
    eng::TexturePtr image, mask;  // the mask's alpha already made from its grey
    bool ok = false;
};
// GETs base + imagePath, then base + maskPath, each with "Access-Control-Allow-Origin": base. A
// failed transfer (logged without the URL's query) sends the app back to screen 0; a picture
// refused by the bounds is logged and the catalogue's banner says so. `aircraft` names it in the log.
eng::Task downloadTemplateImages(eng::Runtime& rt, std::string base, std::string imagePath, std::string maskPath,
                                 std::string aircraft, std::shared_ptr<TemplateImages> out);

}  // namespace catalogue
