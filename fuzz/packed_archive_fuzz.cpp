// The packed layer archive (older liveries). Parsing must stay inside the bytes it was given, and
// the archive reader must hand back exactly the parsed layer entries, within its bounds.
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "storage/LiveryFiles.h"

namespace {

// Bytes a name takes in UTF-16, from its UTF-8 form.
std::size_t utf16Bytes(const std::string& utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units * 2;
}

std::size_t varintBytes(std::size_t v) {
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const eng::Bytes bytes(data, data + size);
    auto parsed = storage::parsePackedArchive(bytes);
    if (parsed) {
        std::size_t used = 4;
        for (const auto& e : *parsed) {
            const std::size_t nameBytes = utf16Bytes(e.name);
            used += varintBytes(nameBytes) + nameBytes + 4 + e.data.size();
        }
        FUZZ_CHECK(used <= size);
    }

    storage::ArchiveLimits limits;
    limits.maxLayers = 4;
    limits.maxEntryBytes = 4096;
    const auto read = storage::readLayerArchive(bytes, limits);
    if (!read || !read->packed) return 0;
    FUZZ_CHECK(parsed.ok());
    FUZZ_CHECK(read->layers.size() <= static_cast<std::size_t>(limits.maxLayers));
    std::map<std::string, const eng::Bytes*> last;
    for (const auto& e : *parsed) last[e.name] = &e.data;
    for (std::size_t i = 0; i < read->layers.size(); ++i) {
        const auto it = last.find(storage::layerFileName(static_cast<int>(i)));
        FUZZ_CHECK(it != last.end());
        FUZZ_CHECK(read->layers[i] == *it->second);
    }
    return 0;
}
