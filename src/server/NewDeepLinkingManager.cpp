/*
 * Runs the app's sign-in from launch to the main screen and keeps the one current session. At
 * start-up a coroutine reads the stored session, waits while connectivity and the game are looked
 * up, then hands over to StartLogin, which loads screen 1, asks for a refresh or shows the sign-in
 * controls. A refresh answer comes back through onRefreshAnswer, which adopts the new tokens and
 * runs StartLogin again. Deep links and the web page's session enter from outside and meet the
 * same StartLogin, so startupFinished_, _requestToken and refreshedOnce_ decide who may act when.
 * Token ages are corrected by a clock offset that is measured at each refresh and stored with the
 * session it belongs to.
 */
#include "NewDeepLinkingManager.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "API_AP_Info.h"
#include "API_Request.h"
#include "ApiRecords.h"
#include "ApplocalizationManager.h"
#include "BootPanel.h"
#include "Debug.h"
#include "ForceResize.h"
#include "ServerApi.h"
#include "json_record.h"
#include "platform/config.h"
#include "platform/desktop.h"
#include "platform/device.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "single_instance.h"

NewDeepLinkingManager* NewDeepLinkingManager::Instance = nullptr;
std::string NewDeepLinkingManager::DeepLinkingParameter;
bool NewDeepLinkingManager::IsConnectedToInternet = false;
bool NewDeepLinkingManager::_isCorvaneInstalled = false;
eng::Event<const std::string&> NewDeepLinkingManager::linkRefused;
// Token ages and clock offsets below all take the time from this function, so replacing it moves
// them together.
std::function<DappleTool::Date()> NewDeepLinkingManager::utcNow = [] {
    return std::chrono::time_point_cast<DappleTool::Ticks>(std::chrono::system_clock::now());
};

namespace {

std::string removeAll(std::string text, const std::string& what) {
    for (size_t pos; (pos = text.find(what)) != std::string::npos;) text.erase(pos, what.size());
    return text;
}

}  // namespace

eng::Settings* NewDeepLinkingManager::settings() const { return runtime().platform().get<eng::Settings>(); }

eng::SystemServices* NewDeepLinkingManager::system() const {
    return runtime().platform().get<eng::SystemServices>();
}

bool NewDeepLinkingManager::onScreenZero() const { return runtime().currentScreen() == 0; }

// ---- lifecycle ----

void NewDeepLinkingManager::awake() {
    // A second manager only marks itself. start() and onDestroy() then return at once, so it
    // neither runs a second start-up sequence nor removes anything that belongs to the first.
    if (!becomeLongLived(this, Instance)) {
        duplicate_ = true;
        return;
    }
    if (auto* config = runtime().platform().get<eng::Config>()) {
#ifdef DAPPLE_DEV
        _isEditor = config->boolean("app.developmentMode", false);
        _authenticationsInfosForEditor = config->string("dev.authenticationsInfos", "");
#else
        (void)config;  // the development record never ships
#endif
    }
    std::string launchUrl;
    if (auto* sys = system()) {
        sys->deepLinkActivated.add(this, "NewDeepLinkingManager",
                                   [this](const std::string& url) { onDeepLinkActivated(url); });
        launchUrl = sys->takeLaunchURL();
    }
    // A launch link is taken here, before start(). onDeepLinkActivated stores its session text,
    // and because startupFinished_ is still false on screen 0 it leaves the decision to the
    // sequence, which reads that text back from the settings.
    if (launchUrl.empty() || _isWebGl) SetLoadingState(false);
    else onDeepLinkActivated(launchUrl);
}

void NewDeepLinkingManager::start() {
    if (duplicate_) return;
    startTask(StartupSequence());
}

// The listener is removed with the same owner and name it was added with in awake(). Instance is
// cleared only if it still points here, so a successor's pointer survives.
void NewDeepLinkingManager::onDestroy() {
    if (duplicate_) return;
    if (auto* sys = system()) sys->deepLinkActivated.remove(this, "NewDeepLinkingManager");
    if (Instance == this) Instance = nullptr;
}

// Destroys the whole node, not just this component.
void NewDeepLinkingManager::Discard() {
    if (Instance) Instance->node()->destroy();
}

// ---- start-up ----

// Step A: the sign-out marker, the stored session (or the development record), the web build.
// False when the sequence ends here.
bool NewDeepLinkingManager::ReadStartupSession() {
    SetLoadingState(true);
    // A node named "disconnected" is how a sign-out announces itself to the next screen 0. The
    // wait drops from 3 s to 0, and _requestToken makes StartLogin show the sign-in controls even
    // if a stored session is adopted further down, since a successful adopt() does not clear the
    // flag.
    if (eng::Node* marker = runtime().findNode("disconnected")) {
        _timeOut = 0;
        marker->destroy();
        AuthenticatedUser.reset();
        _requestToken = true;
    }
    auto* store = settings();
    _authenticationsInfos = store ? store->GetString(ServerApi::AuthKey, "") : "";
    serverClock_.reset();
    if (store && store->HasKey(ClockKey)) {
        // With exceptions turned off, parse() gives a discarded value for broken text. is_object()
        // must be tested first because value() throws on anything that is not an object; a missing
        // key yields null and fails the type test. A damaged setting therefore just means that no
        // offset is known.
        auto j = nlohmann::json::parse(store->GetString(ClockKey), nullptr, false);
        if (j.is_object() && j.value("offset", nlohmann::json()).is_number() && j.value("issued", nlohmann::json()).is_string())
            serverClock_ = ServerClock{j["offset"].get<double>(), j["issued"].get<std::string>()};
    }
    // The stored text goes through the same game server check as a deep link, so a session saved
    // under an earlier configuration is dropped once its server is no longer allowed. On failure
    // only the session in memory is cleared; the stored text stays.
    auto adopt = [this](const std::string& text) {
        auto parsed = USER::AuthenticatedUser::readChecked(text, USER::AuthenticatedUser::Form::Session);
        if (parsed && !API_AP_Info::IsAllowedGameServer(parsed->gameServer))
            parsed = eng::Error{"its game server is not one the configuration allows"};
        if (parsed) {
            AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>(std::move(*parsed));
            return true;
        }
        Debug::LogWarning("The stored session could not be read (" + parsed.error() + "); a new sign-in is needed");
        AuthenticatedUser.reset();
        return false;
    };
    if (!_authenticationsInfos.empty()) {
        if (!adopt(_authenticationsInfos)) _requestToken = true;
    } else {
        _requestToken = true;
    }
    if (_isEditor) {
        // The development record steps in only when the settings hold no session key at all, so a
        // real sign-in made in development mode wins over it.
        if (!_authenticationsInfosForEditor.empty() && !(store && store->HasKey(ServerApi::AuthKey))) {
            _authenticationsInfos = _authenticationsInfosForEditor;
            adopt(_authenticationsInfos);
        }
        _requestToken = false;
    }
    // The web build skips the wait and the game check, since its session comes through
    // setPainterToken. DecideAfterWait will not run, so startupFinished_ has to be set here.
    if (_isWebGl) {
        Debug::Log("Web version detected, forcing Login button");
        _isCorvaneInstalled = true;
        IsConnectedToInternet = true;
        _requestToken = true;
        SetLoadingState(false);
        startupFinished_ = true;
        return false;
    }
    if (!_isEditor) {
        std::string model;
        if (auto* device = runtime().platform().get<eng::DeviceInfo>()) model = device->model;
        ForceResize::Apply(model, system());
    }
    return true;
}

// Step C: connectivity, the game, then the sign-in decision.
void NewDeepLinkingManager::DecideAfterWait() {
    auto* sys = system();
    // Set before any decision, because from now on a deep link on screen 0 must call StartLogin
    // itself: no later step of the sequence would pick up its session.
    startupFinished_ = true;
    if (!onScreenZero() || runtime().pendingScreen() > 0) {
        // A deep link during the wait has already led on; deciding again would reload screen 1.
        // Whether the game is there still matters to the main screen's catalogue.
        if (sys) _isCorvaneInstalled = sys->IsCorvaneInstalled();
        return;
    }
    IsConnectedToInternet = sys && sys->isConnected();
    if (!IsConnectedToInternet) {
        Debug::Log("User is not connected to internet");
        SetLoadingState(false);
        return;
    }
    // `sys` needs no test here: IsConnectedToInternet can be true only if it was not null.
    _isCorvaneInstalled = sys->IsCorvaneInstalled();
    Debug::Log("Do we need to request a token : " + Debug::toText(_requestToken));
    if (_isEditor || _isWebGl) _isCorvaneInstalled = true;
    Debug::Log(std::string("is Corvane installed ? : ") + (_isCorvaneInstalled ? "Yes" : "No"));
    if (_isCorvaneInstalled) StartLogin(_requestToken);
    else ExternalPackageNotInstalled();
}

eng::Task NewDeepLinkingManager::StartupSequence() {
    if (!ReadStartupSession()) co_return;
    co_await eng::endOfFrame();

    // Step B. Asking the desktop whether the game is installed can take a while: it runs beside
    // the wait, off the main thread.
    auto* sys = system();
    if (sys) {
        sys->startConnectivityMonitor();
        sys->startInstalledCheck();
    }
    // Both conditions must be met: the wait has passed and the installed check has finished. A
    // check of 1 s still waits the full 3 s, one of 5 s holds the decision until it is done.
    // DecideAfterWait reads the result, so it must not run earlier.
    co_await eng::seconds(_timeOut);
    if (sys) co_await eng::until([sys] { return sys->installedCheckDone(); });
    DecideAfterWait();
}

// ---- sign-in ----

void NewDeepLinkingManager::chooseLanguageFromSession() {
    auto* loc = ApplocalizationManager::Instance;
    if (!loc) return;
    if (AuthenticatedUser) loc->SetAppLanguageFromInfos(AuthenticatedUser->locale);
    else loc->SetAppLanguageFromDevice();
}

// Ends in one of three ways: sign-in controls, screen 1, or a refresh whose answer calls this
// method again with false. refreshedOnce_ limits that circle to one round.
void NewDeepLinkingManager::StartLogin(bool requestToken) {
    if (requestToken || !AuthenticatedUser) {
        SetLoadingState(false);
        return;
    }
    const bool valid = CheckIfTokenIsValid();
    Debug::Log("StartLogin : token valid " + Debug::toText(valid));
    // Done before the screen changes or a refresh goes out, so whatever is shown next is already
    // in the session's language.
    chooseLanguageFromSession();
    if (valid) {
        refreshedOnce_ = false;
        Debug::Log("Token is valid, load scene...");
        runtime().loadScreen(1);
        return;
    }
    Debug::Log("Access token has expired, use the refresh token instead");
    if (refreshedOnce_) {
        // A token fresh from the server that is already expired: the device clock is off. Asking
        // again would loop for ever.
        refreshedOnce_ = false;
        Debug::LogWarning("The refreshed token is already expired; is the device clock right?");
        SetLoadingState(false);
        return;
    }
    if (!AuthenticatedUser->refresh_token) {
        SetLoadingState(false);
        return;
    }
    SendRefresh();
}

// Needs a current session with a refresh token, as both are dereferenced unchecked; StartLogin and
// RetryRefresh test them first. The callback compares object identity: a deep link installs a new
// AuthenticatedUser object, and holding `sent` keeps the old one alive so that its address cannot
// be reused.
void NewDeepLinkingManager::SendRefresh() {
    // Every caller of the app shares one refresh (ServerApi), so this one cannot race another.
    ServerApi::RequestRefreshToken(*AuthenticatedUser->refresh_token, this,
                                   [this, sent = AuthenticatedUser](const API_Response& response,
                                                                    const API_Request::Hashtable*) {
                                       if (AuthenticatedUser != sent) {
                                           // A deep link brought another session meanwhile; this
                                           // answer is about the old one.
                                           Debug::Log("The refresh answer is for a session that was replaced");
                                           return;
                                       }
                                       onRefreshAnswer(response);
                                   });
}

void NewDeepLinkingManager::onRefreshAnswer(const API_Response& response) {
    // Tested ahead of the general error branch because the outcomes are opposite: a refusal
    // deletes the stored session, any other error keeps it.
    if (ServerApi::IsRefusal(response)) {
        // Only the server's own refusal of the refresh token ends the session.
        Debug::Log("Refresh Token is invalid");
        ServerApi::DeleteStoredSession(settings());
        AuthenticatedUser.reset();
        refreshAttempts_ = 0;
        SetLoadingState(false);
        return;
    }
    if (response.state == API_Response::State::ERROR) {
        // Not reached, a time-out, a server in trouble: the stored session may well be good.
        Debug::Log("The authentication server could not be reached (" + std::to_string(response.responseCode) + ")");
        const bool timedOut = response.responseCode == 408;
        // With kRefreshAttempts at 2, the first failure raises the count to 1 and a retry is
        // started; the second raises it to 2 and the app goes offline. A time-out (408) goes
        // offline at once, as the player has already waited for it in full.
        if (!timedOut && ++refreshAttempts_ < kRefreshAttempts) {
            startTask(RetryRefresh());
            return;
        }
        StartOffline();
        return;
    }
    if (!InsertAccessTokens(response.responseMessage)) {
        Debug::LogWarning("The token endpoint's answer is not a session record; it is dropped");
        StartOffline();
        return;
    }
    refreshAttempts_ = 0;
    // Must be set before StartLogin, which reads it when the new token turns out to be expired as
    // well. A valid token clears it again.
    refreshedOnce_ = true;
    StartLogin(false);
}

eng::Task NewDeepLinkingManager::RetryRefresh() {
    co_await eng::seconds(kRefreshRetryDelay);
    // Everything is tested again after the pause, since the session may have been cleared or the
    // player may have left screen 0 in the meantime.
    if (AuthenticatedUser && AuthenticatedUser->refresh_token && onScreenZero()) SendRefresh();
}

// Clears the attempt count so that a later refresh gets its full number of tries. The session
// stays in memory as well as in the settings.
void NewDeepLinkingManager::StartOffline() {
    refreshAttempts_ = 0;
    Debug::Log("Starting offline; the stored session is kept for the next start");
    IsConnectedToInternet = false;
    runtime().loadScreen(1);
}

// Tries the answer as a full session first, then as tokens only. A full record replaces the object
// and its text is stored as received; tokens are merged into the existing object, which keeps its
// game server. If neither form fits, or there is no session to merge into, nothing is changed and
// the caller goes offline.
bool NewDeepLinkingManager::InsertAccessTokens(const std::string& responseMessage) {
    using Form = USER::AuthenticatedUser::Form;
    auto* store = settings();
    auto whole = USER::AuthenticatedUser::readChecked(responseMessage, Form::Session);
    if (whole && !API_AP_Info::IsAllowedGameServer(whole->gameServer)) {
        // Its tokens are taken below; the requests stay with the game server they went to.
        Debug::LogWarning("The token endpoint's answer names a game server that is not allowed; only its tokens are taken");
        // Turning the result into an error sends it down the tokens-only path below.
        whole = eng::Error{"game server not allowed"};
    }
    if (whole) {
        AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>(std::move(*whole));
        if (store) store->SetString(ServerApi::AuthKey, responseMessage);
        noteRefreshedSession();
        return true;
    }
    // An answer with the tokens only (no game server and the rest): replacing the session by it
    // would leave it pointing at no server, so it is merged into the current one instead.
    auto tokens = USER::AuthenticatedUser::readChecked(responseMessage, Form::TokenAnswer);
    if (!tokens || !AuthenticatedUser) return false;
    if (store) ServerApi::InsertAccessTokens(*AuthenticatedUser, *tokens, *store);
    else ServerApi::InsertAccessTokens(*AuthenticatedUser, *tokens);
    noteRefreshedSession();
    return true;
}

void NewDeepLinkingManager::noteRefreshedSession() {
    if (!AuthenticatedUser) return;
    auto issued = AuthenticatedUser->GetIrlDateTime();
    if (!issued) return;
    auto* store = settings();
    // Server minus device. If the server issued the session at 12:00:00 while the device shows
    // 11:30:00, the offset is +1800 s, beyond the 600 s tolerance, and is kept. Ten minutes later
    // the device shows 11:40:00: the raw age is -1200 s, and adding 1800 gives the true 600 s.
    const double offset = std::chrono::duration<double>(*issued - utcNow()).count();
    if (std::abs(offset) <= kClockTolerance) {
        // Within the tolerance an earlier measurement is void too, so it goes from memory and from
        // the settings; otherwise the next start would load it again.
        serverClock_.reset();
        if (store && store->HasKey(ClockKey)) store->DeleteKey(ClockKey);
        return;
    }
    Debug::LogWarning("The device's clock is " + std::to_string(std::llround(std::abs(offset))) +
                      " s off the server's; token ages are counted on the server's clock");
    serverClock_ = ServerClock{offset, AuthenticatedUser->irlDateTime.date};
    if (store) store->SetString(ClockKey, nlohmann::json{{"offset", offset}, {"issued", serverClock_->issued}}.dump());
}

double NewDeepLinkingManager::serverClockOffset() {
    // The offset is bound to its session by the irlDateTime text. After a deep link brings another
    // session the texts differ and the result is 0, although the record itself stays.
    if (!serverClock_ || !AuthenticatedUser || AuthenticatedUser->irlDateTime.date != serverClock_->issued) return 0;
    auto issued = AuthenticatedUser->GetIrlDateTime();
    if (!issued) return 0;
    // Read on the server's clock, the time cannot be before the session was issued unless the
    // device's clock was set back (put right) since: the offset no longer holds.
    const double sinceIssued = std::chrono::duration<double>(utcNow() - *issued).count() + serverClock_->offset;
    if (sinceIssued < -kClockTolerance) {
        Debug::Log("The device's clock was set since it was measured; token ages are counted on it again");
        serverClock_.reset();
        if (auto* store = settings(); store && store->HasKey(ClockKey)) store->DeleteKey(ClockKey);
        return 0;
    }
    return serverClock_->offset;
}

// A comparison with 0 is enough because noteRefreshedSession keeps no offset within the tolerance.
bool NewDeepLinkingManager::clockIsWrong() { return serverClockOffset() != 0; }

bool NewDeepLinkingManager::CheckIfTokenIsValid() {
    if (_isWebGl) return true;
    if (!AuthenticatedUser) {
        Debug::Log("Authenticated User is null");
        return false;
    }
    auto issued = AuthenticatedUser->GetIrlDateTime();
    // Without a readable issue date there is no age to compute, so the boot panel decides: with
    // its disclaimer node present the token counts as invalid, otherwise as valid.
    if (!issued) {
        if (BootManager::Instance && BootManager::Instance->IsDisclaimer()) {
            BootManager::Instance->SetLoadingState(false);
            Debug::LogError("CheckIfTokenIsValid: the session's irlDateTime cannot be read: " + issued.error());
            return false;
        }
        Debug::Log("WebApp detected");
        return true;
    }
    const double elapsed = std::chrono::duration<double>(utcNow() - *issued).count() + serverClockOffset();
    Debug::Log("Seconds since the token was issued: " + Debug::toText(elapsed) +
               ", expires_in: " + std::to_string(AuthenticatedUser->expires_in));
    // The last second still counts: with expires_in at 3600, an age of 3600 s is valid and 3601 s
    // is not.
    return elapsed <= static_cast<double>(AuthenticatedUser->expires_in);
}

// ---- deep links ----

void NewDeepLinkingManager::onDeepLinkActivated(const std::string& url) {
    Debug::Log("onDeepLinkActivated: ");
    IsConnectedToInternet = true;
    const std::string parameter = removeAll(url, "dapple://");
    auto text = DappleTool::Base64Decode(removeAll(parameter, "loginInfos="));
    if (!text) {
        Debug::LogWarning("Deep link refused: its payload is not Base64");
        return;
    }
    auto user = USER::AuthenticatedUser::readChecked(*text, USER::AuthenticatedUser::Form::Session);
    if (!user) {
        Debug::LogWarning("Deep link refused: its payload is not a session record");
        return;
    }
    if (!API_AP_Info::IsAllowedGameServer(user->gameServer)) {
        // Taking it would send every later request, with the player's token, to that server.
        Debug::LogWarning("Deep link refused: its game server " + user->gameServer +
                          " is not one the configuration allows");
        linkRefused.invoke(UnknownServerTerm);
        return;
    }
    DeepLinkingParameter = parameter;
    _authenticationsInfos = *text;
    if (auto* store = settings()) store->SetString(ServerApi::AuthKey, *text);
    AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>(std::move(*user));
    // The new session gets a refresh of its own, whatever happened to the one before.
    refreshedOnce_ = false;
    // On other screens the session is only swapped and stored; the player stays where they are.
    if (!onScreenZero()) return;
    if (!startupFinished_ && !duplicate_ && !_isWebGl) {
        // The start-up sequence still waits for connectivity and the game check: it decides with
        // this session once they are known. Signing in now would open the main screen before
        // anyone knows the game is there, and so offline.
        _requestToken = false;
        return;
    }
    StartLogin(false);
}

// Overwrites five fields in the existing object instead of replacing it, so holders of the shared
// pointer see the new tokens, and fields the page does not send, such as locale, keep their
// values.
void NewDeepLinkingManager::setPainterToken(const std::string& token) {
    Debug::Log("SetPainterToken from web page");
    auto web = records::fromJson<userWEBGL::API_JSON_UserWebGL>(token);
    if (!web) {
        Debug::LogWarning("The web page's session is not a session record; it is ignored");
        return;
    }
    if (!API_AP_Info::IsAllowedGameServer(web->gameServer)) {
        Debug::LogWarning("The web page's session names a game server that is not allowed; it is ignored");
        linkRefused.invoke(UnknownServerTerm);
        return;
    }
    if (auto* store = settings()) store->SetString(ServerApi::AuthKey, token);
    if (!AuthenticatedUser) AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>();
    AuthenticatedUser->access_token = web->token;
    AuthenticatedUser->refresh_token = web->refreshToken;
    AuthenticatedUser->gameServer = web->gameServer;
    AuthenticatedUser->airlineId = web->airlineId;
    AuthenticatedUser->expires_in = web->expiresIn;
    if (onScreenZero()) StartLogin(false);
}

// ---- buttons and platform ----

void NewDeepLinkingManager::ConnectProcess() {
    if (_isWebGl) {
        Debug::Log("Request Painter Token from web page");
        return;
    }
    auto* sys = system();
    // When connected, sign-in is left to the game, which answers with a deep link to
    // onDeepLinkActivated. Without a connection the main screen opens directly.
    if (sys && sys->isConnected()) ExternalPackageInstalled(DeepLink);
    else runtime().loadScreen(1);
}

void NewDeepLinkingManager::ExternalPackageInstalled(const std::string& link) {
    auto* sys = system();
    if (!sys) return;
    if (auto s = sys->openURL(link); !s) Debug::LogWarning("Cannot open the game's link: " + s.error());
}

// Also drops the session from memory and settings, so the next start without a new deep link ends
// at the sign-in controls. A pop-up manager set on this component takes precedence over the shared
// instance.
void NewDeepLinkingManager::ExternalPackageNotInstalled() {
    _isCorvaneInstalled = false;
    ServerApi::DeleteStoredSession(settings());
    AuthenticatedUser.reset();
    PopupManager* popups = popupManagers ? popupManagers : PopupManager::Instance;
    if (popups) popups->OpenCorvane2NotInstalled();
    else Debug::Log("null");
}

bool NewDeepLinkingManager::IsCorvaneInstalled() const { return _isWebGl || _isCorvaneInstalled; }

void NewDeepLinkingManager::SetLoadingState(bool state) {
    if (BootManager::Instance) BootManager::Instance->SetLoadingState(state);
}
