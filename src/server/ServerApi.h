#pragma once
// Addressing of game-server calls and the token refresh shared by every caller.
#include <optional>
#include <string>

#include "API_Request.h"
#include "UserRecords.h"

namespace eng {
class Settings;
}

namespace ServerApi {

// "https://" + gameServer + "/api/" + airlineId + path + "?access_token=" + access_token; values
// are inserted as they are. `path` may end in an identifier ("/painter/template/update/" + id).
std::string gameServerUrl(const USER::AuthenticatedUser& session, const std::string& path);

// OAUTH_URL + "?client_id=…&client_secret=…&grant_type=refresh_token&refresh_token=…", in that order.
std::string refreshTokenUrl(const std::string& refreshToken);

// Sends the refresh request (GET, no body, no extra headers) on `context`.
void RequestRefreshToken(const std::string& refreshToken, eng::Component* context,
                         API_Request::ActionDelegate callback);

// The merge of a refreshed record: access_token, expires_in, refresh_token, airlineId,
// inGameDateTime and irlDateTime are copied; every other field of `current` stays.
void InsertAccessTokens(USER::AuthenticatedUser& current, const USER::AuthenticatedUser& user);
// The merge, then the session written under "authUser".
void InsertAccessTokens(USER::AuthenticatedUser& current, const USER::AuthenticatedUser& user,
                        eng::Settings& settings);

inline constexpr const char* AuthKey = "authUser";

}  // namespace ServerApi
