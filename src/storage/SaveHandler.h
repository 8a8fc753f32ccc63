#pragma once
// The storage component of the main screen: livery folders below "/Saves", the zip and unzip
// workers, and the load of a livery folder back into the layer stack.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/node.h"
#include "platform/result.h"
#include "platform/task.h"
#include "platform/texture.h"
#include "storage/WorkerThread.h"

class NewLayerManager;
class DragDropItem;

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

    // The layer stack the store writes and refills; null: the one in the scene.
    NewLayerManager* layerManager = nullptr;
    NewLayerManager* layerStack() const;

    // Banner terms of the store's failures (the success of a local save shows "localSave").
    static constexpr const char* saveFailedTerm = "Feedbacks/SaveFailed";
    static constexpr const char* loadFailedTerm = "Feedbacks/LoadFailed";

    // Filled by the save dialogs, the export and the cloud upload; empty hooks do nothing.
    std::function<void(const std::string& folder)> savePreviewPicture;  // preview of a local save
    std::function<bool()> uploadToCloud;                                // the cloud-save flag
    std::function<void()> startUpload;                                  // upload once the archive exists
    // Told what went wrong (the banner of the layer stack shows it as well).
    std::function<void(const std::string& reason)> onSaveFailed;
    std::function<void(const std::string& reason)> onLoadFailed;

    // Outcome of the last save and load ("" = fine or still running).
    std::string lastSaveError;
    std::string lastLoadError;

    void start() override;
    void update() override;
    void onEnable() override;
    void onDestroy() override;
    ~SaveHandler() override;

    // Creates "/Saves" (and drops the work of saves that never finished); always true.
    bool checkFolders();

    std::filesystem::path savesDirectory() const;
    // The folder of a livery or template name below "/Saves", or empty when the name would leave it.
    std::filesystem::path liveryFolder(const std::string& folderName) const;

    // Writes the layer texture of every row of `dragDropItemList`, in list order, as the livery
    // folder `saveName` and starts the zip worker. A save that fails here or in the worker keeps
    // the previous folder of that name as it was, and is reported.
    eng::Status writeLivery(const std::string& saveName, const std::vector<DragDropItem*>& dragDropItemList,
                            bool cloud);
    bool zipRunning() const { return zipThread != nullptr; }
    // Body of the zip worker.
    void CompressThread();

    // Loads the livery folder `unzip` (a full path below "/Saves") into the layer stack.
    eng::Status decompressLayers(const std::string& unzip, const std::string& planeName, const std::string& planeId);
    // From the start of a load until every layer has its texture.
    bool loadRunning() const { return unzipThread != nullptr || unzipThreadFinished || texturesPending_ > 0; }
    // Body of the unzip worker.
    void DecompressThread();
    void ThreadFinished();
    eng::Status Unpack(const std::string& sourceFile, const std::string& targetFolder);
    eng::Task SetTexture(int layer, eng::TexturePtr textureToSet);

    // Deletes every folder in "/Saves" whose name contains "_cloud".
    void cleanCloudFolder();

private:
    eng::Task openScreen();
    void noticeZipEnd();
    eng::Status failSave(const std::string& reason);
    void failLoad(const std::string& reason);
    void showFeedback(const std::string& name);

    // What the workers own while they run; the main thread leaves it alone until they end.
    struct ZipJob {
        std::vector<std::filesystem::path> files;
        std::filesystem::path archive;
        eng::Status result;
    } zipJob_;
    struct UnzipJob {
        std::filesystem::path folder;
        eng::Status result;
    } unzipJob_;

    std::filesystem::path workPath_;
    std::int64_t zipStartFrame_ = 0;
    bool zipCloud_ = false;
    bool unpackTried_ = false;
    // Texture tasks of an older load must not fill the layers of a newer one.
    int loadGeneration_ = 0;
    int texturesPending_ = 0;
    std::vector<eng::TexturePtr> pendingTextures_;  // by layer; null once set
};
