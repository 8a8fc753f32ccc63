#include "picture_download.h"

#include "http.h"
#include "image_codec.h"
#include "image_header.h"
#include "runtime.h"

namespace eng {

Task downloadPicture(Runtime& rt, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                     PictureBounds bounds, std::shared_ptr<PictureResult> out) {
    auto* client = rt.platform().get<HttpClient>();
    if (!client) {
        out->outcome = PictureResult::Outcome::Failed;
        out->reason = "no HTTP client";
        co_return;
    }
    auto request = HttpRequest::Get(std::move(url));
    for (auto& [name, value] : headers) request->SetRequestHeader(std::move(name), std::move(value));
    request->timeout = bounds.timeout;
    out->transfer = request;
    client->send(request);
    const std::uint64_t maxBytes = bounds.maxDownloadBytes;
    bool tooLarge = false;
    while (!request->isDone()) {
        if (out->cancel) {
            request->Abort();
            out->outcome = PictureResult::Outcome::Cancelled;
            out->reason = "cancelled";
            co_return;
        }
        if (request->expectedBytes() > maxBytes || request->downloadedBytes() > maxBytes) {
            tooLarge = true;
            request->Abort();
            break;
        }
        co_await nextFrame();
    }
    if (tooLarge || request->body().size() > maxBytes) {
        out->outcome = PictureResult::Outcome::Refused;
        out->reason = "download larger than " + std::to_string(maxBytes >> 20) + " MiB aborted";
        co_return;
    }
    if (request->transportFailed() || (request->responseCode() != 200 && request->responseCode() != 0)) {
        out->outcome = PictureResult::Outcome::Failed;
        out->timedOut = request->timedOut();
        out->reason = request->transportFailed() ? "transfer failed: " + redactSecrets(request->error())
                                                 : "HTTP " + std::to_string(request->responseCode());
        co_return;
    }
    const Bytes body(request->body().begin(), request->body().end());
    if (auto ok = checkImageBounds(body, bounds.maxSide, bounds.maxDecodedBytes); !ok) {
        out->outcome = PictureResult::Outcome::Refused;
        out->reason = ok.error();
        co_return;
    }
    ImageLimits limits;
    limits.maxSide = static_cast<std::uint32_t>(bounds.maxSide);
    limits.maxBytes = bounds.maxDecodedBytes;
    auto picture = decodeImage(body, limits);
    if (!picture) {
        out->outcome = PictureResult::Outcome::Refused;
        out->reason = picture.error();
        co_return;
    }
    out->picture = *picture;
    out->outcome = PictureResult::Outcome::Ok;
}

}  // namespace eng
