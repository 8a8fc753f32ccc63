#pragma once
// The editor's import panel: copies of the saved-livery cards; the chosen one's layers replace
// the editor's, on any aircraft. The livery is read whole first: one that cannot be read leaves
// the layers as they are and the banner says so.
#include <string>
#include <vector>

#include "platform/node.h"
#include "platform/task.h"

namespace eng {
class Button;
class Label;
class UIGrid;
}  // namespace eng
class NewLayerManager;
class SaveHandler;
class ImportLivery;

// On the "Save - Preview" child of a copy: reports taps.
class SelectLivery : public eng::Component {
public:
    ImportLivery* importLivery = nullptr;
    int count = 0;
    void OnClick();
};

class ImportLivery : public eng::Component {
public:
    struct Copy {
        std::string liveryName, planeName, cloudID, fileToUnzip;
        bool isLocal = true;
        eng::Node* node = nullptr;
    };

    eng::Node* panel = nullptr;
    eng::UIGrid* importGrid = nullptr;
    eng::Button* importButton = nullptr;
    eng::Label* emptyNote = nullptr;  // says why the list is empty when nothing is saved
    SaveHandler* saveHandler = nullptr;
    NewLayerManager* layerManager = nullptr;
    std::vector<Copy> t;
    int selectedLiveryToImport = -1;
    std::string selectedLiveryName;
    int loaded = 0;

    // The panel opens (the copies are made the first time).
    void LoadLiverys();
    void close();
    bool shown() const;
    void SelectLivery(int count);
    // The import button (asks first when there is unsaved work).
    void setLivery();

private:
    eng::Task generateCopy();
    void refreshButton();
};

// Builds the panel under `rootNode` for the editor on `editorNode`.
ImportLivery* addImportPanel(eng::Node* rootNode, eng::Node* editorNode);
