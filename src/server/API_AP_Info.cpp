/*
 * Holds the server settings as process-wide statics and decides which game server hosts a session
 * may name. configure() has to run first, since the check compares against the authentication URL
 * and the list it fills. Both sides of a comparison go through hostOf, so case, port and one final
 * dot make no difference.
 */
#include "API_AP_Info.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/config.h"

std::string API_AP_Info::AUTHENTIFICATION_URL;
std::string API_AP_Info::OAUTH_URL;
std::string API_AP_Info::CLIENT_ID;
std::string API_AP_Info::CLIENT_SECRET;
std::string API_AP_Info::REQUEST_SIGNING_VALUE;
std::vector<std::string> API_AP_Info::ALLOWED_GAME_SERVERS;

void API_AP_Info::configure(const eng::Config& config) {
    configure(config.string("server.authentificationUrl"), config.string("server.clientId"),
              config.string("server.clientSecret"));
    REQUEST_SIGNING_VALUE = config.string("server.requestSigningValue");
    // Cleared first, so configuring again without the key leaves no hosts from the earlier call. A
    // list that cannot be read throws with the other settings already replaced.
    ALLOWED_GAME_SERVERS.clear();
    if (config.has("server.allowedGameServers")) {
        auto hosts = config.getStrings("server.allowedGameServers");
        if (!hosts) throw std::runtime_error(hosts.error());
        ALLOWED_GAME_SERVERS = std::move(*hosts);
    }
}

void API_AP_Info::configure(std::string authentificationUrl, std::string clientId, std::string clientSecret) {
    while (!authentificationUrl.empty() && authentificationUrl.back() == '/') authentificationUrl.pop_back();
    AUTHENTIFICATION_URL = std::move(authentificationUrl);
    // Built after the trailing slashes are dropped, or the path would begin with a double slash.
    OAUTH_URL = AUTHENTIFICATION_URL + "/oauth/v2/token";
    CLIENT_ID = std::move(clientId);
    CLIENT_SECRET = std::move(clientSecret);
}

namespace {

// The host of "host", "host:port", "[v6]:port" or a URL's authority, lower case, without a final dot.
std::string hostOf(std::string text) {
    // The scheme goes before the cut at "/", which would otherwise stop at the scheme's own
    // slashes.
    if (auto scheme = text.find("://"); scheme != std::string::npos) text = text.substr(scheme + 3);
    text = text.substr(0, text.find_first_of("/?#"));
    if (auto at = text.rfind('@'); at != std::string::npos) text = text.substr(at + 1);
    std::string host;
    if (!text.empty() && text[0] == '[') {
        // An IPv6 host keeps its brackets, by which isAddress knows it; without a closing one the
        // host is empty and gets refused.
        const auto close = text.find(']');
        host = close == std::string::npos ? std::string() : text.substr(0, close + 1);
    } else {
        host = text.substr(0, text.find(':'));
    }
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!host.empty() && host.back() == '.') host.pop_back();
    return host;
}

// "127.0.0.1" and "[::1]": an address, which has no subdomains ("evil.127.0.0.1" is a name).
bool isAddress(const std::string& host) {
    if (!host.empty() && host[0] == '[') return true;
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

bool coveredBy(const std::string& host, const std::string& allowed) {
    // Without this an empty entry would cover a host still ending in a dot, such as "a." left from
    // "a..".
    if (allowed.empty()) return false;
    if (host == allowed) return true;
    // For allowed "b.c", "a.b.c" passes: 5 > 4, the last 3 characters match and host[1] is the
    // dot. "xxb.c" fails on that dot. The size test also keeps the index in range.
    return !isAddress(allowed) && host.size() > allowed.size() + 1 &&
           host.compare(host.size() - allowed.size(), allowed.size(), allowed) == 0 &&
           host[host.size() - allowed.size() - 1] == '.';
}

}  // namespace

bool API_AP_Info::IsAllowedGameServer(const std::string& gameServer) {
    // Nothing that could change the URLs built from it: a path, a query, a user.
    const bool plain = std::all_of(gameServer.begin(), gameServer.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
    if (!plain) return false;
    const std::string host = hostOf(gameServer);
    if (host.empty()) return false;
    if (coveredBy(host, hostOf(AUTHENTIFICATION_URL))) return true;
    return std::any_of(ALLOWED_GAME_SERVERS.begin(), ALLOWED_GAME_SERVERS.end(),
                       [&](const std::string& allowed) { return coveredBy(host, hostOf(allowed)); });
}
