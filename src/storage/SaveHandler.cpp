#include "storage/SaveHandler.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "platform/config.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/durable_storage.h"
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

// A save keeps the pixels it was asked for, whatever is painted meanwhile.
eng::TexturePtr copyOf(const eng::TexturePtr& t) {
    return t ? eng::Texture::create(t->width(), t->height(), t->pixels32()) : nullptr;
}

}  // namespace

SaveHandler::~SaveHandler() { finishAll(); }

void SaveHandler::start() {
    // Closing the window while a save runs: the window stays, saying so, until the save is on the
    // disk, then the quit goes on (asking the others again).
    quitVeto_ = runtime().addQuitVeto([this] {
        if (!zipRunning()) return false;
        if (!quitWhenSaved_) onFeedback.invoke(finishingSaveTerm);
        quitWhenSaved_ = true;
        return true;
    });
    startTask(openScreen());
}

eng::Task SaveHandler::openScreen() {
    if (!Instance) Instance = this;
    if (persistentDataPath.empty()) persistentDataPath = eng::persistentDataPath(runtime()).string();
    if (auto* config = runtime().platform().get<eng::Config>()) {
        if (key.empty()) key = config->string("storage.layerKey");
        maxLayers = std::max(1, config->integer("layout.maxActiveLayers", maxLayers));
        if (auto st = EncryptStringSample::StringCipher::configureOnce(*config); !st) Debug::LogError(st.error());
    }
    checkFolders();
    saveFile = true;
    runNext();  // requests made before the screen opened
    co_await eng::endOfFrame();
    co_await eng::endOfFrame();
    needNewPreview = true;
}

void SaveHandler::onEnable() {
    // A hand-over task stopped while this component was inactive: the layers go out now rather
    // than never (a load that never ends would hold up every later request).
    if (!pendingLayers_.empty()) deliverLayers();
}

void SaveHandler::onDestroy() {
    if (quitVeto_) runtime().removeQuitVeto(quitVeto_);
    quitVeto_ = 0;
    finishAll();
    if (Instance == this) Instance = nullptr;
}

// Quitting (or closing the screen) with a save running or waiting: it is finished first, so a
// save the user was told about is on the disk when the process ends.
void SaveHandler::finishAll() {
    if (zipThread) {
        Debug::Log("Waiting for the save of " + finalSaveName + " to finish");
        zipThread->join();
        noticeZipEnd();
    }
    if (unzipThread) unzipThread->join();
    unzipThread.reset();
    unzipThreadFinished = false;
    pendingLayers_.clear();
    std::vector<Request> left;
    left.swap(queue_);
    for (auto& r : left) {
        if (r.kind != Request::Save || !saveFile) continue;
        Debug::Log("Waiting for the save of " + r.name + " to finish");
        startSave(std::move(r));
        if (zipThread) {
            zipThread->join();
            noticeZipEnd();
        }
    }
    queue_.clear();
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
    // No worker of this process runs yet: what is in the work folder was left by a crash.
    if (!zipThread) {
        for (const auto& name : storage::recoverWork(saves)) Debug::Log("Recovered the finished save of " + name);
    }
    return true;
}

// ---- one request at a time ----

bool SaveHandler::busy() const {
    return zipThread || persisting_ || unzipThread || unzipThreadFinished || !pendingLayers_.empty();
}

bool SaveHandler::queued(Request::Kind kind) const {
    return std::any_of(queue_.begin(), queue_.end(), [&](const Request& r) { return r.kind == kind; });
}

void SaveHandler::runNext() {
    while (saveFile && !busy() && !queue_.empty()) {
        Request next = std::move(queue_.front());
        queue_.erase(queue_.begin());
        if (next.kind == Request::Save) startSave(std::move(next));
        else startLoad(next.name);
    }
}

// ---- writing ----

eng::Status SaveHandler::failSave(const std::string& reason, std::uint64_t ticket) {
    lastSaveError = reason;
    Debug::LogError("Save failed: " + reason);
    onSaveFailed.invoke(reason);
    onSaveEnded.invoke(ticket, false);
    return eng::Error{reason};
}

eng::Status SaveHandler::writeLivery(const std::string& saveName, const std::vector<PainterCodeBase::Item>& layers,
                                     bool cloud) {
    const std::uint64_t ticket = ++lastTicket_;
    if (key.empty() && saveFile) return failSave("no layer pass phrase configured (storage.layerKey)", ticket);
    if (liveryFolder(saveName).empty()) return failSave("refused livery folder name \"" + saveName + "\"", ticket);
    if (layers.empty()) return failSave("there is no layer to save", ticket);
    Request r{Request::Save, saveName, {}, cloud, ticket};
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const eng::TexturePtr& t = layers[i].texture;
        if (!t) return failSave("layer " + std::to_string(i) + " has no texture", ticket);
        if (t->width() <= 0 || t->height() <= 0) return failSave("layer " + std::to_string(i) + " is empty", ticket);
        // The worker encodes these pixels, whatever is painted meanwhile.
        r.layers.push_back(copyOf(t));
    }
    lastSaveError.clear();
    if (!saveFile || busy()) {
        queue_.push_back(std::move(r));
        return {};
    }
    startSave(std::move(r));
    return lastSaveError.empty() ? eng::Status{} : eng::Status{eng::Error{lastSaveError}};
}

void SaveHandler::startSave(Request request) {
    finalSaveName = request.name;
    zipCloud_ = request.cloud;
    zipTicket_ = request.ticket;
    // The paths of this save only: a failed one leaves none behind for the next to trip over.
    finalFilePath.clear();
    // Where the folder is written back to durable storage later, the copy there stays as it was
    // until this livery is wholly in place.
    eng::DurableStorage* durable = runtime().platform().get<eng::DurableStorage>();
    if (durable) durable->beginChange();
    // Only the work folder is made here: encoding, enciphering and writing the layers is the
    // worker's, so a frame never waits for them.
    auto write = storage::prepareLiveryWrite(savesDirectory(), finalSaveName, request.cloud);
    if (!write) {
        if (durable) durable->endChange([](const eng::Status&) {});
        (void)failSave(write.error(), request.ticket);
        return;
    }
    liveryPath = write->liveryPath.string();
    for (std::size_t n = 0; n < request.layers.size(); ++n)
        finalFilePath.push_back(storage::layerFilePath(*write, static_cast<int>(n)).string());
    // The preview goes with the new folder, so it is put in place together with the layers.
    if (!request.cloud && savePreviewPicture) savePreviewPicture(write->workPath.string());

    zipJob_ = ZipJob{*write, std::move(request.layers), key, write->workPath / "layers.zip", {}};
    zipThread = std::make_unique<storage::WorkerThread>([this] { CompressThread(); });
}

void SaveHandler::CompressThread() {
    // The worker puts the livery in place itself: the save is complete when it ends, whether or
    // not the main thread is still there to notice.
    zipJob_.result = guarded([this]() -> eng::Status {
        storage::LiveryWrite& w = zipJob_.write;
        for (std::size_t n = 0; n < zipJob_.layers.size(); ++n)
            if (auto st = storage::writeLayerFile(w, static_cast<int>(n), *zipJob_.layers[n], zipJob_.key); !st) return st;
        zipJob_.layers.clear();
        return storage::finishLivery(w, zipJob_.archive);
    });
}

void SaveHandler::noticeZipEnd() {
    const bool finished = zipThreadFinished;
    zipThread.reset();
    eng::DurableStorage* durable = runtime().platform().get<eng::DurableStorage>();
    if (!durable) return saveWritten(zipJob_.result, finished, zipTicket_);
    // The save is only done once it is durable: until then it counts as running, and the next
    // request waits.
    persisting_ = true;
    durable->endChange([this, life = std::weak_ptr<void>(life_), written = zipJob_.result, finished,
                        ticket = zipTicket_](const eng::Status& kept) {
        if (life.expired()) return;
        persisting_ = false;
        saveWritten(written ? kept : written, finished, ticket);
    });
}

void SaveHandler::saveWritten(const eng::Status& result, bool finished, std::uint64_t ticket) {
    if (!result) {
        // The old livery is untouched; the layer files stay in the work folder until the next
        // save of this name or the next start.
        (void)failSave(result.error(), ticket);
        return;
    }
    onSaveEnded.invoke(ticket, true);
    // The save's own kind decides, not the toggle as it is now: a local save that ends after the
    // user ticked "cloud" must not be uploaded.
    if (zipCloud_) {
        if (!finished && startUpload && (!uploadToCloud || uploadToCloud())) startUpload();
    } else {
        Debug::Log("Local save, set zipThread to finished");
        zipThreadFinished = false;
        // Only now is the livery really on the device.
        onFeedback.invoke("localSave");
    }
}

// ---- loading ----

void SaveHandler::failLoad(const std::string& reason) {
    lastLoadError = reason;
    Debug::LogError("Load failed: " + reason);
    onLoadFailed.invoke(reason);
}

eng::Status SaveHandler::decompressLayers(const std::string& unzip, const std::string&, const std::string&) {
    // Only livery folders directly in "/Saves" are loaded.
    fs::path folder = fs::path(unzip).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();  // a trailing "/"
    if (folder.parent_path() != savesDirectory().lexically_normal() ||
        liveryFolder(folder.filename().string()).empty()) {
        const std::string why = "refused livery folder " + unzip;
        failLoad(why);
        return eng::Error{why};
    }
    lastLoadError.clear();
    if (!saveFile || busy()) {
        queue_.push_back(Request{Request::Load, folder.string(), {}, false});
        return {};
    }
    startLoad(folder.string());
    return lastLoadError.empty() ? eng::Status{} : eng::Status{eng::Error{lastLoadError}};
}

void SaveHandler::startLoad(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(folder) / "layers.zip", ec)) {
        failLoad("no layers.zip in " + folder);
        return;
    }
    fileToUnzip = folder;
    Debug::Log("Start unpack");
    fs::remove_all(fs::path(folder) / "layers", ec);  // left by an older version's load
    unzipJob_ = UnzipJob{fs::path(folder) / "layers.zip", key, maxLayers, {}, false, {}};
    unzipThread = std::make_unique<storage::WorkerThread>([this] { DecompressThread(); });
}

void SaveHandler::DecompressThread() {
    // The archive is read into memory with its bounds checked first; nothing is written.
    unzipJob_.result = guarded([this]() -> eng::Status {
        storage::ArchiveLimits limits;
        limits.maxLayers = unzipJob_.maxLayers;
        auto archive = storage::readLayerArchive(unzipJob_.archive, limits);
        if (!archive) return eng::Error{archive.error()};
        unzipJob_.packed = archive->packed;
        if (archive->layers.empty()) return eng::Error{"no layer files in " + unzipJob_.archive.string()};
        auto textures = storage::decodeLayerFiles(archive->layers, unzipJob_.key);
        if (!textures) return eng::Error{textures.error()};
        unzipJob_.textures = std::move(*textures);
        return {};
    });
}

void SaveHandler::ThreadFinished() {
    if (unzipThread) unzipThread->join();
    unzipThread.reset();
    unzipThreadFinished = true;
    if (unzipJob_.packed) Debug::Log("normal Unzip failed, try new unpack FNC");
    unzipThreadFinished = false;
    if (!unzipJob_.result) {
        failLoad(fileToUnzip + ": " + unzipJob_.result.error());
        runNext();
        return;
    }
    Debug::Log("normal Unzip succedeed or new unpack");
    pendingLayers_.clear();
    for (std::size_t i = 0; i < unzipJob_.textures.size(); ++i) {
        PainterCodeBase::Item item;
        item.order = static_cast<int>(i);
        item.texture = std::move(unzipJob_.textures[i]);
        pendingLayers_.push_back(std::move(item));
    }
    unzipJob_.textures.clear();
    startTask(SetTexture());
}

eng::Task SaveHandler::SetTexture() {
    for (const auto& item : pendingLayers_) item.texture->apply();
    co_await eng::endOfFrame();
    deliverLayers();
}

void SaveHandler::deliverLayers() {
    std::vector<PainterCodeBase::Item> layers;
    layers.swap(pendingLayers_);
    if (!layers.empty()) onLayersLoaded.invoke(std::move(layers));
    runNext();
}

// ---- per frame ----

void SaveHandler::update() {
    if (zipThread) {
        if (zipThread->isAlive()) {
            Debug::Log("ZipThread is active");
        } else {
            zipThread->join();
            noticeZipEnd();
        }
    }
    if (unzipThread && !unzipThread->isAlive() && !unzipThreadFinished) ThreadFinished();
    runNext();
    if (quitWhenSaved_ && !zipRunning()) {
        quitWhenSaved_ = false;
        runtime().requestUserQuit();
    }
}

void SaveHandler::cleanCloudFolder() {
    if (storage::cleanCloudFolders(savesDirectory()) == 0) Debug::Log("Folder is empty");
}
