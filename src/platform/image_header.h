#pragma once
// The size a PNG or JPEG claims in its header, read without decoding, so that pictures from
// outside can be refused before they cost memory.
#include <cstdint>
#include <vector>

#include "result.h"

namespace eng {

struct ImageHeader {
    int width = 0, height = 0;
};

// An error for data that is neither a PNG nor a JPEG with a frame header.
Result<ImageHeader> readImageHeader(const std::vector<std::uint8_t>& data);

// Refuses a picture whose header claims more than `maxSide` pixels a side or more than
// `maxDecodedBytes` once decoded to RGBA, or whose header cannot be read.
Status checkImageBounds(const std::vector<std::uint8_t>& data, int maxSide, std::uint64_t maxDecodedBytes);

}  // namespace eng
