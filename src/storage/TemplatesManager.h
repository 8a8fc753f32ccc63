#pragma once
// Cloud templates: the template endpoints' paths and hashes, the local folder of a downloaded
// template, the plain download of its files, and the component that fetches every template onto
// the device while the main screen loads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/node.h"
#include "platform/task.h"
#include "server/API_Request.h"
#include "server/ApiRecords.h"

namespace eng {
class Runtime;
}

namespace templates {

inline constexpr const char* kListPath = "/painter/template/get";
inline constexpr const char* kSavePath = "/painter/template/save";
inline constexpr const char* kUpdatePath = "/painter/template/update/";  // + template id
inline constexpr const char* kDeletePath = "/painter/template/delete/";  // + template id
inline constexpr const char* kLimitCode = "14001";
// Stands in for templateCountMax while the painter data is not loaded.
inline constexpr int kDefaultTemplateCountMax = 20;
inline constexpr std::uint64_t kMaxFileBytes = 64ull << 20;
// Each file's whole transfer, unless "http.downloadTimeout.template" says otherwise.
inline constexpr double kDownloadSeconds = 120;

// MD5 hex of S ":" name ":" airlineId (save new), S ":" id ":" name ":" airlineId (update),
// S ":" id ":" airlineId (delete).
std::string saveHash(const std::string& signingValue, const std::string& name, int airlineId);
std::string updateHash(const std::string& signingValue, const std::string& templateId, const std::string& name,
                       int airlineId);
std::string deleteHash(const std::string& signingValue, const std::string& templateId, int airlineId);

// The response text names the template limit.
bool isTemplateLimit(const std::string& responseText);

// name + "_" + id, the template's folder below "/Saves"; none (and a log line) when the server's
// name or id would make it leave "/Saves" or name no folder at all.
std::optional<std::string> folderName(const TEMPLATE::Template& t);

// GET `url` with "Access-Control-Allow-Origin": `origin`; the body is written as it is to `file`.
// A transport error, an HTTP error or a body over kMaxFileBytes is logged and writes nothing.
// Runs as a sub-task of the caller's frame task; `ok` tells how it ended.
eng::Task downloadFile(eng::Runtime& rt, std::string url, std::string origin, std::filesystem::path file,
                       std::shared_ptr<bool> ok = nullptr);

}  // namespace templates

class TemplatesManager : public eng::Component {
public:
    static TemplatesManager* Instance;
    static constexpr const char* TemplatesDataPath = "/Saves";
    static constexpr const char* TemplateZipFileExtension = "/layers.zip";
    static constexpr const char* TemplatePreviewFileExtension = "/preview.png";
    // Shown when the list could not be fetched: the screen goes on without templates.
    static constexpr const char* fetchFailedTerm = "UI/MainMenu/Error/TemplatesFailed";

    // The device holds the templates (the main screen's loading waits for it).
    bool templateDownloaded = false;
    std::vector<bool> _templatesDownloaded;
    TEMPLATE::LoadTemplatesResult _templatesResult;
    // The list request failed (or could not start); templates count as none.
    bool fetchFailed = false;

    std::string persistentDataPath;
    // The file server base URL (the catalogue's cloudFrontUrl); read when the list arrives.
    std::function<std::string()> cloudFrontUrl;
    // The list as it arrived.
    std::function<void(const TEMPLATE::LoadTemplatesResult&)> listReceived;
    // A banner on the main screen.
    std::function<void(const std::string& term)> showError;

    void awake() override;
    void onDestroy() override;

    void HandleTemplates(bool isOnline);
    void RequestTemplates();
    void HandleTemplateFromServer(const API_Response& response, const API_Request::Hashtable* passedParams);
    eng::Task DownloadTemplate(std::string filePath, std::string serverTemplatePath, std::string serverPreviewPath,
                               int id);
    eng::Task StartLoadLocalTemplates();
    bool IsAllTemplateDownloaded() const;
    void LoadLocalTemplates();
    static bool CheckDirectory(const std::string& path);
    void CleanCloudTemplates();

private:
    void giveUp(const std::string& why);
    std::string savesDirectory() const { return persistentDataPath + TemplatesDataPath; }
};
