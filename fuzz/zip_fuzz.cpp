// Zip extraction of a livery's "layers.zip". Whatever the archive holds, nothing may be written
// outside the target folder, and a reported success means every file entry is there in full.
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "storage/LiveryFiles.h"

namespace {

// Last size per file entry name, read with libzip directly.
std::map<std::string, zip_uint64_t> fileEntries(const fuzz::fs::path& archive) {
    std::map<std::string, zip_uint64_t> out;
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name || zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        std::string s = name;
        if (!s.empty() && s.back() != '/' && (st.valid & ZIP_STAT_SIZE)) out[s] = st.size;
    }
    zip_discard(za);
    return out;
}

// Builds a real archive from "name\0content\n..." lines, so the fuzzer can steer entry names
// (libzip is not instrumented, so raw archives rarely get that far).
void buildArchive(const fuzz::fs::path& archive, const std::uint8_t* data, std::size_t size) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) fuzz::fail("cannot create an archive", __FILE__, __LINE__);
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t cut = line.find('\0');
        const std::string name = line.substr(0, cut);
        const std::string content = cut == std::string::npos ? "" : line.substr(cut + 1);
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
        const bool folder = !name.empty() && name.back() == '/';
        const zip_int64_t added = folder ? zip_dir_add(za, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8)
                                         : zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (folder || added < 0) zip_source_free(src);
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        fuzz::fail("cannot write an archive", __FILE__, __LINE__);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& root = fuzz::Scratch::get().fresh();
    const auto archive = root / "layers.zip";
    const auto box = root / "box";
    const auto target = box / "target";
    fuzz::fs::create_directories(target);
    // Raw archive bytes, or lines of entries to pack first.
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') fuzz::writeFile(archive, data, size);
    else buildArchive(archive, data, size);
    const std::uint8_t mark[] = {'k', 'e', 'e', 'p'};
    fuzz::writeFile(box / "outside.txt", mark, sizeof mark);

    const auto status = storage::extractZip(archive, target);

    for (const auto& rel : fuzz::listTree(root)) {
        const auto full = root / rel;
        FUZZ_CHECK(!fuzz::fs::is_symlink(full));
        FUZZ_CHECK(rel == "layers.zip" || rel == "box" || rel == "box/outside.txt" || rel == "box/target" ||
                   fuzz::isBelow(full, target));
    }
    FUZZ_CHECK(fuzz::readFile(box / "outside.txt") == std::vector<std::uint8_t>(mark, mark + sizeof mark));

    if (status) {
        for (const auto& [name, bytes] : fileEntries(archive)) {
            const auto file = target / name;
            std::error_code ec;
            FUZZ_CHECK(fuzz::fs::is_regular_file(file, ec));
            FUZZ_CHECK(fuzz::fs::file_size(file, ec) == bytes);
        }
    }
    return 0;
}
