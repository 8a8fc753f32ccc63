// The browsing side of the catalogue: every control is its own pass over the cards, and the
// passes meet in the ways the controls are known for (see the type filters against the search).
#include <algorithm>

#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/AuthFinder.h"
#include "catalogue/TypeButton.h"
#include "platform/collate.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/button.h"
#include "platform/ui/grid.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/sprite.h"
#include "platform/ui/tween.h"
#include "server/NewDeepLinkingManager.h"

// Set in awake and again when the loading task begins; onDestroy clears it only while it still
// points at the loader being destroyed.
AircraftsDataResumeLoader* AircraftsDataResumeLoader::Instance = nullptr;
bool AircraftsDataResumeLoader::isLoadingDone = false;

void AircraftsDataResumeLoader::awake() { Instance = this; }

void AircraftsDataResumeLoader::onDestroy() {
    // A newer loader may have registered itself before this one goes. Both statics then belong to
    // the newer one and must be left as they are.
    if (Instance != this) return;
    Instance = nullptr;
    // The next visit of the screen loads its catalogue anew: nothing may take it for done meanwhile.
    isLoadingDone = false;
}

// Without a localisation service the term itself comes back, so callers still have a text to show
// or compare.
std::string AircraftsDataResumeLoader::tr(const std::string& term) const {
    if (auto* loc = runtime().platform().get<eng::Localisation>()) return loc->get(term);
    return term;
}

// Ownership by the airline's model list. That list is empty until the session holder has loaded
// it, so until then no card counts as owned here. It is separate from the card's own
// isOwnedinCorvane flag, which hideNotOwned goes by.
bool AircraftsDataResumeLoader::listedAsOwned(const AircraftDataPreview& card) const {
    if (!authFinder) return false;
    const auto& models = authFinder->planesModel.models;
    return std::any_of(models.begin(), models.end(), [&](const PLANES::models& m) { return m.id == card.aircraftId; });
}

// Compares the text as typed, case included, with the plane name alone. searchPlane is wider: it
// lower-cases and looks at the brand too. Typing "a32" therefore finds "A320" there but not here.
// An empty search gives false, so callers that want it to let every card through test for that
// themselves.
bool AircraftsDataResumeLoader::nameMatches(const AircraftDataPreview& card) const {
    return !searchText_.empty() && card.planeName.find(searchText_) != std::string::npos;
}

// Each pass that changes which cards show must end here, or the grid keeps gaps and the empty-grid
// message goes stale.
void AircraftsDataResumeLoader::reposition() {
    if (aircraftGrid) aircraftGrid->reposition();
    refreshEmptyGrid();
}

std::string AircraftsDataResumeLoader::emptyGridText() const {
    // An empty result means no message. While loading, a grid without visible cards is no news
    // yet.
    if (!isLoadingDone || planes.empty()) return "";
    if (std::any_of(planes.begin(), planes.end(), [](const AircraftDataPreview* c) { return c->shown(); })) return "";
    auto* loc = runtime().platform().get<eng::Localisation>();
    auto text = [&](const char* term) { return loc ? loc->get(term) : std::string(term); };
    // The cases run from the most specific cause down: a search text explains the empty grid
    // before the type filter or ownership is considered.
    if (!searchText_.empty()) return loc ? loc->get("UI/MainMenu/Empty/Search", searchText_) : searchText_;
    const bool allTypes = !typeButton || typeButton->chosen() == 0;
    // In the view of all planes, with no search, the type filter is taken as the cause.
    if (_onOff) return text("UI/MainMenu/Empty/Type");
    const auto* session = NewDeepLinkingManager::Instance;
    if (!session || !session->AuthenticatedUser) return text("UI/MainMenu/Empty/MineSignedOut");
    // Either source of ownership counts here, the card's flag or the airline's list.
    const bool ownsAny = std::any_of(planes.begin(), planes.end(), [this](AircraftDataPreview* c) {
        return c->isOwnedinCorvane || listedAsOwned(*c);
    });
    // An airline that owns one long-range model and has another type chosen gets the MineType
    // text; one that owns nothing gets MineNone whatever the type.
    return text(!ownsAny || allTypes ? "UI/MainMenu/Empty/MineNone" : "UI/MainMenu/Empty/MineType");
}

void AircraftsDataResumeLoader::refreshEmptyGrid() {
    if (!noPlaneMessage) return;
    // Worked out once here to decide whether the message shows; the composed callback works it out
    // again each time the label asks.
    const std::string why = emptyGridText();
    // Composed again if the language changes while it shows.
    if (!why.empty()) noPlaneMessage->setComposed([this](const eng::Localisation&) { return emptyGridText(); });
    // The node is switched only when its state differs, so repeated passes don't toggle it
    // needlessly.
    if (noPlaneMessage->node()->activeSelf() != !why.empty()) noPlaneMessage->node()->setActive(!why.empty());
}

// The old scroll offset belonged to another set of cards. The grid is laid out first, so the view
// is reset against the new layout.
void AircraftsDataResumeLoader::endTypePass() {
    reposition();
    if (aircraftScroll) aircraftScroll->resetPosition();
}

// ---- type passes ----

void AircraftsDataResumeLoader::showType(const char* term) {
    // Needed for cards without a type term, whose rangeType text is compared with the label in the
    // current language.
    const std::string label = tr(term);
    for (auto* card : planes) {
        // By term when the card has one: its label follows the language, the text it was made with does not.
        const bool sameType = card->rangeTypeTerm.empty() ? card->rangeType == label : card->rangeTypeTerm == term;
        if (!sameType) {
            card->setShown(false);
        } else if (!searchText_.empty()) {
            // During a search a card of the right type can be switched on but not off. One that
            // searchPlane showed because of its brand therefore stays, although its name alone
            // would not match.
            if (nameMatches(*card)) card->setShown(true);
        } else if (_onOff) {
            card->setShown(true);
        } else {
            // In the airline's own view this both shows and hides, so the result doesn't depend on
            // what an earlier pass left.
            card->setShown(listedAsOwned(*card));
        }
    }
    endTypePass();
}

void AircraftsDataResumeLoader::showCC() { showType("UI/MainMenu/CC"); }
void AircraftsDataResumeLoader::showMC() { showType("UI/MainMenu/MC"); }
void AircraftsDataResumeLoader::showLC() { showType("UI/MainMenu/LC"); }
void AircraftsDataResumeLoader::showCG() { showType("UI/MainMenu/CG"); }

void AircraftsDataResumeLoader::showAllCategory() {
    const bool mine = !_onOff;
    for (auto* card : planes) {
        // This pass only adds cards: those already shown stay, whatever showed them.
        if (card->shown()) continue;
        // In the airline's own view classic cards are left hidden here, with or without a search.
        // showAll applies that test only while a search is active.
        if (mine && card->classic) continue;
        if (searchText_.empty() || nameMatches(*card)) card->setShown(true);
    }
    endTypePass();
}

void AircraftsDataResumeLoader::showAll() {
    const bool mine = !_onOff;
    for (auto* card : planes) {
        if (card->shown()) continue;
        if (searchText_.empty()) {
            // The classic exclusion sits in the search branch alone; with an empty search every
            // hidden card is switched on.
            card->setShown(true);
        } else if (nameMatches(*card) && !(mine && card->classic)) {
            card->setShown(true);
        }
    }
    endTypePass();
}

// ---- view toggle ----

void AircraftsDataResumeLoader::setShowLabel(const char* term) {
    if (!showButton) return;
    if (auto* n = showButton->find("Label"))
        if (auto* label = n->getComponent<eng::Label>()) label->setTerm(term);
}

// "Mine" on: the airline's own models only (the button then offers all of them).
void AircraftsDataResumeLoader::hideNotOwned() {
    setShowLabel("UI/MainMenu/ShowAllPlanes");
    // Set before any type pass runs, because those passes read it to tell the two views apart. The
    // loop below only hides, so cards that a search or type had already hidden stay hidden.
    _onOff = false;
    for (auto* card : planes)
        if (!card->isOwnedinCorvane) card->setShown(false);
}

void AircraftsDataResumeLoader::showPremium() {
    // _onOff still describes the view being left: true means all planes were on show and this
    // press turns to the airline's own.
    if (_onOff) {
        hideNotOwned();
        // The chosen type is recognised by its visible caption, compared in the current language
        // with the two captions that stand for all types. Only a particular type needs its pass
        // run again.
        const std::string shownType = typeButton ? typeButton->labelText() : "";
        if (typeButton && shownType != tr("UI/MainMenu/AircraftType") && shownType != tr("UI/MainMenu/AircraftType/All"))
            typeButton->refreshType();
    } else {
        _onOff = true;
        setShowLabel("UI/MainMenu/ShowMyPlanes");
        // With no search nameMatches is false for every card, so this clears the grid and the
        // refresh below brings back what the chosen type allows. With a search it leaves the name
        // matches showing.
        for (auto* card : planes) card->setShown(nameMatches(*card));
        // Without a type button the state is "all types", whose refresh is showAll.
        if (typeButton) typeButton->refreshType();
        else showAll();
    }
    // Covers the path where no type pass ran and so nothing has laid out the grid yet.
    reposition();
}

// Enters the airline's own view directly instead of toggling, and refreshes the type whatever its
// caption says.
void AircraftsDataResumeLoader::showOwnedAircraftAtLaunch() {
    hideNotOwned();
    if (typeButton) typeButton->refreshType();
    else showAll();
    reposition();
}

// ---- search ----

namespace {
bool contains(const std::string& haystack, const std::string& needle) {
    // An empty needle is found at position 0, so clearing the search box matches every card and
    // livery.
    return haystack.find(needle) != std::string::npos;
}
}  // namespace

void AircraftsDataResumeLoader::searchPlane(const std::string& text) {
    // Stored before anything else, since the type refresh and the empty-grid message further down
    // read it.
    searchText_ = text;
    if (searchLabel) {
        searchLabel->setText(text);
        searchLabel->colour = text.empty() ? searchGrey : searchBlack;
    }
    // Lower-casing depends on the language, so the typed text and the livery texts are folded with
    // the same one.
    const std::string language = [&] {
        auto* loc = runtime().platform().get<eng::Localisation>();
        return loc ? loc->language() : std::string();
    }();
    const std::string lower = eng::toLowerCase(text, language);
    const bool mine = !_onOff;
    for (auto* card : planes) {
        const bool match = contains(card->lowerName(), lower) || contains(card->lowerBrand(), lower);
        // Sets visibility both ways and so overrides the earlier type and ownership passes; the
        // type refresh below narrows the result again.
        card->setShown(match && !(mine && card->classic));
    }
    for (auto* livery : liveries) {
        // The list can hold nodes that are null or already marked for destruction; neither may be
        // searched.
        if (!livery || livery->destroyPending()) continue;
        auto* child = livery->find("Save - Preview");
        auto* info = child ? child->getComponent<LiveryCardText>() : nullptr;
        // A livery without its text component can't be judged and keeps its present state.
        if (!info) continue;
        const bool match = contains(eng::toLowerCase(info->planeName, language), lower) ||
                           contains(eng::toLowerCase(info->liveryName, language), lower);
        if (livery->activeSelf() != match) livery->setActive(match);
    }
    // Has to follow the card loop: with a search active, a type pass hides other types but
    // otherwise builds on the visibility left here.
    if (typeButton) typeButton->refreshType();
    reposition();
    if (liveryGrid) liveryGrid->reposition();
    if (liveryScroll) liveryScroll->resetPosition();
    if (aircraftScroll) aircraftScroll->resetPosition();
    // Called last, when visibility, layout and scroll positions have settled.
    if (onLiveriesSearched) onLiveriesSearched();
}

// ---- sorts ----

namespace {
int byYearNewer(const AircraftDataPreview& x, const AircraftDataPreview& y, const std::string&) {
    // Negative puts x first: 1998 against 1987 gives -1, so the newer one leads. Equal years give
    // 0. The language parameter goes unused but keeps the signature sortBy expects.
    return x.year > y.year ? -1 : (x.year < y.year ? 1 : 0);
}
int byYearOlder(const AircraftDataPreview& x, const AircraftDataPreview& y, const std::string&) {
    return x.year > y.year ? 1 : (x.year < y.year ? -1 : 0);
}
int byName(const AircraftDataPreview& x, const AircraftDataPreview& y, const std::string& lang) {
    // Goes through the language's collator, since plain byte order would misplace accented
    // letters.
    return eng::collatorFor(lang).compare(x.planeName, y.planeName);
}
int byNameDown(const AircraftDataPreview& x, const AircraftDataPreview& y, const std::string& lang) {
    // Reversed by swapping the arguments, so equal names still compare as 0.
    return eng::collatorFor(lang).compare(y.planeName, x.planeName);
}
int byBrand(const AircraftDataPreview& x, const AircraftDataPreview& y, const std::string& lang) {
    return eng::collatorFor(lang).compare(x.brand, y.brand);
}
int byBrandDown(const AircraftDataPreview& x, const AircraftDataPreview& y, const std::string& lang) {
    return eng::collatorFor(lang).compare(y.brand, x.brand);
}
}  // namespace

void AircraftsDataResumeLoader::sortBy(int (*compare)(const AircraftDataPreview&, const AircraftDataPreview&,
                                                      const std::string&)) {
    if (!aircraftGrid) return;
    eng::Runtime* rt = &runtime();
    // The comparison stays installed on the grid, so later repositions after a filter or search
    // keep the chosen order.
    aircraftGrid->onCustomSort = [compare, rt](eng::Node* a, eng::Node* b) {
        auto* x = a->getComponent<AircraftDataPreview>();
        auto* y = b->getComponent<AircraftDataPreview>();
        // A grid child that is not an aircraft card compares as equal to everything.
        if (!x || !y) return 0;
        // Looked up at each comparison, so a language change takes effect the next time the grid
        // sorts.
        auto* loc = rt->platform().get<eng::Localisation>();
        return compare(*x, *y, loc ? loc->language() : std::string());
    };
    reposition();
}

void AircraftsDataResumeLoader::SortAlphabetical() { sortBy(byName); }
void AircraftsDataResumeLoader::SortAlphabeticalMinus() { sortBy(byNameDown); }
void AircraftsDataResumeLoader::SortYear() { sortBy(byYearNewer); }
void AircraftsDataResumeLoader::SortYearMinus() { sortBy(byYearOlder); }
void AircraftsDataResumeLoader::SortBrand() { sortBy(byBrand); }
void AircraftsDataResumeLoader::SortBrandMinus() { sortBy(byBrandDown); }

// ---- catalogue tab ----

namespace {
// Also used for the border of the chosen card, so changing it recolours both.
const eng::Colour kTabNormal{54 / 255.f, 165 / 255.f, 235 / 255.f, 1};
const eng::Colour kTabOther{52 / 255.f, 78 / 255.f, 102 / 255.f, 1};
const eng::Colour kTabOtherHover{70 / 255.f, 100 / 255.f, 128 / 255.f, 1};

// The tab shown is lit in the accent blue, the other sits back in the panel grey; both keep their
// plate and their label's place, so switching moves nothing.
void tabLook(eng::Button* button, bool chosen) {
    if (!button) return;
    button->defaultColor = chosen ? kTabNormal : kTabOther;
    button->hoverColor = chosen ? kTabNormal : kTabOtherHover;
    button->refresh();
}

void setColour(eng::Node* n, eng::Colour c) {
    // Callers pass the result of find directly, which may be null.
    if (!n) return;
    if (auto* w = n->getComponent<eng::Widget>()) w->colour = c;
}

// The border shows round the background this wide: thin at rest, a broad accent ring when chosen.
void borderWidth(eng::Node* n, float width) {
    eng::Node* border = n->find("Border");
    eng::Node* bg = n->find("BG");
    auto* b = border ? border->getComponent<eng::Widget>() : nullptr;
    auto* g = bg ? bg->getComponent<eng::Widget>() : nullptr;
    // The background is derived from the border's size, not from its own, so repeated calls don't
    // shrink it further. A border of 200 by 150 gives a background of 194 by 144 at width 3, and
    // 188 by 138 at width 6.
    if (b && g) g->size = b->size - eng::Vec2{2 * width, 2 * width};
}

}  // namespace

// A card as it lies in the grid, not chosen: its own background, white border, no pop.
void AircraftsDataResumeLoader::restingLook(eng::Node* n, eng::Colour background) {
    setColour(n->find("BG"), background);
    setColour(n->find("Border"), eng::Colour::white());
    borderWidth(n, 3);
    n->localScale = {1, 1, 1};
    if (auto* tween = n->getComponent<eng::TweenScale>()) {
        // Rewound before it is switched off, so the next pop starts from the beginning.
        tween->ResetToBeginning();
        tween->setEnabled(false);
    }
    // Takes back the depth that chosenLook raises to 10.
    if (auto* w = n->getComponent<eng::Widget>()) w->depth = 2;
}

namespace {

void disable(eng::Button* b) {
    if (!b) return;
    b->isEnabled = false;
    b->setTouchArea(false);
    b->refresh();
}
}  // namespace

// Leaves the background alone, so a classic card keeps its own colour while chosen. Whatever is
// changed here must be undone in restingLook.
void AircraftsDataResumeLoader::chosenLook(eng::Node* n) {
    setColour(n->find("Border"), kTabNormal);
    borderWidth(n, 6);
    if (auto* w = n->getComponent<eng::Widget>()) w->depth = 10;
}

void AircraftsDataResumeLoader::highlightChosen(AircraftDataPreview* chosen) {
    // selectedPlane must still hold the previous choice at this point, so callers update it
    // afterwards. Only that card is put back to rest; choosing the same card again just reapplies
    // its look.
    for (auto* card : planes)
        if (card != chosen && card->node() == selectedPlane)
            restingLook(card->node(), card->classic ? card->colorClassic : eng::Colour::white());
    if (chosen) chosenLook(chosen->node());
}

void AircraftsDataResumeLoader::deactivateSelectedPanel() {
    // Resets every card, not just the selected one, so no highlight can be left over.
    for (auto* card : planes) restingLook(card->node(), card->classic ? card->colorClassic : eng::Colour::white());
    selectedPlane = nullptr;
    disable(processButton);
    if (selectedPlaneTexture) selectedPlaneTexture->texture = nullptr;
    if (selectedPlaneLabel) selectedPlaneLabel->setTerm("UI/MainMenu/ChooseAircraft");
    if (currentPlaneLabel) currentPlaneLabel->setText("");
}

void AircraftsDataResumeLoader::newPlane() {
    // The panels below are toggled, not set to a state, so a second run on the same tab would flip
    // them back.
    if (_isNewPlane) return;
    tabLook(newPlaneButton, true);
    tabLook(youLiveryButton, false);
    for (eng::Node* n : {AircraftSortButton, AircraftTypeButton, showButton})
        if (n) n->setActive(true);
    if (deleteLivery) deleteLivery->setActive(false);
    if (processButton) {
        // Nothing is chosen on the tab being entered, so there is nothing to proceed with yet.
        processButton->isEnabled = false;
        // Off and on again, so it redraws in its disabled look.
        processButton->node()->setActive(false);
        processButton->node()->setActive(true);
        processButton->refresh();
    }
    if (newPlaneTA) newPlaneTA->Toggle();
    if (customLiveryTA) customLiveryTA->Toggle();
    _isNewPlane = true;
    for (auto* card : planes) restingLook(card->node(), card->classic ? card->colorClassic : eng::Colour::white());
    // A choice doesn't carry over between tabs; with null here, highlightChosen finds no previous
    // card to reset.
    selectedPlane = nullptr;
    if (onTabChanged) onTabChanged(false);
}

void AircraftsDataResumeLoader::yourLivery() {
    // The same guard as in newPlane, with the flag reversed: both tabs share the toggled panels.
    if (!_isNewPlane) return;
    tabLook(newPlaneButton, false);
    tabLook(youLiveryButton, true);
    if (processButton) {
        processButton->isEnabled = false;
        processButton->node()->setActive(false);
        processButton->node()->setActive(true);
        processButton->refresh();
    }
    for (eng::Node* n : {AircraftSortButton, AircraftTypeButton, showButton})
        if (n) n->setActive(false);
    if (deleteLivery) deleteLivery->setActive(true);
    if (newPlaneTA) newPlaneTA->Toggle();
    if (customLiveryTA) customLiveryTA->Toggle();
    _isNewPlane = false;
    if (liveryGrid) liveryGrid->reposition();
    for (eng::Node* n : liveries) {
        if (!n || n->destroyPending()) continue;
        restingLook(n, eng::Colour::white());
    }
    selectedPlane = nullptr;
    // The argument tells the listener which tab is now open: true for the liveries, false for new
    // planes.
    if (onTabChanged) onTabChanged(true);
}
