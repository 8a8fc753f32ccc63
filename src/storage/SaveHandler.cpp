#include "storage/SaveHandler.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "platform/config.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "storage/LiveryFiles.h"
#include "storage/StringCipher.h"

namespace fs = std::filesystem;
using eng::Debug;

SaveHandler* SaveHandler::Instance = nullptr;
bool SaveHandler::needNewPreview = false;

namespace {

// A worker must never take the process down; whatever it throws becomes its result.
template <class Fn>
eng::Status guarded(Fn&& fn) {
    try {
        return fn();
    } catch (const std::exception& e) {
        return eng::Error{e.what()};
    } catch (...) {
        return eng::Error{"unknown failure"};
    }
}

}  // namespace

SaveHandler::~SaveHandler() {
    if (zipThread) zipThread->join();
    if (unzipThread) unzipThread->join();
}

void SaveHandler::start() { startTask(openScreen()); }

eng::Task SaveHandler::openScreen() {
    if (!Instance) Instance = this;
    if (auto* paths = runtime().platform().get<eng::Paths>(); paths && persistentDataPath.empty())
        persistentDataPath = paths->dataDir.string();
    if (auto* config = runtime().platform().get<eng::Config>()) {
        if (key.empty()) key = config->string("storage.layerKey");
        if (EncryptStringSample::StringCipher::initVectorBytes.empty()) {
            if (auto st = EncryptStringSample::StringCipher::configure(*config); !st) Debug::LogError(st.error());
        }
    }
    checkFolders();
    saveFile = true;
    co_await eng::endOfFrame();
    co_await eng::endOfFrame();
    needNewPreview = true;
}

void SaveHandler::onEnable() {
    // Texture tasks stopped while this component was inactive: their layers get the textures now
    // rather than stay blank (and keep refusing every save).
    if (texturesPending_ == 0) return;
    if (NewLayerManager* lm = layerStack()) {
        for (std::size_t i = 0; i < pendingTextures_.size(); ++i)
            if (pendingTextures_[i]) lm->setLayers(static_cast<int>(i), pendingTextures_[i]);
        lm->repositionTable();
    }
    pendingTextures_.clear();
    texturesPending_ = 0;
}

void SaveHandler::onDestroy() {
    // The workers only touch their own copies, but they must end before this component goes.
    if (zipThread) zipThread->join();
    if (unzipThread) unzipThread->join();
    if (Instance == this) Instance = nullptr;
}

fs::path SaveHandler::savesDirectory() const { return fs::path(persistentDataPath + savePath); }

fs::path SaveHandler::liveryFolder(const std::string& folderName) const {
    if (!storage::isPlainName(folderName) || folderName == storage::kWorkFolder) return {};
    return eng::Paths::safeJoin(savesDirectory(), folderName);
}

NewLayerManager* SaveHandler::layerStack() const {
    if (layerManager) return layerManager;
    for (const auto& root : runtime().roots())
        if (auto* lm = root->getComponentInChildren<NewLayerManager>(true)) return lm;
    return nullptr;
}

void SaveHandler::showFeedback(const std::string& name) {
    if (NewLayerManager* lm = layerStack()) lm->StartFeedback(name);
}

bool SaveHandler::checkFolders() {
    std::error_code ec;
    const fs::path saves = savesDirectory();
    if (!fs::is_directory(saves, ec)) {
        if (auto st = eng::ensureDirectory(saves); !st) Debug::LogError(st.error());
    }
    // No worker runs yet, so the work of an interrupted save can go.
    if (!zipThread) fs::remove_all(saves / storage::kWorkFolder, ec);
    return true;
}

// ---- writing ----

eng::Status SaveHandler::failSave(const std::string& reason) {
    lastSaveError = reason;
    Debug::LogError("Save failed: " + reason);
    showFeedback(saveFailedTerm);
    if (onSaveFailed) onSaveFailed(reason);
    return eng::Error{reason};
}

eng::Status SaveHandler::writeLivery(const std::string& saveName, const std::vector<DragDropItem*>& dragDropItemList,
                                     bool cloud) {
    if (!saveFile) return failSave("the storage is not ready yet");
    if (key.empty()) return failSave("no layer pass phrase configured (storage.layerKey)");
    // Half-loaded layers are still empty: saving them would overwrite a livery with blanks.
    if (loadRunning()) return failSave("a livery is still being loaded");
    // One save at a time: a save that is still being packed is finished first.
    if (zipThread) {
        zipThread->join();
        noticeZipEnd();
    }
    lastSaveError.clear();
    finalSaveName = saveName;

    std::vector<eng::TexturePtr> layers;
    layers.reserve(dragDropItemList.size());
    for (const DragDropItem* row : dragDropItemList) layers.push_back(row ? row->layerTexture() : nullptr);
    if (layers.empty()) return failSave("there is no layer to save");

    auto write = storage::writeLayerFiles(savesDirectory(), finalSaveName, layers, key, cloud);
    if (!write) return failSave(write.error());
    liveryPath = write->liveryPath.string();
    workPath_ = write->workPath;
    finalFilePath.clear();
    for (const auto& p : write->finalFilePath) finalFilePath.push_back(p.string());
    // The preview goes with the new folder, so it is swapped in together with the layers.
    if (!cloud && savePreviewPicture) savePreviewPicture(workPath_.string());

    zipJob_ = ZipJob{write->finalFilePath, workPath_ / "layers.zip", {}};
    zipCloud_ = cloud;
    zipStartFrame_ = runtime().time().frameCount;
    zipThread = std::make_unique<storage::WorkerThread>([this] { CompressThread(); });
    return {};
}

void SaveHandler::CompressThread() {
    zipJob_.result = guarded([this] { return storage::compressLayerFiles(zipJob_.files, zipJob_.archive); });
}

void SaveHandler::noticeZipEnd() {
    const bool finished = zipThreadFinished;
    zipThread.reset();
    eng::Status result = zipJob_.result;
    if (result) result = storage::swapInLivery(workPath_, liveryPath);
    if (!result) {
        storage::discardWork(workPath_);
        (void)failSave(result.error());
        return;
    }
    const bool cloud = uploadToCloud && uploadToCloud();
    if (cloud) {
        if (!finished && startUpload) startUpload();
    } else {
        Debug::Log("Local save, set zipThread to finished");
        zipThreadFinished = false;
        // Only now is the livery really on the device.
        if (!zipCloud_) showFeedback("localSave");
    }
}

// ---- loading ----

void SaveHandler::failLoad(const std::string& reason) {
    lastLoadError = reason;
    Debug::LogError("Load failed: " + reason);
    // Whatever was read, the editor keeps a layer to paint on.
    NewLayerManager* lm = layerStack();
    if (lm && lm->dragDropItemList.empty()) lm->createLayers(1);
    showFeedback(loadFailedTerm);
    if (onLoadFailed) onLoadFailed(reason);
}

eng::Status SaveHandler::decompressLayers(const std::string& unzip, const std::string&, const std::string&) {
    if (loadRunning()) return eng::Error{"a livery is already being loaded"};
    if (!layerStack()) return eng::Error{"there is no layer stack to load into"};
    // A save still being packed is finished first, so its folder swap cannot meet the extraction.
    if (zipThread) {
        zipThread->join();
        noticeZipEnd();
    }
    lastLoadError.clear();
    // Only livery folders directly in "/Saves" are loaded.
    fs::path folder = fs::path(unzip).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();  // a trailing "/"
    if (folder.parent_path() != savesDirectory().lexically_normal() ||
        liveryFolder(folder.filename().string()).empty()) {
        const std::string why = "refused livery folder " + unzip;
        failLoad(why);
        return eng::Error{why};
    }
    std::error_code ec;
    if (!fs::is_regular_file(folder / "layers.zip", ec)) {
        const std::string why = "no layers.zip in " + unzip;
        failLoad(why);
        return eng::Error{why};
    }
    fileToUnzip = unzip;
    Debug::Log("Start unpack");
    fs::remove_all(folder / "layers", ec);  // left by a load that never finished
    unpackTried_ = false;
    unzipJob_ = UnzipJob{folder, {}};
    unzipThread = std::make_unique<storage::WorkerThread>([this] { DecompressThread(); });
    return {};
}

void SaveHandler::DecompressThread() {
    unzipJob_.result =
        guarded([this] { return storage::extractZip(unzipJob_.folder / "layers.zip", unzipJob_.folder); });
    // Half an archive is no livery: drop what a failed extraction left.
    if (!unzipJob_.result) eng::removeTree(unzipJob_.folder / "layers");
}

void SaveHandler::ThreadFinished() {
    if (unzipThread) unzipThread->join();
    unzipThread.reset();
    unzipThreadFinished = true;
    const fs::path layers = fs::path(fileToUnzip) / "layers";
    std::error_code ec;
    if (!fs::is_directory(layers, ec)) {
        if (!unzipJob_.result) Debug::LogWarning(unzipJob_.result.error());
        if (unpackTried_) {
            unzipThreadFinished = false;
            failLoad("no layers in " + fileToUnzip);
            return;
        }
        Debug::Log("normal Unzip failed, try new unpack FNC");
        unpackTried_ = true;
        if (auto st = eng::ensureDirectory(layers); !st) {
            unzipThreadFinished = false;
            failLoad(st.error());
            return;
        }
        (void)Unpack((fs::path(fileToUnzip) / "layers.zip").string(), layers.string());
        return;
    }
    Debug::Log("normal Unzip succedeed or new unpack");
    // Every file is read and checked before the stack changes, so a bad livery changes nothing.
    auto textures = storage::readLayerFiles(layers, key);
    eng::removeTree(layers);
    unzipThreadFinished = false;
    if (!textures) {
        failLoad(textures.error());
        return;
    }
    if (textures->empty()) {
        failLoad("no layer files in " + fileToUnzip);
        return;
    }
    NewLayerManager* lm = layerStack();
    if (!lm) {
        Debug::LogError("Load failed: no layer stack to load " + fileToUnzip + " into");
        return;
    }
    // The livery replaces what the editor shows, and only once all of it has been read.
    if (!lm->dragDropItemList.empty()) lm->deleteAllLayer();
    int n = static_cast<int>(textures->size());
    if (n > lm->maxActiveLayers) {
        Debug::LogWarning(fileToUnzip + " has " + std::to_string(n) + " layers; the editor holds " +
                          std::to_string(lm->maxActiveLayers));
        n = lm->maxActiveLayers;
    }
    lm->createLayers(n);
    n = std::min(n, static_cast<int>(lm->dragDropItemList.size()));
    ++loadGeneration_;
    textures->resize(static_cast<std::size_t>(n));
    pendingTextures_ = *textures;
    texturesPending_ = n;
    for (int i = 0; i < n; ++i) startTask(SetTexture(i, (*textures)[static_cast<std::size_t>(i)]));
}

eng::Status SaveHandler::Unpack(const std::string& sourceFile, const std::string& targetFolder) {
    if (auto st = storage::unpackPackedArchive(sourceFile, targetFolder); !st) {
        eng::removeTree(targetFolder);
        unzipThreadFinished = false;
        failLoad(st.error());
        return st;
    }
    ThreadFinished();
    return {};
}

eng::Task SaveHandler::SetTexture(int layer, eng::TexturePtr textureToSet) {
    const int generation = loadGeneration_;
    textureToSet->apply();
    co_await eng::endOfFrame();
    if (generation != loadGeneration_) co_return;
    NewLayerManager* lm = layerStack();
    if (lm) lm->setLayers(layer, textureToSet);
    pendingTextures_[static_cast<std::size_t>(layer)] = nullptr;
    --texturesPending_;
    co_await eng::seconds(0.5);
    if (generation != loadGeneration_) co_return;
    if (lm) lm->repositionTable();
}

// ---- per frame ----

void SaveHandler::update() {
    if (zipThread) {
        // One frame's grace after the save, so the preview written at the end of that frame
        // lands in the new folder before it is swapped in.
        if (zipThread->isAlive() || runtime().time().frameCount <= zipStartFrame_ + 1) {
            Debug::Log("ZipThread is active");
        } else {
            zipThread->join();
            noticeZipEnd();
        }
    }
    if (unzipThread && !unzipThread->isAlive() && !unzipThreadFinished) ThreadFinished();
}

void SaveHandler::cleanCloudFolder() {
    if (storage::cleanCloudFolders(savesDirectory()) == 0) Debug::Log("Folder is empty");
}
