#include "catalogue/PictureDownload.h"

#include "platform/http.h"
#include "platform/image_codec.h"
#include "platform/image_header.h"
#include "platform/runtime.h"

namespace catalogue {


eng::Task downloadPicture(eng::Runtime& rt, std::string url, std::string origin, std::shared_ptr<PictureResult> out) {
    auto* client = rt.platform().get<eng::HttpClient>();
    if (!client) {
        out->outcome = PictureResult::Outcome::Failed;
        out->reason = "no HTTP client";
        co_return;
    }
    auto request = eng::HttpRequest::Get(std::move(url));
    request->SetRequestHeader("Access-Control-Allow-Origin", std::move(origin));
    client->send(request);
    bool tooLarge = false;
    while (!request->isDone()) {
        if (request->expectedBytes() > kMaxDownloadBytes || request->downloadedBytes() > kMaxDownloadBytes) {
            tooLarge = true;
            request->Abort();
            break;
        }
        co_await eng::nextFrame();
    }
    if (tooLarge || request->body().size() > kMaxDownloadBytes) {
        out->outcome = PictureResult::Outcome::Refused;
        out->reason = "download larger than " + std::to_string(kMaxDownloadBytes >> 20) + " MiB aborted";
        co_return;
    }
    if (request->transportFailed() || (request->responseCode() != 200 && request->responseCode() != 0)) {
        out->outcome = PictureResult::Outcome::Failed;
        out->reason = request->transportFailed() ? "transfer failed: " + eng::redactSecrets(request->error())
                                                 : "HTTP " + std::to_string(request->responseCode());
        co_return;
    }
    const eng::Bytes body(request->body().begin(), request->body().end());
    if (auto bounds = eng::checkImageBounds(body, kMaxPictureSide, kMaxPictureDecodedBytes); !bounds) {
        out->outcome = PictureResult::Outcome::Refused;
        out->reason = bounds.error();
        co_return;
    }
    auto picture = eng::decodeImage(body);
    if (!picture) {
        out->outcome = PictureResult::Outcome::Refused;
        out->reason = picture.error();
        co_return;
    }
    out->picture = *picture;
    out->outcome = PictureResult::Outcome::Ok;
}

}  // namespace catalogue
