#pragma once
// The catalogue of the main screen: its loading task fills the grid with one card per model
// behind a progress panel; its browsing side shows all planes or the airline's own, filters by
// haul type, sorts six ways and searches, by switching single cards on and off and laying the
// grid out again.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/AircraftDataPreview.h"
#include "platform/node.h"
#include "platform/result.h"
#include "platform/texture.h"

namespace eng {
class Button;
class Label;
class ScrollView;
class UIGrid;
class Tweener;
}  // namespace eng
class AuthFinder;
class AircraftFromServer;
class CataloguePictures;
class TypeButton;
namespace eng {
class TextureView;
struct Material;
}

class AircraftsDataResumeLoader : public eng::Component {
public:
    static AircraftsDataResumeLoader* Instance;
    // False while the catalogue loads, true once it is complete; the editor waits for it.
    static bool isLoadingDone;
    static constexpr int TimeOut = 500;
    static constexpr const char* BlendTex = "_BlendTex";
    static constexpr const char* AlphaMap = "_AlphaMap";

    // ---- cards ----
    std::vector<AircraftDataPreview*> planes;
    std::vector<eng::Node*> liveries;  // saved-livery cards; each has a "Save - Preview" child
    AuthFinder* authFinder = nullptr;

    // ---- browsing ----
    bool _onOff = true;  // true: all planes; false: only the airline's
    eng::Label* searchLabel = nullptr;
    eng::Node* showButton = nullptr;  // its child "Label" names the other view
    TypeButton* typeButton = nullptr;
    eng::UIGrid* aircraftGrid = nullptr;
    eng::ScrollView* aircraftScroll = nullptr;
    eng::UIGrid* liveryGrid = nullptr;
    eng::ScrollView* liveryScroll = nullptr;
    // Says over an empty grid why it is empty; hidden while a card shows.
    eng::Label* noPlaneMessage = nullptr;
    // After a search has shown and hidden the saved-livery cards.
    std::function<void()> onLiveriesSearched;
    eng::Colour searchGrey{0.55f, 0.58f, 0.62f, 1};
    eng::Colour searchBlack = eng::Colour::black();

    // ---- tabs ----
    bool _isNewPlane = true;
    eng::Button* newPlaneButton = nullptr;
    eng::Button* youLiveryButton = nullptr;
    eng::Button* processButton = nullptr;
    eng::Node* AircraftSortButton = nullptr;
    eng::Node* AircraftTypeButton = nullptr;
    eng::Node* deleteLivery = nullptr;
    eng::Tweener* newPlaneTA = nullptr;
    eng::Tweener* customLiveryTA = nullptr;
    eng::Node* selectedPlane = nullptr;

    // ---- loading ----
    std::filesystem::path assetDir;    // holds the built-in "AircraftFullData/"
    std::vector<int> ids;              // the built-in catalogue (AircraftID records)
    std::vector<AircraftData> allAircraftsData;
    // The card template: builds one card under the grid's node.
    std::function<AircraftDataPreview*(eng::Node* grid)> cardTemplate;
    AircraftFromServer* aircraftFromServer = nullptr;
    // Fetches the server cards' pictures once the cards are made (one is added when none is set).
    CataloguePictures* pictures = nullptr;
    // Server cards made per frame (so that a long list stalls no frame and the bar moves).
    int cardsPerFrame = 200;
    eng::Label* loadingText = nullptr;   // "42%"
    eng::Label* bottomText = nullptr;    // the rotating hint
    eng::Node* loadingTransform = nullptr;  // the bar: its x scale is its width in units
    eng::Node* panelLoading = nullptr;
    // How long the full bar stays before the panel goes; a screen loaded again on the way back
    // from the editor has nothing to show there.
    double fullBarSeconds = 0.75;
    eng::TextureView* accountTypeTexture = nullptr;
    eng::TexturePtr professional, velmora;
    std::shared_ptr<eng::Material> layer;  // the aircraft view's material
    eng::TexturePtr loadingPlane, maskPlane;
    std::function<eng::Node*()> xSplash;  // builds the intro overlay
    std::string _cloudFrontUrl;
    const std::string& GetCloudFrontUrl() const { return _cloudFrontUrl; }
    // Selection panel.
    eng::Tweener* selectionPanelTA = nullptr;
    eng::TextureView* selectedPlaneTexture = nullptr;
    eng::Label* selectedPlaneLabel = nullptr;
    eng::Label* currentPlaneLabel = nullptr;

    // Hooks the screen fills (templates, saved-livery list, terms notice, editor, banner).
    std::function<void(bool onlinePlay)> handleTemplates;
    std::function<bool()> templateDownloaded;
    std::function<void()> loadPreviews;
    // The livery store has opened its folders (and put back what a crash interrupted).
    std::function<bool()> storeReady;
    std::function<void()> disclaimerDisplay;
    std::function<void(AircraftDataPreview*)> onAircraftSelected;
    std::function<void(const std::string& term)> showError;

    int loadingPercent() const { return percent_; }

    // One card of the server's list (j of n): made from the card template, filled, its picture
    // asked for (from the cache or the server), and the progress shown.
    AircraftDataPreview* addServerCard(const Aircraft& model, bool cached, int j, int n);
    void SelectNewAircraft(AircraftDataPreview* aircraftDataPreview);
    void SetLoading(int percent, int pos);
    void SetAccountTypeTexture2D();
    // Tells the user (banner) and the log of a card whose picture was refused.
    void reportError(const std::string& term);
    // Tells the user, once a visit, that pictures cannot be stored (a full disk said as such).
    void reportCacheFailure(const eng::Status& failure);

    void awake() override;
    void start() override;
    void onDestroy() override;

    // The search text ("" for none).
    const std::string& searchText() const { return searchText_; }

    // View toggle.
    void showPremium();
    void showOwnedAircraftAtLaunch();
    // Type passes.
    void showAll();
    void showAllCategory();
    void showCC();
    void showMC();
    void showLC();
    void showCG();
    // Search.
    void searchPlane(const std::string& text);
    // Sorts: each stays in force for later re-layouts until another is chosen.
    void SortAlphabetical();
    void SortAlphabeticalMinus();
    void SortYear();
    void SortYearMinus();
    void SortBrand();
    void SortBrandMinus();
    // Catalogue tab, and the tab of the saved liveries.
    void newPlane();
    // No aircraft chosen any more: cards, panel and its button as before the first choice.
    void deactivateSelectedPanel();
    void yourLivery();
    // Told when the tab changes (true: the saved liveries show).
    std::function<void(bool liveries)> onTabChanged;

    // Lays the shown cards out again in the current order.
    void reposition();
    // Why no card shows, in the current language ("No aircraft matches “xyz”"), or "" while one does.
    std::string emptyGridText() const;
    // The chosen card stands out (a broad accent border) and the one chosen before rests.
    void highlightChosen(AircraftDataPreview* card);
    // A card's looks (its children "Border" and "BG"): at rest in the grid with its own
    // background, and chosen.
    static void restingLook(eng::Node* card, eng::Colour background);
    static void chosenLook(eng::Node* card);
    // Whether the card's aircraft is among the airline's models (planesModel.models).
    bool listedAsOwned(const AircraftDataPreview& card) const;
    // The type filters' rule: a search text is set and the name contains it, case-sensitively.
    bool nameMatches(const AircraftDataPreview& card) const;

private:
    eng::Task LoadingTask();
    eng::Task OnlineCards(bool* failed);
    eng::Task BuiltInCards();
    eng::Task Completion();
    void progress(int percent, int pos);
    int percent_ = 0;
    bool cacheFailureReported_ = false;

    void showType(const char* term);
    void refreshEmptyGrid();
    void endTypePass();
    std::string tr(const std::string& term) const;
    void setShowLabel(const char* term);
    void hideNotOwned();
    void sortBy(int (*compare)(const AircraftDataPreview&, const AircraftDataPreview&, const std::string&));

    std::string searchText_;
};
