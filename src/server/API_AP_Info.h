#pragma once
// The server API's fixed values. The addresses and the client credentials are settings
// ("server.authentificationUrl", "server.clientId", "server.clientSecret"), read by configure().
#include <array>
#include <string>

namespace eng {
class Config;
}

class API_AP_Info {
public:
    static std::string AUTHENTIFICATION_URL;  // "https://host", no path
    static std::string OAUTH_URL;             // AUTHENTIFICATION_URL + "/oauth/v2/token"
    static std::string CLIENT_ID;
    static std::string CLIENT_SECRET;

    // Device-model codes that get the tablet resolution at start-up.
    static constexpr std::array<const char*, 16> ForcedTablet = {
        "T719N", "T710", "T715", "T813N", "T819N", "T810", "T815N", "T817W",
        "T719",  "T813", "T815", "T820",  "T825",  "T819Y", "T713", "T819"};

    static void configure(const eng::Config& config);
    static void configure(std::string authentificationUrl, std::string clientId, std::string clientSecret);
};
