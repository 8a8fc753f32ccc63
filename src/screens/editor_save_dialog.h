#pragma once
// The editor's save dialog: the livery name (cleaned before every use), the local / cloud toggle,
// the overwrite prompts for a local livery and a template of the same name, and the outcome of
// the save once the store has it on the disk.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "canvas/Item.h"
#include "platform/node.h"
#include "platform/result.h"
#include "platform/task.h"
#include "storage/SaveNaming.h"

namespace eng {
class InputField;
class Label;
}  // namespace eng
class NewLayerManager;
class SaveHandler;
class LiveryStoreLink;
class SaveDialog;

// The cloud toggle of the save panel.
class SaveToCloud : public eng::Component {
public:
    static SaveToCloud* instance;
    // Set: the next save goes to the server.
    static bool uploadToCloud;

    eng::Node* check = nullptr;          // the tick, shown while the flag is set
    eng::Label* feebackCloud = nullptr;  // fades in for 3 s when the toggle changes
    SaveDialog* dialog = nullptr;
    eng::InputField* liveryNameInput = nullptr;

    void awake() override;
    void onDestroy() override;
    void OnClick();
    void callOnClick() { OnClick(); }
    // Opens the game's livery shop for the aircraft being edited (in editor_shop.cpp).
    void OpenExternalPackageNative();

private:
    eng::Task feedback();
    eng::TaskHandle feedback_{};
};

class SaveDialog : public eng::Component {
public:
    NewLayerManager* layerManager = nullptr;
    SaveHandler* saveHandler = nullptr;
    LiveryStoreLink* link = nullptr;
    eng::InputField* liveryNameInput = nullptr;
    eng::Node* savePanel = nullptr;
    eng::Node* overwriteLocalPanel = nullptr;
    eng::Node* overwriteCloudPanel = nullptr;
    eng::Node* savingPanel = nullptr;  // shown while the store writes
    eng::Label* overwriteLocalText = nullptr;
    eng::Label* overwriteCloudText = nullptr;

    // The cleaned name of the livery to save, and the template it would replace.
    std::string layerName;
    bool existInCloud = false;
    std::string planeIdInCloud;

    // The templates on the server (filled by the cloud side; none without it).
    std::function<std::vector<storage::TemplateRef>()> templates;
    // The cloud save (name, layers, existInCloud); without it a cloud save is refused with a banner.
    std::function<eng::Status(const std::string&, const std::vector<PainterCodeBase::Item>&, bool)> saveToCloud;
    // Told the livery's name once a save under it is on the disk (the editor's title follows it).
    std::function<void(const std::string&)> onSavedAs;

    void onDestroy() override;

    // Opens the save panel; `afterSave` runs once a save made from it is on the disk.
    void open(std::function<void()> afterSave = nullptr);
    void close();  // whatever of it shows; a pending afterSave is dropped
    bool shown() const;
    bool saving() const { return !pending_.empty(); }

    // The save button: local or cloud by the toggle, asking before an overwrite.
    void save();
    void checkLocalName(const std::string& name);
    void checkCloudName(const std::string& name);
    void localSaveFnc();
    void cloudSaveFnc();
    // By the toggle, without asking.
    void saveLivery();
    void setLiveryName(const std::string& name);
    // The overwrite prompts' answers.
    void confirmOverwrite();
    void cancelOverwrite();

    // The store's word on a save: the notice goes, and what waited for it follows a success.
    void saveEnded(std::uint64_t ticket, bool ok);

private:
    void track(std::uint64_t ticket, const std::string& name);
    void showOnly(eng::Node* panel);
    void refuseCloud();
    void tellIfQueued();
    std::function<void()> afterSave_;
    std::vector<std::uint64_t> pending_;
    std::map<std::uint64_t, std::string> savedNames_;  // the name each pending save is written under
};

// Builds the dialog and its prompts under `rootNode` for the editor on `editorNode` (its layer
// stack, the screen's store and the preview capture).
SaveDialog* addSaveDialog(eng::Node* rootNode, eng::Node* editorNode);
