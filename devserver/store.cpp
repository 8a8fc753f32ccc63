/*
 * Keeps bearer tokens in a JSON file, builds the aircraft catalogue from asset files, and shapes
 * the JSON records sent to clients. The token methods hand a lambda to locked(), which reads the
 * document, runs the lambda on it and writes back what changed, so no token is held in memory
 * between calls. issue() and refresh() both make their pair through newGrant(), and a Grant from
 * either carries what sessionRecord() needs. loadSeed() is independent of the tokens.
 */
#include "store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/files.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::int64_t unixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string serverDate(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[40];
    // The fraction is a literal because the input counts whole seconds.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S.000000", &tm);
    return buf;
}

nlohmann::ordered_json dateRecord(std::int64_t t) {
    return {{"date", serverDate(t)}, {"timezone_type", 3}, {"timezone", "UTC"}};
}

std::string randomToken() {
    unsigned char b[32];
    RAND_bytes(b, sizeof b);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        // High half first, so byte 0xAF becomes "af" and 32 bytes give 64 digits.
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

std::string base64(const std::string& bytes) {
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // appends: 4 bytes need 8 + 1. The resize below drops the NUL again.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

bool sameSecret(const std::string& a, const std::string& b) {
    // The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both. Its
    // running time does not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// ---- tokens ----

template <class F>
auto TokenStore::locked(F&& f) {
    // The lock spans the read, the change and the write, so two callers cannot overwrite each
    // other's tokens. Each call opens its own descriptor, so flock also keeps threads of one
    // process apart.
    int lock = ::open((dir_ / "tokens.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    Json doc = Json::object();
    if (auto text = eng::readTextFile(dir_ / "tokens.json"); text) {
        // With exceptions off, broken JSON yields a discarded value, which is not an object, so
        // the store starts empty.
        doc = Json::parse(*text, nullptr, false);
        if (!doc.is_object()) doc = Json::object();
    }
    if (!doc.contains("access")) doc["access"] = Json::object();
    if (!doc.contains("refresh")) doc["refresh"] = Json::object();
    // Taken after the two tables are ensured, so a mere lookup compares equal and writes nothing.
    const std::string before = doc.dump();
    auto result = f(doc);
    if (doc.dump() != before) (void)eng::writeFileAtomic(dir_ / "tokens.json", doc.dump(1));
    if (lock >= 0) ::close(lock);
    return result;
}

namespace {

// Call only from within locked(), since it edits the document that is about to be saved.
Grant newGrant(Json& doc, int airlineId, int lifetime, std::int64_t issuedAt, const std::string& locale) {
    Grant g{randomToken(), randomToken(), airlineId, issuedAt, lifetime, locale};
    doc["access"][g.accessToken] = {{"airlineId", airlineId}, {"expiresAt", issuedAt + lifetime},
                                    {"issuedAt", issuedAt}, {"expiresIn", lifetime}};
    doc["refresh"][g.refreshToken] = {{"airlineId", airlineId}, {"locale", locale}};
    // Forget access tokens that ran out long ago.
    const std::int64_t now = unixNow();
    for (auto it = doc["access"].begin(); it != doc["access"].end();) {
        // Entries stay for a day past expiry, though access() already refuses them. With a
        // lifetime of 3600 and an issue time 100000 seconds back, expiry is 96400 seconds ago, so
        // the new entry goes at once while its refresh token stays.
        if (it.value().value("expiresAt", std::int64_t{0}) < now - 86400) it = doc["access"].erase(it);
        else ++it;
    }
    return g;
}

}  // namespace

eng::Result<Grant> TokenStore::issue(int airlineId, int lifetime, std::int64_t issuedAgo, const std::string& locale) {
    return locked([&](Json& doc) {
        return eng::Result<Grant>(newGrant(doc, airlineId, lifetime, unixNow() - issuedAgo, locale));
    });
}

std::optional<Grant> TokenStore::refresh(const std::string& refreshToken, int lifetime) {
    return locked([&](Json& doc) -> std::optional<Grant> {
        auto it = doc["refresh"].find(refreshToken);
        if (refreshToken.empty() || it == doc["refresh"].end()) return std::nullopt;
        const int airline = it.value().value("airlineId", 0);
        const std::string locale = it.value().value("locale", "en");
        // Airline and locale are copied out first, as erasing invalidates the iterator.
        doc["refresh"].erase(it);
        return newGrant(doc, airline, lifetime, unixNow(), locale);
    });
}

std::optional<Grant> TokenStore::access(const std::string& accessToken) {
    return locked([&](Json& doc) -> std::optional<Grant> {
        auto it = doc["access"].find(accessToken);
        if (accessToken.empty() || it == doc["access"].end()) return std::nullopt;
        // A token still counts during the very second it expires.
        if (it.value().value("expiresAt", std::int64_t{0}) < unixNow()) return std::nullopt;
        // The refresh token stays empty and the locale keeps its default, since the access table
        // holds neither.
        Grant g;
        g.accessToken = accessToken;
        g.airlineId = it.value().value("airlineId", 0);
        g.issuedAt = it.value().value("issuedAt", std::int64_t{0});
        g.expiresIn = it.value().value("expiresIn", 0);
        return g;
    });
}

// ---- catalogue ----

eng::Result<Seed> loadSeed(const fs::path& assetDir, int models) {
    Seed seed;
    seed.contentDir = assetDir;
    auto index = eng::readTextFile(assetDir / "AircraftFullData" / "index.json");
    if (!index) return eng::Error{"no built-in catalogue in " + assetDir.string() + " (build the assets first)"};
    Json ids = Json::parse(*index, nullptr, false);
    // On a missing key, ids["ids"] inserts null, which fails the array test too.
    if (!ids.is_object() || !ids["ids"].is_array()) return eng::Error{"the catalogue index is not readable"};
    for (const auto& id : ids["ids"]) {
        if (!id.is_number_integer()) continue;
        const int n = id.get<int>();
        auto text = eng::readTextFile(assetDir / "AircraftFullData" / std::to_string(n) / "data.json");
        // A model without readable data is skipped; only a bad index fails the whole load.
        if (!text) continue;
        Json d = Json::parse(*text, nullptr, false);
        if (!d.is_object()) continue;
        CatalogueModel m;
        m.id = n;
        m.name = d.value("name", "");
        m.brand = d.value("brand", "");
        m.rangeType = d.value("rangeType", "");
        m.year = d.value("year", 0);
        m.classic = d.value("classic", false);
        m.pictureOf = n;
        seed.models.push_back(m);
    }
    addCatalogueModels(seed);
    seedModelCount(seed, models);
    // The airline owns every other model, so the catalogue shows both kinds.
    for (size_t i = 0; i < seed.models.size(); i += 2) seed.owned.push_back(seed.models[i].id);
    return seed;
}

// ---- records ----

nlohmann::ordered_json sessionRecord(const Grant& g, const std::string& gameServer) {
    nlohmann::ordered_json j;
    j["status"] = 200;
    j["errorCode"] = 0;
    j["message"] = "";
    j["scriptDateTime"] = dateRecord(g.issuedAt);
    j["inGameDateTime"] = dateRecord(g.issuedAt + 86400 * 365);
    j["irlDateTime"] = dateRecord(g.issuedAt);
    j["access_token"] = g.accessToken;
    j["expires_in"] = g.expiresIn;
    j["token_type"] = "bearer";
    j["scope"] = "user";
    j["refresh_token"] = g.refreshToken;
    j["airlineId"] = g.airlineId;
    j["premium"] = {{"status", 0}, {"limitDate", dateRecord(g.issuedAt)}};
    j["locale"] = g.locale;
    j["gameServer"] = gameServer;
    j["version"] = "devserver";
    // Drawn anew on each call, so two records of one grant differ here.
    j["sessionId"] = randomToken().substr(0, 16);
    j["isLockout"] = false;
    j["multiplier"] = 1;
    j["rules"] = {{"maintenance", {{"minMark", 0}, {"maxMark", 0}}}, {"dateEndSpeedGame", dateRecord(g.issuedAt)}};
    return j;
}
