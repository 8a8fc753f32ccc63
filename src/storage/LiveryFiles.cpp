#include "storage/LiveryFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include "platform/device.h"
#include "storage/StringCipher.h"

namespace storage {

namespace {

using eng::Error;
using eng::Result;
using eng::Status;

std::string sysError(int err) { return std::strerror(err); }

Status writeWhole(const fs::path& file, const Bytes& data, bool sync) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Error{"cannot create " + file.string() + ": " + sysError(errno)};
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            return Error{"cannot write " + file.string() + ": " + sysError(err)};
        }
        done += static_cast<std::size_t>(n);
    }
    if (sync && ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return Error{"cannot flush " + file.string() + ": " + sysError(err)};
    }
    if (::close(fd) != 0) return Error{"cannot close " + file.string() + ": " + sysError(errno)};
    return {};
}

Status flushFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error{"cannot open " + file.string() + ": " + sysError(errno)};
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) return Error{"cannot flush " + file.string() + ": " + sysError(err)};
    return {};
}

// Joins an archive entry name under `base`, or empty when it would leave it.
fs::path entryPath(const fs::path& base, std::string name) {
    if (name.size() > 1 && name.back() == '/') name.pop_back();  // a folder entry
    fs::path p = eng::Paths::safeJoin(base, name);
    if (p.empty()) return {};
    // Belt and braces: the joined path must still lie below base, lexically.
    const fs::path rel = p.lexically_normal().lexically_relative(base.lexically_normal());
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return {};
    return p;
}

std::uint32_t readU32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

Result<std::string> utf16leToUtf8(const std::uint8_t* p, std::size_t size) {
    if (size % 2 != 0) return Error{"odd byte length for a UTF-16 name"};
    std::string out;
    for (std::size_t i = 0; i < size; i += 2) {
        std::uint32_t u = p[i] | (static_cast<std::uint32_t>(p[i + 1]) << 8);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= size) return Error{"unpaired surrogate in a name"};
            const std::uint32_t lo = p[i + 2] | (static_cast<std::uint32_t>(p[i + 3]) << 8);
            if (lo < 0xDC00 || lo > 0xDFFF) return Error{"unpaired surrogate in a name"};
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return Error{"unpaired surrogate in a name"};
        }
        appendUtf8(out, u);
    }
    return out;
}

struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

std::string zipOpenError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string s = zip_error_strerror(&e);
    zip_error_fini(&e);
    return s;
}

}  // namespace

bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string layerFileName(int n) { return "layer" + std::to_string(n) + ".dat"; }

Status writeFileReplacing(const fs::path& file, const Bytes& data) {
    fs::path tmp = file;
    tmp += ".new";
    if (auto st = writeWhole(tmp, data, false); !st) {
        std::error_code ec;
        fs::remove(tmp, ec);
        return st;
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return Error{"cannot replace " + file.string() + ": " + ec.message()};
    }
    return {};
}

Result<Bytes> encodeLayerFile(const eng::Texture& texture, const std::string& key) {
    auto png = eng::encodePng(texture);
    if (!png) return Error{"PNG encoding failed: " + png.error()};
    return EncryptStringSample::StringCipher::Encrypt(*png, key);
}

Result<eng::TexturePtr> decodeLayerFile(const Bytes& fileBytes, const std::string& key) {
    auto plain = EncryptStringSample::StringCipher::Decrypt(fileBytes, key);
    if (!plain) return Error{plain.error()};
    auto tex = eng::decodePng(*plain);
    if (!tex) return Error{"not a PNG: " + tex.error()};
    return *tex;
}

Result<LiveryWrite> prepareLiveryWrite(const fs::path& savesDir, const std::string& finalSaveName, bool cloud) {
    if (!isPlainName(finalSaveName) || finalSaveName == kWorkFolder)
        return Error{"refused livery folder name \"" + finalSaveName + "\""};
    LiveryWrite w;
    w.liveryPath = savesDir / finalSaveName;
    w.workPath = savesDir / kWorkFolder / finalSaveName;
    std::error_code ec;
    w.overwrite = fs::exists(w.liveryPath, ec);
    fs::remove_all(w.workPath, ec);  // leftovers of a save that never finished
    const bool layersFolder = cloud || !w.overwrite;
    fs::create_directories(layersFolder ? w.workPath / "Layers" : w.workPath, ec);
    if (ec) return Error{"cannot create " + w.workPath.string() + ": " + ec.message()};
    return w;
}

Status writeLayerFile(LiveryWrite& write, int n, const eng::Texture& texture, const std::string& key) {
    const bool layersFolder = fs::is_directory(write.workPath / "Layers");
    const fs::path file = (layersFolder ? write.workPath / "Layers" : write.workPath) / layerFileName(n);
    auto bytes = encodeLayerFile(texture, key);
    if (!bytes) return Error{"layer " + std::to_string(n) + ": " + bytes.error()};
    if (auto st = writeWhole(file, *bytes, false); !st) return st;
    if (write.finalFilePath.size() <= static_cast<std::size_t>(n)) write.finalFilePath.resize(n + 1);
    write.finalFilePath[n] = file;
    return {};
}

Result<LiveryWrite> writeLayerFiles(const fs::path& savesDir, const std::string& finalSaveName,
                                    const std::vector<eng::TexturePtr>& layers, const std::string& key, bool cloud) {
    auto w = prepareLiveryWrite(savesDir, finalSaveName, cloud);
    if (!w) return w;
    w->finalFilePath.assign(layers.size(), {});
    for (std::size_t n = 0; n < layers.size(); ++n) {
        Status st = layers[n] ? writeLayerFile(*w, static_cast<int>(n), *layers[n], key)
                              : Status(Error{"layer " + std::to_string(n) + " has no texture"});
        if (!st) {
            discardWork(w->workPath);
            return Error{st.error()};
        }
    }
    return w;
}

Status compressLayerFiles(const std::vector<fs::path>& files, const fs::path& archive) {
    fs::path pending = archive;
    pending += ".new";
    std::error_code ec;
    fs::remove(pending, ec);
    int code = 0;
    ZipPtr za(zip_open(pending.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!za) return Error{"cannot create " + pending.string() + ": " + zipOpenError(code)};

    for (const auto& file : files) {
        if (!fs::is_regular_file(file, ec)) return Error{"layer file missing: " + file.string()};
        zip_source_t* src = zip_source_file(za.get(), file.c_str(), 0, -1);
        if (!src) return Error{"cannot read " + file.string() + ": " + zip_strerror(za.get())};
        const std::string entry = "layers/" + file.filename().string();
        const zip_int64_t idx = zip_file_add(za.get(), entry.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            return Error{"cannot add " + entry + ": " + zip_strerror(za.get())};
        }
        // Enciphered bytes do not deflate; storing them keeps the worker short.
        zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    if (zip_close(za.get()) != 0) {
        const std::string why = zip_strerror(za.get());
        fs::remove(pending, ec);
        return Error{"cannot write " + archive.string() + ": " + why};
    }
    za.release();  // closed
    // zip_close writes nothing for an archive without entries.
    if (!fs::exists(pending, ec)) {
        if (auto st = writeWhole(pending, Bytes{'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                 false);
            !st)
            return st;
    }
    if (auto st = flushFile(pending); !st) {
        fs::remove(pending, ec);
        return st;
    }
    fs::rename(pending, archive, ec);
    if (ec) {
        fs::remove(pending, ec);
        return Error{"cannot replace " + archive.string() + ": " + ec.message()};
    }
    for (const auto& file : files) fs::remove(file, ec);
    return {};
}

Status swapInLivery(const fs::path& workPath, const fs::path& liveryPath) {
    std::error_code ec;
    if (!fs::exists(liveryPath, ec)) {
        fs::rename(workPath, liveryPath, ec);
        if (ec) return Error{"cannot move the new livery into place: " + ec.message()};
        discardWork(workPath);
        return {};
    }
    if (::renameat2(AT_FDCWD, workPath.c_str(), AT_FDCWD, liveryPath.c_str(), RENAME_EXCHANGE) != 0) {
        const int err = errno;
        if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
            return Error{"cannot swap in the new livery: " + sysError(err)};
        // No atomic exchange here: move the old one aside first, then the new one in.
        fs::path old = workPath;
        old += ".old";
        fs::remove_all(old, ec);
        fs::rename(liveryPath, old, ec);
        if (ec) return Error{"cannot move the old livery aside: " + ec.message()};
        fs::rename(workPath, liveryPath, ec);
        if (ec) {
            std::error_code back;
            fs::rename(old, liveryPath, back);
            return Error{"cannot move the new livery into place: " + ec.message()};
        }
        fs::remove_all(old, ec);
        discardWork(workPath);
        return {};
    }
    discardWork(workPath);  // now holds the old livery
    return {};
}

void discardWork(const fs::path& workPath) {
    std::error_code ec;
    fs::remove_all(workPath, ec);
    fs::remove(workPath.parent_path(), ec);  // only succeeds when empty
}

Status extractZip(const fs::path& archive, const fs::path& targetFolder) {
    int code = 0;
    ZipPtr za(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!za) return Error{"cannot open " + archive.string() + " as zip: " + zipOpenError(code)};
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0) return Error{"cannot list " + archive.string()};

    // Every name is checked before anything is written.
    std::vector<fs::path> targets(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name) return Error{"unreadable entry name in " + archive.string()};
        targets[static_cast<std::size_t>(i)] = entryPath(targetFolder, name);
        if (targets[static_cast<std::size_t>(i)].empty())
            return Error{"refused archive entry \"" + std::string(name) + "\": it would leave " + targetFolder.string()};
    }

    std::error_code ec;
    std::vector<std::uint8_t> buf(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        const fs::path& target = targets[static_cast<std::size_t>(i)];
        const std::string name = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name.empty() && name.back() == '/') {
            fs::create_directories(target, ec);
            if (ec) return Error{"cannot create " + target.string() + ": " + ec.message()};
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        if (ec) return Error{"cannot create " + target.parent_path().string() + ": " + ec.message()};
        zip_file_t* zf = zip_fopen_index(za.get(), static_cast<zip_uint64_t>(i), 0);
        if (!zf) return Error{"cannot open entry " + name + ": " + zip_strerror(za.get())};
        Bytes data;
        zip_int64_t n;
        while ((n = zip_fread(zf, buf.data(), buf.size())) > 0) data.insert(data.end(), buf.data(), buf.data() + n);
        const std::string why = n < 0 ? zip_file_strerror(zf) : "";
        // Closing reports a checksum mismatch.
        const int closeRc = zip_fclose(zf);
        if (n < 0 || closeRc != 0)
            return Error{"corrupt entry " + name + (why.empty() ? "" : ": " + why)};
        if (auto st = writeFileReplacing(target, data); !st) return st;
    }
    return {};
}

Result<std::vector<PackedEntry>> parsePackedArchive(const Bytes& b) {
    std::size_t pos = 0;
    auto need = [&](std::size_t n) { return b.size() - pos >= n; };
    if (!need(4)) return Error{"packed archive too short"};
    const auto count = static_cast<std::int32_t>(readU32(b, pos));
    pos += 4;
    std::vector<PackedEntry> entries;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t len = 0;
        int shift = 0;
        for (int k = 0;; ++k) {
            if (k == 5) return Error{"bad name length in entry " + std::to_string(i)};
            if (!need(1)) return Error{"packed archive ends inside entry " + std::to_string(i)};
            const std::uint8_t byte = b[pos++];
            if (k == 4 && (byte & 0xF8) != 0) return Error{"bad name length in entry " + std::to_string(i)};
            len |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            shift += 7;
            if (!(byte & 0x80)) break;
        }
        if (len > INT32_MAX || !need(len)) return Error{"packed archive ends inside entry " + std::to_string(i)};
        auto name = utf16leToUtf8(b.data() + pos, len);
        if (!name) return Error{name.error()};
        pos += len;
        if (!need(4)) return Error{"packed archive ends inside entry " + std::to_string(i)};
        const auto dataLen = static_cast<std::int32_t>(readU32(b, pos));
        pos += 4;
        if (dataLen < 0 || !need(static_cast<std::size_t>(dataLen)))
            return Error{"bad data length in entry " + std::to_string(i)};
        PackedEntry e;
        e.name = std::move(*name);
        e.data.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.begin() + static_cast<std::ptrdiff_t>(pos) + dataLen);
        pos += static_cast<std::size_t>(dataLen);
        entries.push_back(std::move(e));
    }
    return entries;
}

Status unpackPackedArchive(const fs::path& sourceFile, const fs::path& targetFolder) {
    auto bytes = eng::readFileBytes(sourceFile);
    if (!bytes) return Error{"cannot read " + sourceFile.string() + ": " + bytes.error()};
    auto entries = parsePackedArchive(*bytes);
    if (!entries) return Error{sourceFile.string() + " is not a packed layer archive: " + entries.error()};
    std::vector<fs::path> targets;
    for (const auto& e : *entries) {
        targets.push_back(entryPath(targetFolder, e.name));
        if (targets.back().empty())
            return Error{"refused archive entry \"" + e.name + "\": it would leave " + targetFolder.string()};
    }
    std::error_code ec;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        fs::create_directories(targets[i].parent_path(), ec);
        if (auto st = writeFileReplacing(targets[i], (*entries)[i].data); !st) return st;
    }
    return {};
}

int countLayerFiles(const fs::path& folder) {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".dat") ++n;
    return n;
}

Result<std::vector<eng::TexturePtr>> readLayerFiles(const fs::path& folder, const std::string& key) {
    const int n = countLayerFiles(folder);
    std::vector<eng::TexturePtr> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const fs::path file = folder / layerFileName(i);
        auto bytes = eng::readFileBytes(file);
        if (!bytes) return Error{"cannot read " + file.string() + ": " + bytes.error()};
        auto tex = decodeLayerFile(*bytes, key);
        if (!tex) return Error{file.string() + ": " + tex.error()};
        out.push_back(std::move(*tex));
    }
    return out;
}

int cleanCloudFolders(const fs::path& savesDir) {
    int folders = 0;
    std::vector<fs::path> doomed;
    std::error_code ec;
    for (fs::directory_iterator it(savesDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name == kWorkFolder) continue;
        ++folders;
        if (name.find("_cloud") != std::string::npos) doomed.push_back(it->path());
    }
    for (const auto& p : doomed) fs::remove_all(p, ec);
    return folders;
}

}  // namespace storage
