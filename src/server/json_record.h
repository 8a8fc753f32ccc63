#pragma once
// Reading and writing the server's plain JSON records. A record lists its fields once, in order,
// in `template <class V> void visit(V& v)` (base fields first); reading is lenient (missing keys and
// values of another kind keep the default, unknown keys are ignored), writing emits every field.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace records {

void readValue(const nlohmann::json& j, int& out);
void readValue(const nlohmann::json& j, std::int64_t& out);
void readValue(const nlohmann::json& j, double& out);
void readValue(const nlohmann::json& j, bool& out);
void readValue(const nlohmann::json& j, std::string& out);
void readValue(const nlohmann::json& j, std::optional<std::string>& out);

class Reader;
class Writer;

template <class T>
void readValue(const nlohmann::json& j, std::vector<T>& out);
template <class T>
    requires(!std::is_arithmetic_v<T> && !std::is_same_v<T, std::string>)
void readValue(const nlohmann::json& j, T& out);

class Reader {
public:
    explicit Reader(const nlohmann::json& j) : j_(j) {}
    template <class T>
    void operator()(const char* key, T& field) {
        if (!j_.is_object()) return;
        auto it = j_.find(key);
        if (it != j_.end()) readValue(*it, field);
    }

private:
    const nlohmann::json& j_;
};

inline nlohmann::ordered_json writeValue(int v) { return v; }
inline nlohmann::ordered_json writeValue(std::int64_t v) { return v; }
inline nlohmann::ordered_json writeValue(double v) { return v; }
inline nlohmann::ordered_json writeValue(bool v) { return v; }
inline nlohmann::ordered_json writeValue(const std::string& v) { return v; }
inline nlohmann::ordered_json writeValue(const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}
template <class T>
nlohmann::ordered_json writeValue(const std::vector<T>& v);
template <class T>
    requires(!std::is_arithmetic_v<T> && !std::is_same_v<T, std::string>)
nlohmann::ordered_json writeValue(const T& record);

class Writer {
public:
    template <class T>
    void operator()(const char* key, T& field) {
        out[key] = writeValue(static_cast<const T&>(field));
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
};

template <class T>
void readValue(const nlohmann::json& j, std::vector<T>& out) {
    if (!j.is_array()) return;
    out.clear();
    for (const auto& e : j) {
        T item{};
        readValue(e, item);
        out.push_back(std::move(item));
    }
}

template <class T>
    requires(!std::is_arithmetic_v<T> && !std::is_same_v<T, std::string>)
void readValue(const nlohmann::json& j, T& out) {
    if (!j.is_object()) return;
    Reader r(j);
    out.visit(r);
}

template <class T>
nlohmann::ordered_json writeValue(const std::vector<T>& v) {
    auto a = nlohmann::ordered_json::array();
    for (const auto& e : v) a.push_back(writeValue(e));
    return a;
}

template <class T>
    requires(!std::is_arithmetic_v<T> && !std::is_same_v<T, std::string>)
nlohmann::ordered_json writeValue(const T& record) {
    Writer w;
    const_cast<T&>(record).visit(w);  // visiting only reads the fields here
    return std::move(w.out);
}

// Parses `text` as one record; an error when it is not JSON or not an object.
template <class T>
eng::Result<T> fromJson(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return eng::Error{"not valid JSON"};
    if (!j.is_object()) return eng::Error{"not a JSON object"};
    T out{};
    readValue(j, out);
    return out;
}

// What a key must hold for an answer to be read at all: the record an answer is about, or its list
// of records. Lenient reading would take a missing or misshapen one for an empty one.
struct Required {
    enum class Kind { Record, ListOfRecords };
    const char* key;
    Kind kind;
};

// fromJson, and an error unless every `required` key is there with the kind of value it names.
template <class T>
eng::Result<T> fromJsonRequiring(const std::string& text, std::initializer_list<Required> required) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return eng::Error{"not valid JSON"};
    if (!j.is_object()) return eng::Error{"not a JSON object"};
    for (const Required& r : required) {
        auto it = j.find(r.key);
        if (it == j.end()) return eng::Error{std::string("no field ") + r.key};
        const bool fits = r.kind == Required::Kind::Record
                              ? it->is_object()
                              : it->is_array() && std::all_of(it->begin(), it->end(),
                                                              [](const nlohmann::json& e) { return e.is_object(); });
        if (!fits)
            return eng::Error{std::string("field ") + r.key +
                              (r.kind == Required::Kind::Record ? " is not a record" : " is not a list of records")};
    }
    T out{};
    readValue(j, out);
    return out;
}

template <class T>
std::string toJson(const T& record) {
    return writeValue(record).dump();
}

}  // namespace records
