#include "storage/SaveHandler.h"

#include <algorithm>
#include <exception>
#include <system_error>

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
        maxLayers = config->integer("layout.maxActiveLayers", maxLayers);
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
    // A hand-over task stopped while this component was inactive: the layers go out now rather
    // than never (a load that never ends would refuse every save).
    if (!pendingLayers_.empty()) deliverLayers();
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
    onSaveFailed.invoke(reason);
    return eng::Error{reason};
}

eng::Status SaveHandler::writeLivery(const std::string& saveName, const std::vector<PainterCodeBase::Item>& layers,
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

    std::vector<eng::TexturePtr> textures;
    textures.reserve(layers.size());
    for (const auto& item : layers) textures.push_back(item.texture);
    if (textures.empty()) return failSave("there is no layer to save");

    auto write = storage::writeLayerFiles(savesDirectory(), finalSaveName, textures, key, cloud);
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
        if (!zipCloud_) onFeedback.invoke("localSave");
    }
}

// ---- loading ----

void SaveHandler::failLoad(const std::string& reason) {
    lastLoadError = reason;
    Debug::LogError("Load failed: " + reason);
    onLoadFailed.invoke(reason);
}

eng::Status SaveHandler::decompressLayers(const std::string& unzip, const std::string&, const std::string&) {
    if (loadRunning()) return eng::Error{"a livery is already being loaded"};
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
    if (static_cast<int>(textures->size()) > maxLayers) {
        failLoad(fileToUnzip + " has " + std::to_string(textures->size()) + " layers; the editor holds " +
                 std::to_string(maxLayers));
        return;
    }
    pendingLayers_.clear();
    for (std::size_t i = 0; i < textures->size(); ++i) {
        PainterCodeBase::Item item;
        item.order = static_cast<int>(i);
        item.texture = (*textures)[i];
        pendingLayers_.push_back(std::move(item));
    }
    startTask(SetTexture());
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

eng::Task SaveHandler::SetTexture() {
    for (const auto& item : pendingLayers_) item.texture->apply();
    co_await eng::endOfFrame();
    deliverLayers();
}

void SaveHandler::deliverLayers() {
    std::vector<PainterCodeBase::Item> layers;
    layers.swap(pendingLayers_);
    onLayersLoaded.invoke(std::move(layers));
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
