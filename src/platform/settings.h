#pragma once
// Stored key/value settings with string and integer values: one JSON file, written atomically
// (temp file, fsync, rename) with mode 0600 on every change.
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace eng {

class Settings {
public:
    // Opens (or starts) the file. A file that is not valid JSON is kept beside it as
    // "<name>.bad" and the settings start empty; loadProblem() then says so.
    explicit Settings(std::filesystem::path file);
    // In memory only (tests).
    Settings() = default;

    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    void SetString(const std::string& key, const std::string& value);
    int GetInt(const std::string& key, int fallback = 0) const;
    void SetInt(const std::string& key, int value);
    // Writes now; returns false (and keeps the old file) when the write fails.
    bool Save();

    const std::string& loadProblem() const { return loadProblem_; }
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::map<std::string, std::variant<std::string, int>> values_;
    std::string loadProblem_;
};

}  // namespace eng
