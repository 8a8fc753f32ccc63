// The packed layer archive (older liveries). Parsing must stay inside the bytes it was given, and
// unpacking must stay inside its folder and write exactly what was parsed.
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

    const auto& root = fuzz::Scratch::get().fresh();
    const auto source = root / "layers.pack";
    const auto target = root / "box" / "target";
    fuzz::fs::create_directories(target);
    fuzz::writeFile(source, data, size);
    const auto status = storage::unpackPackedArchive(source, target);
    FUZZ_CHECK(!status.ok() || parsed.ok());

    for (const auto& rel : fuzz::listTree(root)) {
        const auto full = root / rel;
        FUZZ_CHECK(!fuzz::fs::is_symlink(full));
        FUZZ_CHECK(rel == "layers.pack" || rel == "box" || rel == "box/target" || fuzz::isBelow(full, target));
    }
    if (status) {
        std::map<std::string, const eng::Bytes*> last;
        for (const auto& e : *parsed) last[e.name] = &e.data;
        for (const auto& [name, content] : last) {
            std::string plain = name;
            if (plain.size() > 1 && plain.back() == '/') plain.pop_back();
            FUZZ_CHECK(fuzz::readFile(target / plain) == *content);
        }
    }
    return 0;
}
