#pragma once
// The operating system as the app sees it: connectivity, whether the companion game is installed,
// opening links, the launch link and links that arrive later. DesktopSystem implements it for
// Linux desktops; tests use their own.
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "event.h"
#include "result.h"

namespace eng {

class Config;
class Runtime;

class SystemServices {
public:
    virtual ~SystemServices() = default;

    virtual void startConnectivityMonitor() {}
    virtual bool isConnected() = 0;
    // The companion game answers its own link scheme.
    virtual bool IsCorvaneInstalled() = 0;
    // Asking may be slow: the start-up starts the question early, off the main thread, and
    // IsCorvaneInstalled() answers from it once installedCheckDone().
    virtual void startInstalledCheck() {}
    virtual bool installedCheckDone() { return true; }
    virtual Status openURL(const std::string& url) = 0;
    // A store page of the game; the desktop opens it like any link.
    virtual Status openStorePage(const std::string& link) { return openURL(link); }
    virtual void setScreenResolution(int width, int height, bool fullScreen) = 0;

    // The link the app was started with; handed out once ("" when none).
    std::string takeLaunchURL() { return std::exchange(launchURL, std::string()); }
    std::string launchURL;
    // Links that arrive while the app runs, raised on the main thread.
    Event<const std::string&> deepLinkActivated;
    // Another start of the app handed over to this one: the window should come to the front.
    Event<> raiseRequested;
};

class DesktopSystem : public SystemServices {
public:
    DesktopSystem() = default;
    // Reads "platform.online" and "platform.gameInstalled" (true/false override, null = ask the system).
    explicit DesktopSystem(const Config& config);
    ~DesktopSystem() override;

    bool isConnected() override;
    bool IsCorvaneInstalled() override;
    void startInstalledCheck() override;
    bool installedCheckDone() override;
    Status openURL(const std::string& url) override;
    void setScreenResolution(int width, int height, bool fullScreen) override;

    std::optional<bool> onlineOverride, gameInstalledOverride;
    std::string gameScheme = "corvane2";
    // The URL is added as the last argument. Default: "gio open" where GLib's tool is installed
    // (xdg-open 1.1's generic mode takes a scheme with a digit, such as corvane2:, for a file),
    // else "xdg-open".
    std::vector<std::string> openCommand = defaultOpenCommand();
    static std::vector<std::string> defaultOpenCommand();
    // The window back end resizes the window here.
    std::function<void(int width, int height, bool fullScreen)> onResolution;

    // Collects helper processes that have ended.
    void reap();

private:
    std::vector<pid_t> children_;
    std::future<bool> installedCheck_;
    std::optional<bool> installed_;
};

// ---- pieces ----

// A default route is up (IPv4 or IPv6; loopback and reject routes do not count).
bool hasDefaultRoute(const std::filesystem::path& ipv4Routes = "/proc/net/route",
                     const std::filesystem::path& ipv6Routes = "/proc/net/ipv6_route");

// The full path of `name` found in $PATH, or "" when it is not there.
std::string findProgram(const std::string& name);

// Whether a desktop handler is registered for `scheme` (asks xdg-mime).
bool isSchemeHandled(const std::string& scheme);

// A URL that may be handed to an opener: "scheme:" then no blanks or control characters, no
// leading "-", at most 8 KiB.
bool isOpenableUrl(const std::string& url);

// Runs argv[0] (looked up in PATH) without a shell; returns its standard output once it exits with
// status 0. It is killed after `timeoutSeconds`.
Result<std::string> runAndCapture(const std::vector<std::string>& argv, double timeoutSeconds = 10);
// Starts a program without a shell and without waiting; its input and output are /dev/null.
Result<pid_t> spawnProgram(const std::vector<std::string>& argv);

// One argument of a desktop entry's Exec key, quoted as the Desktop Entry rules ask.
std::string desktopExecArgument(const std::string& arg);
// $XDG_DATA_HOME/applications (default ~/.local/share/applications).
std::filesystem::path applicationsDir();
// Writes applicationsDir()/dapple.desktop starting `executable` with the link, and makes it the
// default handler of x-scheme-handler/dapple (xdg-mime, no shell).
Status registerUrlHandler(const std::filesystem::path& executable);

// Only links of the app's own scheme, without control characters, within the length limit.
bool isAcceptableLink(const std::string& link);

// One running app per data folder: a Unix socket in $XDG_RUNTIME_DIR/dapple (folder 0700, socket
// 0600) named after the folder. Later starts on the same folder hand over to it (their link, or a
// request to come to the front) and end; a start on another folder is another instance. Peers of
// another user are refused. A connection that sends nothing is a probe (acquire() makes them).
class SingleInstance {
public:
    static constexpr size_t maxLinkLength = 64 * 1024;
    // What a start without a link sends.
    static constexpr const char* raiseRequest = "raise";

    // The socket of the instance that owns `dataDir`: the same for every spelling of the folder
    // (relative, through links), another one for another folder.
    static std::filesystem::path socketPathFor(const std::filesystem::path& dataDir);
    // Becomes the running instance; null (no error) when another instance already listens.
    static Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socketPath);
    // Gives `url` to the running instance ("" asks it to come to the front); an error when none
    // listens or it refuses.
    static Status handOver(const std::filesystem::path& socketPath, const std::string& url, double timeoutSeconds = 5);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Accepts and reads waiting connections without blocking; each complete, acceptable link goes
    // to onLink, each request to come to the front (a link is one too) to onRaise.
    void poll(const std::function<void(const std::string&)>& onLink,
              const std::function<void()>& onRaise = {});
    // Hands the instance to the runtime (a service) and polls it in every frame's input phase;
    // links are raised on the SystemServices service's deepLinkActivated, requests to come to the
    // front on its raiseRequested.
    static void attach(Runtime& runtime, std::shared_ptr<SingleInstance> instance);

    const std::filesystem::path& socketPath() const { return path_; }

private:
    SingleInstance(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    struct Peer {
        int fd;
        std::string data;
        double started;
    };
    int fd_ = -1;
    std::filesystem::path path_;
    std::vector<Peer> peers_;
};

// The data folder belongs to one process: an exclusive lock on its ".lock" file, held while this
// object lives (the system drops it when the process ends, however it ends).
class DataFolderLock {
public:
    // An error naming the folder when another process holds it.
    static Result<std::shared_ptr<DataFolderLock>> acquire(const std::filesystem::path& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace eng
