/*
 * Checks how the records exchanged with the server are read from JSON, validated, merged and
 * written back, and how request addresses are built from them. Most session tests start from the
 * shared kSession text, parse it and change one thing. Two ways of reading are compared: fromJson
 * is lenient and keeps defaults, while readChecked refuses anything that does not make up a usable
 * session or token answer. The address and host tests work on the static members of API_AP_Info,
 * so configure has to run before the calls that depend on it, and what a test leaves there
 * outlives it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/config.h"
#include "platform/settings.h"
#include "server/API_AP_Info.h"
#include "server/ApiRecords.h"
#include "server/ServerApi.h"
#include "server/UserRecords.h"
#include "server/json_record.h"

namespace {

// Has to remain a valid session in both checked forms, because several tests dereference the parse
// result directly. The values are chosen to differ from the defaults where that matters, such as
// multiplier 7 against a default of 1. futureKey stands for a key the records do not know, and
// keys such as paging and version are left out on purpose.
const char* kSession = R"({
  "status": 200, "errorCode": 0, "message": "ok", "futureKey": {"a": 1},
  "irlDateTime": {"date": "2020-12-16 09:09:33.000000", "timezone_type": 3, "timezone": "UTC"},
  "access_token": "tok", "expires_in": 3600, "token_type": "bearer", "scope": "user",
  "refresh_token": "ref", "airlineId": 42, "premium": {"status": 1},
  "locale": "fr", "gameServer": "game.example:8443", "multiplier": 7,
  "rules": {"maintenance": {"minMark": 2, "maxMark": 9}}
})";

// Takes ordered_json because it keeps the keys in the order of the text. Plain nlohmann::json
// sorts them by name, which would make the order checks below meaningless.
std::vector<std::string> keysOf(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

TEST(SessionRecord, ReadsLenientlyAndKeepsDefaults) {
    auto user = USER::AuthenticatedUser::fromJson(kSession);
    ASSERT_TRUE(user.ok()) << user.error();
    EXPECT_EQ(user->status, 200);
    EXPECT_EQ(user->access_token, "tok");
    EXPECT_EQ(user->refresh_token, std::optional<std::string>("ref"));
    EXPECT_EQ(user->airlineId, 42);
    EXPECT_EQ(user->multiplier, 7);
    EXPECT_EQ(user->rules.maintenance.maxMark, 9);
    EXPECT_EQ(user->irlDateTime.timezone_type, 3);
    EXPECT_EQ(user->premium.status, 1);

    auto empty = USER::AuthenticatedUser::fromJson(R"({"expires_in": "soon", "isLockout": 1, "airlineId": 5.0})");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->multiplier, 1);
    EXPECT_FALSE(empty->refresh_token.has_value());
    EXPECT_EQ(empty->expires_in, 0);     // wrong kind keeps the default
    // The number 1 is not taken as a bool, so the field stays false.
    EXPECT_FALSE(empty->isLockout);
    EXPECT_EQ(empty->airlineId, 5);      // a whole number written as a float is still read

    // Lenient reading still needs a complete JSON object at the top: a valid array, a cut-off
    // object and empty text all fail.
    EXPECT_FALSE(USER::AuthenticatedUser::fromJson("[1,2]").ok());
    EXPECT_FALSE(USER::AuthenticatedUser::fromJson("{\"access_token\": ").ok());
    EXPECT_FALSE(USER::AuthenticatedUser::fromJson("").ok());
}

TEST(SessionRecord, WritesEveryFieldInOrderBaseFirstAndReadsBack) {
    auto user = *USER::AuthenticatedUser::fromJson(kSession);
    // Emptied so that the output shows how an optional without a value is written: the key stays,
    // with null.
    user.refresh_token.reset();
    auto j = nlohmann::ordered_json::parse(user.toJson());
    // Keys missing from kSession, such as paging and version, are written too, whereas the unknown
    // futureKey is dropped on the way through the record.
    const std::vector<std::string> expected = {
        "status", "errorCode", "message", "fullErrorMessage", "scriptDateTime", "inGameDateTime", "irlDateTime",
        "paging", "access_token", "expires_in", "token_type", "scope", "refresh_token", "airlineId", "premium",
        "locale", "gameServer", "version", "sessionId", "isLockout", "multiplier", "rules"};
    EXPECT_EQ(keysOf(j), expected);
    // On a non-const object, operator[] inserts null for a missing key, so this check proves
    // something only together with the key comparison above, which shows that refresh_token was
    // really written.
    EXPECT_TRUE(j["refresh_token"].is_null());
    EXPECT_EQ(keysOf(j["paging"]).size(), 16u);
    EXPECT_EQ(keysOf(j["paging"]).front(), "last");
    EXPECT_EQ(keysOf(j["rules"]), (std::vector<std::string>{"maintenance", "dateEndSpeedGame"}));

    auto again = USER::AuthenticatedUser::fromJson(user.toJson());
    ASSERT_TRUE(again.ok());
    // Comparing the texts covers all written fields at once: reading and writing again must change
    // nothing.
    EXPECT_EQ(again->toJson(), user.toJson());
    // The null reads back as no value, not as an empty string.
    EXPECT_FALSE(again->refresh_token.has_value());
    EXPECT_EQ(again->irlDateTime.date, "2020-12-16 09:09:33.000000");
}

TEST(SessionRecord, IrlDateParsesAsUtcAndMissingDateFails) {
    auto user = *USER::AuthenticatedUser::fromJson(kSession);
    auto d = user.GetIrlDateTime();
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(*d, DappleTool::makeDate(2020, 12, 16, 9, 9, 33));
    // A user without any server answer gives an error here rather than some default date that
    // could pass for a real one.
    EXPECT_FALSE(USER::AuthenticatedUser{}.GetIrlDateTime().ok());
}

TEST(ServerApiUrls, GameServerAddressingAsGiven) {
    USER::AuthenticatedUser s;
    // Holds characters that URL encoding would change; the expected addresses contain them
    // untouched.
    s.access_token = "a+b/c=";
    struct Case {
        std::string server;
        int airline;
        std::string path, url;
    };
    // The server comes without a scheme and the path brings its own leading slash. Airline 0 gets
    // no special treatment and still appears as /api/0.
    const Case cases[] = {
        {"game.example", 42, "/painter/model", "https://game.example/api/42/painter/model?access_token=a+b/c="},
        {"10.0.0.7", 3, "/airline", "https://10.0.0.7/api/3/airline?access_token=a+b/c="},
        {"g", 0, "/aircraft/model", "https://g/api/0/aircraft/model?access_token=a+b/c="},
        {"g", 9, "/painter/template/update/17", "https://g/api/9/painter/template/update/17?access_token=a+b/c="},
    };
    for (const auto& c : cases) {
        s.gameServer = c.server;
        s.airlineId = c.airline;
        EXPECT_EQ(ServerApi::gameServerUrl(s, c.path), c.url);
    }
}

TEST(ServerApiUrls, RefreshQueryInExactOrderUnencoded) {
    // Fills the static values that refreshTokenUrl reads, so it comes first. The base ends in a
    // slash, and the token address must not end up with two.
    API_AP_Info::configure("https://auth.example/", "1_abc", "sec");
    EXPECT_EQ(API_AP_Info::OAUTH_URL, "https://auth.example/oauth/v2/token");
    EXPECT_EQ(ServerApi::refreshTokenUrl("r+1"),
              "https://auth.example/oauth/v2/token?client_id=1_abc&client_secret=sec"
              "&grant_type=refresh_token&refresh_token=r+1");
    // An empty token keeps its parameter, with nothing after the equals sign.
    EXPECT_EQ(ServerApi::refreshTokenUrl(""),
              "https://auth.example/oauth/v2/token?client_id=1_abc&client_secret=sec"
              "&grant_type=refresh_token&refresh_token=");
}

TEST(SessionMerge, CopiesTheSixFieldsAndKeepsTheRest) {
    auto current = *USER::AuthenticatedUser::fromJson(kSession);
    // Also carries gameServer, locale and multiplier with values unlike those in kSession, so a
    // merge that copied the whole answer would show up below.
    auto answer = *USER::AuthenticatedUser::fromJson(R"({"access_token":"new","expires_in":60,
        "refresh_token":"r2","airlineId":43,"gameServer":"other","locale":"es","multiplier":1,
        "irlDateTime":{"date":"2021-01-01 00:00:00.000000"},"inGameDateTime":{"date":"2030-01-01 00:00:00.000000"}})");
    eng::Settings store;
    ServerApi::InsertAccessTokens(current, answer, store);
    EXPECT_EQ(current.access_token, "new");
    EXPECT_EQ(current.expires_in, 60);
    EXPECT_EQ(current.refresh_token, std::optional<std::string>("r2"));
    EXPECT_EQ(current.airlineId, 43);
    EXPECT_EQ(current.irlDateTime.date, "2021-01-01 00:00:00.000000");
    EXPECT_EQ(current.inGameDateTime.date, "2030-01-01 00:00:00.000000");
    EXPECT_EQ(current.gameServer, "game.example:8443");
    EXPECT_EQ(current.locale, "fr");
    EXPECT_EQ(current.multiplier, 7);
    // The answer has no rules at all, so copying its defaults over the current ones would lose
    // this 2.
    EXPECT_EQ(current.rules.maintenance.minMark, 2);
    // What is stored is the merged session, not the bare answer, so the kept fields are saved as
    // well.
    EXPECT_EQ(store.GetString("authUser"), current.toJson());
}

TEST(CatalogueRecords, AnswersWithExtraKeysAndBaseFieldsParse) {
    // Unknown keys appear both at the top and inside a list entry, and neither may stop the
    // reading.
    auto list = records::fromJson<AircraftList>(R"({"status":1,"errorCode":5,"message":"m","extra":true,
        "cloudFrontUrl":"https://cdn/","modelList":[{"name":"A320neo","brand":"Airbus","rangeType":"MC",
        "year":2016,"classic":false,"aircraftId":3,"isPossessed":true,"image":"a/i.png","mask":"a/m.png",
        "preview":"a/p.png","unknown":[1]}]})");
    ASSERT_TRUE(list.ok());
    // A non-zero errorCode does not make the parse fail; it is handed on as data for the caller to
    // look at.
    EXPECT_EQ(list->errorCode, 5);
    EXPECT_EQ(list->cloudFrontUrl, "https://cdn/");
    ASSERT_EQ(list->modelList.size(), 1u);
    EXPECT_EQ(list->modelList[0].aircraftId, 3);
    EXPECT_TRUE(list->modelList[0].isPossessed);
    EXPECT_EQ(list->modelList[0].mask, "a/m.png");

    auto planes = records::fromJson<PLANES::LoadPlanesModelsResult>(R"({"models":[]})");
    ASSERT_TRUE(planes.ok());
    EXPECT_TRUE(planes->models.empty());

    auto data = records::fromJson<DATAS::AP_JSON_DATA>(R"({"painterData":{"templateCount":2,"templateCountMax":5,
        "skinCount":1,"skinCountMax":3}})");
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(data->painterData.templateCountMax, 5);
    EXPECT_EQ(data->painterData.skinCountMax, 3);
}

TEST(CatalogueRecords, AirlineNestedRecordsAndValueOrders) {
    auto airline = records::fromJson<AIRLINE::Airline>(R"({"profile":{"id":4,"name":"Dapple Air",
        "money":12345678901,"passengerStats":{"fun":1,"attractivity":2,"punctuality":3,"security":4,"comfort":5,
        "auxiliary":6,"fee":7},"cargoStats":{"delivery":8,"attractivity":9},"fleet":{"count":2},
        "lines":[{"id":1,"airports":{"start":{"iata":"CDG"},"end":{"iata":"JFK","latitude":"40.6"}}}],
        "createdAt":{"date":"2019-01-02 03:04:05.000000"}}})");
    ASSERT_TRUE(airline.ok());
    const auto& p = airline->profile;
    EXPECT_EQ(p.name, "Dapple Air");
    // Larger than a 32-bit integer can hold (2147483647), so the amount must pass through 64 bits
    // all the way.
    EXPECT_EQ(p.money, 12345678901LL);
    // Each statistic has its own number, so two swapped entries in GetValues would be noticed: fun
    // comes first, fee last.
    EXPECT_EQ(p.passengerStats.GetValues(), (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(p.cargoStats.GetValues(), (std::array<int, 2>{8, 9}));
    EXPECT_EQ(p.fleet.count, 2);
    EXPECT_TRUE(p.fleet.profile.empty());
    ASSERT_EQ(p.lines.size(), 1u);
    // The coordinate stays text, exactly as sent.
    EXPECT_EQ(p.lines[0].airports.end.latitude, "40.6");
    auto keys = keysOf(nlohmann::ordered_json::parse(records::toJson(p)));
    EXPECT_EQ(keys.front(), "id");
    EXPECT_EQ(keys[12], "money");
    EXPECT_EQ(keys.back(), "lines");
    // The input names only eight profile keys; the rest are written with their defaults.
    EXPECT_EQ(keys.size(), 25u);

    auto web = records::fromJson<userWEBGL::API_JSON_UserWebGL>(R"({"airlineId":8,"gameServer":"g","token":"t",
        "refreshToken":"r","expiresAt":100,"expiresIn":3600})");
    ASSERT_TRUE(web.ok());
    EXPECT_EQ(web->refreshToken, "r");
    EXPECT_EQ(web->expiresIn, 3600);
}

TEST(SessionRecord, CheckedReadRefusesWhatIsNotASession) {
    using Form = USER::AuthenticatedUser::Form;
    // The unchanged text passes in both forms, so a refused case built from it below fails because
    // of its one change.
    ASSERT_TRUE(USER::AuthenticatedUser::readChecked(kSession, Form::Session).ok());
    ASSERT_TRUE(USER::AuthenticatedUser::readChecked(kSession, Form::TokenAnswer).ok());
    // Parses kSession afresh on each call, so changes never add up, and returns the text with one
    // key replaced or, for a discarded value, removed.
    auto with = [](const std::string& key, const nlohmann::json& value) {
        auto j = nlohmann::json::parse(kSession);
        if (value.is_discarded()) j.erase(key);
        else j[key] = value;
        return j.dump();
    };
    // Null cannot mark removal, since a key that is present with null is a case of its own below.
    const nlohmann::json gone = nlohmann::json::value_t::discarded;
    struct Case {
        std::string text;
        Form form;
    };
    // Wrong kinds that fromJson would quietly replace by defaults, such as expires_in as a string,
    // are errors here. -1e19 lies below the smallest 64-bit integer, about -9.22e18. The game
    // server must be a bare host with an optional port, because gameServerUrl puts it directly
    // after the scheme.
    const Case refused[] = {
        {"{}", Form::Session},
        {R"({"error":"invalid_grant"})", Form::TokenAnswer},
        {with("access_token", ""), Form::Session},
        {with("access_token", 12), Form::Session},
        {with("expires_in", "3600"), Form::Session},
        {with("airlineId", 4.2e74), Form::Session},  // whole, but no 64-bit integer
        {with("expires_in", -1e19), Form::Session},
        {with("airlineId", gone), Form::Session},
        {with("multiplier", "7"), Form::Session},
        {with("isLockout", 1), Form::Session},
        {with("premium", "gold"), Form::Session},
        {with("irlDateTime", nlohmann::json{{"date", "yesterday"}}), Form::Session},
        {with("gameServer", gone), Form::Session},
        {with("gameServer", "evil.example/x?access_token="), Form::Session},
        {with("refresh_token", gone), Form::TokenAnswer},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(USER::AuthenticatedUser::readChecked(c.text, c.form).ok()) << c.text;
    // Absent or null optional fields are fine; a token answer needs no game server.
    EXPECT_TRUE(USER::AuthenticatedUser::readChecked(with("locale", nullptr), Form::Session).ok());
    // The same text is refused above as a TokenAnswer: whether the refresh token is required
    // depends on the form.
    EXPECT_TRUE(USER::AuthenticatedUser::readChecked(with("refresh_token", gone), Form::Session).ok());
    EXPECT_TRUE(USER::AuthenticatedUser::readChecked(with("gameServer", gone), Form::TokenAnswer).ok());
    auto noLocale = USER::AuthenticatedUser::readChecked(with("locale", gone), Form::Session);
    ASSERT_TRUE(noLocale.ok());
    EXPECT_FALSE(noLocale->locale.has_value());  // a missing locale leaves the language alone
}

// Dates far out overflowed the clock they were converted through: 1009 read as 2179 (a token
// valid for ever), 3020 as 1851. Both readers take the years a nanosecond clock holds, no others.
TEST(ServerDates, YearsOutsideTheClocksRangeDoNotRead) {
    using D = DappleTool;
    struct Case {
        const char* date;
        bool reads;
        // Compared only when reads is true; the refused cases leave it empty.
        D::Date expected;
    };
    // A signed 64-bit nanosecond count runs from September 1677 to April 2262. Only years that fit
    // completely are taken, 1678 to 2261, so 2262-01-01 is refused although the count could hold
    // it. The last argument of makeDate counts units of 100 ns: .25 s is 2'500'000.
    const Case cases[] = {
        {"1009-06-01 00:00:00.000000", false, {}},
        {"1677-12-31 23:59:59.000000", false, {}},
        {"2262-01-01 00:00:00.000000", false, {}},
        {"2263-01-01 00:00:00.000000", false, {}},
        {"3020-01-01 12:00:00.000000", false, {}},
        {"9999-12-31 23:59:59.999999", false, {}},
        {"0000-01-01 00:00:00", false, {}},
        {"2021-02-31 10:00:00.000000", false, {}},  // no such day
        {"2040-02-29 10:00:00", true, D::makeDate(2040, 2, 29, 10)},
        {"1678-01-01 00:00:00.000000", true, D::makeDate(1678, 1, 1)},
        {"1970-01-01 00:00:00", true, D::makeDate(1970, 1, 1)},
        {"2020-12-16 09:09:33.250000", true, D::makeDate(2020, 12, 16, 9, 9, 33, 2'500'000)},
        {"2261-12-31 23:59:59.9999999", true, D::makeDate(2261, 12, 31, 23, 59, 59, 9'999'999)},
    };
    for (const Case& c : cases) {
        GLOBAL::DateTime server{c.date, 3, "UTC"};
        auto read = server.GetDateTime();
        auto parsed = D::GetDateTime(c.date);
        // Asserted before the values are dereferenced below; a failure here ends the whole test,
        // not just this case.
        ASSERT_EQ(read.ok(), c.reads) << c.date;
        ASSERT_EQ(parsed.ok(), c.reads) << c.date;
        if (c.reads) {
            EXPECT_EQ(*read, c.expected) << c.date;
            EXPECT_EQ(*parsed, c.expected) << c.date;
        }
        // A session issued then is no session.
        auto j = nlohmann::json::parse(kSession);
        // Only the date changes, so the checked read has to accept or refuse the session exactly
        // as the two date readers do.
        j["irlDateTime"]["date"] = c.date;
        EXPECT_EQ(USER::AuthenticatedUser::readChecked(j.dump(), USER::AuthenticatedUser::Form::Session).ok(), c.reads)
            << c.date;
    }
}

TEST(GameServerPolicy, TheConfiguredHostItsSubdomainsAndTheDevelopmentListOnly) {
    API_AP_Info::configure("https://auth.game.example/", "1_abc", "sec");
    // These hosts are accepted in addition to the one taken from the configured address.
    API_AP_Info::ALLOWED_GAME_SERVERS = {"localhost", "127.0.0.1"};
    struct Case {
        const char* server;
        bool allowed;
    };
    // Case, a trailing dot and a port do not matter. A subdomain must be set off by a dot, so
    // xauth.game.example is refused, and so is the parent game.example. Numeric addresses have no
    // subdomains: evil.127.0.0.1 does not match 127.0.0.1.
    const Case cases[] = {
        {"auth.game.example", true},          {"auth.game.example:8443", true}, {"s1.auth.game.example", true},
        {"S1.Auth.Game.Example.", true},      {"localhost:8743", true},         {"127.0.0.1:8743", true},
        {"evil.example.com", false},          {"game.example", false},          {"xauth.game.example", false},
        {"auth.game.example.evil.com", false}, {"evil.127.0.0.1", false},       {"127.0.0.2", false},
        {"[::1]:8743", false},                {"", false},                      {":8443", false},
        {"auth.game.example/x", false},       {"u@auth.game.example", false},   {"auth.game.example\x1b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(API_AP_Info::IsAllowedGameServer(c.server), c.allowed) << c.server;
    API_AP_Info::ALLOWED_GAME_SERVERS.clear();
    // Accepted a moment ago through the list alone, so the check reads the current list on each
    // call.
    EXPECT_FALSE(API_AP_Info::IsAllowedGameServer("localhost"));

    // From the configuration: a list of hosts; anything else names the key.
    eng::Config config;
    config.set("server.authentificationUrl", "https://auth.game.example");
    config.set("server.allowedGameServers", nlohmann::json::array({"dev.example"}));
    API_AP_Info::configure(config);
    // Names from the configured list cover their subdomains too, just like the main host.
    EXPECT_TRUE(API_AP_Info::IsAllowedGameServer("a.dev.example"));
    // A single string is not accepted in place of a list, even though it names a valid host.
    config.set("server.allowedGameServers", "dev.example");
    EXPECT_THROW(API_AP_Info::configure(config), std::runtime_error);
    // The list is static; emptying it keeps dev.example from being accepted in tests that run
    // later in the same process.
    API_AP_Info::ALLOWED_GAME_SERVERS.clear();
}
