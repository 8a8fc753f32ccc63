/*
 * Plain records that carry the server's JSON answers field by field. Each record's visit hands a
 * visitor pairs of JSON key and field reference, and a nested record brings a visit of its own.
 * Endpoint answers derive from GLOBAL::BaseMessage and pass its fields on with visitBase before
 * their own, which puts both sets of keys on one level. The session form at the web page's side is
 * read by NewDeepLinkingManager::setPainterToken, which copies it into the signed-in user. Fields
 * start at zero, false or empty and keep that value until something writes them.
 */
#pragma once
// Answers of the catalogue endpoints and the session form a hosting web page hands over.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "GlobalRecords.h"
#include "platform/result.h"

// One aircraft model the painter offers ("/painter/model").
struct Aircraft {
    std::string name;
    std::string brand;
    std::string rangeType;  // "CC", "MC", "LC" or "CG"
    int year = 0;
    bool classic = false;
    int aircraftId = 0;
    bool isPossessed = false;
    std::string image;
    std::string mask;
    std::string preview;

    // The quoted keys are the JSON names and must keep the server's spelling; a member may be
    // renamed as long as its key stays. The references are not const, so a visitor can write
    // through them.
    template <class V>
    void visit(V& v) {
        v("name", name);
        v("brand", brand);
        v("rangeType", rangeType);
        v("year", year);
        v("classic", classic);
        v("aircraftId", aircraftId);
        v("isPossessed", isPossessed);
        v("image", image);
        v("mask", mask);
        v("preview", preview);
    }
};

struct AircraftList : GLOBAL::BaseMessage {
    std::vector<Aircraft> modelList;
    std::string cloudFrontUrl;

    template <class V>
    void visit(V& v) {
        // This visit hides the one in BaseMessage, so without this call a visitor would not see
        // status, errorCode, the dates or the paging block.
        visitBase(v);
        v("modelList", modelList);
        v("cloudFrontUrl", cloudFrontUrl);
    }
};

namespace PLANES {

struct models {
    int id = 0;
    std::string name;
    int range = 0;
    int speed = 0;
    int category = 0;

    template <class V>
    void visit(V& v) {
        v("id", id);
        v("name", name);
        v("range", range);
        v("speed", speed);
        v("category", category);
    }
};

struct LoadPlanesModelsResult : GLOBAL::BaseMessage {
    // The member takes the name of its element type, hence the qualified PLANES::models;
    // unqualified, the name would change its meaning inside the class, which C++ does not allow.
    std::vector<PLANES::models> models;

    template <class V>
    void visit(V& v) {
        visitBase(v);
        v("models", models);
    }
};

}  // namespace PLANES

namespace DATAS {

struct Datas {
    int templateCount = 0, templateCountMax = 0, skinCount = 0, skinCountMax = 0;

    template <class V>
    void visit(V& v) {
        v("templateCount", templateCount);
        v("templateCountMax", templateCountMax);
        v("skinCount", skinCount);
        v("skinCountMax", skinCountMax);
    }
};

struct AP_JSON_DATA : GLOBAL::BaseMessage {
    Datas painterData;

    template <class V>
    void visit(V& v) {
        visitBase(v);
        v("painterData", painterData);
    }
};

}  // namespace DATAS

namespace AIRLINE {

struct FlightsSince {
    int flightsCount = 0, paxCarried = 0, payloadCarried = 0, nbOfIncident = 0;
    std::string flightsBenefSince;
    GLOBAL::DateTime sinceWhen;

    template <class V>
    void visit(V& v) {
        v("flightsCount", flightsCount);
        v("paxCarried", paxCarried);
        v("payloadCarried", payloadCarried);
        v("nbOfIncident", nbOfIncident);
        v("flightsBenefSince", flightsBenefSince);
        v("sinceWhen", sinceWhen);
    }
};

struct PassengerStats {
    int fun = 0, attractivity = 0, punctuality = 0, security = 0, comfort = 0, auxiliary = 0, fee = 0;

    // Callers get the values by position, so the order is part of the contract: index 0 is fun, 1
    // is attractivity, 2 is punctuality, up to 6 for fee. A new statistic needs the array size
    // raised as well.
    std::array<int, 7> GetValues() const { return {fun, attractivity, punctuality, security, comfort, auxiliary, fee}; }

    template <class V>
    void visit(V& v) {
        v("fun", fun);
        v("attractivity", attractivity);
        v("punctuality", punctuality);
        v("security", security);
        v("comfort", comfort);
        v("auxiliary", auxiliary);
        v("fee", fee);
    }
};

struct CargoStats {
    int delivery = 0, attractivity = 0;

    // Position 1 is attractivity here as in PassengerStats, but position 0 is delivery, so the two
    // arrays cannot share one table of labels.
    std::array<int, 2> GetValues() const { return {delivery, attractivity}; }

    template <class V>
    void visit(V& v) {
        v("delivery", delivery);
        v("attractivity", attractivity);
    }
};

struct Alliance {
    int id = 0;
    std::string name;
    int rank = 0;

    template <class V>
    void visit(V& v) {
        v("id", id);
        v("name", name);
        v("rank", rank);
    }
};

// Distinct from the global Aircraft above, which describes a model offered in the painter: inside
// this namespace the plain name means this one, and code outside has to qualify it.
struct Aircraft {
    int id = 0;
    std::string model;
    int count = 0, category = 0;

    template <class V>
    void visit(V& v) {
        v("id", id);
        v("model", model);
        v("count", count);
        v("category", category);
    }
};

struct AircraftProfile {
    int id = 0;
    std::string filePath;
    AIRLINE::Aircraft aircraft;

    template <class V>
    void visit(V& v) {
        v("id", id);
        v("filePath", filePath);
        v("aircraft", aircraft);
    }
};

struct Fleet {
    int count = 0;
    // A list, despite its singular name. count arrives as a field of its own, and nothing here
    // ties it to the size of this vector.
    std::vector<AircraftProfile> profile;

    template <class V>
    void visit(V& v) {
        v("count", count);
        v("profile", profile);
    }
};

struct Hub {
    int count = 0;

    template <class V>
    void visit(V& v) {
        v("count", count);
    }
};

struct Line {
    int count = 0;

    template <class V>
    void visit(V& v) {
        v("count", count);
    }
};

// Follows the JSON's nesting, where each count is wrapped in an object: a network of 3 hubs and 12
// lines is hub.count 3 and line.count 12.
struct Network {
    Hub hub;
    Line line;

    template <class V>
    void visit(V& v) {
        v("hub", hub);
        v("line", line);
    }
};

struct Airport {
    int id = 0;
    std::string iata, latitude, longitude;

    template <class V>
    void visit(V& v) {
        v("id", id);
        v("iata", iata);
        v("latitude", latitude);
        v("longitude", longitude);
    }
};

struct Airports {
    Airport start, end;

    template <class V>
    void visit(V& v) {
        v("start", start);
        v("end", end);
    }
};

struct Flights {
    int id = 0;
    Airports airports;

    template <class V>
    void visit(V& v) {
        v("id", id);
        v("airports", airports);
    }
};

struct Profile {
    int id = 0;
    std::string name;
    int stars = 0;
    bool hasNewStar = false;
    std::string pseudo, secretary, logoPath;
    bool hasCargo = false;
    std::string picture, secretaryPicture;
    int rank = 0, maxRank = 0;
    std::int64_t money = 0;
    std::string description;
    std::int64_t valorization = 0;
    FlightsSince flightsSince;
    PassengerStats passengerStats;
    CargoStats cargoStats;
    Alliance alliance;
    GLOBAL::DateTime createdAt;
    Fleet fleet;
    Network network;
    std::int64_t structuralProfit = 0;
    std::int64_t flightsCa = 0;
    // Holds Flights entries, each with its two airports; the mere number of lines is in
    // network.line.count.
    std::vector<Flights> lines;

    template <class V>
    void visit(V& v) {
        v("id", id);
        v("name", name);
        v("stars", stars);
        v("hasNewStar", hasNewStar);
        v("pseudo", pseudo);
        v("secretary", secretary);
        v("logoPath", logoPath);
        v("hasCargo", hasCargo);
        v("picture", picture);
        v("secretaryPicture", secretaryPicture);
        v("rank", rank);
        v("maxRank", maxRank);
        v("money", money);
        v("description", description);
        v("valorization", valorization);
        v("flightsSince", flightsSince);
        v("passengerStats", passengerStats);
        v("cargoStats", cargoStats);
        v("alliance", alliance);
        v("createdAt", createdAt);
        v("fleet", fleet);
        v("network", network);
        v("structuralProfit", structuralProfit);
        v("flightsCa", flightsCa);
        v("lines", lines);
    }
};

struct Airline : GLOBAL::BaseMessage {
    Profile profile;

    template <class V>
    void visit(V& v) {
        visitBase(v);
        v("profile", profile);
    }
};

}  // namespace AIRLINE

namespace userWEBGL {

// A session under other key names: token here is access_token in the signed-in user, refreshToken
// is refresh_token and expiresIn is expires_in. setPainterToken does that mapping by hand, so a
// field added here reaches the user only when it is copied there too; expiresAt, for one, is not
// copied.
struct API_JSON_UserWebGL : GLOBAL::BaseMessage {
    int airlineId = 0;
    std::string gameServer, token, refreshToken;
    int expiresAt = 0, expiresIn = 0;

    template <class V>
    void visit(V& v) {
        visitBase(v);
        v("airlineId", airlineId);
        v("gameServer", gameServer);
        v("token", token);
        v("refreshToken", refreshToken);
        v("expiresAt", expiresAt);
        v("expiresIn", expiresIn);
    }
};

}  // namespace userWEBGL

namespace TEMPLATE {

struct Template {
    int id = 0;
    std::string name;      // livery name + "_cloud_" + aircraft name
    std::string template_; // "template": the zip file's path below the file server base URL
    std::string preview;   // the preview PNG's path below the same base

    template <class V>
    void visit(V& v) {
        v("id", id);
        v("name", name);
        // The key is the word template, which C++ reserves, hence the member's trailing
        // underscore.
        v("template", template_);
        v("preview", preview);
    }
};

struct LoadTemplatesResult : GLOBAL::BaseMessage {
    std::vector<Template> templates;  // in the server's order

    template <class V>
    void visit(V& v) {
        visitBase(v);
        v("templates", templates);
    }
};

}  // namespace TEMPLATE
