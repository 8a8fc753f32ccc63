#pragma once
// Connects the screen's SaveHandler to one editor's layer stack: loaded layers replace the
// stack, the store's messages go to the stack's banner. It lives on the editor and takes its
// handlers away with it, so the store outlives any editor.
#include <memory>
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

    // The stack as the store writes it: index 0 the bottom layer.
    static std::vector<PainterCodeBase::Item> layerItems(const NewLayerManager& lm);
    // Puts loaded layers in place of the stack.
    static void replaceLayers(NewLayerManager& lm, std::vector<PainterCodeBase::Item> layers);

private:
    void disconnect();
    std::weak_ptr<void> storeLife_;
};

// The screen's SaveHandler: the Instance, else the one in the scene, else a new one on the
// topmost node above `anyNode` (the screen's root), never on an editor that may go away.
SaveHandler* screenSaveHandler(eng::Node* anyNode);
