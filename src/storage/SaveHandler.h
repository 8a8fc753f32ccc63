#pragma once
// The storage component of the main screen: livery folders below "/Saves", the zip and unzip
// workers, and the load of a livery folder back into the layer stack.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Item.h"
#include "platform/event.h"
#include "platform/node.h"
#include "platform/result.h"
#include "platform/task.h"
#include "platform/texture.h"
#include "server/API_Request.h"
#include "server/ApiRecords.h"
#include "server/UserRecords.h"
#include "storage/LiveryFiles.h"
#include "storage/SaveDataPreview.h"
#include "storage/WorkerThread.h"

namespace eng {
class InputField;
class TextureView;
class Tweener;
}  // namespace eng
class ExportImage;

class SaveHandler : public eng::Component {
public:
    static SaveHandler* Instance;
    // The preview picture may no longer match the livery.
    static bool needNewPreview;

    std::string persistentDataPath;
    std::string savePath = "/Saves";
    std::string liveryPath;
    std::string finalSaveName;
    std::string key;  // the layer pass phrase ("storage.layerKey")
    std::vector<std::string> finalFilePath;
    std::string fileToUnzip;
    bool saveFile = false;
    bool zipThreadFinished = false;
    bool unzipThreadFinished = false;
    std::unique_ptr<storage::WorkerThread> zipThread;
    std::unique_ptr<storage::WorkerThread> unzipThread;
    std::vector<std::string> liveryNames;
    // Most layers a livery may bring ("layout.maxActiveLayers", as the editor holds).
    int maxLayers = 10;

    // Banner terms of the store's failures (the success of a local save sends "localSave").
    static constexpr const char* saveFailedTerm = "Feedbacks/SaveFailed";
    static constexpr const char* loadFailedTerm = "Feedbacks/LoadFailed";
    // Shown while a quit waits for a save to reach the disk.
    static constexpr const char* finishingSaveTerm = "Feedbacks/FinishingSave";

    // Filled by the save dialogs, the export and the cloud upload; empty hooks do nothing.
    // The preview of a local save: must write the picture into `folder` before it returns (the
    // folder is put in place with the layers as soon as they are packed).
    std::function<void(const std::string& folder)> savePreviewPicture;
    std::function<bool()> uploadToCloud;  // the cloud-save flag
    std::function<void()> startUpload;    // upload once the archive exists
    // What the store tells the screen, which shows it and refills the layer stack. Handlers are
    // keyed by their owner so an editor that goes away takes its own with it.
    eng::Event<const std::string&> onFeedback;    // a banner term on success
    eng::Event<const std::string&> onSaveFailed;  // the reason, for the log; banner saveFailedTerm
    eng::Event<const std::string&> onLoadFailed;  // the reason; banner loadFailedTerm
    // A load ends here: one Item per layer file, in stack order, texture filled.
    eng::Event<std::vector<PainterCodeBase::Item>> onLayersLoaded;
    // Every save request ends here once, with the ticket writeLivery gave it: true when its
    // archive is on the disk, false when it failed.
    eng::Event<std::uint64_t, bool> onSaveEnded;

    // Outcome of the last save and load ("" = fine or still running).
    std::string lastSaveError;
    std::string lastLoadError;

    // Expires with this component, so the editors linked to it can tell it is gone.
    std::weak_ptr<void> lifeToken() const { return life_; }

    void start() override;
    void update() override;
    void onEnable() override;
    void onDestroy() override;
    ~SaveHandler() override;

    // Creates "/Saves" and finishes or drops the work of saves a crash interrupted; always true.
    bool checkFolders();
    // The screen has opened the store (what the main screen's loading waits for).
    bool isReady() const { return saveFile; }

    std::filesystem::path savesDirectory() const;
    // The folder of a livery or template name below "/Saves", or empty when the name would leave it.
    std::filesystem::path liveryFolder(const std::string& folderName) const;

    // Writes the texture of every layer (index 0 the bottom one) as the livery folder `saveName`
    // and starts the zip worker, which puts the folder in place when the archive is on the disk.
    // While another save or load runs, the request waits its turn (with its own copy of the
    // pixels). A save that fails keeps the previous folder of that name as it was, and is
    // reported through onSaveFailed.
    eng::Status writeLivery(const std::string& saveName, const std::vector<PainterCodeBase::Item>& layers,
                            bool cloud);
    // The ticket of the last writeLivery request (see onSaveEnded).
    std::uint64_t lastSaveTicket() const { return lastTicket_; }
    // From a save request until its livery is in place and durable (or it failed).
    bool zipRunning() const { return zipThread != nullptr || persisting_ || queued(Request::Save); }
    // Body of the zip worker.
    void CompressThread();

    // Loads the livery folder `unzip` (a full path below "/Saves"); ends in onLayersLoaded or
    // onLoadFailed. Waits its turn behind a running save or load.
    eng::Status decompressLayers(const std::string& unzip, const std::string& planeName, const std::string& planeId);
    // From a load request until the layers are handed over (or it failed).
    bool loadRunning() const {
        return unzipThread != nullptr || unzipThreadFinished || !pendingLayers_.empty() || queued(Request::Load);
    }
    // Body of the unzip worker.
    void DecompressThread();
    void ThreadFinished();
    // Uploads the loaded textures, then hands the layers over at the end of the frame.
    eng::Task SetTexture();

    // Deletes every folder in "/Saves" whose name contains "_cloud".
    void cleanCloudFolder();

    // ---- the final picture and its submission to the game's shop ----
    // The editor's panels, filled by the editor and cleared when it goes (see ShopPanels).
    ExportImage* exportImage = nullptr;
    eng::TextureView* previewTexture = nullptr;  // the last preview
    eng::TextureView* uploadPreview = nullptr;   // the upload panel's picture
    std::string uploadLiveryName;                // the name the livery is submitted under
    eng::InputField* uploadLiveryInput = nullptr;
    eng::Tweener* uploadPanelTween = nullptr;
    eng::Tweener* uploadLoading = nullptr;
    eng::Tweener* uploadSuccessfullPanel = nullptr;
    eng::Tweener* uploadFailedPanel = nullptr;
    eng::Tweener* uploadFailed = nullptr;  // the session could not be used
    eng::Tweener* maxUploadReachedAlpha = nullptr;
    eng::TextureView* maxUploadReachedPreview = nullptr;
    eng::Tweener* goToCorvane2Panel = nullptr;
    eng::Node* UploadClipPanel = nullptr;
    eng::Node* cameraToSave = nullptr;
    // The success and failure animations: each call builds one under the given parent.
    std::function<eng::Node*(eng::Node* parent)> savedSuccessfull, saveFailed;
    eng::Node* animationToDestroy = nullptr;
    // NewLayerManager.checkMask: every layer shown and masked before a capture.
    std::function<void()> showAllLayers;
    // AircraftToEdit.aircraftId: the aircraft model the picture is submitted for.
    std::function<int()> uploadAircraftId;
    // What the cloud flows need of the catalogue, wired by the screen (storage never reaches up
    // into it): the file server's address (the catalogue's cloudFrontUrl), the edited aircraft's
    // name (AircraftToEdit), going back to sign-in (AuthFinder.backToBoot with the reason's
    // term) and a lost connection (AuthFinder.handleConnexionError).
    std::function<std::string()> fileServerUrl;
    std::function<std::string()> editedAircraftName;
    std::function<void(const std::string& reasonTerm)> sessionLost;
    std::function<void(const std::string& message)> connexionLost;
    // The name cleaning of the save flow; a typed name never goes out unclean.
    std::function<std::string(const std::string&)> cleanName = &SaveHandler::RemoveSpecialCharacters;

    // What one submission sent, fixed when it started.
    struct Submission {
        std::string skinName;    // as sent (cleaned)
        std::string liveryName;  // as typed
        int aircraftId = 0;
        int airlineId = 0;
        eng::TexturePtr picture;
        std::size_t pictureBytes = 0;
    };
    const Submission& lastSubmission() const { return submission_; }
    bool uploadRunning() const { return uploading_; }

    // Every layer shown and masked, then a fresh preview.
    void createPreview();
    void setPreview(const eng::TexturePtr& texture);
    // The upload panel's picture: the shown preview while it is current, else a fresh one.
    eng::Task getPreviewForUpload();
    // The upload entry: starts UploadFinalImage unless a submission is under way.
    bool startUploadFinalImage();
    eng::Task UploadFinalImage();
    void HandleUploadFinalImage(const API_Response& response, const API_Request::Hashtable* passedParams);
    void maxUploadReached();
    eng::Task GoToCorvane();
    // Shows a hidden panel (playing its tween from the start), or plays a shown one back.
    static void togglePanel(eng::Tweener* tween);
    // RequestRefreshToken when somebody is signed in; the user repeats the upload afterwards.
    void refreshTokenForUpload();

    // ---- cloud templates (SaveHandlerCloud.cpp) ----
    // The record's `template` (a reserved word here): the last template list received, empty
    // until the first successful list request.
    TEMPLATE::LoadTemplatesResult template_;
    bool cleaned = false;       // the current list request downloads the templates too
    bool existInCloud = false;  // the save being uploaded replaces planeIdInCloud
    // The cloud-save flag (SaveToCloud.uploadToCloud): set by saveToCloud, cleared by every
    // outcome of the upload.
    bool cloudSaveFlag = false;
    // The template a cloud save replaces, in decimal; chosen by the save dialog.
    std::string planeIdInCloud;
    // The picture of previewTexture (the save panel's preview) is uploaded with the template and
    // shown by the limit pop-up.
    // What the screen shows of a cloud save: the loading pop-up, the failure animation (with its
    // label's text), the success animation, the limit pop-up (with the refused livery's preview).
    std::function<void(bool shown)> showCloudLoading;
    // The outcome animations of a cloud save: a copy of savedSuccessfull / saveFailed named "save"
    // under ClipPanel (kept as animationToDestroy), and the matching panel's fade toggled.
    eng::Node* ClipPanel = nullptr;
    eng::Tweener* saveSuccessfullPanel = nullptr;
    eng::Tweener* saveFailedPanel = nullptr;
    eng::Event<const std::string&> onCloudSaveFailed;
    eng::Event<> onCloudSaved;
    eng::Event<const eng::TexturePtr&> onMaxTemplateReached;
    // A new template list arrived (template_ replaced).
    eng::Event<> onTemplatesChanged;
    static constexpr const char* notAuthenticatedText = "Save failed : Error, user not authentificated";

    // Requests the template list; with `clean` the templates are downloaded too.
    void loadFromCloud(bool clean);
    // Writes the livery as saveName + "_cloud" and uploads it once packed: as a new template, or
    // in place of planeIdInCloud when `existInCloudE`. The request is queued while the store is not
    // open or busy; its end comes through onSaveEnded like a local save's.
    eng::Status saveToCloud(const std::string& saveName, const std::vector<PainterCodeBase::Item>& dragDropItemList,
                            bool existInCloudE);
    eng::Task ZipThreadFinish();
    void HandleUploadToCloudDelegate(const API_Response& response, const API_Request::Hashtable* passedParams);
    void HandleLoadFromCloudDelegate(const API_Response& response, const API_Request::Hashtable* passedParams);
    eng::Task downloadTemplates(TEMPLATE::LoadTemplatesResult list);
    eng::Task HandleDownloadTemplates(std::string url, std::string path);
    eng::Task HandleDownloadPreview(std::string url, std::string path);
    void MaxTemplateReached();
    // The save handler's own token refresh (through the shared one of ServerApi). A refusal
    // opens the game's sign-in; any other failure keeps the session. Both raise onRefreshFailed
    // (true: refused).
    void RequestRefreshToken();
    eng::Event<bool> onRefreshFailed;
    void HandleRefreshTokenApiDelegate(const API_Response& response, const API_Request::Hashtable* passedParams);
    void InsertAccessTokens(const USER::AuthenticatedUser& user);
    // The delete form of a template (the saved-livery list deletes the local folder itself);
    // success refreshes the list (loadFromCloud(false)), a failure shows nothing.
    void deleteFromCloud(const std::string& templateId);
    // The server refused a template delete, or there was no session to send it with.
    eng::Event<const std::string&> onTemplateDeleteFailed;
    void HandleDeleteDelegate(const API_Response& response, const API_Request::Hashtable* passedParams);

    // ---- the saved-livery list ----
    // Lists the saved liveries (the local ones join liveryNames at once) and decodes their
    // pictures on a worker; onPreviewsLoaded gets them, on the main thread, a frame or more later.
    void LoadPreviews();
    // The least size, in pixels, the list shows a picture at: pictures are decoded as small as
    // that allows.
    int previewMinWidth = 450, previewMinHeight = 130;
    bool previewsLoading() const { return previewWorker_ != nullptr; }
    std::function<void(std::vector<storage::SavedPreview>)> onPreviewsLoaded;
    // Told what was found, on the main thread, before the pictures are decoded (to set their shape).
    std::function<void(std::vector<storage::SavedPreview>&)> onPreviewsFound;

    // ---- the save flow ----
    // Keeps only ASCII letters, digits, "_", "-" and blanks, and drops an s after ' or ".
    static std::string RemoveSpecialCharacters(const std::string& input);
    // The local save: the name cleaned ("Untitled" when nothing is left), written as name +
    // "_local" (the name joins liveryNames). Its outcome comes through onSaveEnded.
    eng::Status saveToLocalFolder(const std::string& saveName, const std::vector<PainterCodeBase::Item>& layers);
    void setLiveryUploadName(const std::string& name);
    void setLiveryFinalName(const std::string& finalName) { uploadLiveryName = finalName; }

private:
    struct Request {
        enum Kind { Save, Load } kind = Save;
        std::string name;                     // save: the folder name; load: the full path
        std::vector<eng::TexturePtr> layers;  // save: the pixels as they were asked for
        bool cloud = false;
        std::uint64_t ticket = 0;
    };

    eng::Task openScreen();
    bool busy() const;
    bool queued(Request::Kind kind) const;
    void runNext();
    void startSave(Request request);
    void startLoad(const std::string& folder);
    void noticeZipEnd();
    void saveWritten(const eng::Status& result, bool finished, std::uint64_t ticket);
    void deliverLayers();
    void finishAll();
    eng::Status failSave(const std::string& reason, std::uint64_t ticket);
    void failLoad(const std::string& reason);

    // What the workers own while they run; the main thread leaves it alone until they end.
    struct ZipJob {
        storage::LiveryWrite write;
        std::vector<eng::TexturePtr> layers;  // copies, index = layer position
        std::string key;
        std::filesystem::path archive;
        eng::Status result;
    } zipJob_;
    struct UnzipJob {
        std::filesystem::path archive;
        std::string key;
        int maxLayers = 10;
        std::vector<eng::TexturePtr> textures;
        bool packed = false;
        eng::Status result;
    } unzipJob_;

    eng::Task previewsTask(std::shared_ptr<std::vector<storage::SavedPreview>> job);
    std::unique_ptr<storage::WorkerThread> previewWorker_;
    bool previewsAgain_ = false;

    std::vector<Request> queue_;
    bool zipCloud_ = false;
    bool persisting_ = false;  // the last save waits for the platform's durable write
    std::uint64_t zipTicket_ = 0, lastTicket_ = 0;
    int quitVeto_ = 0;
    bool quitWhenSaved_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    void uploadAnimation(bool success, float offset);
    Submission submission_;
    bool uploading_ = false;
    // The layers read by the last load until they are handed over.
    std::vector<PainterCodeBase::Item> pendingLayers_;
};
