/*
 * Keeps a map of string and integer settings in memory and mirrors it to one JSON file. The
 * constructor fills the map from the file; after that the getters read only memory, and each
 * change goes through Save, which writes the whole map again. Load trouble does not throw: it is
 * logged and kept in loadProblem_, and the object stays usable with whatever could be read.
 */
#include "settings.h"

#include <dirent.h>

#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "debug.h"
#include "files.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

// A crash between creating and renaming the temp file leaves it behind; it never holds the only
// copy of anything, so it can go.
// Every load looks, so the folder is read with plain readdir: the filesystem iterator made paths
// and strings for every entry.
void removeLeftoverTemps(const fs::path& file) {
    // A bare file name has an empty parent path, which opendir could not open, so the current
    // folder is named explicitly.
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string prefix = atomicTempPrefix(file);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    // Names are gathered first and removed after closedir, so the folder does not change while
    // readdir walks it.
    std::vector<std::string> leftovers;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        // The length must match exactly: with a 10-character prefix only 16-character names
        // qualify, so longer files that merely start alike are kept.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) leftovers.emplace_back(name);
    }
    ::closedir(d);
    for (const auto& name : leftovers) {
        std::error_code ec;
        fs::remove(dir / name, ec);
    }
}

}  // namespace

Settings::Settings(fs::path file) : file_(std::move(file)) {
    std::error_code ec;
    if (!fs::exists(file_, ec)) {
        if (!file_.parent_path().empty()) ensureDirectory(file_.parent_path(), fs::perms(0700));
        return;
    }
    removeLeftoverTemps(file_);

    auto text = readTextFile(file_);
    if (!text) {
        loadProblem_ = text.error();
        Debug::LogWarning("Settings: " + loadProblem_);
        return;
    }
    // The last argument turns exceptions off; bad input comes back as a discarded value, tested
    // next.
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        // Appending keeps the full name, so "a.json" becomes "a.json.bad". The rename replaces an
        // earlier file of that name.
        fs::path aside = file_;
        aside += ".bad";
        fs::rename(file_, aside, ec);
        loadProblem_ = file_.string() + (doc.is_discarded() ? " is not valid JSON" : " does not hold a JSON object") +
                       (ec ? "; it could not be moved aside: " + ec.message() : "; kept as " + aside.string()) +
                       "; starting with empty settings";
        Debug::LogWarning("Settings: " + loadProblem_);
        return;
    }
    std::string dropped;
    for (auto& [key, value] : doc.items()) {
        if (value.is_string()) {
            values_[key] = value.get<std::string>();
        } else if (value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                   value.get<std::int64_t>() <= std::numeric_limits<int>::max()) {
            values_[key] = value.get<int>();
        } else {
            // Dropped entries never enter values_, so the next Save writes the file without them.
            dropped += (dropped.empty() ? "" : ", ") + key;
        }
    }
    if (!dropped.empty()) {
        loadProblem_ = file_.string() + ": ignored values that are neither text nor an integer: " + dropped;
        Debug::LogWarning("Settings: " + loadProblem_);
    }
}

bool Settings::HasKey(const std::string& key) const { return values_.count(key) != 0; }

void Settings::DeleteKey(const std::string& key) {
    // Deleting an absent key leaves the disk untouched.
    if (values_.erase(key) != 0) Save();
}

void Settings::DeleteAll() {
    values_.clear();
    Save();
}

std::string Settings::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // There is no conversion between types: a number stored as the text "5" makes GetInt return
    // its fallback, and an integer makes GetString do the same.
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}

void Settings::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
    Save();
}

int Settings::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const auto* i = std::get_if<int>(&it->second)) return *i;
    return fallback;
}

void Settings::SetInt(const std::string& key, int value) {
    // Assignment also replaces a string held under this key. The new value stays in memory even if
    // Save fails.
    values_[key] = value;
    Save();
}

bool Settings::Save() {
    // A default-constructed object has no path; its saves succeed without writing.
    if (file_.empty()) return true;
    // Starting from an object makes an empty map save as {} and not null, which the constructor
    // would reject.
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        std::visit([&](const auto& v) { doc[key] = v; }, value);
    }
    if (!file_.parent_path().empty()) {
        if (auto s = ensureDirectory(file_.parent_path(), fs::perms(0700)); !s) {
            Debug::LogWarning("Settings: " + s.error());
            return false;
        }
    }
    // Values may hold session tokens: only the path and the reason are ever logged.
    auto s = writeFileAtomic(file_, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", fs::perms(0600));
    if (!s) {
        Debug::LogWarning("Settings: " + s.error());
        return false;
    }
    return true;
}

}  // namespace eng
