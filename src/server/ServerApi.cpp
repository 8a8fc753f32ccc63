#include "ServerApi.h"

#include "API_AP_Info.h"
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

void RequestRefreshToken(const std::string& refreshToken, eng::Component* context,
                         API_Request::ActionDelegate callback) {
    API_Request(eng::HttpRequest::Get(refreshTokenUrl(refreshToken)), context, std::move(callback));
}

void InsertAccessTokens(USER::AuthenticatedUser& current, const USER::AuthenticatedUser& user) {
    current.access_token = user.access_token;
    current.expires_in = user.expires_in;
    current.refresh_token = user.refresh_token;
    current.airlineId = user.airlineId;
    current.inGameDateTime = user.inGameDateTime;
    current.irlDateTime = user.irlDateTime;
}

void InsertAccessTokens(USER::AuthenticatedUser& current, const USER::AuthenticatedUser& user,
                        eng::Settings& settings) {
    InsertAccessTokens(current, user);
    settings.SetString(AuthKey, current.toJson());
}

}  // namespace ServerApi
