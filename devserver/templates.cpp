/*
 * Keeps saved templates in a list in memory, backed by index.json and one folder per id with its
 * layers and preview. The constructor reads the index once; from then on lookups use the list, and
 * add, update and remove each rewrite the whole index. writeFiles and save take no lock themselves
 * and count on their caller holding mutex_.
 */
#include "templates.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

TemplateStore::TemplateStore(fs::path stateDir) : dir_(std::move(stateDir) / "templates") {
    auto text = eng::readTextFile(dir_ / "index.json");
    if (!text) return;
    auto j = Json::parse(*text, nullptr, false);
    if (!j.is_object()) return;
    // nextId is stored rather than worked out from the list, so ids are not reused after a
    // restart: with 3 removed, the next is still 4. The lower bound keeps ids positive.
    nextId_ = std::max(1, j.value("nextId", 1));
    if (j["templates"].is_array())
        for (const auto& t : j["templates"])
            if (t.is_object())
                templates_.push_back({t.value("id", 0), t.value("airlineId", 0), t.value("name", std::string())});
}

std::vector<StoredTemplate> TemplateStore::list(int airlineId) const {
    std::lock_guard lock(mutex_);
    std::vector<StoredTemplate> out;
    for (const auto& t : templates_)
        if (t.airlineId == airlineId) out.push_back(t);
    return out;
}

// Locks through list(), so it takes no lock of its own.
int TemplateStore::count(int airlineId) const { return static_cast<int>(list(airlineId).size()); }

eng::Status TemplateStore::save() const {
    Json all = Json::array();
    for (const auto& t : templates_) all.push_back({{"id", t.id}, {"airlineId", t.airlineId}, {"name", t.name}});
    if (auto st = eng::ensureDirectory(dir_); !st) return st;
    return eng::writeFileAtomic(dir_ / "index.json", Json{{"nextId", nextId_}, {"templates", all}}.dump(1));
}

eng::Status TemplateStore::writeFiles(int id, const std::string& zip, const std::string& preview) const {
    const fs::path folder = dir_ / std::to_string(id);
    if (auto st = eng::ensureDirectory(folder); !st) return st;
    if (auto st = eng::writeFileAtomic(folder / "layers.zip", zip); !st) return st;
    return eng::writeFileAtomic(folder / "preview.png", preview);
}

eng::Result<StoredTemplate> TemplateStore::add(int airlineId, const std::string& name, const std::string& zip,
                                               const std::string& preview) {
    std::lock_guard lock(mutex_);
    StoredTemplate t{nextId_, airlineId, name};
    // The id is used up only after the files are written. If that fails, the next add gets the
    // same id and writes to the same folder.
    if (auto st = writeFiles(t.id, zip, preview); !st) return eng::Error{st.error()};
    ++nextId_;
    templates_.push_back(t);
    if (auto st = save(); !st) return eng::Error{st.error()};
    return t;
}

eng::Result<bool> TemplateStore::update(int airlineId, int id, const std::string& name, const std::string& zip,
                                        const std::string& preview) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(templates_.begin(), templates_.end(),
                           [&](const StoredTemplate& t) { return t.id == id && t.airlineId == airlineId; });
    // Another airline's template gives the same false as an unknown id; an error means that
    // writing failed.
    if (it == templates_.end()) return false;
    // Files come before the name, so a failed write leaves the listed name as it was.
    if (auto st = writeFiles(id, zip, preview); !st) return eng::Error{st.error()};
    it->name = name;
    if (auto st = save(); !st) return eng::Error{st.error()};
    return true;
}

bool TemplateStore::remove(int airlineId, int id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(templates_.begin(), templates_.end(),
                           [&](const StoredTemplate& t) { return t.id == id && t.airlineId == airlineId; });
    if (it == templates_.end()) return false;
    templates_.erase(it);
    std::error_code ec;
    // The error_code form reports failure without throwing. The entry is already gone by then, so
    // file() refuses the id even if the folder remains.
    fs::remove_all(dir_ / std::to_string(id), ec);
    (void)save();
    return true;
}

std::optional<fs::path> TemplateStore::file(int id, const std::string& fileName) const {
    std::lock_guard lock(mutex_);
    const bool known = std::any_of(templates_.begin(), templates_.end(), [&](const StoredTemplate& t) { return t.id == id; });
    // Accepting just these two names keeps path parts such as ".." out of the result. Whether the
    // file exists on disk is not checked.
    if (!known || (fileName != "layers.zip" && fileName != "preview.png")) return std::nullopt;
    return dir_ / std::to_string(id) / fileName;
}
