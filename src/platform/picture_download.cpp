/*
 * Fetches a picture over HTTP as a frame task and turns its bytes into a texture, with bounds on
 * size and time. The transfer is polled once a frame, and the bytes then go through a header check
 * before the decode. The stages talk through the shared result: an outcome still Pending after the
 * transfer means there are bytes to decode, and any other outcome ends the chain.
 */
#include "picture_download.h"

#include "http.h"
#include "image_codec.h"
#include "image_header.h"
#include "runtime.h"

namespace eng {

Task fetchPicture(Runtime& rt, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                  PictureBounds bounds, std::shared_ptr<PictureResult> out, std::shared_ptr<Bytes> body) {
    PictureResult& r = *out;
    auto* client = rt.platform().get<HttpClient>();
    if (!client) {
        r.outcome = PictureResult::Outcome::Failed;
        r.reason = "no HTTP client";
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
        if (r.cancel) {
            request->Abort();
            r.outcome = PictureResult::Outcome::Cancelled;
            r.reason = "cancelled";
            co_return;
        }
        // The announced length lets an oversized transfer stop early; the received count catches
        // one that announces too little or nothing.
        if (request->expectedBytes() > maxBytes || request->downloadedBytes() > maxBytes) {
            tooLarge = true;
            request->Abort();
            break;
        }
        co_await nextFrame();
    }
    // The size is tested again on the finished body, because a transfer can complete between two
    // polls and leave the loop without its last bytes having been measured.
    if (tooLarge || request->body().size() > maxBytes) {
        r.outcome = PictureResult::Outcome::Refused;
        // The shift turns bytes into MiB: the default bound of 67108864 prints as 64.
        r.reason = "download larger than " + std::to_string(maxBytes >> 20) + " MiB aborted";
        co_return;
    }
    // A response code of 0 without a transport failure is accepted like 200; other codes, 204 or
    // 304 included, count as failures.
    if (request->transportFailed() || (request->responseCode() != 200 && request->responseCode() != 0)) {
        r.outcome = PictureResult::Outcome::Failed;
        r.timedOut = request->timedOut();
        r.reason = request->transportFailed() ? "transfer failed: " + redactSecrets(request->error())
                                              : "HTTP " + std::to_string(request->responseCode());
        co_return;
    }
    // The outcome stays Pending here on purpose: that is how the caller knows the body is ready to
    // decode.
    body->assign(request->body().begin(), request->body().end());
}

PictureResult checkAndDecodePicture(const Bytes& body, const PictureBounds& bounds) {
    PictureResult r;
    if (auto ok = checkImageBounds(body, bounds.maxSide, bounds.maxDecodedBytes); !ok) {
        r.outcome = PictureResult::Outcome::Refused;
        r.reason = ok.error();
        return r;
    }
    ImageLimits limits;
    limits.maxSide = static_cast<std::uint32_t>(bounds.maxSide);
    limits.maxBytes = bounds.maxDecodedBytes;
    auto picture = decodeImage(body, limits);
    if (!picture) {
        r.outcome = PictureResult::Outcome::Refused;
        r.reason = picture.error();
        return r;
    }
    r.picture = *picture;
    r.outcome = PictureResult::Outcome::Ok;
    return r;
}

Task downloadPicture(Runtime& rt, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                     PictureBounds bounds, std::shared_ptr<PictureResult> out) {
    auto body = std::make_shared<Bytes>();
    co_await fetchPicture(rt, std::move(url), std::move(headers), bounds, out, body);
    if (out->done()) co_return;
    // The assignment below replaces the whole result, so the caller's cancel flag is carried
    // across it; the transfer reference is not, and ends up empty.
    const bool cancel = out->cancel;
    *out = checkAndDecodePicture(*body, bounds);
    out->cancel = cancel;
}

}  // namespace eng
