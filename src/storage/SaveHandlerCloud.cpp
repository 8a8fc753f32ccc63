// The cloud side of the save handler: the upload of a cloud save once its archive is packed, the
// template list, the download of templates, the delete form and the handler's token refresh.
#include <system_error>

#include "platform/debug.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "server/API_AP_Info.h"
#include "server/NewDeepLinkingManager.h"
#include "server/ServerApi.h"
#include "server/json_record.h"
#include "storage/SaveHandler.h"
#include "storage/TemplatesManager.h"

namespace fs = std::filesystem;
using eng::Debug;

namespace {

std::shared_ptr<USER::AuthenticatedUser> currentSession() {
    auto* dlm = NewDeepLinkingManager::Instance;
    return dlm ? dlm->AuthenticatedUser : nullptr;
}

bool tokenValid() {
    auto* dlm = NewDeepLinkingManager::Instance;
    return dlm && dlm->AuthenticatedUser && dlm->CheckIfTokenIsValid();
}

// The picture the save panel shows (previewTexture).
eng::TexturePtr shownPreview(const SaveHandler& sh) { return sh.previewTexture ? sh.previewTexture->texture : nullptr; }

// The file server base URL: the catalogue's cloudFrontUrl.
std::string fileBase(const SaveHandler& sh) { return sh.fileServerUrl ? sh.fileServerUrl() : std::string(); }

// The success or failure animation of a cloud save; `label` is the failure animation's text.
void cloudAnimation(SaveHandler& sh, bool success, const std::string& label = "") {
    if (sh.animationToDestroy) {
        sh.animationToDestroy->destroy();
        sh.animationToDestroy = nullptr;
    }
    auto& make = success ? sh.savedSuccessfull : sh.saveFailed;
    if (make && sh.ClipPanel) {
        if (eng::Node* a = make(sh.ClipPanel)) {
            a->name = "save";
            if (eng::Node* l = a->find("Label")) {
                if (auto* text = l->getComponent<eng::Label>()) text->setText(label);
            }
            sh.animationToDestroy = a;
        }
    }
    SaveHandler::togglePanel(success ? sh.saveSuccessfullPanel : sh.saveFailedPanel);
}

}  // namespace

// ---- the template list ----

void SaveHandler::loadFromCloud(bool clean) {
    cleaned = clean;
    auto session = currentSession();
    if (!session) {
        ServerApi::DeleteStoredSession(runtime().platform().get<eng::Settings>());
        if (sessionLost) sessionLost("UI/MainMenu/Error/SessionRefused");
        return;
    }
    if (!tokenValid()) {
        const std::string message = "User is not valid or has lost internet connection !";
        if (connexionLost) connexionLost(message);
        else Debug::Log(message);
        return;
    }
    API_Request(eng::HttpRequest::Get(ServerApi::gameServerUrl(*session, templates::kListPath)), this,
                [this](const API_Response& r, const API_Request::Hashtable* p) { HandleLoadFromCloudDelegate(r, p); });
}

void SaveHandler::HandleLoadFromCloudDelegate(const API_Response& response, const API_Request::Hashtable*) {
    if (response.state != API_Response::State::OK) {
        if (response.isUnauthorized()) Debug::Log("invalid Token");
        Debug::Log("Error in RequestFromCloud:" + eng::redactSecrets(response.responseMessage));
        return;
    }
    auto list = records::fromJson<TEMPLATE::LoadTemplatesResult>(response.responseMessage);
    if (!list) {
        Debug::Log("Error in RequestFromCloud: the template list is not readable (" + list.error() + ")");
        return;
    }
    template_ = std::move(*list);
    onTemplatesChanged.invoke();
    if (cleaned) startTask(downloadTemplates(template_));
}

eng::Task SaveHandler::downloadTemplates(TEMPLATE::LoadTemplatesResult list) {
    const std::string base = fileBase(*this);
    for (const auto& t : list.templates) {
        const auto name = templates::folderName(t);
        if (!name) continue;
        const fs::path folder = savesDirectory() / *name;
        std::error_code ec;
        if (fs::exists(folder, ec)) fs::remove_all(folder, ec);
        if (auto st = eng::ensureDirectory(folder); !st) {
            Debug::LogError(st.error());
            continue;
        }
        startTask(HandleDownloadTemplates(base + t.template_, folder.string()));
        startTask(HandleDownloadPreview(base + t.preview, folder.string()));
    }
    co_return;
}

eng::Task SaveHandler::HandleDownloadTemplates(std::string url, std::string path) {
    co_await templates::downloadFile(runtime(), std::move(url), fileBase(*this),
                                     path + TemplatesManager::TemplateZipFileExtension);
}

eng::Task SaveHandler::HandleDownloadPreview(std::string url, std::string path) {
    co_await templates::downloadFile(runtime(), std::move(url), fileBase(*this),
                                     path + TemplatesManager::TemplatePreviewFileExtension);
}

// ---- the cloud save ----

eng::Status SaveHandler::saveToCloud(const std::string& saveName,
                                     const std::vector<PainterCodeBase::Item>& dragDropItemList, bool existInCloudE) {
    Debug::Log("saveToCloud " + saveName + ", " + std::to_string(dragDropItemList.size()) + " layers, existInCloud " +
               (existInCloudE ? "true" : "false"));
    existInCloud = existInCloudE;
    const std::string folder = saveName + "_cloud";
    setLiveryUploadName(saveName);
    // Before the screen has opened the store the request waits in its queue, as a local save
    // does, rather than being dropped while the dialog reports it saved.
    // The per-frame check of the store uploads through these while no save dialog binds them.
    if (!uploadToCloud) uploadToCloud = [this] { return cloudSaveFlag; };
    if (!startUpload) startUpload = [this] { startTask(ZipThreadFinish()); };
    // A save that fails before it is packed ends the cloud save too, so no later save uploads.
    onSaveFailed.add(this, "cloud", [this](const std::string&) {
        if (!cloudSaveFlag || zipThreadFinished) return;
        cloudSaveFlag = false;
        if (showCloudLoading) showCloudLoading(false);
    });
    std::error_code ec;
    Debug::Log(fs::exists(savesDirectory() / folder, ec) ? "SaveAs" : "Saving");
    if (showCloudLoading) showCloudLoading(true);
    // The preview sent with the archive is the livery as it is now (the upload reads previewTexture).
    createPreview();
    cloudSaveFlag = true;
    // The template's preview is the picture the save panel shows: a fresh one of the livery as
    // saved, ready by the end of this frame, long before the archive is packed. Without it the
    // server would get an empty preview.
    if (exportImage) createPreview();
    return writeLivery(folder, dragDropItemList, true);
}

eng::Task SaveHandler::ZipThreadFinish() {
    zipThreadFinished = true;
    co_await eng::endOfFrame();

    const std::string aircraftName = editedAircraftName ? editedAircraftName() : "";
    const std::string templateId = planeIdInCloud;
    if (!currentSession()) {
        // Nothing can be sent; the user is told rather than left with a spinner.
        Debug::Log("Token is not valid or user is not authenticated");
        if (showCloudLoading) showCloudLoading(false);
        onCloudSaveFailed.invoke(notAuthenticatedText);
        cloudAnimation(*this, false, notAuthenticatedText);
        cloudSaveFlag = false;
        zipThreadFinished = false;
        co_return;
    }
    const std::string name = finalSaveName + "_" + aircraftName;
    std::string preview;
    if (eng::TexturePtr picture = shownPreview(*this)) {
        if (auto png = eng::encodePng(*picture)) preview.assign(png->begin(), png->end());
        else Debug::LogError("The preview could not be encoded: " + png.error());
    }
    co_await eng::endOfFrame();

    auto zip = eng::readTextFile(fs::path(liveryPath) / "layers.zip");
    co_await eng::endOfFrame();

    auto session = currentSession();
    if (!zip || !session) {
        Debug::Log("Error in RequestUploadToCloud: " + (zip ? std::string("no session") : zip.error()));
        if (showCloudLoading) showCloudLoading(false);
        onCloudSaveFailed.invoke(zip ? notAuthenticatedText : saveFailedTerm);
        cloudAnimation(*this, false, zip ? notAuthenticatedText : "");
        cloudSaveFlag = false;
        zipThreadFinished = false;
        co_return;
    }
    const std::string& S = API_AP_Info::REQUEST_SIGNING_VALUE;
    const int airline = session->airlineId;
    const std::string path = existInCloud ? templates::kUpdatePath + templateId : templates::kSavePath;
    const std::string hash = existInCloud ? templates::updateHash(S, templateId, name, airline)
                                          : templates::saveHash(S, name, airline);
    eng::MultipartForm form;
    form.addField("name", name);
    form.addBinaryData("template", std::move(*zip));
    form.addBinaryData("preview", std::move(preview), "preview.png", "image/png");
    form.addField("hash", hash);
    if (tokenValid()) {
        if (showCloudLoading) showCloudLoading(true);
        API_Request(eng::HttpRequest::PostMultipart(ServerApi::gameServerUrl(*session, path), std::move(form)), this,
                    [this](const API_Response& r, const API_Request::Hashtable* p) { HandleUploadToCloudDelegate(r, p); });
        co_return;
    }
    Debug::Log("Token is not valid or user is not authenticated");
    RequestRefreshToken();
    if (showCloudLoading) showCloudLoading(false);
    onCloudSaveFailed.invoke(notAuthenticatedText);
    cloudAnimation(*this, false, notAuthenticatedText);
    cloudSaveFlag = false;
    zipThreadFinished = false;
}

void SaveHandler::HandleUploadToCloudDelegate(const API_Response& response, const API_Request::Hashtable*) {
    const bool limit = templates::isTemplateLimit(response.responseMessage);
    if (response.state == API_Response::State::OK) {
        if (limit) {
            // A 200 that carries the limit code is the limit, not a success.
            Debug::Log("Limite de template atteinte");
            zipThreadFinished = false;
            if (showCloudLoading) showCloudLoading(false);
            cloudSaveFlag = false;
            onCloudSaveFailed.invoke(saveFailedTerm);
            cloudAnimation(*this, false);
            MaxTemplateReached();
            return;
        }
        Debug::Log("The template " + finalSaveName + " is on the server");
        if (showCloudLoading) showCloudLoading(false);
        cloudAnimation(*this, true);
        onCloudSaved.invoke();
        // The working folder goes: the template comes back with the next template fetch.
        std::error_code ec;
        if (!liveryPath.empty()) fs::remove_all(liveryPath, ec);
        zipThreadFinished = false;
        onFeedback.invoke("Save");
        cloudSaveFlag = false;
        loadFromCloud(false);
        return;
    }
    if (response.isUnauthorized()) {
        Debug::Log("invalid Token");
        // The store's own refresh, not the main screen's: that one leaves for screen 0 when it
        // fails, taking the unsaved work in the editor with it.
        RequestRefreshToken();
        cloudSaveFlag = false;
    }
    Debug::Log("Error in RequestUploadToCloud:" + eng::redactSecrets(response.responseMessage));
    if (limit) {
        Debug::Log("Limite de template atteinte");
        // The loading pop-up goes too: the limit pop-up takes its place.
        if (showCloudLoading) showCloudLoading(false);
        MaxTemplateReached();
        zipThreadFinished = false;
        cloudSaveFlag = false;
        return;
    }
    if (showCloudLoading) showCloudLoading(false);
    onCloudSaveFailed.invoke(saveFailedTerm);
    cloudAnimation(*this, false);
    cloudSaveFlag = false;
    zipThreadFinished = false;
}

void SaveHandler::MaxTemplateReached() { onMaxTemplateReached.invoke(shownPreview(*this)); }

// ---- delete ----

void SaveHandler::deleteFromCloud(const std::string& templateId) {
    auto session = currentSession();
    if (!session) {
        onTemplateDeleteFailed.invoke(templateId);
        return;
    }
    const std::string hash = templates::deleteHash(API_AP_Info::REQUEST_SIGNING_VALUE, templateId, session->airlineId);
    API_Request(eng::HttpRequest::PostUrlEncoded(ServerApi::gameServerUrl(*session, templates::kDeletePath + templateId),
                                                 {{"id", std::to_string(session->airlineId)},
                                                  {"templateId", templateId},
                                                  {"hash", hash}}),
                this, [this](const API_Response& r, const API_Request::Hashtable* p) { HandleDeleteDelegate(r, p); });
}

void SaveHandler::HandleDeleteDelegate(const API_Response& response, const API_Request::Hashtable*) {
    if (response.state == API_Response::State::OK) loadFromCloud(false);
    else {
        Debug::Log("Template delete refused: HTTP " + std::to_string(response.responseCode));
        onTemplateDeleteFailed.invoke(std::to_string(response.responseCode));
    }
}

// ---- token refresh ----

void SaveHandler::RequestRefreshToken() {
    auto session = currentSession();
    // Sent even without a refresh token, as an empty value.
    const std::string token = session && session->refresh_token ? *session->refresh_token : std::string();
    ServerApi::RequestRefreshToken(token, this, [this](const API_Response& r, const API_Request::Hashtable* p) {
        HandleRefreshTokenApiDelegate(r, p);
    });
}

void SaveHandler::HandleRefreshTokenApiDelegate(const API_Response& response, const API_Request::Hashtable*) {
    if (ServerApi::IsRefusal(response)) {
        // Only the server's refusal of the refresh token ends the session: the game is asked for
        // a new one.
        Debug::Log("AuthFinder : Refresh Token is invalid");
        onRefreshFailed.invoke(true);
        if (auto* dlm = NewDeepLinkingManager::Instance)
            dlm->ExternalPackageInstalled(NewDeepLinkingManager::GetDeepLinkString());
        return;
    }
    if (response.state != API_Response::State::OK) {
        // No answer, a time-out, a server in trouble: the session may well be good; it is kept, and
        // so is the work, for the user to try again.
        Debug::Log("The session could not be renewed (HTTP " + std::to_string(response.responseCode) + "); it is kept");
        onRefreshFailed.invoke(false);
        return;
    }
    auto user = USER::AuthenticatedUser::fromJson(response.responseMessage);
    if (!user) return;  // not a session record: the session stays as it was
    InsertAccessTokens(*user);
}

void SaveHandler::InsertAccessTokens(const USER::AuthenticatedUser& user) {
    auto session = currentSession();
    if (!session) return;
    if (auto* settings = runtime().platform().get<eng::Settings>()) ServerApi::InsertAccessTokens(*session, user, *settings);
    else ServerApi::InsertAccessTokens(*session, user);
    if (auto* dlm = NewDeepLinkingManager::Instance) dlm->noteRefreshedSession();
}
