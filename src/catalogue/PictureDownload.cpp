#include "catalogue/PictureDownload.h"

namespace catalogue {

eng::Task downloadPicture(eng::Runtime& rt, std::string url, std::string origin, std::shared_ptr<PictureResult> out) {
    return eng::downloadPicture(rt, std::move(url), {{"Access-Control-Allow-Origin", std::move(origin)}},
                                {kMaxDownloadBytes, kMaxPictureSide, kMaxPictureDecodedBytes}, std::move(out));
}

}  // namespace catalogue
