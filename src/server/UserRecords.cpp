/*
 * Turns session texts into AuthenticatedUser records and back. The lenient path hands the text
 * straight to the record reader, which keeps the default for a value of another kind. The strict
 * path first runs the parsed JSON through a table of expected kinds and a list of required fields,
 * then fills the record with the same reader, so a wrongly typed or missing field becomes an error
 * instead of an unnoticed default. The date is tested last, because that test works on the filled
 * record.
 */
#include "UserRecords.h"

#include <algorithm>
#include <cmath>

#include "json_record.h"

namespace USER {

namespace {

using Json = nlohmann::json;

enum class Kind { Text, Integer, Boolean, Record };

bool hasKind(const Json& v, Kind kind) {
    switch (kind) {
    case Kind::Text: return v.is_string();
    case Kind::Integer: {
        // Covers signed and unsigned integers alike; floating values go on to the test below.
        if (v.is_number_integer()) return true;
        if (!v.is_number_float()) return false;
        // A whole number within the 64-bit range, tested before any conversion: converting one
        // outside it is undefined (1e75 crashed the sanitizer build).
        const double d = v.get<double>();
        // 3600.0 passes and 3600.5 fails the trunc test. The upper bound is 2^63, which a double
        // holds exactly, and it is excluded because the largest 64-bit integer is one less.
        return std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
    }
    case Kind::Boolean: return v.is_boolean();
    case Kind::Record: return v.is_object();
    }
    return false;
}

// The record's own fields and the base fields, with their kinds.
struct Field {
    const char* name;
    Kind kind;
};
// A field added to AuthenticatedUser needs a row here too: without one its type is not tested, and
// the reader skips a misfit value silently. For Record rows just the outer object is tested, not
// what it holds.
constexpr Field kFields[] = {
    {"status", Kind::Integer},       {"errorCode", Kind::Integer},    {"message", Kind::Text},
    {"fullErrorMessage", Kind::Text}, {"scriptDateTime", Kind::Record}, {"inGameDateTime", Kind::Record},
    {"irlDateTime", Kind::Record},   {"paging", Kind::Record},        {"access_token", Kind::Text},
    {"expires_in", Kind::Integer},   {"token_type", Kind::Text},      {"scope", Kind::Text},
    {"refresh_token", Kind::Text},   {"airlineId", Kind::Integer},    {"premium", Kind::Record},
    {"locale", Kind::Text},          {"gameServer", Kind::Text},      {"version", Kind::Text},
    {"sessionId", Kind::Text},       {"isLockout", Kind::Boolean},    {"multiplier", Kind::Integer},
    {"rules", Kind::Record},
};

// The contains() test must come first, since reading a missing key of a const JSON object is
// undefined.
bool present(const Json& j, const char* key) { return j.contains(key) && !j[key].is_null(); }

// A host name or address with an optional port: nothing that could add a path, a query or a user
// to the URLs built from it.
bool plainHost(const std::string& host) {
    // "host:8080" passes; "host/x" and "user@host" fail on the slash and the at sign. The cast to
    // unsigned char is needed because isalnum is undefined for negative values.
    return !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

// The order matters: once kinds and presence are established, the typed get calls further down
// cannot throw.
eng::Status check(const Json& j, AuthenticatedUser::Form form) {
    for (const auto& f : kFields)
        if (present(j, f.name) && !hasKind(j[f.name], f.kind)) return eng::Error{std::string("field ") + f.name + " has the wrong type"};
    std::vector<const char*> required = {"access_token", "expires_in", "airlineId", "irlDateTime"};
    if (form == AuthenticatedUser::Form::Session) required.push_back("gameServer");
    else required.push_back("refresh_token");
    for (const char* name : required)
        if (!present(j, name)) return eng::Error{std::string("field ") + name + " is missing"};
    if (j["access_token"].get<std::string>().empty()) return eng::Error{"field access_token is empty"};
    // Read as double because the kind test also lets whole floating values through; zero is
    // accepted.
    if (j["expires_in"].get<double>() < 0) return eng::Error{"field expires_in is negative"};
    if (form == AuthenticatedUser::Form::Session && !plainHost(j["gameServer"].get<std::string>()))
        return eng::Error{"field gameServer is not a host name"};
    return {};
}

}  // namespace

eng::Result<AuthenticatedUser> AuthenticatedUser::fromJson(const std::string& text) {
    return records::fromJson<AuthenticatedUser>(text);
}

eng::Result<AuthenticatedUser> AuthenticatedUser::readChecked(const std::string& text, Form form) {
    // The last argument turns exceptions off, so malformed text gives a discarded value to test
    // for.
    auto j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return eng::Error{"not valid JSON"};
    if (!j.is_object()) return eng::Error{"not a JSON object"};
    if (auto s = check(j, form); !s) return eng::Error{s.error()};
    AuthenticatedUser user{};
    records::readValue(j, user);
    if (auto date = user.GetIrlDateTime(); !date) return eng::Error{"field irlDateTime has no readable date"};
    return user;
}

std::string AuthenticatedUser::toJson() const { return records::toJson(*this); }

}  // namespace USER
