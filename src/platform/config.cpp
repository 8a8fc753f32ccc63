/*
 * Builds the program's settings as one JSON tree in layers, each overriding those before: the
 * defaults file, the .json fragments in config.d beside it, the override files in their given
 * order, then environment variables if asked. Dotted keys name the values for reading, checking
 * and the environment alike. Overrides and variables must fit the value they replace; the rule
 * table is checked once more over the finished tree. The get methods report a missing or unfitting
 * value as an error, while string, integer, number and boolean take a fallback for a missing key
 * and throw for an unfitting one.
 */
#include "config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "files.h"

namespace eng {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Splits at every dot and keeps empty parts: a..b gives a, an empty part and b. At the last part
// dot is npos, and the oversized length makes substr take the rest.
std::vector<std::string> splitKey(const std::string& key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = key.find('.', start);
        parts.push_back(key.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Follows the parts down the tree and returns a pointer into it, valid until the tree changes. A
// stored null is found like any other value; the null pointer is for a missing key, an empty key
// or a path that runs through something other than an object.
const Json* find(const Json& root, const std::string& key) {
    if (key.empty()) return nullptr;
    const Json* node = &root;
    for (const auto& part : splitKey(key)) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(part);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

const char* kindOf(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::null: return "null";
        default: return "an unknown value";
    }
}

bool fitsInt(const Json& v) {
    // Unsigned comes first because is_number_integer is true for unsigned values too, and one
    // above the signed 64-bit range would be misread by the branch below.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
    }
    return false;
}

// What a value may be, for the keys whose default alone does not say enough: a null default ("ask
// the system"), a key that ships without a default, or a number that is converted to a narrower
// type or must stay within sense. Every other key takes the kind of its default (an integer where
// a number is expected; a null default takes null alone).
enum Kinds : unsigned { kNull = 1, kBoolean = 2, kInteger = 4, kNumber = 8 | kInteger, kString = 16, kStrings = 32 };
struct Rule {
    const char* key;
    unsigned kinds;
    double min = 0, max = 0;  // numbers only; both 0: any finite number
};
// Looked up by the full dotted key. Limits are inclusive: layout.maxActiveLayers takes 1 and 1000
// but not 0.
const Rule kRules[] = {
    {"platform.online", kBoolean | kNull},
    {"platform.gameInstalled", kBoolean | kNull},
    {"layout.maxActiveLayers", kInteger, 1, 1000},
    {"layout.manualHeight", kNumber, 100, 100000},
    {"http.connectTimeout", kNumber, 0.001, 3600},
    {"http.lowSpeedLimit", kInteger, 0, 1e9},
    {"http.lowSpeedTime", kInteger, 0, 86400},
    {"http.maxRedirects", kInteger, 0, 100},
    {"http.downloadTimeout.sticker", kNumber, 0.001, 86400},
    {"http.downloadTimeout.catalogue", kNumber, 0.001, 86400},
    {"http.downloadTimeout.template", kNumber, 0.001, 86400},
    {"server.requestTimeout", kNumber, 0.001, 3600},
    {"server.allowedGameServers", kStrings},
    {"dev.authenticationsInfos", kString},
};

const Rule* ruleFor(const std::string& key) {
    for (const Rule& r : kRules)
        if (key == r.key) return &r;
    return nullptr;
}

std::string kindsText(unsigned kinds) {
    std::vector<std::string> names;
    // kNumber contains the kInteger bit, so the whole mask has to match; a plain test would call
    // an integer rule a number.
    if ((kinds & kNumber) == kNumber) names.push_back("a number");
    else if (kinds & kInteger) names.push_back("an integer");
    if (kinds & kBoolean) names.push_back("a boolean");
    if (kinds & kString) names.push_back("a string");
    if (kinds & kStrings) names.push_back("a list of strings");
    if (kinds & kNull) names.push_back("null");
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

bool hasKinds(const Json& v, unsigned kinds) {
    if (v.is_null()) return kinds & kNull;
    if (v.is_boolean()) return kinds & kBoolean;
    // An integer fits both kInteger and kNumber, as they share this bit; a fraction needs the full
    // kNumber mask. An empty list counts as a list of strings.
    if (v.is_number_integer()) return kinds & kInteger;
    if (v.is_number_float()) return (kinds & kNumber) == kNumber;
    if (v.is_string()) return kinds & kString;
    if (v.is_array())
        return (kinds & kStrings) && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
    return false;
}

std::string numberText(double d) {
    std::ostringstream out;
    out << d;
    return out.str();
}

// Whether `value` may stand at `key`, replacing `current`; the error names the key.
Status checkValue(const std::string& key, const Json* current, const Json& value) {
    // A rule takes precedence over the kind of the present value, which is how a null setting can
    // receive a boolean.
    if (const Rule* rule = ruleFor(key)) {
        if (!hasKinds(value, rule->kinds)) return Error{key + ": expected " + kindsText(rule->kinds) + ", found " + kindOf(value)};
        if (value.is_number()) {
            // Bounded here, before anyone converts it to a narrower type.
            const double d = value.get<double>();
            const bool bounded = rule->min != 0 || rule->max != 0;
            if (!std::isfinite(d) || (bounded && (d < rule->min || d > rule->max)))
                return Error{key + ": " + value.dump() + " is out of range (" + numberText(rule->min) + " to " +
                             numberText(rule->max) + ")"};
        }
        return {};
    }
    if (!current) return {};
    // Without a rule the present value sets the kind: a fraction may be replaced by any number, an
    // integer by integers alone (30 by 60, not by 2.5), and null by null. For lists just the array
    // type is compared, not the elements.
    bool ok;
    if (current->is_null()) ok = value.is_null();
    else if (current->is_number_float()) ok = value.is_number();
    else if (current->is_number_integer()) ok = value.is_number_integer();
    else ok = current->type() == value.type();
    if (!ok) return Error{key + ": expected " + kindOf(*current) + ", found " + kindOf(value)};
    return {};
}

// The values the rules speak of, wherever they came from (the shipped files too).
Status checkRules(const Json& values);

// Merges `over` into `base` key by key; where `checked`, a value must keep the type it replaces.
Status merge(Json& base, const Json& over, const std::string& prefix, bool checked) {
    // Objects are merged at every depth, so siblings missing from over survive; anything else,
    // lists included, is replaced whole. An error stops halfway and leaves base partly merged.
    for (auto it = over.begin(); it != over.end(); ++it) {
        const std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
        auto cur = base.find(it.key());
        if (cur == base.end()) {
            // A new key has nothing to be compared with here; load's closing checkRules covers it
            // if it has a rule.
            base[it.key()] = *it;
        } else if (cur->is_object() && it->is_object()) {
            if (auto s = merge(*cur, *it, key, checked); !s) return s;
        } else {
            if (checked)
                if (auto st = checkValue(key, &*cur, *it); !st) return st;
            *cur = *it;
        }
    }
    return {};
}

Result<Json> readObject(const fs::path& file) {
    auto text = readTextFile(file);
    if (!text) return Error{"cannot read config file " + text.error()};
    Json doc = Json::parse(*text, nullptr, false);
    if (doc.is_discarded()) return Error{"config file " + file.string() + " is not valid JSON"};
    if (!doc.is_object()) return Error{"config file " + file.string() + " does not hold a JSON object"};
    return doc;
}

std::string envName(const std::string& key) {
    std::string name = "DAPPLE_";
    // http.connectTimeout becomes DAPPLE_HTTP_CONNECTTIMEOUT. Keys that differ just in case, or in
    // a dot against an underscore, share one variable.
    for (char c : key) name += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Walks every value under its dotted name, as merging names them.
Status checkRules(const Json& node, const std::string& prefix) {
    for (auto it = node.begin(); it != node.end(); ++it) {
        const std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
        if (ruleFor(key))
            if (auto st = checkValue(key, &*it, *it); !st) return st;
        if (it->is_object())
            if (auto st = checkRules(*it, key); !st) return st;
    }
    return {};
}

Status checkRules(const Json& values) { return checkRules(values, ""); }

void collectLeaves(const Json& node, const std::string& prefix, std::vector<std::string>& out) {
    for (auto it = node.begin(); it != node.end(); ++it) {
        const std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
        if (it->is_object() && !it->empty()) collectLeaves(*it, key, out);
        else out.push_back(key);
    }
}

Status applyEnvironment(Config& config) {
    std::vector<std::string> keys;
    // Listed before the loop because set changes the tree. Variables can therefore replace
    // existing settings but not add new ones; one that matches no key is ignored.
    collectLeaves(config.json(), "", keys);
    for (const auto& key : keys) {
        const char* raw = std::getenv(envName(key).c_str());
        if (!raw) continue;
        // A key holding a dot (or an empty key) has no dotted path: no variable can name it.
        const Json* found = find(config.json(), key);
        if (!found) continue;
        const Json& current = *found;
        Json value;
        // A text setting takes the variable as it stands, even when it happens to read as JSON.
        if (current.is_string()) {
            value = std::string(raw);
        } else {
            value = Json::parse(raw, nullptr, false);
            // Text that is not JSON is tried as a string: true for platform.online becomes a
            // boolean, while yes stays text and is refused with the variable's name in the
            // message.
            if (value.is_discarded()) value = std::string(raw);
        }
        if (auto st = checkValue(key, &current, value); !st) return Error{envName(key) + ": " + st.error()};
        config.set(key, std::move(value));
    }
    return {};
}

}  // namespace

Result<Config> Config::load(const fs::path& defaults, const std::vector<fs::path>& overrides,
                            bool readEnvironment) {
    auto base = readObject(defaults);
    if (!base) return Error{base.error()};
    Json values = std::move(*base);

    std::error_code ec;
    fs::path fragments = defaults.parent_path() / "config.d";
    if (fs::is_directory(fragments, ec)) {
        std::vector<fs::path> files;
        for (fs::directory_iterator it(fragments, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".json" && it->is_regular_file()) files.push_back(it->path());
        }
        // Directory order is unspecified. Sorted by path, later names win, and 10.json comes
        // before 9.json because the comparison is by character.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            auto part = readObject(f);
            if (!part) return Error{part.error()};
            if (auto s = merge(values, *part, "", false); !s) return Error{f.string() + ": " + s.error()};
        }
    }

    for (const auto& f : overrides) {
        // An override file that does not exist is skipped, but one that exists and cannot be read
        // or parsed stops the load.
        if (f.empty() || !fs::exists(f, ec)) continue;
        auto part = readObject(f);
        if (!part) return Error{part.error()};
        if (auto s = merge(values, *part, "", true); !s) return Error{f.string() + ": " + s.error()};
    }

    Config config(std::move(values));
    if (readEnvironment) {
        if (auto s = applyEnvironment(config); !s) return Error{s.error()};
    }
    // Comes last so that it also covers what was merged unchecked and keys that an override newly
    // added.
    if (auto s = checkRules(config.json()); !s) return Error{s.error()};
    return config;
}

// True for a key that holds null as well.
bool Config::has(const std::string& key) const { return find(values_, key) != nullptr; }

Result<std::string> Config::getString(const std::string& key) const {
    const Json* v = find(values_, key);
    if (!v) return Error{key + ": missing"};
    if (!v->is_string()) return Error{key + ": expected a string, found " + kindOf(*v)};
    return v->get<std::string>();
}

Result<int> Config::getInt(const std::string& key) const {
    const Json* v = find(values_, key);
    if (!v) return Error{key + ": missing"};
    // 3.0 is refused here, as JSON reads it as a fraction; the range test has to precede the
    // conversion to int, which would cut off high bits.
    if (!v->is_number_integer()) return Error{key + ": expected an integer, found " + kindOf(*v)};
    if (!fitsInt(*v)) return Error{key + ": the integer is out of range"};
    return v->get<int>();
}

Result<double> Config::getNumber(const std::string& key) const {
    const Json* v = find(values_, key);
    if (!v) return Error{key + ": missing"};
    if (!v->is_number()) return Error{key + ": expected a number, found " + kindOf(*v)};
    return v->get<double>();
}

Result<bool> Config::getBool(const std::string& key) const {
    const Json* v = find(values_, key);
    if (!v) return Error{key + ": missing"};
    if (!v->is_boolean()) return Error{key + ": expected a boolean, found " + kindOf(*v)};
    return v->get<bool>();
}

Result<std::vector<std::string>> Config::getStrings(const std::string& key) const {
    const Json* v = find(values_, key);
    if (!v) return Error{key + ": missing"};
    if (!v->is_array()) return Error{key + ": expected a list of strings, found " + kindOf(*v)};
    std::vector<std::string> out;
    for (const auto& e : *v) {
        // One element of another kind fails the whole call; an empty list gives an empty vector.
        if (!e.is_string()) return Error{key + ": expected a list of strings, found " + kindOf(e) + " in it"};
        out.push_back(e.get<std::string>());
    }
    return out;
}

namespace {
template <class T>
T orFallback(const Config& c, const std::string& key, const T& fallback, Result<T> (Config::*get)(const std::string&) const) {
    // The fallback is for absent keys. A null or a value of another kind is present, so it ends in
    // the exception instead.
    if (!c.has(key)) return fallback;
    auto r = (c.*get)(key);
    if (!r) throw std::runtime_error(r.error());
    return *r;
}
}  // namespace

std::string Config::string(const std::string& key, const std::string& fallback) const {
    return orFallback(*this, key, fallback, &Config::getString);
}
int Config::integer(const std::string& key, int fallback) const {
    return orFallback(*this, key, fallback, &Config::getInt);
}
double Config::number(const std::string& key, double fallback) const {
    return orFallback(*this, key, fallback, &Config::getNumber);
}
bool Config::boolean(const std::string& key, bool fallback) const {
    return orFallback(*this, key, fallback, &Config::getBool);
}

// Stores without any check of kind or range; applyEnvironment runs checkValue beforehand.
void Config::set(const std::string& key, Json value) {
    if (key.empty()) return;
    Json* node = &values_;
    for (const auto& part : splitKey(key)) {
        // Missing levels are created, and a plain value in the way is dropped: setting a.b where a
        // is 5 turns a into an object holding b.
        if (!node->is_object()) *node = Json::object();
        node = &(*node)[part];
    }
    *node = std::move(value);
}

}  // namespace eng
