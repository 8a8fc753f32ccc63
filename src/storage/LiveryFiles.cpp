/*
 * Turns a livery's layer textures into enciphered PNG files, packs those into a zip archive, and
 * reads such archives back. A save is built in a work folder beside the liveries:
 * prepareLiveryWrite makes it, writeLayerFile fills it, and finishLivery packs the layers, marks
 * the folder complete and lets commitLivery swap it with the folder in use. The mark holds the
 * folder's inode number, so recoverWork can tell at the next start whether a cut-off save still
 * has to be swapped in or thrown away. Reading tries zip first and falls back to a plain packed
 * format; both check names and sizes against ArchiveLimits and return the layers in number order,
 * still enciphered until decodeLayerFiles.
 */
#include "storage/LiveryFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "platform/device.h"
#include "platform/files.h"
#include "storage/StringCipher.h"

namespace storage {

namespace {

using eng::Error;
using eng::Result;
using eng::Status;

std::string sysError(int err) { return std::strerror(err); }

// Layer files are work in progress: a kill leaves the whole work folder to the next start's
// clean-up, so they are written plainly; only the archive is flushed before it counts.
Status writePlain(const fs::path& file, const Bytes& data) {
    return eng::writeFileAtomic(file, data, fs::perms(0644), eng::Durability::none);
}

// An archive entry name that stays inside the folder it is read into.
bool safeEntryName(std::string name) {
    // One trailing slash is dropped so that "layers/" passes as "layers". A second one stays and
    // fails below as an empty part, and "/" alone is kept and refused for its leading slash.
    if (name.size() > 1 && name.back() == '/') name.pop_back();  // a folder entry
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    // Each part between slashes is checked by itself: "layers/../x" fails at its second part,
    // while "layers/a..b" passes, because only a part that is exactly ".." climbs out of the
    // folder.
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Little-endian: bytes 02 01 00 00 give 258. The caller must have checked that four bytes are
// left. The casts come before the shifts because a high byte of 0x80 or more, shifted by 24 as an
// int, would run into the sign bit.
std::uint32_t readU32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Expects a code point of at most 0x10FFFF that is no surrogate, which utf16leToUtf8 ensures. For
// example 0xE9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29, so C3 A9.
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

// Strict on purpose of the result being valid UTF-8: an odd length or a lone surrogate fails the
// whole name instead of being replaced. An empty input gives an empty name.
Result<std::string> utf16leToUtf8(const std::uint8_t* p, std::size_t size) {
    if (size % 2 != 0) return Error{"odd byte length for a UTF-16 name"};
    std::string out;
    for (std::size_t i = 0; i < size; i += 2) {
        std::uint32_t u = p[i] | (static_cast<std::uint32_t>(p[i + 1]) << 8);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The low half occupies bytes i + 2 and i + 3, so both must exist before they are
            // read.
            if (i + 3 >= size) return Error{"unpaired surrogate in a name"};
            const std::uint32_t lo = p[i + 2] | (static_cast<std::uint32_t>(p[i + 3]) << 8);
            if (lo < 0xDC00 || lo > 0xDFFF) return Error{"unpaired surrogate in a name"};
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i below skips the low half, which would otherwise be met
            // again as unpaired.
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return Error{"unpaired surrogate in a name"};
        }
        appendUtf8(out, u);
    }
    return out;
}

// Discards instead of closing, so an early return while writing drops the pending changes and
// produces no archive. A successful write goes through zip_close and then releases the pointer.
struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

std::string zipOpenError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // Copied into a std::string because the text may belong to the error object, which
    // zip_error_fini clears.
    std::string s = zip_error_strerror(&e);
    zip_error_fini(&e);
    return s;
}

}  // namespace

// Accepts exactly one path component, so that joining the name to a folder gives a direct child of
// it.
bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length 3 is given explicitly: without it the view would end at the NUL and that
    // character would not be searched for.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string layerFileName(int n) { return "layer" + std::to_string(n) + ".dat"; }

// PNG first, cipher second; decodeLayerFile undoes the steps in reverse and needs the same key.
Result<Bytes> encodeLayerFile(const eng::Texture& texture, const std::string& key) {
    auto png = eng::encodePng(texture);
    if (!png) return Error{"PNG encoding failed: " + png.error()};
    return EncryptStringSample::StringCipher::Encrypt(*png, key);
}

Result<eng::TexturePtr> decodeLayerFile(const Bytes& fileBytes, const std::string& key) {
    // The size is checked before deciphering, so an oversized file costs no further memory. The
    // image's own limits are applied later, by decodePng.
    if (fileBytes.size() > kMaxLayerFileBytes) return Error{"a layer file of " + std::to_string(fileBytes.size()) + " bytes is too large"};
    auto plain = EncryptStringSample::StringCipher::Decrypt(fileBytes, key);
    if (!plain) return Error{plain.error()};
    auto tex = eng::decodePng(*plain, kLayerImageLimits);
    if (!tex) return Error{"not a PNG: " + tex.error()};
    return *tex;
}

// ---- writing ----

namespace {

fs::path workRoot(const fs::path& savesDir) { return savesDir / kWorkFolder; }
// The work root has three subfolders, "new", "ready" and "old", and a save uses the same name in
// each. Going up two parents therefore works only for a path of the form root/"new"/name.
fs::path readyMark(const fs::path& workPath) { return workPath.parent_path().parent_path() / "ready" / workPath.filename(); }
fs::path asidePath(const fs::path& workPath) { return workPath.parent_path().parent_path() / "old" / workPath.filename(); }

// A rename or an exchange moves a folder with its inode, so the number identifies the folder
// itself and not the path it happens to be at.
Result<std::uint64_t> inodeOf(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return Error{"cannot stat " + p.string() + ": " + sysError(errno)};
    return static_cast<std::uint64_t>(st.st_ino);
}

// Puts `from` where `to` is, keeping `to`'s old content at `from` (or in the aside folder
// where the file system cannot exchange). `to` may be missing.
Status exchangeFolders(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // With nothing to replace, a plain rename is enough. This is also the way recoverWork finishes
    // a move that stopped after the old livery had been set aside.
    if (!fs::exists(to, ec)) {
        fs::rename(from, to, ec);
        if (ec) return Error{"cannot move the new livery into place: " + ec.message()};
        return {};
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) return {};
    const int err = errno;
    // These three codes mean that the exchange is not supported here, and only they lead to the
    // two-step move. Any other error returns with both folders where they were.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return Error{"cannot swap in the new livery: " + sysError(err)};
    // No atomic exchange here: move the old one aside first, then the new one in. A kill between
    // the two leaves no livery folder, and the ready mark makes the next start finish the move.
    const fs::path old = asidePath(from);
    // A folder left here by an earlier save would make the rename below fail if it is not empty.
    fs::remove_all(old, ec);
    fs::create_directories(old.parent_path(), ec);
    fs::rename(to, old, ec);
    if (ec) return Error{"cannot move the old livery aside: " + ec.message()};
    fs::rename(from, to, ec);
    if (ec) {
        // The move back has its own error code, so that the message returned still tells why the
        // new livery could not be moved in.
        std::error_code back;
        fs::rename(old, to, back);
        return Error{"cannot move the new livery into place: " + ec.message()};
    }
    return {};
}

void dropIfEmpty(const fs::path& dir) {
    std::error_code ec;
    fs::remove(dir, ec);  // only succeeds when empty
}

}  // namespace

// Creates an empty work folder and leaves the livery in use untouched. The name must be a single
// path component and not the work folder's own, since otherwise the later swap would replace
// something other than one livery.
Result<LiveryWrite> prepareLiveryWrite(const fs::path& savesDir, const std::string& finalSaveName, bool cloud) {
    if (!isPlainName(finalSaveName) || finalSaveName == kWorkFolder)
        return Error{"refused livery folder name \"" + finalSaveName + "\""};
    LiveryWrite w;
    w.liveryPath = savesDir / finalSaveName;
    w.workPath = workRoot(savesDir) / "new" / finalSaveName;
    std::error_code ec;
    w.overwrite = fs::exists(w.liveryPath, ec);
    fs::remove_all(w.workPath, ec);  // leftovers of a save of this name that failed
    // A stale mark must go as well: inode numbers are reused, so it could match the new folder and
    // declare it complete while its layers are still being written.
    fs::remove(readyMark(w.workPath), ec);
    // Only a local overwrite puts the layer files at the top of the folder; a new livery or a
    // cloud one gets "Layers". The choice is not stored: layerFilePath reads it back from whether
    // that folder exists, which is another reason to start from an empty work folder.
    const bool layersFolder = cloud || !w.overwrite;
    fs::create_directories(layersFolder ? w.workPath / "Layers" : w.workPath, ec);
    if (ec) return Error{"cannot create " + w.workPath.string() + ": " + ec.message()};
    return w;
}

fs::path layerFilePath(const LiveryWrite& write, int n) {
    std::error_code ec;
    const bool layersFolder = fs::is_directory(write.workPath / "Layers", ec);
    return (layersFolder ? write.workPath / "Layers" : write.workPath) / layerFileName(n);
}

Status writeLayerFile(LiveryWrite& write, int n, const eng::Texture& texture, const std::string& key) {
    const fs::path file = layerFilePath(write, n);
    auto bytes = encodeLayerFile(texture, key);
    if (!bytes) return Error{"layer " + std::to_string(n) + ": " + bytes.error()};
    if (auto st = writePlain(file, *bytes); !st) return st;
    // The index in finalFilePath is the layer number. Writing layer 3 into a list of two grows it
    // to four and leaves slot 2 empty until that layer is written; packLayerFiles refuses an empty
    // slot as a missing file.
    if (write.finalFilePath.size() <= static_cast<std::size_t>(n)) write.finalFilePath.resize(n + 1);
    write.finalFilePath[n] = file;
    return {};
}

// All or nothing: a layer without a texture or a failed write removes the work folder and returns
// that first error. On success the caller still has to pack and commit, for instance through
// finishLivery.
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

// Called at each step of a save when set; null means no calls. finishLivery passes the steps in
// this order: layersWritten, archiveFlushed, removingLayerFiles, swappingFolders, cleaningUp.
// Packing alone reports only archiveFlushed.
void (*saveStepReached)(SaveStep) = nullptr;

namespace {

void reached(SaveStep step) {
    if (saveStepReached) saveStepReached(step);
}

void removeFiles(const std::vector<fs::path>& files) {
    std::error_code ec;
    for (const auto& file : files) fs::remove(file, ec);
}

// The layer files a save leaves beside its archive until they are removed: "layer<N>.dat" in
// "Layers" and, for a local overwrite, at the top of the folder.
void removeLeftLayerFiles(const fs::path& folder) {
    std::error_code ec;
    for (const fs::path& dir : {folder, folder / "Layers"}) {
        std::vector<fs::path> files;
        // A missing folder sets ec and the loop is skipped. Matches are collected first and
        // removed afterwards, so the folder does not change while it is being listed.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // "layer" and ".dat" make nine characters, so a longer name has something between
            // them, and the first non-digit from position 5 must be the dot of ".dat".
            // "layer12.dat" matches; "layer.dat" and "layer1a.dat" stay.
            if (name.size() > 9 && name.rfind("layer", 0) == 0 && name.compare(name.size() - 4, 4, ".dat") == 0 &&
                name.find_first_not_of("0123456789", 5) == name.size() - 4 && it->is_regular_file(ec))
                files.push_back(it->path());
        }
        removeFiles(files);
    }
}

// Whether `mark` says that `workPath` is complete.
bool markedComplete(const fs::path& mark, const fs::path& workPath) {
    // The text must equal the inode of the folder now at workPath. Say the new folder is 812 and
    // the old one 640: before the swap the mark "812" matches, after an exchange workPath holds
    // 640 and it does not, so recovery will not swap the old livery back in. A missing mark or
    // folder also counts as not complete.
    auto text = eng::readTextFile(mark);
    auto ino = inodeOf(workPath);
    return text && ino && *text == std::to_string(*ino);
}

}  // namespace

// Builds the zip under a temporary name in the same folder and renames it over the archive only
// once it is whole and flushed. Until that rename an existing archive stays as it was. The layer
// files are left in place for the caller to remove.
Status packLayerFiles(const std::vector<fs::path>& files, const fs::path& archive) {
    fs::path pending = archive;
    pending += ".new";
    std::error_code ec;
    fs::remove(pending, ec);
    int code = 0;
    ZipPtr za(zip_open(pending.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!za) return Error{"cannot create " + pending.string() + ": " + zipOpenError(code)};

    for (const auto& file : files) {
        // Checked here so that the error names the missing layer: libzip takes in the file
        // contents only in zip_close, which is also why the files must stay until then.
        if (!fs::is_regular_file(file, ec)) return Error{"layer file missing: " + file.string()};
        zip_source_t* src = zip_source_file(za.get(), file.c_str(), 0, -1);
        if (!src) return Error{"cannot read " + file.string() + ": " + zip_strerror(za.get())};
        // The lower-case "layers/" prefix is what readZip looks for; it is independent of the
        // "Layers" folder on disk.
        const std::string entry = "layers/" + file.filename().string();
        const zip_int64_t idx = zip_file_add(za.get(), entry.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            // zip_file_add takes over the source only when it succeeds, so after a failure it has
            // to be freed here.
            zip_source_free(src);
            return Error{"cannot add " + entry + ": " + zip_strerror(za.get())};
        }
        // Enciphered bytes do not deflate; storing them keeps the worker short.
        zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    if (zip_close(za.get()) != 0) {
        // A failed zip_close leaves the archive open: its error text can still be read, and ZipPtr
        // then discards it.
        const std::string why = zip_strerror(za.get());
        fs::remove(pending, ec);
        return Error{"cannot write " + archive.string() + ": " + why};
    }
    za.release();  // closed
    // zip_close writes nothing for an archive without entries.
    if (!fs::exists(pending, ec)) {
        const Bytes emptyZip{'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (auto st = writePlain(pending, emptyZip); !st) return st;
    }
    // Flushed before the rename, so that the archive's name does not come to stand for data that
    // has not reached the disk. The empty archive above was written without a flush and relies on
    // this one too.
    if (auto st = eng::flushFile(pending); !st) {
        fs::remove(pending, ec);
        return st;
    }
    reached(SaveStep::archiveFlushed);
    fs::rename(pending, archive, ec);
    if (ec) {
        fs::remove(pending, ec);
        return Error{"cannot replace " + archive.string() + ": " + ec.message()};
    }
    eng::syncFolder(archive.parent_path());
    return {};
}

// The files go only after the archive is in place; if packing fails they are all still there.
Status compressLayerFiles(const std::vector<fs::path>& files, const fs::path& archive) {
    if (auto st = packLayerFiles(files, archive); !st) return st;
    removeFiles(files);
    return {};
}

// Records in "ready" that the folder at workPath is complete. Call it only when nothing in the
// folder is missing, because recoverWork will put a marked folder into use without looking
// further.
Status markComplete(const fs::path& workPath) {
    auto ino = inodeOf(workPath);
    if (!ino) return Error{ino.error()};
    const fs::path mark = readyMark(workPath);
    std::error_code ec;
    fs::create_directories(mark.parent_path(), ec);
    // The folder's entries first: the mark must never reach the disk before what it vouches for.
    eng::syncFolder(workPath);
    eng::syncFolder(workPath.parent_path());
    return eng::writeFileAtomic(mark, std::to_string(*ino), fs::perms(0644));
}

// The archive must lie inside write.workPath, since only that folder is swapped in. A kill before
// the mark leaves the old livery in use; a kill after it is completed by recoverWork, which also
// removes layer files that were not yet deleted.
Status finishLivery(const LiveryWrite& write, const fs::path& archive) {
    reached(SaveStep::layersWritten);
    if (auto st = packLayerFiles(write.finalFilePath, archive); !st) return st;
    // The archive is whole: from here on the new livery is the one that counts, whatever stops
    // the rest.
    if (auto st = markComplete(write.workPath); !st) return st;
    reached(SaveStep::removingLayerFiles);
    removeFiles(write.finalFilePath);
    return commitLivery(write.workPath, write.liveryPath);
}

Status commitLivery(const fs::path& workPath, const fs::path& liveryPath) {
    // 1. The mark, unless the archive's completion wrote it already.
    const fs::path mark = readyMark(workPath);
    // After finishLivery the mark already matches; a caller that commits directly gets it here. A
    // mark with another folder's number is overwritten.
    if (!markedComplete(mark, workPath))
        if (auto st = markComplete(workPath); !st) return st;
    reached(SaveStep::swappingFolders);
    // The folder may have lost its layer files since the mark was written, so its entries are
    // flushed again before it moves.
    eng::syncFolder(workPath);
    // 2. The swap; the old content is now at workPath (or aside).
    std::error_code ec;
    if (auto st = exchangeFolders(workPath, liveryPath); !st) {
        // Without this the next start would carry out a swap that the caller was told had failed.
        fs::remove(mark, ec);
        return st;
    }
    eng::syncFolder(liveryPath.parent_path());
    eng::syncFolder(workPath.parent_path());
    reached(SaveStep::cleaningUp);
    // 3. Clean up: first the mark (so the old folder is never taken for the new one), then the old.
    fs::remove(mark, ec);
    eng::syncFolder(mark.parent_path());
    // After an exchange this deletes the replaced livery, now at workPath; after a plain rename
    // nothing is there. The second call covers the two-step move, which leaves the old livery in
    // "old".
    discardWork(workPath);
    discardWork(asidePath(workPath));
    return {};
}

// Returns the names of the liveries whose swap was finished here. It must run before a save
// begins, because it ends by deleting the whole work root, including work that is still being
// written.
std::vector<std::string> recoverWork(const fs::path& savesDir) {
    std::vector<std::string> recovered;
    const fs::path root = workRoot(savesDir);
    std::error_code ec;
    if (!fs::exists(root, ec)) return recovered;
    for (fs::directory_iterator it(root / "ready", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const fs::path work = root / "new" / name;
        // Marked complete and not yet swapped: finish the commit, without the layer files a kill
        // may have left beside the complete archive.
        if (isPlainName(name) && name != kWorkFolder && markedComplete(it->path(), work)) {
            removeLeftLayerFiles(work);
            // If the swap fails the name is not reported, and the new folder is deleted with the
            // rest of the work root below.
            if (exchangeFolders(work, savesDir / name)) recovered.push_back(name);
        }
    }
    // Everything else is either unfinished or the old side of a finished swap.
    fs::remove_all(root, ec);
    eng::syncFolder(savesDir);
    return recovered;
}

// Works for a path under "new" or "old", as it goes up two parents to the work root. Another
// save's files keep their folders, since removing a folder that is not empty fails and the error
// is ignored.
void discardWork(const fs::path& workPath) {
    std::error_code ec;
    fs::remove_all(workPath, ec);
    // Up through "new" (or "old") and the work root, as far as they are empty.
    dropIfEmpty(workPath.parent_path());
    dropIfEmpty(workPath.parent_path().parent_path() / "ready");
    dropIfEmpty(workPath.parent_path().parent_path());
}

// ---- reading ----

namespace {

Error tooMany(int layers, const ArchiveLimits& limits) {
    return Error{"the archive holds " + std::to_string(layers) + " layers; at most " + std::to_string(limits.maxLayers) +
                 " are allowed"};
}

// The message says "or more" because readEntry stops one byte past the declared size and so does
// not know the full length.
Error tooLarge(const std::string& name, std::uint64_t size, std::size_t cap) {
    return Error{"archive entry \"" + name + "\" unpacks to " + std::to_string(size) + " bytes or more; at most " +
                 std::to_string(cap) + " are allowed"};
}

// What an entry is when it is neither a file nor a folder entry ("name/"), or "" for those two.
// A link, a device or a typed folder without its slash would make the archive mean something
// else to a tool that extracts it than to this reader, so such an archive counts as damaged.
std::string oddEntryKind(const std::string& name, zip_uint8_t opsys, zip_uint32_t attributes) {
    // Unix writers keep the file mode in the upper 16 bits of the attributes, while the folder bit
    // sits in the low part and is checked for any system. Attributes 0xA1FF0000 give type 0xA000,
    // a symbolic link.
    const bool folderEntry = !name.empty() && name.back() == '/';
    constexpr zip_uint32_t kDosFolder = 0x10;
    if ((attributes & kDosFolder) && !folderEntry) return "a folder";
    if (opsys != ZIP_OPSYS_UNIX) return "";
    const zip_uint32_t type = (attributes >> 16) & S_IFMT;
    if (type == 0) return "";  // untyped, as some writers leave it
    if (type == S_IFLNK) return "a symbolic link";
    if (type == S_IFREG && !folderEntry) return "";
    if (type == S_IFDIR) return folderEntry ? "" : "a folder";
    return folderEntry ? "a folder entry of another kind" : "a special file";
}

// Layer N of `byName` for N = 0 .. count-1; a gap is an error.
Result<LayerArchive> inLayerOrder(std::map<std::string, Bytes>& byName, int count, bool packed) {
    // A repeated name also ends as a gap: "layer0.dat" twice makes count 2 but fills one key, so
    // layer 1 is missing. The data is moved out, leaving byName with empty buffers.
    LayerArchive out;
    out.packed = packed;
    for (int i = 0; i < count; ++i) {
        auto it = byName.find(layerFileName(i));
        if (it == byName.end()) return Error{"the archive has no " + layerFileName(i)};
        out.layers.push_back(std::move(it->second));
    }
    return out;
}

// Reads one entry, never more than `cap` bytes.
Result<Bytes> readEntry(zip_t* za, zip_uint64_t index, const std::string& name, std::uint64_t declared, std::size_t cap) {
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) return Error{"cannot open entry " + name + ": " + zip_strerror(za)};
    // The buffer takes the declared size, which readZip has already held against the cap.
    Bytes data(static_cast<std::size_t>(declared));
    std::size_t have = 0;
    std::uint8_t probe = 0;
    zip_int64_t n = 0;
    // Exactly what it declared, then one more byte must not come.
    while (have < data.size() && (n = zip_fread(zf, data.data() + have, data.size() - have)) > 0)
        have += static_cast<std::size_t>(n);
    // Asking for one more byte also takes the stream to its end, where libzip compares the
    // checksum. An entry of declared size 0 skips the loop and is tested by this read alone.
    const bool more = n >= 0 && have == data.size() && zip_fread(zf, &probe, 1) > 0;
    // Fetched before zip_fclose, which frees the handle that owns the text.
    const std::string why = n < 0 ? zip_file_strerror(zf) : "";
    // Closing reports a checksum mismatch.
    const int closeRc = zip_fclose(zf);
    if (more) return Error{tooLarge(name, declared + 1, cap).message + " (more than it declares)"};
    if (n < 0 || closeRc != 0 || have != data.size())
        return Error{"corrupt entry " + name + (why.empty() ? "" : ": " + why)};
    return data;
}

// Two passes: the first checks names, kinds and sizes over the whole directory, the second unpacks
// only the layer entries. One bad entry anywhere refuses the archive.
Result<LayerArchive> readZip(zip_t* za, const ArchiveLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) return Error{"cannot list the archive"};
    // The whole list is checked before any entry is read.
    struct Wanted {
        zip_uint64_t index;
        std::string name;  // below "layers/"
        std::uint64_t size;
    };
    std::vector<Wanted> wanted;
    std::vector<std::string> names;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return Error{"unreadable entry in the archive"};
        const std::string name = st.name;
        if (!safeEntryName(name)) return Error{"refused archive entry \"" + name + "\": it would leave the livery folder"};
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) != 0)
            return Error{"unreadable entry in the archive"};
        if (const std::string kind = oddEntryKind(name, opsys, attributes); !kind.empty())
            return Error{"damaged archive: entry \"" + name + "\" is " + kind + ", not a file"};
        // An entry without a recorded size counts as 0 bytes; if it is a layer and does hold data,
        // readEntry refuses it for delivering more than it declares.
        const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (size > limits.maxEntryBytes) return tooLarge(name, size, limits.maxEntryBytes);
        // Each size has passed the per-entry limit and the sum is tested after every step, so the
        // total cannot grow far past its limit before the loop ends.
        total += size;
        if (total > limits.maxTotalBytes()) return Error{"the archive unpacks to more than " + std::to_string(limits.maxTotalBytes()) + " bytes"};
        // Entries outside "layers/" are not read, but they have been through all the checks above
        // and count towards the total.
        if (name.rfind("layers/", 0) != 0) continue;
        names.push_back(name.substr(7));
        // Asking countLayerNames about a single name makes the selection here follow the same rule
        // as the count below.
        if (countLayerNames({names.back()}) == 1) wanted.push_back({static_cast<zip_uint64_t>(i), names.back(), size});
    }
    const int layers = countLayerNames(names);
    if (layers > limits.maxLayers) return tooMany(layers, limits);
    std::map<std::string, Bytes> byName;
    for (const auto& w : wanted) {
        auto data = readEntry(za, w.index, "layers/" + w.name, w.size, limits.maxEntryBytes);
        if (!data) return Error{data.error()};
        byName[w.name] = std::move(*data);
    }
    return inLayerOrder(byName, layers, false);
}

// The packed format has no "layers/" prefix: a layer's name stands alone, and one with a slash is
// not counted. The contents are already in memory here, so the limits apply to the parsed entries.
Result<LayerArchive> readPacked(const Bytes& bytes, const ArchiveLimits& limits) {
    auto entries = parsePackedArchive(bytes);
    if (!entries) return Error{"not a packed layer archive either: " + entries.error()};
    std::vector<std::string> names;
    for (const auto& e : *entries) {
        if (!safeEntryName(e.name)) return Error{"refused archive entry \"" + e.name + "\": it would leave the livery folder"};
        if (e.data.size() > limits.maxEntryBytes) return tooLarge(e.name, e.data.size(), limits.maxEntryBytes);
        names.push_back(e.name);
    }
    const int layers = countLayerNames(names);
    if (layers > limits.maxLayers) return tooMany(layers, limits);
    std::map<std::string, Bytes> byName;
    for (auto& e : *entries)
        if (countLayerNames({e.name}) == 1) byName[e.name] = std::move(e.data);
    return inLayerOrder(byName, layers, true);
}

bool notAZip(int code) { return code == ZIP_ER_NOZIP; }

}  // namespace

Result<LayerArchive> readLayerArchive(const fs::path& archiveFile, const ArchiveLimits& limits) {
    std::error_code ec;
    // The file's size is checked before it is opened, as the fallback below reads the whole file
    // into memory.
    const auto size = fs::file_size(archiveFile, ec);
    if (ec) return Error{"cannot read " + archiveFile.string() + ": " + ec.message()};
    if (size > limits.maxTotalBytes())
        return Error{archiveFile.string() + " is " + std::to_string(size) + " bytes; a livery archive is at most " +
                     std::to_string(limits.maxTotalBytes())};
    int code = 0;
    ZipPtr za(zip_open(archiveFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (za) return readZip(za.get(), limits);
    // Only "not a zip at all" leads to the packed format. A zip that is damaged or fails the
    // consistency check is reported as such, not parsed as something else.
    if (!notAZip(code)) return Error{"cannot open " + archiveFile.string() + " as zip: " + zipOpenError(code)};
    auto bytes = eng::readFileBytes(archiveFile);
    if (!bytes) return Error{bytes.error()};
    return readPacked(*bytes, limits);
}

Result<LayerArchive> readLayerArchive(const Bytes& archive, const ArchiveLimits& limits) {
    if (archive.size() > limits.maxTotalBytes())
        return Error{"a livery archive of " + std::to_string(archive.size()) + " bytes is too large"};
    zip_error_t err;
    zip_error_init(&err);
    // The source refers to the caller's bytes without copying or freeing them; they stay valid
    // because the zip is closed before this function returns.
    zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
    if (!src) {
        zip_error_fini(&err);
        return Error{"out of memory"};
    }
    ZipPtr za(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err));
    const int code = zip_error_code_zip(&err);
    zip_error_fini(&err);
    if (za) return readZip(za.get(), limits);
    // zip_open_from_source takes over the source only on success, so the failure path frees it.
    zip_source_free(src);
    if (!notAZip(code)) return Error{"cannot open the archive as zip: " + zipOpenError(code)};
    return readPacked(archive, limits);
}

// Expects the layers in number order, as readLayerArchive returns them; the index serves as the
// layer number in the error. The first layer that fails ends the whole decode.
Result<std::vector<eng::TexturePtr>> decodeLayerFiles(const std::vector<Bytes>& files, const std::string& key) {
    std::vector<eng::TexturePtr> out;
    out.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto tex = decodeLayerFile(files[i], key);
        if (!tex) return Error{layerFileName(static_cast<int>(i)) + ": " + tex.error()};
        out.push_back(std::move(*tex));
    }
    return out;
}

// Layout: a 32-bit entry count, then for each entry a name length, the name in UTF-16, a 32-bit
// data length and the data. A count of zero or below gives an empty list. The list is not reserved
// from the count, so a huge count in a short input simply runs out of bytes and fails.
Result<std::vector<PackedEntry>> parsePackedArchive(const Bytes& b) {
    std::size_t pos = 0;
    // pos moves only past bytes that were checked first, so it stays within b.size() and the
    // subtraction cannot wrap.
    auto need = [&](std::size_t n) { return b.size() - pos >= n; };
    if (!need(4)) return Error{"packed archive too short"};
    const auto count = static_cast<std::int32_t>(readU32(b, pos));
    pos += 4;
    std::vector<PackedEntry> entries;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t len = 0;
        int shift = 0;
        // The length comes in groups of seven bits, lowest first, with the top bit set while more
        // follow: 98 01 gives 24 + (1 << 7) = 152 bytes, a name of 76 UTF-16 units.
        for (int k = 0;; ++k) {
            if (k == 5) return Error{"bad name length in entry " + std::to_string(i)};
            if (!need(1)) return Error{"packed archive ends inside entry " + std::to_string(i)};
            const std::uint8_t byte = b[pos++];
            // Four bytes have supplied 28 bits, so the fifth may add only three: this keeps the
            // length within 31 bits and also refuses a further continuation.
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

// Counts direct children ending in ".dat" with something before the ending; the name need not be
// "layer<N>". A stray "notes.dat" beside layers 0 and 1 thus makes the count 3, and inLayerOrder
// then fails on the absent layer 2.
int countLayerNames(const std::vector<std::string>& names) {
    int n = 0;
    for (const auto& name : names) {
        if (name.find('/') != std::string::npos || name.size() <= 4) continue;
        if (name.compare(name.size() - 4, 4, ".dat") == 0) ++n;
    }
    return n;
}

// Returns the number of folders found, those removed here included and the work folder left out.
int cleanCloudFolders(const fs::path& savesDir) {
    int folders = 0;
    std::vector<fs::path> doomed;
    std::error_code ec;
    for (fs::directory_iterator it(savesDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name == kWorkFolder) continue;
        ++folders;
        // "_cloud" counts anywhere in the name. Removal waits until the listing is done, because
        // deleting entries during the walk could disturb the iterator.
        if (name.find("_cloud") != std::string::npos) doomed.push_back(it->path());
    }
    for (const auto& p : doomed) fs::remove_all(p, ec);
    return folders;
}

}  // namespace storage
