// The reader of a livery's "layers.zip", in memory. Whatever the archive holds, the reader stays
// within its bounds, and a reported success hands back exactly the layer entries, in order.
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "storage/LiveryFiles.h"

namespace {

// Builds a real archive in memory from "name\0content\n..." lines, so the fuzzer can steer entry
// names (libzip is not instrumented, so raw archives rarely get that far); "name/" is a folder
// entry and "name\1target" a symbolic link. `added` gets the content of each file entry that went
// in, `links` counts the links.
eng::Bytes buildArchive(const std::uint8_t* data, std::size_t size, std::map<std::string, std::string>& added,
                        int& links) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!out) fuzz::fail("cannot create a buffer", __FILE__, __LINE__);
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    if (!za) fuzz::fail("cannot create an archive", __FILE__, __LINE__);
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t cut = line.find_first_of(std::string("\0\1", 2));
        const bool link = cut != std::string::npos && line[cut] == '\1';
        const std::string name = line.substr(0, cut);
        const std::string content = cut == std::string::npos ? "" : line.substr(cut + 1);
        if (!name.empty() && name.back() == '/') {
            // Stored too: a folder entry left to deflate sets up a compressor for nothing.
            const zip_int64_t dir = zip_dir_add(za, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
            if (dir >= 0) zip_set_file_compression(za, static_cast<zip_uint64_t>(dir), ZIP_CM_STORE, 0);
            continue;
        }
        // libzip owns (and frees) a non-empty buffer; an empty one is passed as no buffer at all.
        void* copy = nullptr;
        if (!content.empty()) {
            copy = std::malloc(content.size());
            std::memcpy(copy, content.data(), content.size());
        }
        zip_source_t* src = zip_source_buffer(za, copy, content.size(), 1);
        if (!src) {
            std::free(copy);
            continue;
        }
        const zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            continue;
        }
        // Stored, as the app writes them: deflating every input cost more than reading it (raw
        // archives from the corpus still bring deflated entries).
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (link) {
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
            ++links;
            continue;
        }
        added.emplace(name, content);
    }
    if (zip_close(za) != 0) fuzz::fail("cannot write an archive", __FILE__, __LINE__);
    eng::Bytes bytes;
    if (zip_source_open(out) == 0) {
        zip_source_seek(out, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(zip_source_tell(out)));
        zip_source_seek(out, 0, SEEK_SET);
        if (!bytes.empty() && zip_source_read(out, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size()))
            fuzz::fail("cannot read the archive back", __FILE__, __LINE__);
        zip_source_close(out);
    }
    zip_source_free(out);
    zip_error_fini(&err);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libzip stamps each new entry with the local time: with no zone named, the C library looks at
    // /etc/localtime again for every one.
    ::setenv("TZ", "UTC", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    storage::ArchiveLimits limits;
    limits.maxLayers = 4;
    limits.maxEntryBytes = 4096;
    // Raw archive bytes, or lines of entries to pack first.
    std::map<std::string, std::string> added;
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
        FUZZ_CHECK(std::string(read->layers[i].begin(), read->layers[i].end()) == it->second);
    }
    return 0;
}
