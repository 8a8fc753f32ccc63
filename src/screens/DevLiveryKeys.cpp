/*
 * Saves the editor's layer stack under one fixed folder name and loads it back. Both ways need the
 * layer manager and the save handler that addDevLiveryKeys finds, and loaded layers reach the
 * stack through the LiveryStoreLink it sets up between them.
 */
#include "screens/DevLiveryKeys.h"

#include "screens/LiveryStoreLink.h"

#include "canvas/NewLayerManager.h"
#include "platform/debug.h"
#include "platform/runtime.h"
#include "storage/SaveHandler.h"

std::string DevLiveryKeys::folderName() { return std::string(quickSaveName) + "_local"; }

eng::Status DevLiveryKeys::quickSave() {
    if (!layerManager || !saveHandler) return eng::Error{"no layer stack or save handler"};
    eng::Debug::Log("Quick save");
    // Failures are reported by the handler itself (banner and log).
    return saveHandler->writeLivery(folderName(), LiveryStoreLink::layerItems(*layerManager), false);
}

eng::Status DevLiveryKeys::quickLoad() {
    if (!layerManager || !saveHandler) return eng::Error{"no layer stack or save handler"};
    eng::Debug::Log("Quick load");
    const std::string folder = (saveHandler->savesDirectory() / folderName()).string();
    // Refuses a second load while one runs. An ok status says only that loadLayers was called; a
    // load that fails later shows through the link's onLoadFailed banner.
    if (saveHandler->loadRunning()) return eng::Error{"a livery is already being loaded"};
    layerManager->loadLayers(folder, "", "");
    return {};
}

DevLiveryKeys* addDevLiveryKeys(eng::Node* editorRoot) {
    if (!editorRoot) return nullptr;
    auto* lm = editorRoot->getComponentInChildren<NewLayerManager>(true);
    if (!lm) return nullptr;
    SaveHandler* sh = lm->saveHandler ? lm->saveHandler : screenSaveHandler(editorRoot);
    auto* link = editorRoot->getComponent<LiveryStoreLink>();
    if (!link) link = editorRoot->addComponent<LiveryStoreLink>();
    // Reconnects only when the pair differs, because connect() first disconnects and so forgets
    // the saves still being tracked.
    if (link->store != sh || link->layerManager != lm) link->connect(sh, lm);
    auto* keys = editorRoot->getComponent<DevLiveryKeys>();
    if (!keys) keys = editorRoot->addComponent<DevLiveryKeys>();
    keys->layerManager = lm;
    keys->saveHandler = sh;
    return keys;
}
