/*
 * Fills the static server settings from the configuration; both URLs come from one setting, so
 * they share a host.
 */
#include "API_AP_Info.h"

#include "platform/config.h"

std::string API_AP_Info::AUTHENTIFICATION_URL;
std::string API_AP_Info::OAUTH_URL;
std::string API_AP_Info::CLIENT_ID;
std::string API_AP_Info::CLIENT_SECRET;
std::string API_AP_Info::REQUEST_SIGNING_VALUE;

void API_AP_Info::configure(const eng::Config& config) {
    configure(config.string("server.authentificationUrl"), config.string("server.clientId"),
              config.string("server.clientSecret"));
    REQUEST_SIGNING_VALUE = config.string("server.requestSigningValue");
}

// Trailing slashes are cut first, since OAUTH_URL appends a path that starts with one. This
// overload leaves REQUEST_SIGNING_VALUE as it was.
void API_AP_Info::configure(std::string authentificationUrl, std::string clientId, std::string clientSecret) {
    while (!authentificationUrl.empty() && authentificationUrl.back() == '/') authentificationUrl.pop_back();
    AUTHENTIFICATION_URL = std::move(authentificationUrl);
    OAUTH_URL = AUTHENTIFICATION_URL + "/oauth/v2/token";
    CLIENT_ID = std::move(clientId);
    CLIENT_SECRET = std::move(clientSecret);
}
