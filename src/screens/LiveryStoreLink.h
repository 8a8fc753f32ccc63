#pragma once
// Connects the screen's SaveHandler to one editor's layer stack: loaded layers replace the
// stack, the store's messages go to the stack's banner. It lives on the editor and takes its
// handlers away with it, so the store outlives any editor.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Item.h"
#include "platform/node.h"

class NewLayerManager;
class SaveHandler;

class LiveryStoreLink : public eng::Component {
public:
    SaveHandler* store = nullptr;
    NewLayerManager* layerManager = nullptr;

    // Registers the handlers (again, replacing its own, when called twice).
    void connect(SaveHandler* newStore, NewLayerManager* newLayerManager);
    void onDestroy() override;

    // Saves the stack as the local livery `typedName` (cleaned by the store) and returns the
    // save's ticket. The livery counts as saved once that save is on the disk, and only if the
    // stack did not change after it was asked for.
    std::uint64_t saveLocal(const std::string& typedName);
    // A save of the stack asked for elsewhere (its ticket): it clears the unsaved flag the same way.
    void trackSave(std::uint64_t ticket);
    // A cloud save of the stack starts: it counts as saved once the server has it.
    void trackCloudSave() { cloudSavedAt_ = generation_ + 1; }

    // The stack as the store writes it: index 0 the bottom layer.
    static std::vector<PainterCodeBase::Item> layerItems(const NewLayerManager& lm);
    // Puts loaded layers in place of the stack.
    static void replaceLayers(NewLayerManager& lm, std::vector<PainterCodeBase::Item> layers);

private:
    void disconnect();
    std::weak_ptr<void> storeLife_;
    std::uint64_t generation_ = 0;                      // changes of the stack so far
    std::map<std::uint64_t, std::uint64_t> savedAt_;  // save ticket -> generation it holds
    std::uint64_t cloudSavedAt_ = 0;                  // generation + 1 of the cloud save, or 0
};

// The screen's SaveHandler: the Instance, else the one in the scene, else a new one on the
// topmost node above `anyNode` (the screen's root), never on an editor that may go away.
SaveHandler* screenSaveHandler(eng::Node* anyNode);
// Gives the store what its cloud flows need of the catalogue and the sign-in (its hooks).
void wireCatalogue(SaveHandler& sh);
