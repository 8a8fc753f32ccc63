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

// The refresh request (GET, no body, no extra headers). One refresh at a time: a caller whose
// token is already being refreshed waits on that exchange instead of sending another (a server
// that rotates refresh tokens would refuse the second, and the session would be lost). The
// exchange runs on the long-lived boot manager when there is one, else on `context`; the answer
// reaches every waiter one frame after it arrived, on the waiter's own `context` (a waiter whose
// component is gone is not called).
void RequestRefreshToken(const std::string& refreshToken, eng::Component* context,
                         API_Request::ActionDelegate callback);
// Whether a refresh is being waited for (tests and the boot screen's state).
bool RefreshInFlight();

// Whether a refresh answer says the refresh token itself was refused (400, 401, 403): only then
// is a session given up. Time-outs (408), no answer, 5xx and the rest keep it.
bool IsRefusal(const API_Response& response);

// Removes the stored session ("authUser"), if there is one.
void DeleteStoredSession(eng::Settings* settings);

// The merge of a refreshed record: access_token, expires_in, refresh_token, airlineId,
// inGameDateTime and irlDateTime are copied; every other field of `current` stays.
void InsertAccessTokens(USER::AuthenticatedUser& current, const USER::AuthenticatedUser& user);
// The merge, then the session written under "authUser".
void InsertAccessTokens(USER::AuthenticatedUser& current, const USER::AuthenticatedUser& user,
                        eng::Settings& settings);

inline constexpr const char* AuthKey = "authUser";

}  // namespace ServerApi
