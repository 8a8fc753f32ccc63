// The reader of a livery's "layers.zip", in memory. Whatever the archive holds, the reader stays
// within its bounds, and a reported success hands back exactly the layer entries, in order.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_support.h"
#include "storage/LiveryFiles.h"

namespace {

std::uint32_t crc32(std::string_view data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// How libzip takes a name given as UTF-8: plain ASCII (tab and line breaks allowed), UTF-8 that it
// flags as such, or refused.
enum class Encoding { ascii, utf8, refused };
Encoding encodingOf(std::string_view name) {
    Encoding enc = Encoding::ascii;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t') continue;
        enc = Encoding::utf8;
        std::size_t more = 0;
        if ((c & 0xe0) == 0xc0) more = 1;
        else if ((c & 0xf0) == 0xe0) more = 2;
        else if ((c & 0xf8) == 0xf0) more = 3;
        else return Encoding::refused;
        if (i + more >= name.size()) return Encoding::refused;
        for (std::size_t j = 1; j <= more; ++j)
            if ((static_cast<unsigned char>(name[i + j]) & 0xc0) != 0x80) return Encoding::refused;
        i += more;
    }
    return enc;
}

// A stored archive written byte for byte as libzip writes one for the app (local headers, the
// central directory, its end record, no extra fields), and refusing what libzip refuses: a name
// taken already or not UTF-8. Building every input with libzip cost more than reading it.
class ZipWriter {
public:
    // Room for `entries` entries holding `bytes` bytes of names and contents.
    ZipWriter(std::size_t entries, std::size_t bytes) {
        // Stamped with the time the run began, in UTC: the reader never looks at it.
        static const std::tm began = [] {
            const std::time_t now = std::time(nullptr);
            std::tm tm{};
            gmtime_r(&now, &tm);
            return tm;
        }();
        time_ = static_cast<std::uint16_t>(began.tm_hour << 11 | began.tm_min << 5 | began.tm_sec >> 1);
        date_ = static_cast<std::uint16_t>((began.tm_year - 80) << 9 | (began.tm_mon + 1) << 5 | began.tm_mday);
        body_.reserve(entries * kLocal + bytes);
        central_.reserve(entries * kCentral + bytes + kEnd);
    }

    // `name` must outlive the writer.
    bool add(std::string_view name, std::string_view content, std::uint32_t attributes) {
        const Encoding enc = encodingOf(name);
        // No more entries than the plain end record counts (inputs are far smaller).
        if (enc == Encoding::refused || count_ == 0xffff || !names_.insert(name).second) return false;
        const bool folder = !name.empty() && name.back() == '/';
        const std::uint32_t size = static_cast<std::uint32_t>(content.size());
        // The fields local and central headers share, from "version needed" to the extra field's length.
        std::uint8_t common[26];
        put16(common, folder ? 20 : 10);
        put16(common + 2, enc == Encoding::utf8 ? 0x0800 : 0);  // name in UTF-8
        put16(common + 4, 0);                                   // stored
        put16(common + 6, time_);
        put16(common + 8, date_);
        put32(common + 10, crc32(content));
        put32(common + 14, size);
        put32(common + 18, size);
        put16(common + 22, static_cast<std::uint32_t>(name.size()));
        put16(common + 24, 0);

        std::uint8_t local[kLocal];
        put32(local, 0x04034b50);
        std::memcpy(local + 4, common, sizeof common);
        std::uint8_t central[kCentral];
        put32(central, 0x02014b50);
        put16(central + 4, 0x033f);  // made on Unix by zip 6.3
        std::memcpy(central + 6, common, sizeof common);
        put16(central + 32, 0);  // comment
        put16(central + 34, 0);  // disk
        put16(central + 36, 0);  // internal attributes
        put32(central + 38, attributes);
        put32(central + 42, static_cast<std::uint32_t>(body_.size()));

        append(body_, local, sizeof local);
        body_.insert(body_.end(), name.begin(), name.end());
        body_.insert(body_.end(), content.begin(), content.end());
        append(central_, central, sizeof central);
        central_.insert(central_.end(), name.begin(), name.end());
        ++count_;
        return true;
    }

    // libzip writes nothing at all for an archive without entries.
    eng::Bytes finish() {
        if (count_ == 0) return {};
        std::uint8_t end[kEnd];
        put32(end, 0x06054b50);
        put16(end + 4, 0);
        put16(end + 6, 0);
        put16(end + 8, count_);
        put16(end + 10, count_);
        put32(end + 12, static_cast<std::uint32_t>(central_.size()));
        put32(end + 16, static_cast<std::uint32_t>(body_.size()));
        put16(end + 20, 0);
        append(central_, end, sizeof end);
        body_.insert(body_.end(), central_.begin(), central_.end());
        return std::move(body_);
    }

private:
    static constexpr std::size_t kLocal = 30, kCentral = 46, kEnd = 22;
    static void put16(std::uint8_t* p, std::uint32_t v) {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
    }
    static void put32(std::uint8_t* p, std::uint32_t v) {
        put16(p, v);
        put16(p + 2, v >> 16);
    }
    static void append(eng::Bytes& to, const std::uint8_t* p, std::size_t n) { to.insert(to.end(), p, p + n); }
    eng::Bytes body_, central_;
    std::set<std::string_view> names_;
    std::uint16_t count_ = 0, time_ = 0, date_ = 0;
};

// Builds a real archive in memory from "name\0content\n..." lines, so the fuzzer can steer entry
// names (libzip is not instrumented, so raw archives rarely get that far); "name/" is a folder
// entry and "name\1target" a symbolic link. `added` gets the content of each file entry that went
// in (views into the input), `links` counts the links.
eng::Bytes buildArchive(const std::uint8_t* data, std::size_t size, std::map<std::string_view, std::string_view>& added,
                        int& links) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ZipWriter zip(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, size);
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t cut = line.find_first_of(std::string_view("\0\1", 2));
        const bool link = cut != std::string_view::npos && line[cut] == '\1';
        const std::string_view name = line.substr(0, cut);
        const std::string_view content = cut == std::string_view::npos ? std::string_view() : line.substr(cut + 1);
        if (!name.empty() && name.back() == '/') {
            // As libzip names a folder entry: one slash taken off, and one put back unless one is
            // left ("a/" and "a//" both give "a/", "/" gives "/").
            zip.add(name.size() >= 2 && name[name.size() - 2] == '/' ? name.substr(0, name.size() - 1) : name, {},
                    0040777u << 16);
            continue;
        }
        if (link) {
            if (zip.add(name, content, static_cast<std::uint32_t>(S_IFLNK | 0777) << 16)) ++links;
            continue;
        }
        if (zip.add(name, content, 0100666u << 16)) added.emplace(name, content);
    }
    return zip.finish();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libzip reads each entry's time with mktime: with no zone named, the C library looks at
    // /etc/localtime again for every one.
    ::setenv("TZ", "UTC", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    storage::ArchiveLimits limits;
    limits.maxLayers = 4;
    limits.maxEntryBytes = 4096;
    // Raw archive bytes, or lines of entries to pack first.
    std::map<std::string_view, std::string_view> added;
    int links = 0;
    const bool raw = size >= 2 && data[0] == 'P' && data[1] == 'K';
    const eng::Bytes archive = raw ? eng::Bytes(data, data + size) : buildArchive(data, size, added, links);

    const auto read = storage::readLayerArchive(archive, limits);
    if (!read) return 0;
    // An archive with a link in it is damaged, whatever else it holds.
    FUZZ_CHECK(links == 0);
    FUZZ_CHECK(read->layers.size() <= static_cast<std::size_t>(limits.maxLayers));
    for (std::size_t i = 0; i < read->layers.size(); ++i) {
        FUZZ_CHECK(read->layers[i].size() <= limits.maxEntryBytes);
        if (raw || read->packed) continue;
        // Built archives: the layer entries, in order, byte for byte; no name that leaves the folder.
        const auto it = added.find("layers/" + storage::layerFileName(static_cast<int>(i)));
        FUZZ_CHECK(it != added.end());
        const auto& layer = read->layers[i];
        FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(layer.data()), layer.size()) == it->second);
    }
    return 0;
}
