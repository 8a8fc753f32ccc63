#pragma once
// The "Your liveries" tab of the main screen: one card per saved livery and picture, the
// selection panel that opens or deletes the chosen one (after asking), and the search.
#include <string>
#include <vector>

#include "platform/node.h"
#include "platform/task.h"
#include "storage/SaveDataPreview.h"

namespace eng {
class Button;
class Label;
class ScrollView;
class TextureView;
class UIGrid;
}  // namespace eng
class MainScreen;
class SaveHandler;

class SavedLiveryList : public eng::Component {
public:
    MainScreen* screen = nullptr;
    SaveHandler* saveHandler = nullptr;
    eng::Node* view = nullptr;  // the tab's content
    eng::ScrollView* scroll = nullptr;
    eng::UIGrid* grid = nullptr;
    eng::Node* selectedPanel = nullptr;
    eng::TextureView* selectedPlaneTexture = nullptr;
    eng::Label* selectedLiveryLabel = nullptr;
    eng::Label* selectedPlaneLabel = nullptr;
    eng::Button* acceptLivery = nullptr;
    eng::Button* deleteLivery = nullptr;
    eng::Node* deletePrompt = nullptr;
    eng::Node* noLiveryMessage = nullptr;
    // Cards made per frame while the list is built (so that a very long list stalls no frame).
    int cardsPerFrame = 250;

    SaveDataPreview* selected() const { return selected_; }
    std::vector<SaveDataPreview*> cards() const;
    // The list is complete (every found picture made a card or was left out).
    bool built() const { return built_; }

    void update() override;
    void onDestroy() override;

    // The catalogue's end of loading: find the liveries.
    void LoadPreviews();
    // Tabs.
    void yourLivery();
    void newPlane();
    bool shown() const;

    // A card was tapped.
    void SelectSavedAircraft(SaveDataPreview* card);
    void deactivateSelectedPanel();
    // The open button: the livery's aircraft becomes the one to edit and the editor opens on it.
    void openSelected();
    // The delete button asks, naming the chosen livery; the prompt's yes deletes.
    void askDelete();
    void deleteSelectedLivery();
    // The message over an empty tab: no livery yet, or none the search matches.
    void refreshEmpty();

private:
    void addCards(std::vector<storage::SavedPreview> found);
    eng::Task buildCards();
    void makeCard(storage::SavedPreview p);
    eng::Task openTask(SaveDataPreview* card);
    void refreshLoaderList();
    std::vector<storage::CatalogueModel> catalogue() const;
    SaveDataPreview* selected_ = nullptr;
    std::vector<storage::SavedPreview> toBuild_;
    std::vector<storage::CatalogueModel> models_;
    bool built_ = false, opening_ = false;
    eng::Vec3 laidOutAt_{};
    eng::Vec2 laidOutSize_{};
};

// A saved-livery card under `parent` (picture, livery and aircraft names, cloud badge); its child
// "Save - Preview" holds the SaveDataPreview returned, still to be filled.
SaveDataPreview* makeSavedLiveryCard(eng::Node* parent);

// Builds the tab under the main screen's catalogue and wires its tab buttons and the loader.
SavedLiveryList* addSavedLiveryList(MainScreen* screen);
