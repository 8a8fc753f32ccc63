#pragma once
// Small helpers shared by the fuzz targets: a failed property aborts (so both libFuzzer and the
// replay driver report it), and readers that want a file get one in a private scratch folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fuzz {

namespace fs = std::filesystem;

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::fuzz::fail(#cond, __FILE__, __LINE__))

// One scratch folder per process, emptied before each input.
class Scratch {
public:
    static Scratch& get() {
        static Scratch s;
        return s;
    }
    // Empties the folder and returns it.
    const fs::path& fresh() {
        std::error_code ec;
        for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code rm;
            fs::remove_all(it->path(), rm);
        }
        return root_;
    }
    const fs::path& root() const { return root_; }

private:
    // In memory where the system offers it: the readers under test flush what they write, and a
    // flush to a real disk costs more than the rest of an input.
    static fs::path base() {
        std::error_code ec;
        if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
        return fs::temp_directory_path();
    }
    Scratch() {
        std::string tmpl = (base() / "dapple-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) fail("cannot create a scratch folder", __FILE__, __LINE__);
        root_ = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

// Plain system calls: a stream per input cost more than the reader under test.
inline void writeFile(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot write a scratch file", __FILE__, __LINE__);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) fail("cannot write a scratch file", __FILE__, __LINE__);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// A scratch file kept open for the whole run and rewritten in place for every input: opening and
// truncating it anew cost more than some readers under test. Only for a file the reader leaves
// where it is (never renamed or replaced).
class ScratchFile {
public:
    explicit ScratchFile(fs::path path) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) fail("cannot create a scratch file", __FILE__, __LINE__);
    }
    ~ScratchFile() { ::close(fd_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void write(const std::uint8_t* data, std::size_t size) const {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) fail("cannot write a scratch file", __FILE__, __LINE__);
            done += static_cast<std::size_t>(n);
        }
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("cannot write a scratch file", __FILE__, __LINE__);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    int fd_ = -1;
};

inline std::vector<std::uint8_t> readFile(const fs::path& file) {
    std::vector<std::uint8_t> out;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    std::uint8_t buf[8192];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
    ::close(fd);
    return out;
}

// Whether `file` holds exactly `size` bytes equal to `data`, read into a buffer kept for the run.
inline bool fileHolds(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    static thread_local std::vector<std::uint8_t> buf;
    buf.resize(size + 1);  // one byte more: a longer file shows
    std::size_t got = 0;
    for (ssize_t n; got < buf.size() && (n = ::read(fd, buf.data() + got, buf.size() - got)) > 0;)
        got += static_cast<std::size_t>(n);
    ::close(fd);
    return got == size && (size == 0 || std::memcmp(buf.data(), data, size) == 0);
}

// Every entry below `root` (symlinks not followed), as paths relative to it.
inline std::vector<fs::path> listTree(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().lexically_relative(root));
    return out;
}

// Whether `p` lies inside `folder` (both lexical, `folder` absolute).
inline bool isBelow(const fs::path& p, const fs::path& folder) {
    const fs::path rel = p.lexically_normal().lexically_relative(folder.lexically_normal());
    return !rel.empty() && !rel.is_absolute() && *rel.begin() != "..";
}

}  // namespace fuzz
