/*
 * Fetches the template list from the server, downloads each accepted template's archive and
 * preview into its own folder below "/Saves", and raises templateDownloaded when the wait is over.
 * Online, the list response starts one download task per template plus one task that polls the
 * flags in _templatesDownloaded each frame; offline, only the local folder is looked at. Failures
 * to get the list end in giveUp, which raises templateDownloaded too, so the waiting screen can go
 * on. The free functions in the templates namespace supply the hashes, the folder name and the
 * file download.
 */
#include "storage/TemplatesManager.h"

#include <system_error>

#include "catalogue/AuthFinder.h"
#include "platform/config.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "server/NewDeepLinkingManager.h"
#include "server/ServerApi.h"
#include "server/json_record.h"
#include "storage/LiveryFiles.h"
#include "tools/DappleTool.h"

namespace fs = std::filesystem;
using eng::Debug;

namespace templates {

// For name "Red" and airline 7 the pieces are the signing value, ":", "Red", ":" and "7". Order
// and separators are part of what is hashed.
std::string saveHash(const std::string& signingValue, const std::string& name, int airlineId) {
    return DappleTool::HashStringArray({signingValue, ":", name, ":", std::to_string(airlineId)});
}

std::string updateHash(const std::string& signingValue, const std::string& templateId, const std::string& name,
                       int airlineId) {
    return DappleTool::HashStringArray({signingValue, ":", templateId, ":", name, ":", std::to_string(airlineId)});
}

std::string deleteHash(const std::string& signingValue, const std::string& templateId, int airlineId) {
    return DappleTool::HashStringArray({signingValue, ":", templateId, ":", std::to_string(airlineId)});
}

// Searches the raw text, so it also works on a body that does not parse as a record.
bool isTemplateLimit(const std::string& responseText) { return responseText.find(kLimitCode) != std::string::npos; }

std::optional<std::string> folderName(const TEMPLATE::Template& t) {
    // Name "Red" with id 12 gives "Red_12". An empty name needs its own test below, since the
    // joined text would still be "_12", and the work folder's name is reserved.
    const std::string name = t.name + "_" + std::to_string(t.id);
    // The name comes from the server: it must stay one folder directly in "/Saves".
    if (t.name.empty() || !storage::isPlainName(name) || name == storage::kWorkFolder) {
        Debug::LogWarning("Template " + std::to_string(t.id) + " refused: its name \"" + t.name +
                          "\" would not be one folder in /Saves");
        return std::nullopt;
    }
    return name;
}

// The strings and the path are taken by value so that they live in the coroutine across its
// suspensions; rt is a reference and must outlive the task. `ok` is cleared first and set only
// after the file is written, so each early exit leaves it false.
eng::Task downloadFile(eng::Runtime& rt, std::string url, std::string origin, fs::path file, std::shared_ptr<bool> ok) {
    if (ok) *ok = false;
    auto* client = rt.platform().get<eng::HttpClient>();
    if (!client) co_return;
    auto request = eng::HttpRequest::Get(url);
    request->SetRequestHeader("Access-Control-Allow-Origin", std::move(origin));
    request->timeout = eng::HttpClient::downloadTimeout(rt.platform().get<eng::Config>(), "template", kDownloadSeconds);
    client->send(request);
    bool tooLarge = false;
    while (!request->isDone()) {
        // An announced length over the limit stops the transfer early; the count of received bytes
        // catches a body whose length was not announced or was understated.
        if (request->expectedBytes() > kMaxFileBytes || request->downloadedBytes() > kMaxFileBytes) {
            tooLarge = true;
            request->Abort();
            break;
        }
        co_await eng::nextFrame();
    }
    const std::string where = eng::redactSecrets(url);
    // The size is checked again because a transfer can finish between two frames, without the loop
    // having seen its last bytes.
    if (tooLarge || request->body().size() > kMaxFileBytes) {
        Debug::LogError(where + ": download larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB aborted");
        co_return;
    }
    // Only status 200 gets past here, so the body of an error page is never stored as an archive
    // or a picture.
    if (request->transportFailed() || request->responseCode() != 200) {
        Debug::LogError(where + ": " +
                        (request->transportFailed() ? eng::redactSecrets(request->error())
                                                    : "HTTP " + std::to_string(request->responseCode())));
        co_return;
    }
    if (auto st = eng::writeFileAtomic(file, request->body()); !st) {
        Debug::LogError(st.error());
        co_return;
    }
    if (ok) *ok = true;
}

}  // namespace templates

TemplatesManager* TemplatesManager::Instance = nullptr;

void TemplatesManager::awake() {
    // The first component to wake keeps the role; onDestroy clears the pointer only if it is this
    // one, so destroying a second one leaves the first in place.
    if (!Instance) Instance = this;
    // A path set before awake is kept.
    if (persistentDataPath.empty()) persistentDataPath = eng::persistentDataPath(runtime()).string();
}

void TemplatesManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void TemplatesManager::HandleTemplates(bool isOnline) {
    if (isOnline) RequestTemplates();
    else LoadLocalTemplates();
}

void TemplatesManager::RequestTemplates() {
    auto* dlm = NewDeepLinkingManager::Instance;
    // The tests run in this order because each relies on the one before; the request further down
    // dereferences AuthenticatedUser without asking again.
    if (!dlm || !dlm->AuthenticatedUser || !dlm->CheckIfTokenIsValid()) {
        const std::string message = "User is not valid or has lost internet connection !";
        if (AuthFinder::instance && AuthFinder::instance->errorInLoading) AuthFinder::instance->handleConnexionError(message);
        giveUp(message);
        return;
    }
    API_Request(eng::HttpRequest::Get(ServerApi::gameServerUrl(*dlm->AuthenticatedUser, templates::kListPath)), this,
                [this](const API_Response& r, const API_Request::Hashtable* p) { HandleTemplateFromServer(r, p); });
}

// Without a list the main screen still opens, without templates, and says so.
void TemplatesManager::giveUp(const std::string& why) {
    Debug::Log("Templates not fetched: " + why);
    fetchFailed = true;
    // With list and flags both emptied, IsAllTemplateDownloaded answers true, so a polling task
    // still running ends as well.
    _templatesResult = {};
    _templatesDownloaded.clear();
    templateDownloaded = true;
    if (showError) showError(fetchFailedTerm);
}

void TemplatesManager::HandleTemplateFromServer(const API_Response& response, const API_Request::Hashtable*) {
    // A refused token only adds a log line; it then takes the same way out as other failures.
    if (response.state != API_Response::State::OK) {
        if (response.isUnauthorized()) Debug::Log("invalid Token");
        Debug::Log("Error in RequestFromCloud:" + eng::redactSecrets(response.responseMessage));
        giveUp("HTTP " + std::to_string(response.responseCode));
        return;
    }
    auto list = records::fromJson<TEMPLATE::LoadTemplatesResult>(response.responseMessage);
    if (!list) {
        giveUp("the template list is not readable (" + list.error() + ")");
        return;
    }
    _templatesResult = std::move(*list);
    if (listReceived) listReceived(_templatesResult);
    const auto& all = _templatesResult.templates;
    // One flag per template, at the same index as in the list. It is sized before any task starts,
    // because DownloadTemplate ignores an id outside it. With three templates and the second
    // refused, the flags after the loop start as false, true, false unless a download has already
    // ended.
    _templatesDownloaded.assign(all.size(), false);
    const std::string base = cloudFrontUrl ? cloudFrontUrl() : std::string();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto name = templates::folderName(all[i]);
        if (!name) {
            _templatesDownloaded[i] = true;  // refused: nothing to wait for
            continue;
        }
        const fs::path folder = fs::path(savesDirectory()) / *name;
        std::error_code ec;
        // What an earlier run left is removed first, so a download that fails now cannot leave an
        // old archive or preview looking current.
        if (fs::exists(folder, ec)) fs::remove_all(folder, ec);
        if (auto st = eng::ensureDirectory(folder); !st) {
            Debug::LogError(st.error());
            // No download will run for this one, so its flag is set here; otherwise the polling
            // would never end.
            _templatesDownloaded[i] = true;
            continue;
        }
        // The server paths are appended to the base as plain text, with no separator added.
        startTask(DownloadTemplate(folder.string(), base + all[i].template_, base + all[i].preview,
                                   static_cast<int>(i)));
    }
    startTask(StartLoadLocalTemplates());
}

eng::Task TemplatesManager::DownloadTemplate(std::string filePath, std::string serverTemplatePath,
                                             std::string serverPreviewPath, int id) {
    const std::string origin = cloudFrontUrl ? cloudFrontUrl() : std::string();
    // The preview starts only after the archive's transfer has ended. No `ok` is passed, so a
    // failure shows up in the log alone.
    co_await templates::downloadFile(runtime(), serverTemplatePath, origin, filePath + TemplateZipFileExtension);
    co_await templates::downloadFile(runtime(), serverPreviewPath, origin, filePath + TemplatePreviewFileExtension);
    // Counted whatever either download did.
    if (id >= 0 && id < static_cast<int>(_templatesDownloaded.size())) _templatesDownloaded[id] = true;
}

eng::Task TemplatesManager::StartLoadLocalTemplates() {
    // Waits at least one frame even when nothing is to be downloaded.
    do {
        co_await eng::nextFrame();
    } while (!IsAllTemplateDownloaded());
    LoadLocalTemplates();
}

bool TemplatesManager::IsAllTemplateDownloaded() const {
    // An empty list counts as complete.
    for (bool done : _templatesDownloaded)
        if (!done) return false;
    return true;
}

void TemplatesManager::LoadLocalTemplates() {
    const std::string saves = savesDirectory();
    if (!CheckDirectory(saves)) {
        // Nothing to list; the screen must not wait for ever.
        Debug::Log("No folder " + saves + ": no templates on this device");
        templateDownloaded = true;
        return;
    }
    // The listing serves the log only. If the folder cannot be opened, the error code form yields
    // an empty range, and the flag below is still raised.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(saves, ec))
        if (entry.is_directory(ec)) Debug::Log(entry.path().string());
    templateDownloaded = true;
}

bool TemplatesManager::CheckDirectory(const std::string& path) {
    std::error_code ec;
    // A missing path, a plain file and a failed query all give false, without an exception.
    return fs::is_directory(path, ec);
}

void TemplatesManager::CleanCloudTemplates() {
    if (storage::cleanCloudFolders(savesDirectory()) == 0) Debug::Log("Folder is empty");
}
