#pragma once
// Screen 0, boot and sign-in: the logo and name, the loading indicator, the sign-in controls
// (connect button, hints, notice with the legal pages) and the game-missing pop-up, wired to the
// boot manager, the boot panel, the pop-up manager, the legal pages and the language chooser.
#include <string>
#include <vector>

#include "platform/node.h"

namespace eng {
class Runtime;
class Button;
class Label;
class UIRoot;
}  // namespace eng
class BootManager;
class PopupManager;
class CGUManager;

// Builds screen 0 into the runtime's scene. The long-lived components (NewDeepLinkingManager,
// PlayerprefsManager, ApplocalizationManager) are created each time; when they already live, the
// new ones remove themselves and the panel opens on the sign-in controls.
void buildBootScreen(eng::Runtime& rt);

// Turns its node at a steady pace: the loading indicator.
class LoadingSpinner : public eng::Component {
public:
    float degreesPerSecond = 270;
    void update() override;
};

// What screen 0 is made of; on the "Boot" node under the UI root.
class BootScreen : public eng::Component {
public:
    static constexpr double tipSeconds = 6;       // one hint's time on screen
    static constexpr double tipFadeSeconds = 0.4;
    static constexpr double connectivityPollSeconds = 1;

    eng::UIRoot* root = nullptr;
    BootManager* boot = nullptr;
    PopupManager* popups = nullptr;
    CGUManager* cgu = nullptr;
    eng::Button* connectButton = nullptr;
    eng::Label* connectLabel = nullptr;
    eng::Label* tipsLabel = nullptr;
    eng::Label* failureLabel = nullptr;  // why the main screen sent the user back, when it did
    eng::Button* termsLink = nullptr;
    eng::Button* privacyLink = nullptr;
    eng::Node* gameMissing = nullptr;
    eng::Button* storeButton = nullptr;
    eng::Button* offlineButton = nullptr;

    static BootScreen* find(eng::Runtime& rt);
    // The hints, in the order they take turns.
    static const std::vector<std::string>& tipTerms();

    // The connect button's action; while connected it also tells the player the game is opening.
    void onConnect();
    // The pop-up's opening: the card scales in and the whole pop-up fades in.
    void playPopupIn(eng::Node* popup);
    // Why the player is (still) on this screen, above the sign-in controls (failureLabel).
    void showReason(const std::string& term);

    void start() override;
    void update() override;
    void onDestroy() override;

private:
    friend void buildBootScreen(eng::Runtime& rt);
    void chooseLanguage();
    // Places the brand, the notice and the pop-up's card from the window's size and the measured
    // texts; returns what it measured, so a language change lays the screen out again.
    std::vector<float> layout();
    std::vector<float> laidOut_;
    void refreshConnectLabel();
    void showTip(size_t index);
    bool controlsShown_ = false;
    bool connected_ = false;
    double nextPoll_ = 0;
    double tipStarted_ = 0;
    size_t tip_ = 0;
    int keyHandler_ = 0;
};
