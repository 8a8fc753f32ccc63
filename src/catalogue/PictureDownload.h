#pragma once
// Plain downloads of pictures from the content server (not through API_Request: no time-out of
// its own), treated as untrusted: a body over the size bound is aborted while it arrives, and a
// picture whose header claims too many pixels is refused before it is decoded.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/node.h"
#include "platform/texture.h"

namespace catalogue {

inline constexpr std::uint64_t kMaxDownloadBytes = 64ull << 20;
inline constexpr int kMaxPictureSide = 4096;
inline constexpr std::uint64_t kMaxPictureDecodedBytes = 64ull << 20;

struct PictureResult {
    enum class Outcome { Pending, Ok, Failed, Refused };
    Outcome outcome = Outcome::Pending;
    eng::TexturePtr picture;
    std::string reason;  // for the log; never carries the URL's query
    bool done() const { return outcome != Outcome::Pending; }
};

// GET `url` with the request header "Access-Control-Allow-Origin": `origin`, then decode. Runs as
// a sub-task of the caller's frame task; `out` is filled when it ends.
eng::Task downloadPicture(eng::Runtime& rt, std::string url, std::string origin, std::shared_ptr<PictureResult> out);

}  // namespace catalogue
