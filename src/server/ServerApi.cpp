/*
 * Builds the game-server and token addresses, lets callers with the same refresh token share one
 * exchange, and merges a refreshed record into the session. RequestRefreshToken joins the record
 * held by inFlight() or puts a new one there, then starts a waiting task on the caller. The answer
 * is written into that record once, which ends the wait and passes the same response to the
 * waiting callbacks.
 */
#include "ServerApi.h"

#include "API_AP_Info.h"
#include "Debug.h"
#include "NewDeepLinkingManager.h"
#include "platform/runtime.h"
#include "platform/settings.h"

namespace ServerApi {

std::string gameServerUrl(const USER::AuthenticatedUser& session, const std::string& path) {
    return "https://" + session.gameServer + "/api/" + std::to_string(session.airlineId) + path +
           "?access_token=" + session.access_token;
}

std::string refreshTokenUrl(const std::string& refreshToken) {
    return API_AP_Info::OAUTH_URL + "?client_id=" + API_AP_Info::CLIENT_ID +
           "&client_secret=" + API_AP_Info::CLIENT_SECRET + "&grant_type=refresh_token" +
           "&refresh_token=" + refreshToken;
}

namespace {

struct SharedRefresh {
    std::string refreshToken;
    std::weak_ptr<const API_Request::Core> exchange;
    bool done = false;
    API_Response response;

    // An expired handle counts as the end too, so an exchange destroyed without an answer does not
    // keep its waiters waiting.
    bool running() const { return !done && !exchange.expired(); }
};

std::shared_ptr<SharedRefresh>& inFlight() {
    static std::shared_ptr<SharedRefresh> current;
    return current;
}

std::function<bool()> settled(std::shared_ptr<SharedRefresh> refresh) {
    return [refresh] { return !refresh->running(); };
}

eng::Task WaitForRefresh(std::shared_ptr<SharedRefresh> refresh, API_Request::ActionDelegate callback) {
    co_await eng::until(settled(refresh));
    if (!refresh->done) co_return;  // the exchange was dropped with its owner: nothing to deliver
    const API_Response response = refresh->response;
    if (callback) callback(response, nullptr);
}

}  // namespace

void RequestRefreshToken(const std::string& refreshToken, eng::Component* context,
                         API_Request::ActionDelegate callback) {
    if (!context || context->destroyed() || !context->isActiveAndEnabled()) {
        Debug::LogWarning("RequestRefreshToken: the calling component is not active; nothing is sent");
        return;
    }
    auto& shared = inFlight();
    // A different token replaces the shared record: if A is running and B is asked for, B gets its
    // own exchange, while A's waiters keep A's record through their tasks.
    if (!shared || !shared->running() || shared->refreshToken != refreshToken) {
        shared = std::make_shared<SharedRefresh>();
        shared->refreshToken = refreshToken;
        eng::Component* owner = NewDeepLinkingManager::Instance;
        if (!owner || owner->destroyed() || !owner->isActiveAndEnabled()) owner = context;
        std::weak_ptr<SharedRefresh> weak = shared;
        auto settle = [weak](const API_Response& response, const API_Request::Hashtable*) {
            auto refresh = weak.lock();
            if (!refresh || refresh->done) return;  // a late answer after the time-out record
            refresh->response = response;
            refresh->done = true;
            // By now the slot may hold a record for another token; the comparison keeps an answer
            // for A from clearing B.
            if (inFlight() == refresh) inFlight().reset();
        };
        API_Request request(eng::HttpRequest::Get(refreshTokenUrl(refreshToken)), owner, settle);
        if (!request.sent()) {
            // Nothing was sent, so the slot is emptied and the callback is not called.
            shared.reset();
            return;
        }
        // The waiters hold the record, the exchange only a weak handle to it.
        shared->exchange = request.exchange();
    }
    context->startTask(WaitForRefresh(shared, std::move(callback)));
}

bool RefreshInFlight() { return inFlight() && inFlight()->running(); }

bool IsRefusal(const API_Response& response) {
    // The code alone is not enough: 401 counts only with state ERROR, and 503 with ERROR still
    // gives false.
    if (response.state != API_Response::State::ERROR) return false;
    const int code = response.responseCode;
    return code == 400 || code == 401 || code == 403;
}

void DeleteStoredSession(eng::Settings* settings) {
    if (settings && settings->HasKey(AuthKey)) settings->DeleteKey(AuthKey);
}

void InsertAccessTokens(USER::AuthenticatedUser& current, const USER::AuthenticatedUser& user) {
    current.access_token = user.access_token;
    current.expires_in = user.expires_in;
    // Copied even when the new record holds none, which replaces the current token;
    // Form::TokenAnswer is the check that requires the field.
    current.refresh_token = user.refresh_token;
    current.airlineId = user.airlineId;
    current.inGameDateTime = user.inGameDateTime;
    current.irlDateTime = user.irlDateTime;
}

void InsertAccessTokens(USER::AuthenticatedUser& current, const USER::AuthenticatedUser& user,
                        eng::Settings& settings) {
    InsertAccessTokens(current, user);
    // The merged record is written, not the answer, so fields such as gameServer stay in the
    // stored text.
    settings.SetString(AuthKey, current.toJson());
}

}  // namespace ServerApi
