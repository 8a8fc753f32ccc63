/*
 * Reads, atomically replaces, flushes and deletes files, and creates folders, on top of POSIX
 * calls, turning failed calls into errors that carry the path and the system's text. A write
 * passes through a temp file beside its target, then a rename, then a flush of the folder. File
 * writes and folder creation first consult one mutex-guarded fault setting, which lets a test make
 * them fail without touching the disk.
 */
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace eng {

namespace fs = std::filesystem;

namespace {

Error errnoError(const std::string& what, const fs::path& path, int err) {
    return Error{what + " " + path.string() + ": " + std::strerror(err), err};
}

// One instance serves the whole process; an empty `below` means no fault is played, whatever `err`
// holds.
struct WriteFault {
    std::mutex mutex;
    fs::path below;
    int err = 0;
};
WriteFault& writeFault() {
    static WriteFault f;
    return f;
}

// The error a played fault gives a write of `path`, or 0.
int faultFor(const fs::path& path) {
    WriteFault& f = writeFault();
    std::lock_guard lock(f.mutex);
    if (f.below.empty()) return 0;
    const fs::path p = path.lexically_normal();
    auto [a, b] = std::mismatch(f.below.begin(), f.below.end(), p.begin(), p.end());
    // Compares whole path components: with "/data" set, "/data/a" matches but "/database" does
    // not. A trailing slash in "/data/" leaves an empty last component, which the second test lets
    // pass so that "/data" itself still matches.
    return a == f.below.end() || (a->empty() && std::next(a) == f.below.end()) ? f.err : 0;
}

template <class Bytes>
Result<Bytes> readAll(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errnoError("cannot open", path, errno);
    struct stat st {};
    // Opening a folder read-only succeeds, so it is caught here, before the first read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Error{"cannot read " + path.string() + ": it is a folder"};
    }
    Bytes out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close() may overwrite errno.
            int err = errno;
            ::close(fd);
            return errnoError("cannot read", path, err);
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

// One write() may take only part of the data, so the loop advances by what was accepted. On false,
// errno still holds the cause, which the caller reports.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// A rename is only durable once the folder entry itself has reached the disk.
void syncFolder(const fs::path& dir) {
    // A bare file name such as "a.txt" has an empty parent path, which means the current folder.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

Status flushFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errnoError("cannot open", path, errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) return errnoError("cannot flush", path, err);
    return {};
}

Result<std::string> readTextFile(const fs::path& path) { return readAll<std::string>(path); }

std::string atomicTempPrefix(const fs::path& path) { return path.filename().string() + ".tmp."; }

void setWriteFault(const fs::path& below, int err) {
    WriteFault& f = writeFault();
    std::lock_guard lock(f.mutex);
    f.below = below.lexically_normal();
    f.err = err;
}

Status writeFileAtomic(const fs::path& path, std::string_view bytes, fs::perms mode, Durability durability) {
    const bool flush = durability == Durability::flushed;
    if (path.filename().empty()) return Error{"cannot write " + path.string() + ": no file name"};
    if (const int err = faultFor(path)) return errnoError("cannot write", path, err);
    fs::path dir = path.parent_path();
    // For "/d/a.json" this gives "/d/a.json.tmp.XXXXXX"; mkostemp replaces the Xs in place, so
    // `tmpl` then names the real file. Staying in the same folder keeps the rename within one file
    // system.
    std::string tmpl = (dir / (atomicTempPrefix(path) + "XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return errnoError("cannot create a temp file for", path, errno);

    // Takes errno before the clean-up calls can change it, then removes the temp file, leaving the
    // target as it was.
    auto fail = [&](const std::string& what) -> Status {
        int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(tmpl.c_str());
        return errnoError(what, path, err);
    };
    if (::fchmod(fd, static_cast<mode_t>(mode & fs::perms::mask)) != 0) return fail("cannot set the mode of");
    if (!writeAll(fd, bytes.data(), bytes.size())) return fail("cannot write");
    // Must come before the rename, or a crash could leave the final name pointing at incomplete
    // contents.
    if (flush && ::fsync(fd) != 0) return fail("cannot flush");
    int rc = ::close(fd);
    // Stops `fail` from closing the descriptor a second time, when its number may already belong
    // to another thread's file.
    fd = -1;
    if (rc != 0) return fail("cannot close");
    if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail("cannot replace");
    if (flush) syncFolder(dir);
    return {};
}

Status writeFileAtomic(const fs::path& path, const std::vector<std::uint8_t>& bytes, fs::perms mode,
                       Durability durability) {
    return writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                           mode, durability);
}

Status ensureDirectory(const fs::path& path, fs::perms mode) {
    if (path.empty()) return Error{"cannot create a folder with an empty name"};
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (fs::is_directory(st)) return {};
    if (fs::exists(st)) return Error{"cannot create folder " + path.string() + ": a file is in the way"};
    // Recurses up to the nearest existing ancestor, then creates downwards; `parent != path` ends
    // the climb at the root.
    fs::path parent = path.parent_path();
    if (!parent.empty() && parent != path) {
        if (auto s = ensureDirectory(parent, mode); !s) return s;
    }
    if (const int err = faultFor(path)) return errnoError("cannot create folder", path, err);
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode & fs::perms::mask)) != 0) {
        // Something else may have created the folder since the status check; it then keeps its own
        // mode.
        if (errno == EEXIST && fs::is_directory(path, ec)) return {};
        return errnoError("cannot create folder", path, errno);
    }
    // mkdir is subject to the umask; the folder should have exactly the mode asked for.
    ::chmod(path.c_str(), static_cast<mode_t>(mode & fs::perms::mask));
    return {};
}

Status removeTree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return Error{"cannot remove " + path.string() + ": " + ec.message()};
    return {};
}

}  // namespace eng
