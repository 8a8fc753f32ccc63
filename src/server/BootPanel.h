#pragma once
// Screen 0's panel and its pop-up actions. The screen layout fills in the element nodes and the
// tween hooks; these components only switch them.
#include <functional>
#include <string>

#include "platform/node.h"

class BootManager : public eng::Component {
public:
    static BootManager* Instance;

    eng::Node* connectButton = nullptr;
    eng::Node* disclaimer = nullptr;
    eng::Node* tips = nullptr;
    eng::Node* startLoading = nullptr;

    // Loading indicator exactly when `state`; notice, hints and connect button exactly when not.
    void SetLoadingState(bool state);
    bool IsDisclaimer() const { return disclaimer != nullptr; }
    // The connect button: the boot manager's ConnectProcess, or screen 0 when there is none.
    void ConnectProcess();

    void awake() override;
    void onDestroy() override;
};

// Screen 0's pop-ups.
class PopupManager : public eng::Component {
public:
    static PopupManager* Instance;

    eng::Node* Corvane2NotInstalled = nullptr;
    // Plays a pop-up's opening tween (set by the screen layout).
    std::function<void(eng::Node* popup)> playOpeningTween;

    // Activates the game-missing pop-up and plays it in.
    void OpenCorvane2NotInstalled();

    void awake() override;
    void onDestroy() override;
};

// The game-missing pop-up's store button.
class OpenStore : public eng::Component {
public:
    std::string androidLink = "market://details?id=com.Brightwake.Corvane2";
    void openStore();
};

// The game-missing pop-up's offline button.
class Offline : public eng::Component {
public:
    void startAppOffline();
};
