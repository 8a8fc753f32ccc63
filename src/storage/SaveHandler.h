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

    NewLayerManager* layerManager = nullptr;

    // The calls the store makes on the layer stack.
    struct LayerStackCalls {
        std::function<void(int layers)> createLayers;                     // appends empty layers
        std::function<void(int layer, eng::TexturePtr textureToSet)> setLayers;
        std::function<void()> repositionTable;
        std::function<int()> layerCount;
    };
    LayerStackCalls layerStack;

    // Filled by the save dialogs, the export and the cloud upload; empty hooks do nothing.
    std::function<void(const std::string& folder)> savePreviewPicture;  // preview of a local save
    std::function<bool()> uploadToCloud;                                // the cloud-save flag
    std::function<void()> startUpload;                                  // upload once the archive exists
    // Told what went wrong; the save dialog and the editor show it.
    std::function<void(const std::string& reason)> onSaveFailed;
    std::function<void(const std::string& reason)> onLoadFailed;

    // Outcome of the last save and load ("" = fine or still running).
    std::string lastSaveError;
    std::string lastLoadError;

    void start() override;
    void update() override;
    void onDestroy() override;
    ~SaveHandler() override;

    // Creates "/Saves" (and drops the work of saves that never finished); always true.
    bool checkFolders();

    std::filesystem::path savesDirectory() const;
    // The folder of a livery or template name below "/Saves", or empty when the name would leave it.
    std::filesystem::path liveryFolder(const std::string& folderName) const;

    // Writes the layers as the livery folder `saveName` and starts the zip worker. A save that
    // fails here or in the worker keeps the previous folder of that name as it was.
    eng::Status writeLivery(const std::string& saveName, const std::vector<eng::TexturePtr>& layers, bool cloud);
    bool zipRunning() const { return zipThread != nullptr; }
    // Body of the zip worker.
    void CompressThread();

    // Loads the livery folder `unzip` (a full path below "/Saves") into the layer stack.
    eng::Status decompressLayers(const std::string& unzip, const std::string& planeName, const std::string& planeId);
    bool loadRunning() const { return unzipThread != nullptr || unzipThreadFinished; }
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
    void failSave(const std::string& reason);
    void failLoad(const std::string& reason);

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
    bool unpackTried_ = false;
};
