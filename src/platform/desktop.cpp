/*
 * Connects the app to the Linux desktop: it starts helper programs, looks for a network route and
 * a link handler, registers the app for dapple: links, and guards against a second instance or a
 * second user of a data folder. When SingleInstance::acquire() yields a null pointer, another
 * process is listening and handOver() can send it a link. The listening side collects links in
 * poll(), which attach() hooks into the input phase to pass them to SystemServices. Failures
 * travel as Result or Status values that carry a message.
 */
#include "desktop.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <openssl/evp.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config.h"
#include "debug.h"
#include "files.h"
#include "runtime.h"
#include "strings.h"

extern char** environ;

namespace eng {

namespace fs = std::filesystem;

namespace {

// A steady clock, so setting the system time cannot stretch or cut a deadline. Only differences
// between two readings mean something.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An unset variable and an empty one both come back as "", so callers treat them alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::optional<bool> overrideFrom(const Config& config, const std::string& key) {
    if (!config.has(key)) return std::nullopt;
    auto b = config.getBool(key);
    if (b) return *b;
    return std::nullopt;  // null (or anything else): ask the system
}

// The pointers lead into the strings of `args`, which must outlive the result and stay unchanged.
// The closing null marks the end of the list for posix_spawnp.
std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> out;
    for (auto& a : args) out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

bool hasControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and would count as
        // control characters.
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// A folder only we can use: ours, not a link, no group or other access.
Status ensurePrivateDir(const fs::path& dir) {
    // An existing folder is no error here; it has to pass the checks below instead.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return Error{"cannot create " + dir.string() + ": " + std::strerror(errno)};
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder fails the S_ISDIR test.
    if (::lstat(dir.c_str(), &st) != 0) return Error{"cannot inspect " + dir.string()};
    if (!S_ISDIR(st.st_mode)) return Error{dir.string() + " is not a folder"};
    if (st.st_uid != ::getuid()) return Error{dir.string() + " belongs to another user"};
    // 077 masks the group and other bits: 0755 leaves 055 and gets the chmod, 0700 leaves 0 and is
    // kept.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        return Error{"cannot make " + dir.string() + " private"};
    return {};
}

bool fillAddress(const fs::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string p = path.string();
    // The terminating zero must fit too, hence >=: with 108 bytes, a path of 107 characters fits
    // and one of 108 does not.
    if (p.empty() || p.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    return true;
}

int connectTo(const fs::path& path) {
    sockaddr_un addr{};
    if (!fillAddress(path, addr)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // close() may overwrite errno, so the reason connect() failed is kept across it.
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

}  // namespace

// ---- processes ----

Result<pid_t> spawnProgram(const std::vector<std::string>& argv) {
    // Returns without waiting for the program. The caller has to collect the child later, as
    // openURL() does by keeping the pid for reap().
    if (argv.empty()) return Error{"nothing to start"};
    auto args = argv;
    auto cargs = argvOf(args);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);  // a handler's output is not ours to show
    pid_t pid = 0;
    // posix_spawnp returns its error number, so the message is built from rc and not from errno.
    int rc = ::posix_spawnp(&pid, cargs[0], &fa, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return Error{"cannot start " + argv[0] + ": " + std::strerror(rc)};
    return pid;
}

// Runs a program without a shell and returns its standard output. Only a normal exit with status 0
// counts as success; the call blocks until the child has ended.
Result<std::string> runAndCapture(const std::vector<std::string>& argv, double timeoutSeconds) {
    if (argv.empty()) return Error{"nothing to run"};
    int pipefd[2];
    // Close-on-exec keeps these descriptors out of the child; the copy that dup2 puts on
    // descriptor 1 does not carry the flag.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return Error{"cannot make a pipe"};
    auto args = argv;
    auto cargs = argvOf(args);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, cargs[0], &fa, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipefd[1]);
    if (rc != 0) {
        ::close(pipefd[0]);
        return Error{"cannot start " + argv[0] + ": " + std::strerror(rc)};
    }
    std::string out;
    const double deadline = nowSeconds() + timeoutSeconds;
    bool timedOut = false;
    for (;;) {
        // Worked out anew each round, so the limit covers the whole run and not each read. Less
        // than a millisecond left truncates to 0 and counts as timed out.
        int left = static_cast<int>((deadline - nowSeconds()) * 1000);
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipefd[0], POLLIN, 0};
        int n = ::poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        // A poll that ran out of time returns 0 and goes round again, where the check above sets
        // timedOut.
        if (n <= 0) continue;
        char buf[4096];
        ssize_t got = ::read(pipefd[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        // Zero is end of file, which comes only once all write ends are closed. That is why the
        // parent closes its own copy right after the spawn.
        if (got <= 0) break;
        out.append(buf, static_cast<size_t>(got));
        if (out.size() > (1u << 20)) break;  // far more than any answer we ask for
    }
    ::close(pipefd[0]);
    // The kill comes before the wait, or waitpid would sit out a program that hangs.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) return Error{argv[0] + " did not finish in time"};
    // WEXITSTATUS has meaning only after a normal exit, so a child ended by a signal is caught by
    // the first test.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error{argv[0] + " failed"};
    return out;
}

// ---- system ----

DesktopSystem::DesktopSystem(const Config& config)
    : onlineOverride(overrideFrom(config, "platform.online")),
      gameInstalledOverride(overrideFrom(config, "platform.gameInstalled")) {}

// Collects only children that have already ended; it does not wait for or stop an opener that is
// still running.
DesktopSystem::~DesktopSystem() { reap(); }

std::vector<std::string> DesktopSystem::defaultOpenCommand() {
    if (!findProgram("gio").empty()) return {"gio", "open"};
    return {"xdg-open"};
}

std::string findProgram(const std::string& name) {
    std::string path = env("PATH");
    size_t start = 0;
    // For "/a:/b" (length 5) start takes 0, 3 and then 6, which ends the loop. Empty elements are
    // skipped, so the current folder is not searched on their account.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        fs::path dir = path.substr(start, end - start);
        if (!dir.empty()) {
            fs::path candidate = dir / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
        start = end + 1;
    }
    return "";
}

bool DesktopSystem::isConnected() {
    if (onlineOverride) return *onlineOverride;
    return hasDefaultRoute();
}

// Asks the override first, then the result of startInstalledCheck(), then the system. It can
// block: get() waits for a check still running, and a fresh query runs xdg-mime.
bool DesktopSystem::IsCorvaneInstalled() {
    if (gameInstalledOverride) return *gameInstalledOverride;
    if (installedCheck_.valid()) installed_ = installedCheck_.get();
    // Emptying installed_ makes the next call ask again, so a later install or removal is noticed.
    if (installed_) return *std::exchange(installed_, std::nullopt);  // the early answer serves once
    return isSchemeHandled(gameScheme);
}

void DesktopSystem::startInstalledCheck() {
    if (gameInstalledOverride || installedCheck_.valid()) return;
    installed_.reset();
    // The scheme is copied into the task, so the other thread does not read a member that may
    // change meanwhile.
    installedCheck_ = std::async(std::launch::async, [scheme = gameScheme] { return isSchemeHandled(scheme); });
}

bool DesktopSystem::installedCheckDone() {
    // With no check under way this is true as well, so a caller polling for the end does not wait
    // for nothing. The zero wait only looks at the state.
    return !installedCheck_.valid() || installedCheck_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

Status DesktopSystem::openURL(const std::string& url) {
    // Collecting earlier openers here keeps ended children from piling up as zombies between
    // calls.
    reap();
    if (!isOpenableUrl(url)) return Error{"refusing to open a link that is not a plain URL"};
    auto argv = openCommand;
    argv.push_back(url);
    // Success means that the opener started, not that it managed to open the link.
    auto pid = spawnProgram(argv);
    if (!pid) return Error{pid.error()};
    children_.push_back(*pid);
    return {};
}

void DesktopSystem::setScreenResolution(int width, int height, bool fullScreen) {
    if (onResolution) onResolution(width, height, fullScreen);
}

void DesktopSystem::reap() {
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // waitpid returns 0 for a child still running, which stays in the list. ECHILD means there
        // is nothing left to collect, so that pid is dropped too.
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// Reads the routing tables as text and sends nothing, so true means that a way out is configured,
// not that a server can be reached. A table that cannot be opened counts as having no route.
bool hasDefaultRoute(const fs::path& ipv4Routes, const fs::path& ipv6Routes) {
    constexpr unsigned long RouteUp = 0x0001, RouteReject = 0x0200;
    if (std::ifstream in(ipv4Routes); in) {
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
            if (!(f >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
            unsigned long fl = std::strtoul(flags.c_str(), nullptr, 16);
            // A default route has destination and mask both zero. Flags "0003" have the up bit (3
            // & 1) and no reject bit (3 & 0x200 is 0), so such a line on "eth0" gives true.
            if (dest == "00000000" && mask == "00000000" && (fl & RouteUp) && !(fl & RouteReject) && iface != "lo")
                return true;
        }
    }
    // This table has no header line, its interface name comes last, and the prefix length "00"
    // takes the place of the mask.
    if (std::ifstream in(ipv6Routes); in) {
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string dest, plen, src, splen, next, metric, refcnt, use, flags, iface;
            if (!(f >> dest >> plen >> src >> splen >> next >> metric >> refcnt >> use >> flags >> iface)) continue;
            unsigned long fl = std::strtoul(flags.c_str(), nullptr, 16);
            if (dest == std::string(32, '0') && plen == "00" && (fl & RouteUp) && !(fl & RouteReject) && iface != "lo")
                return true;
        }
    }
    return false;
}

bool isSchemeHandled(const std::string& scheme) {
    // xdg-mime prints the handler's desktop entry, or nothing when there is none. A failed or
    // timed-out query also counts as not handled.
    auto out = runAndCapture({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme}, 10);
    return out && !trim(*out).empty();
}

bool isOpenableUrl(const std::string& url) {
    // A leading '-' could be taken for an option by the opener, which gets the link as a plain
    // argument.
    if (url.empty() || url.size() > 8192 || url[0] == '-' || hasControl(url)) return false;
    if (url.find_first_of(" \t") != std::string::npos) return false;
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// ---- desktop entry ----

std::string desktopExecArgument(const std::string& arg) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    // An empty argument goes to the quoting branch and becomes "", since without quotes it would
    // vanish from the command line.
    if (!arg.empty() && arg.find_first_of(reserved) == std::string::npos) {
        quoted = arg;
    } else {
        quoted = "\"";
        for (char c : arg) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // The second layer must follow the quoting, because it doubles the backslashes added there:
    // a$b becomes "a\$b" and then "a\\$b". A '%' is doubled so that it is not read as a field
    // code.
    std::string out;
    for (char c : quoted) {
        if (c == '%') out += "%%";
        else if (c == '\\') out += "\\\\";  // the string-value escape comes on top of the quoting
        else out += c;
    }
    return out;
}

fs::path applicationsDir() {
    fs::path data = env("XDG_DATA_HOME");
    // A relative value is ignored, as its meaning would depend on the folder the app was started
    // from.
    if (data.empty() || !data.is_absolute()) data = fs::path(env("HOME")) / ".local" / "share";
    return data / "applications";
}

Status registerUrlHandler(const fs::path& executable) {
    // Made absolute, since the desktop may start the entry from a different working folder.
    const std::string exe = fs::absolute(executable).string();
    // A line break in the path would end the Exec line and let the rest be read as further keys.
    if (hasControl(exe)) return Error{"the program path holds control characters"};
    const fs::path dir = applicationsDir();
    if (auto s = ensureDirectory(dir, fs::perms(0755)); !s) return s;
    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Dapple\n"
        "Comment=Livery painter for Corvane\n"
        "Exec=" + desktopExecArgument(exe) + " %u\n"
        "Terminal=false\n"
        "Categories=Graphics;\n"
        "MimeType=x-scheme-handler/dapple;\n";
    // The entry is written first because xdg-mime is given only its file name. If that second step
    // fails, the file stays.
    if (auto s = writeFileAtomic(dir / "dapple.desktop", entry, fs::perms(0644)); !s) return s;
    auto r = runAndCapture({"xdg-mime", "default", "dapple.desktop", "x-scheme-handler/dapple"}, 20);
    if (!r) return Error{"the desktop entry was written, but xdg-mime could not make it the handler: " + r.error()};
    return {};
}

// ---- single instance ----

bool isAcceptableLink(const std::string& link) {
    // rfind from position 0 tests the prefix only. Sender and receiver both use this check, so
    // neither relies on the other.
    return link.size() <= SingleInstance::maxLinkLength && link.rfind("dapple:", 0) == 0 && !hasControl(link);
}

fs::path SingleInstance::socketPathFor(const fs::path& dataDir) {
    fs::path base = env("XDG_RUNTIME_DIR");
    if (base.empty() || !base.is_absolute()) base = fs::temp_directory_path() / ("dapple-" + std::to_string(::getuid()));
    std::error_code ec;
    // Different spellings of one folder, links included, must lead to one socket name, or two
    // instances would miss each other. The weak form also accepts a folder that does not exist
    // yet.
    fs::path folder = fs::weakly_canonical(fs::absolute(dataDir, ec), ec);
    if (ec) folder = fs::absolute(dataDir, ec).lexically_normal();
    // "/a/b/" has an empty file name and becomes "/a/b"; the root has no relative path and stays
    // as it is.
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();  // "DIR/"
    // A digest keeps the name short and fixed whatever the folder's path (sun_path holds 108 bytes).
    const std::string text = folder.string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::string name = "instance";
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) == 1) {
        static const char hex[] = "0123456789abcdef";
        name += '-';
        // 12 bytes give 24 hex digits, so the file name is "instance-" (9) plus 24 plus ".sock"
        // (5), 38 characters.
        for (unsigned int i = 0; i < 12 && i < length; ++i) {
            name += hex[digest[i] >> 4];
            name += hex[digest[i] & 15];
        }
    }
    return base / "dapple" / (name + ".sock");
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const fs::path& socketPath) {
    // The socket's folder, and the folder holding it, must be ours alone to use.
    const fs::path dir = socketPath.parent_path();
    const fs::path base = dir.parent_path();
    std::error_code ec;
    // The outer folder is created only when missing. One that exists is checked for its owner but
    // keeps its mode, unlike the inner folder, which is made private.
    if (!fs::exists(base, ec))
        if (auto s = ensurePrivateDir(base); !s) return Error{s.error()};
    struct stat bst {};
    if (::lstat(base.c_str(), &bst) != 0 || !S_ISDIR(bst.st_mode) || bst.st_uid != ::getuid())
        return Error{base.string() + " is not a folder of this user"};
    if (auto s = ensurePrivateDir(dir); !s) return Error{s.error()};
    sockaddr_un addr{};
    if (!fillAddress(socketPath, addr)) return Error{"socket path too long: " + socketPath.string()};

    // The first round may find a leftover socket file and remove it; the second then binds. bind()
    // reports EADDRINUSE for an existing file even when nobody listens on it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Non-blocking, so that accept4() in poll() returns at once when nobody is waiting.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Error{std::string("cannot make a socket: ") + std::strerror(errno)};
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            ::chmod(socketPath.c_str(), 0600);
            if (::listen(fd, 8) != 0) {
                ::close(fd);
                ::unlink(socketPath.c_str());
                return Error{"cannot listen on " + socketPath.string()};
            }
            return std::unique_ptr<SingleInstance>(new SingleInstance(fd, socketPath));
        }
        const int bindErr = errno;
        ::close(fd);
        if (bindErr != EADDRINUSE) return Error{"cannot bind " + socketPath.string() + ": " + std::strerror(bindErr)};
        int probe = connectTo(socketPath);
        if (probe >= 0) {
            ::close(probe);
            // A null pointer inside a successful Result, which callers must tell apart from an
            // Error.
            return std::unique_ptr<SingleInstance>();  // another instance is running
        }
        // Nobody listens: a leftover from an instance that ended without cleaning up.
        struct stat st {};
        // Only a socket is removed; another kind of file at this path is left alone and reported.
        if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socketPath.c_str());
        else return Error{socketPath.string() + " is in the way"};
    }
    return Error{"cannot take over " + socketPath.string()};
}

Status SingleInstance::handOver(const fs::path& socketPath, const std::string& url, double timeoutSeconds) {
    if (!url.empty() && !isAcceptableLink(url)) return Error{"not a dapple: link"};
    // An empty url asks the running instance only to come to the front.
    const std::string message = url.empty() ? raiseRequest : url;
    int fd = connectTo(socketPath);
    if (fd < 0) return Error{"no running instance"};
    size_t sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL turns a connection closed by the other side into an error; the default
        // SIGPIPE would end this process. A send may take only part, hence the loop.
        ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return Error{"the running instance did not take the link"};
        }
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // The message has no length or end mark, so the SHUT_WR above is what tells the receiver it is
    // complete. The reply can still come back. The timeout counts from here.
    std::string reply;
    const double deadline = nowSeconds() + timeoutSeconds;
    while (reply.find('\n') == std::string::npos) {
        int left = static_cast<int>((deadline - nowSeconds()) * 1000);
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char buf[64];
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got <= 0) break;
        reply.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    if (reply.rfind("OK", 0) == 0) return {};
    return Error{reply.empty() ? "the running instance did not answer" : "the running instance refused the link"};
}

SingleInstance::~SingleInstance() {
    // Peers still open are dropped without a reply. Removing the socket file below lets the next
    // acquire() bind at once.
    for (auto& p : peers_) ::close(p.fd);
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

void SingleInstance::poll(const std::function<void(const std::string&)>& onLink,
                          const std::function<void()>& onRaise) {
    // Takes in the waiting connections first, then reads from each peer what has arrived. Neither
    // step blocks, so a slow sender is carried over to the next call.
    for (;;) {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) break;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
            Debug::LogWarning("Single instance: refused a connection from another user");
            ::close(c);
            continue;
        }
        peers_.push_back({c, {}, nowSeconds()});
    }
    const double now = nowSeconds();
    // i moves on only past a peer that is kept; erasing one shifts the next into the same
    // position.
    for (size_t i = 0; i < peers_.size();) {
        Peer& p = peers_[i];
        bool closed = false, tooLong = false;
        for (;;) {
            char buf[4096];
            ssize_t n = ::read(p.fd, buf, sizeof buf);
            if (n > 0) {
                p.data.append(buf, static_cast<size_t>(n));
                // Checked after each read, so a peer's data exceeds the limit by at most one
                // buffer before it is cut off.
                if (p.data.size() > maxLinkLength) {
                    tooLong = true;
                    break;
                }
                continue;
            }
            if (n == 0) closed = true;
            else if (errno == EINTR) continue;
            else if (errno != EAGAIN && errno != EWOULDBLOCK) closed = true;
            break;
        }
        // A sender that has not closed its side within 5 seconds is answered REFUSED, as its
        // message may be incomplete.
        const bool stale = now - p.started > 5.0;
        if (!closed && !tooLong && !stale) {
            ++i;
            continue;
        }
        // A copy, needed because p refers into peers_ and is no longer valid after the erase
        // below.
        std::string link = trim(p.data);
        const bool probe = closed && p.data.empty();  // acquire() checking that someone listens
        const bool raise = closed && link == raiseRequest;
        const bool ok = raise || (closed && !tooLong && isAcceptableLink(link));
        if (!probe) {
            const char* reply = ok ? "OK\n" : "REFUSED\n";
            (void)::send(p.fd, reply, std::strlen(reply), MSG_NOSIGNAL);
        }
        ::close(p.fd);
        peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i));
        if (probe) continue;
        if (!ok) {
            Debug::LogWarning("Single instance: refused a link that is not a dapple: link");
            continue;
        }
        // By now the sender has its reply and the peer is gone from the list. An accepted link
        // raises the window too; onRaise may be empty, onLink may not.
        if (!raise) onLink(link);
        if (onRaise) onRaise();
    }
}

void SingleInstance::attach(Runtime& runtime, std::shared_ptr<SingleInstance> instance) {
    // The hook holds a weak pointer, so it does not keep the instance alive and does nothing once
    // it is gone. The runtime is held as a plain pointer and must outlive the hook's calls.
    std::weak_ptr<SingleInstance> weak = instance;
    runtime.platform().set<SingleInstance>(std::move(instance));
    Runtime* rt = &runtime;
    runtime.addPhaseHook(Phase::Input, [weak, rt] {
        auto self = weak.lock();
        if (!self) return;
        self->poll(
            [rt](const std::string& link) {
                // Looked up for each link, so SystemServices may be registered after attach();
                // while it is absent the link is dropped.
                if (auto* system = rt->platform().get<SystemServices>()) system->deepLinkActivated.invoke(link);
            },
            [rt] {
                if (auto* system = rt->platform().get<SystemServices>()) system->raiseRequested.invoke();
            });
    });
}

// ---- data folder ----

Result<std::shared_ptr<DataFolderLock>> DataFolderLock::acquire(const fs::path& folder) {
    const fs::path file = folder / ".lock";
    // Close-on-exec matters here: a program started by the app would otherwise inherit the
    // descriptor and could hold the lock after the app has ended.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Error{"cannot open " + file.string() + ": " + std::strerror(errno)};
    // Fails at once instead of waiting for the holder. The kernel frees the lock when its
    // descriptors close, even after a crash, so a leftover file does not block the next start.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Error{"another Dapple is using the data folder " + folder.string()};
        return Error{"cannot lock " + file.string() + ": " + std::strerror(e)};
    }
    return std::shared_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() {
    // Closing releases the lock. The file stays, since removing it could let two processes lock
    // different files under the same name.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace eng
