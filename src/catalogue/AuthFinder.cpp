/*
 * Opens the catalogue screen's session and gathers the account's data, or sets the screen up for
 * offline use. Online, a chain of requests runs in which each readable answer starts the next: the
 * airline's models, then its profile, then the painter data. A stale token diverts the chain to a
 * refresh, which starts it again from the top. A failed model, profile or refresh request records
 * a reason and returns to screen 0, while failed painter data is merely logged. The session object
 * belongs to NewDeepLinkingManager and is fetched anew at each step, since it can be replaced or
 * gone between two answers.
 */
#include "catalogue/AuthFinder.h"

#include "catalogue/AircraftsDataResumeLoader.h"
#include "platform/http.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/desktop.h"
#include "platform/ui/label.h"
#include "platform/ui/tween.h"
#include "server/API_AP_Info.h"
#include "server/API_Request.h"
#include "server/Debug.h"
#include "server/NewDeepLinkingManager.h"
#include "server/ServerApi.h"
#include "server/json_record.h"

// The statics outlive the component, so their values carry over a change of screen until something
// overwrites them; start() clears just lastFailureTerm.
AuthFinder* AuthFinder::instance = nullptr;
bool AuthFinder::isDLMAlive = false;
bool AuthFinder::onlinePlay = false;
bool AuthFinder::tokenInserted = false;
std::optional<DATAS::AP_JSON_DATA> AuthFinder::painterData;
std::optional<userWEBGL::API_JSON_UserWebGL> AuthFinder::userWEBGL;
std::string AuthFinder::lastFailureTerm;

namespace {

eng::Settings* settingsOf(eng::Runtime& rt) { return rt.platform().get<eng::Settings>(); }

// Error texts can quote the request; they reach the log only with secrets masked.
std::string loggable(const API_Response& r) {
    return eng::redactSecrets(r.responseMessage) + " (HTTP " + std::to_string(r.responseCode) + ")";
}

constexpr auto kRecord = records::Required::Kind::Record;
constexpr auto kList = records::Required::Kind::ListOfRecords;
constexpr const char* kUnreadable = "UI/MainMenu/Error/CatalogueUnreadable";

std::string unreadable(const std::string& why) { return "the answer could not be read (" + why + ")"; }

// Tolerates null, so a screen that lacks some of these nodes can still go through the offline
// set-up.
void show(eng::Node* n, bool on) {
    if (n) n->setActive(on);
}

}  // namespace

// Null both without a manager and without a session, so callers need a single test. The object is
// shared: what is written through it is seen by AircraftFromServer's requests too.
std::shared_ptr<USER::AuthenticatedUser> AuthFinder::authenticatedUserJSON() const {
    return NewDeepLinkingManager::Instance ? NewDeepLinkingManager::Instance->AuthenticatedUser : nullptr;
}

void AuthFinder::awake() { instance = this; }

void AuthFinder::onDestroy() {
    // An instance that has registered since must not be unregistered when an older one is
    // destroyed.
    if (instance == this) instance = nullptr;
}

void AuthFinder::backToBoot(eng::Runtime& rt, const std::string& reasonTerm) {
    // The first reason wins, because one cause often fails several requests. If the session is
    // refused and the painter's model list then fails with CatalogueFailed, the term stays
    // SessionRefused.
    if (lastFailureTerm.empty()) lastFailureTerm = reasonTerm;
    // Several callbacks can fail before the switch happens; screen 0 is asked for once.
    if (rt.pendingScreen() != 0) rt.loadScreen(0);
}

void AuthFinder::start() {
    instance = this;
    // Without this, a reason left from an earlier visit would keep backToBoot from recording a new
    // one.
    lastFailureTerm.clear();
    auto* dlm = NewDeepLinkingManager::Instance;
    if (dlm && dlm->IsCorvaneInstalled()) {
        isDLMAlive = true;
        if (auto* loc = runtime().platform().get<eng::Localisation>()) loc->localizeAll();
        if (!authenticatedUserJSON()) {
            backToBoot(runtime(), "UI/MainMenu/Error/SessionRefused");
            return;
        }
        onlinePlay = NewDeepLinkingManager::IsConnectedToInternet;
        RequestPlaneList();
        return;
    }
    startOffline();
}

// Meant to run once per screen: the company label is moved relative to its present position, so a
// second call would shift it by another 15 units.
void AuthFinder::startOffline() {
    isDLMAlive = false;
    onlinePlay = false;
    for (eng::Node* n : {exportButton, cloudCheck, cloudIcon, cloudIcon2, newCloudSaveButton, helpCloudButton, disconnect})
        show(n, false);
    if (newLocalSaveButton) newLocalSaveButton->localPosition.x = 0;
    if (companyNameLabel) {
        companyNameLabel->setTerm("UI/MainMenu/Offline");
        companyNameLabel->node()->localPosition.y += 15;
    }
    // Stays false when the platform offers no SystemServices, which hides the download button.
    bool connected = false;
    if (auto* sys = runtime().platform().get<eng::SystemServices>()) connected = sys->isConnected();
    show(downloadGameButton, connected);
}

// Takes over a session supplied as JSON text. Text that cannot be parsed, or the lack of an
// existing session to fill, leaves everything as it was.
void AuthFinder::ConvertJSONToken(const std::string& token) {
    auto parsed = records::fromJson<userWEBGL::API_JSON_UserWebGL>(token);
    auto session = authenticatedUserJSON();
    if (!parsed || !session) return;
    // Checked before any field is copied, because the requests that follow are addressed to the
    // session's game server.
    if (!API_AP_Info::IsAllowedGameServer(parsed->gameServer)) {
        Debug::LogWarning("The web page's session names a game server that is not allowed; it is ignored");
        return;
    }
    userWEBGL = *parsed;
    // Fills the existing object instead of replacing it, so whoever already holds the pointer
    // works with the new tokens.
    session->access_token = parsed->token;
    session->refresh_token = parsed->refreshToken;
    session->gameServer = parsed->gameServer;
    session->airlineId = parsed->airlineId;
    session->expires_in = parsed->expiresIn;
    tokenInserted = true;
    onlinePlay = true;
    RequestPlaneList();
}

// ---- the request chain ----

void AuthFinder::RequestPlaneList() {
    // Head of the chain, entered from start(), from ConvertJSONToken() and again after a
    // successful refresh, so every check here has to bear repetition.
    auto* dlm = NewDeepLinkingManager::Instance;
    auto session = authenticatedUserJSON();
    if (!dlm || !session) {
        backToBoot(runtime(), "UI/MainMenu/Error/SessionRefused");
        return;
    }
    if (!dlm->CheckIfTokenIsValid()) {
        // The refresh's callback calls this method again, so leaving here postpones the model
        // request until new tokens are in.
        RequestRefreshToken();
        return;
    }
    // The session works on the server's clock; the user should still learn that theirs is off.
    if (!clockTold_ && dlm->clockIsWrong() && ADRL) {
        // Set before reporting, so passing here again after a refresh does not repeat the message.
        // While ADRL is null the flag stays unset and a later pass can still tell the user.
        clockTold_ = true;
        ADRL->reportError("UI/MainMenu/Error/ClockWrong");
    }
    if (!session->gameServer.empty()) {
        API_Request(eng::HttpRequest::Get(ServerApi::gameServerUrl(*session, "/aircraft/model")), this,
                    [this](const API_Response& r, const API_Request::Hashtable*) { onPlaneList(r); });
        return;
    }
    auto* store = settingsOf(runtime());
    if (store && store->HasKey(ServerApi::AuthKey)) {
        auto stored = USER::AuthenticatedUser::fromJson(store->GetString(ServerApi::AuthKey));
        if (stored && API_AP_Info::IsAllowedGameServer(stored->gameServer)) {
            dlm->AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>(*stored);
            return;
        }
        Debug::LogWarning("The stored session names no game server that is allowed");
    }
    backToBoot(runtime(), "UI/MainMenu/Error/SessionRefused");
}

void AuthFinder::onPlaneList(const API_Response& r) {
    if (r.state == API_Response::State::ERROR) {
        Debug::Log("Error in RequestPlaneListRoutine:" + loggable(r));
        // Only a refusal ends the stored session; a server that did not answer may answer later.
        const bool refused = ServerApi::IsRefusal(r);
        if (refused) ServerApi::DeleteStoredSession(settingsOf(runtime()));
        backToBoot(runtime(), refused ? "UI/MainMenu/Error/SessionRefused" : "UI/MainMenu/Error/CatalogueFailed");
        return;
    }
    // An answer that cannot be read fails like a server error, rather than passing for "owns nothing".
    auto parsed = records::fromJsonRequiring<PLANES::LoadPlanesModelsResult>(r.responseMessage, {{"models", kList}});
    if (!parsed) {
        Debug::Log("Error in RequestPlaneListRoutine:" + unreadable(parsed.error()));
        backToBoot(runtime(), kUnreadable);
        return;
    }
    // Stored before the next request goes out; the catalogue's listedAsOwned() goes by these
    // models.
    planesModel = *parsed;
    RequestAirlineName();
}

void AuthFinder::RequestAirlineName() {
    auto session = authenticatedUserJSON();
    if (!NewDeepLinkingManager::Instance || !session) {
        ServerApi::DeleteStoredSession(settingsOf(runtime()));
        backToBoot(runtime(), "UI/MainMenu/Error/SessionRefused");
        return;
    }
    API_Request(eng::HttpRequest::Get(ServerApi::gameServerUrl(*session, "/airline")), this,
                [this](const API_Response& r, const API_Request::Hashtable*) { onAirline(r); });
}

void AuthFinder::onAirline(const API_Response& r) {
    if (r.state == API_Response::State::ERROR) {
        Debug::Log("Error in RequetAirlineNameRoutine:" + loggable(r));
        backToBoot(runtime(), ServerApi::IsRefusal(r) ? "UI/MainMenu/Error/SessionRefused"
                                                      : "UI/MainMenu/Error/CatalogueFailed");
        return;
    }
    auto parsed = records::fromJsonRequiring<AIRLINE::Airline>(r.responseMessage, {{"profile", kRecord}});
    if (!parsed) {
        Debug::Log("Error in RequetAirlineNameRoutine:" + unreadable(parsed.error()));
        backToBoot(runtime(), kUnreadable);
        return;
    }
    airline = *parsed;
    Debug::Log("Airline : " + airline.profile.name);
    if (companyNameLabel) companyNameLabel->setText(airline.profile.name);
    RequestPainterDatas();
}

// Last link of the chain. Nothing here returns to screen 0: on an error or an unreadable answer
// painterData keeps its previous value, which is empty if none was ever read. The callback
// captures nothing, as it writes static state alone.
void AuthFinder::RequestPainterDatas() {
    auto session = authenticatedUserJSON();
    if (!session) return;
    API_Request(eng::HttpRequest::Get(ServerApi::gameServerUrl(*session, "/painter/data")), this,
                [](const API_Response& r, const API_Request::Hashtable*) {
                    if (r.state == API_Response::State::ERROR) {
                        Debug::Log("Error in Request PainterDatas : " + loggable(r));
                        return;
                    }
                    auto parsed = records::fromJsonRequiring<DATAS::AP_JSON_DATA>(r.responseMessage,
                                                                                  {{"painterData", kRecord}});
                    if (!parsed) {
                        Debug::Log("Error in Request PainterDatas : " + unreadable(parsed.error()));
                        return;
                    }
                    painterData = *parsed;
                });
}

// Needs a session with a refresh token. The outcome either restarts the chain or ends it on screen
// 0.
void AuthFinder::RequestRefreshToken() {
    auto session = authenticatedUserJSON();
    if (!session || !session->refresh_token) {
        backToBoot(runtime(), "UI/MainMenu/Error/SessionRefused");
        return;
    }
    // One refresh at a time: a second caller returns at once and is served by the running one,
    // whose callback restarts the chain.
    if (refreshing_) return;
    refreshing_ = true;
    ServerApi::RequestRefreshToken(*session->refresh_token, this,
                                   [this](const API_Response& r, const API_Request::Hashtable*) {
                                       // Cleared first, because RequestPlaneList() below may find
                                       // the new token stale as well and must be able to ask
                                       // again.
                                       refreshing_ = false;
                                       auto* dlm = NewDeepLinkingManager::Instance;
                                       // A successful reply is not enough: the manager must still
                                       // exist and accept the tokens, otherwise the reply is
                                       // handled as a failure.
                                       if (r.state == API_Response::State::OK && dlm &&
                                           dlm->InsertAccessTokens(r.responseMessage)) {
                                           RequestPlaneList();
                                           return;
                                       }
                                       // A refusal ends the session; no answer keeps it for later.
                                       const bool refused = ServerApi::IsRefusal(r);
                                       if (refused) ServerApi::DeleteStoredSession(settingsOf(runtime()));
                                       backToBoot(runtime(), refused ? "UI/MainMenu/Error/SessionRefused"
                                                                     : "UI/MainMenu/Error/CatalogueFailed");
                                   });
}

void AuthFinder::handleConnexionError(const std::string& errorMessage) {
    if (errorLabel) errorLabel->setText("Error: " + errorMessage);
    if (errorInLoading) errorInLoading->Toggle();
    // Stops the loader's tasks so that the catalogue does not go on filling behind the error.
    if (ADRL) ADRL->stopAllTasks();
}
