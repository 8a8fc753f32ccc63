#pragma once
// The app configuration: shipped defaults (assets/config.json, then every assets/config.d/*.json
// in name order, merged key by key), overridden by the user's file
// ($XDG_CONFIG_HOME/dapple/config.json), by a --config file and by DAPPLE_<KEY> environment
// variables (dots become underscores, upper case: server.authUrl -> DAPPLE_SERVER_AUTHURL).
// Keys are dotted paths into the JSON ("layout.maxActiveLayers").
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"

namespace eng {

class Config {
public:
    Config() = default;
    explicit Config(nlohmann::json values) : values_(std::move(values)) {}

    // Loads defaults (a file, plus the *.json of a "config.d" folder beside it), then each override
    // in order; missing override files are skipped.
    static Result<Config> load(const std::filesystem::path& defaults,
                               const std::vector<std::filesystem::path>& overrides,
                               bool readEnvironment = true);

    bool has(const std::string& key) const;
    // Typed reads: a value of the wrong type is an error that names the key.
    Result<std::string> getString(const std::string& key) const;
    Result<int> getInt(const std::string& key) const;
    Result<double> getNumber(const std::string& key) const;
    Result<bool> getBool(const std::string& key) const;
    Result<std::vector<std::string>> getStrings(const std::string& key) const;  // a list of strings
    // Convenience: the value, or `fallback` when missing; a wrong type throws std::runtime_error naming the key.
    std::string string(const std::string& key, const std::string& fallback = "") const;
    int integer(const std::string& key, int fallback = 0) const;
    double number(const std::string& key, double fallback = 0) const;
    bool boolean(const std::string& key, bool fallback = false) const;

    void set(const std::string& key, nlohmann::json value);
    const nlohmann::json& json() const { return values_; }

private:
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace eng
