/*
 * Joins a SaveHandler to a NewLayerManager: loaded layers replace the stack, outcomes become
 * banners, and a finished save clears the unsaved mark. That mark depends on a counter raised at
 * each content change: a save clears it only if the counter still stands where it was when the
 * save began. The file also finds or creates the screen's SaveHandler and connects it to the
 * catalogue and the session.
 */
#include "screens/LiveryStoreLink.h"

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftToEdit.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/AuthFinder.h"
#include "platform/debug.h"
#include "platform/runtime.h"
#include "storage/SaveHandler.h"

namespace {
constexpr const char* kName = "screens.liveryStoreLink";
}

// Disconnects first, so connecting again does not register the handlers twice. If either argument
// is null, nothing is registered.
void LiveryStoreLink::connect(SaveHandler* newStore, NewLayerManager* newLayerManager) {
    disconnect();
    store = newStore;
    layerManager = newLayerManager;
    if (!store || !layerManager) return;
    storeLife_ = store->lifeToken();
    NewLayerManager* lm = layerManager;
    store->onLayersLoaded.add(this, kName, [lm](std::vector<PainterCodeBase::Item> layers) {
        replaceLayers(*lm, std::move(layers));
    });
    store->onFeedback.add(this, kName, [lm](const std::string& term) { lm->StartFeedback(term); });
    lm->onContentChanged.add(this, kName, [this] { ++generation_; });
    // Tickets not filed by trackSave are ignored. Example: ticket 3 starts at generation 5 and a
    // stroke raises it to 6; when the save ends well, 5 is not 6 and the livery stays marked as
    // unsaved.
    store->onSaveEnded.add(this, kName, [this, lm](std::uint64_t ticket, bool ok) {
        auto it = savedAt_.find(ticket);
        if (it == savedAt_.end()) return;
        // A change made while the worker ran is not in the archive: it stays unsaved.
        if (ok && it->second == generation_) lm->unsavedChanges = false;
        savedAt_.erase(it);
    });
    store->onCloudSaved.add(this, kName, [this, lm] {
        // The mark is compared with the generation plus one, which leaves 0 free to mean that no
        // cloud save is noted, even at generation 0. A mark of 8 matches generation 7.
        if (cloudSavedAt_ && cloudSavedAt_ == generation_ + 1) lm->unsavedChanges = false;
        cloudSavedAt_ = 0;
    });
    store->onSaveFailed.add(this, kName,
                            [lm](const std::string&) { lm->StartErrorFeedback(SaveHandler::saveFailedTerm); });
    store->onRefreshFailed.add(this, kName, [lm](bool refused) {
        lm->StartErrorFeedback(refused ? "Feedbacks/SignInAgain" : "Feedbacks/SessionNotRenewed");
    });
    store->onLoadFailed.add(this, kName, [lm](const std::string&) {
        // The stack is replaced only by a livery read whole: what was there stays, and the banner
        // says so. Whatever was read, the editor keeps a layer to paint on.
        const bool kept = !lm->dragDropItemList.empty();
        // kept was read before this call, because the new layer fills the list and the banner must
        // still tell whether the old stack survived.
        if (!kept) lm->createLayers(1);
        lm->StartErrorFeedback(kept ? "Feedbacks/LoadFailedKept" : SaveHandler::loadFailedTerm);
    });
    // A handler that the layer manager already has is left in place; disconnect() clears this
    // field only if it holds our store.
    if (!lm->saveHandler) lm->saveHandler = store;
    std::weak_ptr<void> life = storeLife_;
    SaveHandler* sh = store;
    // The function is stored in the layer manager, which may outlive the store, so it carries its
    // own weak token and checks it before using the plain pointer.
    lm->openLivery = [sh, life](const std::string& folder, const std::string& planeName, const std::string& planeId) {
        if (life.expired()) return;
        if (auto st = sh->decompressLayers(folder, planeName, planeId); !st)
            eng::Debug::LogError("cannot open the livery: " + st.error());
    };
}

void LiveryStoreLink::disconnect() {
    if (!store) return;
    // The store's event lists went with it, so only the pointer is dropped; removing handlers
    // would touch freed memory.
    if (storeLife_.expired()) {  // the screen went first
        store = nullptr;
        return;
    }
    store->onLayersLoaded.removeAll(this);
    store->onFeedback.removeAll(this);
    store->onSaveFailed.removeAll(this);
    store->onRefreshFailed.removeAll(this);
    store->onLoadFailed.removeAll(this);
    store->onSaveEnded.removeAll(this);
    store->onCloudSaved.removeAll(this);
    if (layerManager) layerManager->onContentChanged.removeAll(this);
    // No save end will arrive after this point, so the tickets still open are forgotten.
    savedAt_.clear();
    if (layerManager && layerManager->saveHandler == store) {
        layerManager->saveHandler = nullptr;
        layerManager->openLivery = nullptr;
    }
    store = nullptr;
}

void LiveryStoreLink::onDestroy() { disconnect(); }

// Returns the save's ticket, or 0 when there is nothing to save with. The ticket is worked out
// before the save starts: after a last ticket of 4, this save is expected to take 5. The call's
// own status is dropped because the outcome comes through the store's events.
std::uint64_t LiveryStoreLink::saveLocal(const std::string& typedName) {
    if (!store || !layerManager || storeLife_.expired()) return 0;
    const std::uint64_t ticket = store->lastSaveTicket() + 1;
    trackSave(ticket);  // before the call: a refusal ends the ticket at once
    (void)store->saveToLocalFolder(typedName, layerManager->layerItems());
    return ticket;
}

// Notes the generation at the start of the save, which onSaveEnded compares with the generation at
// its end.
void LiveryStoreLink::trackSave(std::uint64_t ticket) { savedAt_[ticket] = generation_; }

std::vector<PainterCodeBase::Item> LiveryStoreLink::layerItems(const NewLayerManager& lm) { return lm.layerItems(); }

void LiveryStoreLink::replaceLayers(NewLayerManager& lm, std::vector<PainterCodeBase::Item> layers) {
    lm.replaceLayers(std::move(layers));
}

namespace {
// Looks from near to far: the global instance, the tree that holds anyNode, then the runtime's
// other roots. Only if all of these have none is a new handler added under the top node. Without
// an instance and a node it returns null.
SaveHandler* findOrMakeSaveHandler(eng::Node* anyNode) {
    if (SaveHandler::Instance) return SaveHandler::Instance;
    if (!anyNode) return nullptr;
    eng::Node* top = anyNode;
    while (top->parent()) top = top->parent();
    if (auto* sh = top->getComponentInChildren<SaveHandler>(true)) return sh;
    for (const auto& root : anyNode->runtime().roots())
        if (auto* sh = root->getComponentInChildren<SaveHandler>(true)) return sh;
    return top->addChild("SaveHandler")->addComponent<SaveHandler>();
}
}  // namespace

SaveHandler* screenSaveHandler(eng::Node* anyNode) {
    SaveHandler* sh = findOrMakeSaveHandler(anyNode);
    // An unset fileServerUrl is the sign that the handler is not wired yet, so repeated calls wire
    // it once and a handler with its own source keeps it.
    if (sh && !sh->fileServerUrl) wireCatalogue(*sh);
    return sh;
}

// The catalogue objects are looked up at each call, not captured, so they may appear or go after
// the wiring; a missing one gives an empty string.
void wireCatalogue(SaveHandler& sh) {
    sh.fileServerUrl = [] {
        auto* loader = AircraftsDataResumeLoader::Instance;
        return loader ? loader->GetCloudFrontUrl() : std::string();
    };
    sh.editedAircraftName = [] { return AircraftToEdit::instance ? AircraftToEdit::instance->aircraftName : std::string(); };
    // The handler is captured by reference in its own member, so a copy of this function must not
    // be called after the handler is gone.
    sh.sessionLost = [&sh](const std::string& reasonTerm) { AuthFinder::backToBoot(sh.runtime(), reasonTerm); };
    sh.connexionLost = [](const std::string& message) {
        if (AuthFinder::instance) AuthFinder::instance->handleConnexionError(message);
        else eng::Debug::Log(message);
    };
}
