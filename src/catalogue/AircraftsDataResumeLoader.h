#pragma once
// The catalogue of the main screen: its loading task fills the grid with one card per model
// behind a progress panel; its browsing side shows all planes or the airline's own, filters by
// haul type, sorts six ways and searches, by switching single cards on and off and laying the
// grid out again.
#include <string>
#include <vector>

#include "catalogue/AircraftDataPreview.h"
#include "platform/node.h"
#include "platform/texture.h"

namespace eng {
class Button;
class Label;
class ScrollView;
class UIGrid;
class Tweener;
}  // namespace eng
class AuthFinder;
class TypeButton;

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

    void awake() override;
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
    // Catalogue tab.
    void newPlane();

    // Lays the shown cards out again in the current order.
    void reposition();
    // Whether the card's aircraft is among the airline's models (planesModel.models).
    bool listedAsOwned(const AircraftDataPreview& card) const;
    // The type filters' rule: a search text is set and the name contains it, case-sensitively.
    bool nameMatches(const AircraftDataPreview& card) const;

private:
    void showType(const char* term);
    void endTypePass();
    std::string tr(const std::string& term) const;
    void setShowLabel(const char* term);
    void sortBy(int (*compare)(const AircraftDataPreview&, const AircraftDataPreview&, const std::string&));

    std::string searchText_;
};
