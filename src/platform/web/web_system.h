#pragma once
// The browser as the app sees it: connectivity from navigator.onLine, links opened in a new tab,
// the launch link and later links from the page's address ("#dapple://…" or "?link=dapple://…"),
// and the persistent data folder kept in the browser's IndexedDB (storage.js).
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/desktop.h"
#include "platform/durable_storage.h"

namespace eng {

class Config;
class Runtime;

class WebSystem : public SystemServices {
public:
    // Reads "platform.online" and "platform.gameInstalled" as the desktop does.
    explicit WebSystem(const Config& config);

    bool isConnected() override;
    // A page cannot ask whether an app is installed: no, unless the configuration says so.
    bool IsCorvaneInstalled() override;
    Status openURL(const std::string& url) override;
    void setScreenResolution(int, int, bool) override {}

    // Polls the page's address once a frame (input phase): a new acceptable link is raised on
    // deepLinkActivated.
    void attach(Runtime& runtime);

    std::optional<bool> onlineOverride, gameInstalledOverride;
};

// The link in the page's address, "" when there is none or it is not an acceptable dapple:// link.
std::string pageLaunchLink();

// The persistent data folder's files go to browser storage after writes; called once a frame.
// Errors reach the log and storageProblem().
void syncBrowserStorage();

// The browser's storage behind the store's durable writes: a livery's change is written back to
// IndexedDB in one transaction once it is whole, and its outcome comes back a frame or more
// later. Where the browser refused its storage at the start, the folder lives for this visit
// only (the page says so) and changes end at once.
class WebStorage : public DurableStorage {
public:
    void beginChange() override;
    void endChange(std::function<void(const Status&)> done) override;
    // Hands finished write-backs to their callers (the runtime's input phase).
    void attach(Runtime& runtime);
    void deliver();

private:
    std::map<int, std::function<void(const Status&)>> waiting_;
    int next_ = 0;
};
// The last failure to write browser storage ("" when the last write went through).
std::string storageProblem();

}  // namespace eng
