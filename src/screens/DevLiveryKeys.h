#pragma once
// The quick save and load of the editor until the save dialogs exist: the current livery on the
// device under a fixed name, and back into the layer stack (Ctrl+S and Ctrl+O of the editor's
// shortcut table).
#include <string>

#include "platform/node.h"
#include "platform/result.h"

class NewLayerManager;
class SaveHandler;

class DevLiveryKeys : public eng::Component {
public:
    static constexpr const char* quickSaveName = "Quick save";

    NewLayerManager* layerManager = nullptr;
    SaveHandler* saveHandler = nullptr;

    // The livery folder of the quick save ("Quick save_local").
    static std::string folderName();
    eng::Status quickSave();
    eng::Status quickLoad();
};

// Adds the keys to an editor: takes the NewLayerManager below `editorRoot` and the screen's
// SaveHandler, linked to each other. Returns null without a layer stack.
DevLiveryKeys* addDevLiveryKeys(eng::Node* editorRoot);
