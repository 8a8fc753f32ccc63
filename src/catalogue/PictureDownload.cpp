/*
 * Downloads pictures into results shared with the caller, and builds a template's image and mask
 * from two such downloads. They run in turn, the mask only after the image came out Ok, and one
 * loop then judges both outcomes. The output is filled only after that loop, with its ok flag set
 * last, so callers must test the flag before using the textures.
 */
#include "catalogue/PictureDownload.h"

#include "catalogue/AircraftDataPreview.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/AuthFinder.h"
#include "platform/config.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "server/Debug.h"

namespace catalogue {

eng::Task downloadPicture(eng::Runtime& rt, std::string url, std::string origin, std::shared_ptr<PictureResult> out) {
    const double timeout =
        eng::HttpClient::downloadTimeout(rt.platform().get<eng::Config>(), "catalogue", kDownloadSeconds);
    return eng::downloadPicture(rt, std::move(url), {{"Access-Control-Allow-Origin", std::move(origin)}},
                                {kMaxDownloadBytes, kMaxPictureSide, kMaxPictureDecodedBytes, timeout}, std::move(out));
}

eng::Task downloadTemplateImages(eng::Runtime& rt, std::string base, std::string imagePath, std::string maskPath,
                                 std::string aircraft, std::shared_ptr<TemplateImages> out) {
    using O = PictureResult::Outcome;
    Debug::Log("image url : " + eng::redactSecrets(base + imagePath));
    auto image = std::make_shared<PictureResult>();
    co_await downloadPicture(rt, base + imagePath, base, image);
    auto mask = std::make_shared<PictureResult>();
    if (image->outcome == O::Ok) co_await downloadPicture(rt, base + maskPath, base, mask);
    // The image is judged first: when it failed or was refused, the loop returns before it reaches
    // the mask result, which no request has filled.
    for (const auto& r : {image, mask}) {
        if (r->outcome == O::Failed) {
            Debug::Log("Template download of " + aircraft + " failed: " + r->reason);
            AuthFinder::backToBoot(rt, "UI/MainMenu/Error/CatalogueFailed");
            co_return;
        }
        if (r->outcome == O::Refused) {
            Debug::LogWarning("Template picture of " + aircraft + " refused: " + r->reason);
            if (auto* loader = AircraftsDataResumeLoader::Instance) loader->reportError("UI/MainMenu/Error/PictureRefused");
            co_return;
        }
    }
    out->image = image->picture;
    // Changes the downloaded mask in place, so the texture handed out below already has its alpha.
    alphaFromColourMean(*mask->picture);
    out->mask = mask->picture;
    out->ok = true;
}

}  // namespace catalogue
