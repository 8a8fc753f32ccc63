#pragma once
// The airline's cloud templates: kept in the state folder ("templates/index.json" and one folder
// of files per template), so they are there again after a restart.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

struct StoredTemplate {
    int id = 0;
    int airlineId = 0;
    std::string name;
};

class TemplateStore {
public:
    // Most templates an airline may keep (painterData.templateCountMax).
    static constexpr int kCountMax = 5;

    explicit TemplateStore(std::filesystem::path stateDir);

    std::vector<StoredTemplate> list(int airlineId) const;
    int count(int airlineId) const;
    // A new template; its id is never used again.
    eng::Result<StoredTemplate> add(int airlineId, const std::string& name, const std::string& zip,
                                    const std::string& preview);
    // Replaces name and files of a template of this airline; false when there is none.
    eng::Result<bool> update(int airlineId, int id, const std::string& name, const std::string& zip,
                             const std::string& preview);
    bool remove(int airlineId, int id);

    // "layers.zip" or "preview.png" of a template, for the content server; none when unknown.
    std::optional<std::filesystem::path> file(int id, const std::string& fileName) const;

private:
    eng::Status save() const;
    eng::Status writeFiles(int id, const std::string& zip, const std::string& preview) const;
    std::filesystem::path dir_;
    mutable std::mutex mutex_;
    int nextId_ = 1;
    std::vector<StoredTemplate> templates_;
};
