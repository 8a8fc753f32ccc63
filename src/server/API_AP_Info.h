#pragma once
// The server API's fixed values. The addresses, the client credentials, the request signing
// value and the game servers a session may name are settings ("server.authentificationUrl",
// "server.clientId", "server.clientSecret", "server.requestSigningValue",
// "server.allowedGameServers"), read by configure().
#include <array>
#include <string>
#include <vector>

namespace eng {
class Config;
}

class API_AP_Info {
public:
    static std::string AUTHENTIFICATION_URL;  // "https://host", no path
    static std::string OAUTH_URL;             // AUTHENTIFICATION_URL + "/oauth/v2/token"
    static std::string CLIENT_ID;
    static std::string CLIENT_SECRET;
    // Mixed into the "hash" field of the template and shop forms; devserver checks it with the
    // same shipped value.
    static std::string REQUEST_SIGNING_VALUE;
    // Hosts a session's game server may be besides the authentication server's, each with its
    // subdomains (development: devserver's loopback names).
    static std::vector<std::string> ALLOWED_GAME_SERVERS;

    // Device-model codes that get the tablet resolution at start-up.
    static constexpr std::array<const char*, 16> ForcedTablet = {
        "T719N", "T710", "T715", "T813N", "T819N", "T810", "T815N", "T817W",
        "T719",  "T813", "T815", "T820",  "T825",  "T819Y", "T713", "T819"};

    static void configure(const eng::Config& config);
    static void configure(std::string authentificationUrl, std::string clientId, std::string clientSecret);

    // Whether a session may send the app's requests to `gameServer` ("host" or "host:port"): its
    // host is the authentication server's host or one of ALLOWED_GAME_SERVERS, or a subdomain of
    // one of them that is a name (an address has no subdomains). The port is not looked at.
    static bool IsAllowedGameServer(const std::string& gameServer);
};
