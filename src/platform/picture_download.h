#pragma once
// Plain downloads of pictures (not through the API request layer), treated as untrusted: a body
// over the size bound is aborted while it arrives, a transfer past its overall time-out ends, and
// a picture whose header claims too many pixels is refused before it is decoded.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image_codec.h"
#include "task.h"
#include "texture.h"

namespace eng {

class HttpRequest;
class Runtime;

struct PictureBounds {
    std::uint64_t maxDownloadBytes = 64ull << 20;
    int maxSide = 8192;
    std::uint64_t maxDecodedBytes = 256ull << 20;  // RGBA8
    double timeout = 0;  // seconds the whole transfer may take; 0: no limit
};

struct PictureResult {
    enum class Outcome { Pending, Ok, Failed, Refused, Cancelled };
    Outcome outcome = Outcome::Pending;
    TexturePtr picture;
    std::string reason;     // for the log; never carries the URL's query
    bool timedOut = false;  // Failed because the transfer outlasted its time-out
    // Set by the caller while the download runs: it stops at the next frame and ends Cancelled.
    bool cancel = false;
    // The transfer while it runs, for a caller whose task is stopped before the download ends
    // (its owner closed): aborting it frees the connection at once.
    std::weak_ptr<HttpRequest> transfer;
    bool done() const { return outcome != Outcome::Pending; }
};

// GET `url` with `headers`, then check and decode. Runs as a sub-task of the caller's frame task;
// `out` is filled when it ends.
Task downloadPicture(Runtime& rt, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                     PictureBounds bounds, std::shared_ptr<PictureResult> out);

// The download alone: once it ends with `out` still Pending, `body` holds what came; any other
// outcome says why there is nothing to decode (a transfer failure, a body over the bound, a
// cancel). Of `bounds`, the size bound and the time-out apply.
Task fetchPicture(Runtime& rt, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                  PictureBounds bounds, std::shared_ptr<PictureResult> out, std::shared_ptr<Bytes> body);
// The check of the header against the bounds, then the decode. Touches nothing shared: a worker
// thread may run it.
PictureResult checkAndDecodePicture(const Bytes& body, const PictureBounds& bounds);

}  // namespace eng
