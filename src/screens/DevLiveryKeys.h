#pragma once
// Developer keys of the editor until the save dialogs exist: Ctrl+S saves the current livery on
// the device under a fixed name, Ctrl+O loads it back into the layer stack.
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

    void start() override;
    void onDestroy() override;

    // The livery folder of the quick save ("Quick save_local").
    static std::string folderName();
    eng::Status quickSave();
    eng::Status quickLoad();

private:
    void onKey(const std::string& key);
    bool subscribed_ = false;
};

// Adds the keys to an editor: takes the NewLayerManager below `editorRoot` and the screen's
// SaveHandler, linked to each other. Returns null without a layer stack.
DevLiveryKeys* addDevLiveryKeys(eng::Node* editorRoot);
