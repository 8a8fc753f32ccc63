#pragma once
// The browser as the app sees it: connectivity from navigator.onLine, links opened in a new tab,
// the launch link and later links from the page's address ("#dapple://…" or "?link=dapple://…"),
// and the persistent data folder kept in the browser's IndexedDB (storage.js).
#include <optional>
#include <string>

#include "platform/desktop.h"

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
// The last failure to write browser storage ("" when the last write went through).
std::string storageProblem();

}  // namespace eng
