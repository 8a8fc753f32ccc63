#pragma once
// The stand-in's state: issued tokens (shared by the server and --login-link runs through a file
// under a lock), the seeded airline and the catalogue drawn by the asset generator.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"

struct Grant {
    std::string accessToken, refreshToken;
    int airlineId = 0;
    std::int64_t issuedAt = 0;   // Unix seconds
    int expiresIn = 0;
    std::string locale = "en";   // the player's game language, kept across refreshes
};

class TokenStore {
public:
    explicit TokenStore(std::filesystem::path stateDir) : dir_(std::move(stateDir)) {}

    // A fresh access/refresh pair, issued `issuedAgo` seconds in the past.
    eng::Result<Grant> issue(int airlineId, int lifetime, std::int64_t issuedAgo = 0, const std::string& locale = "en");
    // The refresh token is used up; a new pair replaces it. None when the token is unknown.
    std::optional<Grant> refresh(const std::string& refreshToken, int lifetime);
    // The grant of a live access token; none when unknown or expired.
    std::optional<Grant> access(const std::string& accessToken);

private:
    template <class F>
    auto locked(F&& f);
    std::filesystem::path dir_;
};

struct CatalogueModel {
    int id = 0;
    std::string name, brand, rangeType;
    int year = 0;
    bool classic = false;
    int pictureOf = 0;  // the drawn model (AircraftFullData/<id>/) whose pictures it is shown with
};

struct Seed {
    int airlineId = 4242;
    std::string airlineName = "Dapple Test Airways";
    std::vector<CatalogueModel> models;
    std::vector<int> owned;  // model ids the airline owns
    std::filesystem::path contentDir;  // the folder holding AircraftFullData/
};

// The seeded airline and its catalogue; `models` > 0 makes the catalogue that many models long.
eng::Result<Seed> loadSeed(const std::filesystem::path& assetDir, int models = 0);
// Models beyond the drawn ones, each shown with the pictures of a drawn model of its kind.
void addCatalogueModels(Seed& seed);
// The first `count` models, or more series of them up to `count` (nothing for 0).
void seedModelCount(Seed& seed, int count);

// "2020-12-16 09:09:33.000000" for a Unix time, UTC.
std::string serverDate(std::int64_t unixSeconds);
nlohmann::ordered_json dateRecord(std::int64_t unixSeconds);
std::int64_t unixNow();
std::string randomToken();
std::string base64(const std::string& bytes);
bool sameSecret(const std::string& a, const std::string& b);

// The whole session record: what the game hands the app, and the token endpoint's answer.
nlohmann::ordered_json sessionRecord(const Grant& g, const std::string& gameServer);
