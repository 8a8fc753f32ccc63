#pragma once
// The boot manager: lives for the whole app, holds the one current session, runs the start-up
// sequence of screen 0, decides on sign-in, and takes the game's deep links on every screen.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UserRecords.h"
#include "platform/event.h"
#include "platform/node.h"
#include "tools/DappleTool.h"

namespace eng {
class Settings;
class SystemServices;
}
class PopupManager;

class NewDeepLinkingManager : public eng::Component {
public:
    static NewDeepLinkingManager* Instance;
    static std::string DeepLinkingParameter;
    static bool IsConnectedToInternet;
    static bool _isCorvaneInstalled;

    static constexpr const char* BundleId = "com.Brightwake.Corvane2";
    static constexpr const char* DeepLink = "corvane2://dappleLogin";

    // The current session, or none. AuthFinder shares the same object.
    std::shared_ptr<USER::AuthenticatedUser> AuthenticatedUser;

    std::string _authenticationsInfos;
    std::string _authenticationsInfosForEditor;  // development record, development mode only
    bool _isEditor = false;
    bool _isWebGl = false;
    bool _requestToken = false;
    int _timeOut = 3;
    PopupManager* popupManagers = nullptr;

    // Current UTC time for token checks (tests set a fixed one).
    static std::function<DappleTool::Date()> utcNow;

    void StartLogin(bool requestToken);
    void ConnectProcess();
    bool IsCorvaneInstalled() const;
    bool CheckIfTokenIsValid();
    static std::string GetDeepLinkString() { return DeepLink; }
    void ExternalPackageInstalled(const std::string& link);
    void ExternalPackageNotInstalled();
    void SetLoadingState(bool state);
    // Replacement of the session by a refreshed record; false (nothing changed) when the text is
    // not a session record.
    bool InsertAccessTokens(const std::string& responseMessage);
    // A deep link from the game; a payload that is not a Base64 session record, or a session whose
    // game server the configuration does not allow (API_AP_Info::IsAllowedGameServer), is refused.
    void onDeepLinkActivated(const std::string& url);
    // A refused deep link that the player should hear of, with the term of the message; the
    // screens show it (static: screen 0 listens before the manager of a launch link exists).
    static eng::Event<const std::string&> linkRefused;
    static constexpr const char* UnknownServerTerm = "Boot/Link/UnknownServer";
    // Web build: the hosting page hands over its session.
    void setPainterToken(const std::string& token);

    // A refresh answer was just adopted into the current session: its irlDateTime is the server's
    // time of now, which tells how far the device's clock is off. Beyond kClockTolerance the
    // token's age is counted on the server's clock from then on, for that session, across starts.
    void noteRefreshedSession();
    // Whether the device's clock is off the server's by more than kClockTolerance, as measured on
    // the current session.
    bool clockIsWrong();
    static constexpr double kClockTolerance = 600;
    // The stored setting that keeps that offset with the session it was measured on.
    static constexpr const char* ClockKey = "serverClock";

    // Removes the long-lived manager so the next screen 0 runs the whole start-up again.
    static void Discard();

    void awake() override;
    void start() override;
    void onDestroy() override;

    // Whether the start-up sequence has run to its end (tests and the boot panel use it).
    bool startupFinished() const { return startupFinished_; }

    // A refresh that fails without a refusal is tried this many times in all (not again after a
    // time-out), then the app starts offline with the stored session kept.
    static constexpr int kRefreshAttempts = 2;
    static constexpr double kRefreshRetryDelay = 1.0;

private:
    eng::Task StartupSequence();
    bool ReadStartupSession();
    void DecideAfterWait();
    void SendRefresh();
    eng::Task RetryRefresh();
    void StartOffline();
    void onRefreshAnswer(const class API_Response& response);
    eng::Settings* settings() const;
    eng::SystemServices* system() const;
    void chooseLanguageFromSession();
    bool onScreenZero() const;
    // Seconds to add to the device's clock to read the server's, for the current session; 0 when
    // none was measured on it, or when the device's clock was set back since.
    double serverClockOffset();

    bool duplicate_ = false;
    bool startupFinished_ = false;
    // Set by a refresh that succeeded, so that a fresh token that is already expired (the device
    // clock is off) ends on the sign-in controls instead of refreshing for ever.
    bool refreshedOnce_ = false;
    int refreshAttempts_ = 0;
    struct ServerClock {
        double offset = 0;   // seconds, server minus device
        std::string issued;  // the irlDateTime of the session it was measured on
    };
    std::optional<ServerClock> serverClock_;
};
