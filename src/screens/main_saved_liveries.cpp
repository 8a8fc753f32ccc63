/*
 * Fills the main screen's tab of saved liveries, where one can be chosen, opened in the editor or
 * deleted. addSavedLiveryList builds the view and hooks the list to the screen's loader and save
 * handler. LoadPreviews asks the handler for the saved pictures, addCards queues those found, and
 * buildCards turns the queue into cards, a batch a frame. The cards are read back from the grid
 * itself through cards(), while selected_ points at one of them and has to be cleared when they
 * are destroyed. Switching tabs only changes a flag in the loader; update() notices it and swaps
 * the views.
 */
#include "screens/main_saved_liveries.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftDataPreview.h"
#include "catalogue/AircraftToEdit.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "platform/debug.h"
#include "platform/localisation.h"
#include "platform/ui/grid.h"
#include "platform/ui/input_field.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui.h"
#include "screens/LiveryStoreLink.h"
#include "screens/catalogue_card.h"
#include "screens/editor_save_dialog.h"
#include "screens/editor_screen.h"
#include "screens/main_screen.h"
#include "screens/theme.h"
#include "storage/SaveHandler.h"

namespace fs = std::filesystem;
using theme::rgb;

namespace {

// The prompt's panel lies deeper than the selection panel's, so the question is drawn over it.
constexpr int kSelectionDepth = 20, kPromptDepth = 45;
constexpr float kSelectionW = 330;
constexpr const char* kName = "screens.savedLiveries";
const eng::Colour kInk = rgb(24, 38, 52), kSoft = rgb(70, 92, 112), kGrey = rgb(200, 206, 212),
                  kSoftLight = rgb(170, 190, 208);

// The preview component sits on a child of the card, so the card is its node's parent; null in
// gives null out.
eng::Node* cardOf(const SaveDataPreview* p) { return p ? p->node()->parent() : nullptr; }

void setColour(eng::Node* n, eng::Colour c) {
    if (!n) return;
    if (auto* w = n->getComponent<eng::Widget>()) w->colour = c;
}

eng::Sprite* rounded(eng::Node* parent, const std::string& name, eng::Vec2 size, eng::Colour colour, int depth) {
    eng::Node* n = parent->addChild(name);
    auto* s = n->addComponent<eng::Sprite>();
    s->spriteName = "bt_blc";
    s->type = eng::SpriteType::Sliced;
    s->size = size;
    s->colour = colour;
    s->depth = depth;
    return s;
}

}  // namespace

// Read from the grid on every call, so there is no second list to keep in step when cards are made
// or destroyed.
std::vector<SaveDataPreview*> SavedLiveryList::cards() const {
    std::vector<SaveDataPreview*> out;
    if (!grid) return out;
    for (const auto& c : grid->node()->children()) {
        // A destroyed card can still be among the children for a while; skipping it lets callers
        // destroy cards and count the rest straight after.
        if (c->destroyPending()) continue;
        if (eng::Node* p = c->find("Save - Preview"))
            if (auto* d = p->getComponent<SaveDataPreview>()) out.push_back(d);
    }
    return out;
}

// The handler's callbacks capture this list, so they are taken off before it goes; otherwise a
// late result would call into a destroyed object.
void SavedLiveryList::onDestroy() {
    if (saveHandler) {
        saveHandler->onPreviewsLoaded = nullptr;
        saveHandler->onPreviewsFound = nullptr;
        saveHandler->onTemplateDeleteFailed.removeAll(this);
    }
}

bool SavedLiveryList::shown() const { return view && view->activeSelf(); }

// ---- building the cards ----

std::vector<storage::CatalogueModel> SavedLiveryList::catalogue() const {
    // Null planes are left out, so an index from resolveSavedCard counts in this vector, not in
    // loader->planes.
    std::vector<storage::CatalogueModel> out;
    if (!screen || !screen->loader) return out;
    for (const AircraftDataPreview* p : screen->loader->planes) {
        if (!p) continue;
        storage::CatalogueModel m{p->planeName, p->brand, p->aircraftId, p->onlineData};
        if (p->onlineData) {
            m.image = p->_aircraftImage;  // when the catalogue card has fetched them already
            m.mask = p->_aircraftMask;
            m.imagePath = p->_aircraftData.image;
            m.maskPath = p->_aircraftData.mask;
        } else {
            // Planes that are not online carry their textures with them, so they need no paths to
            // fetch from.
            m.image = p->_data.mainTexture;
            m.mask = p->_data.mask;
        }
        out.push_back(std::move(m));
    }
    return out;
}

void SavedLiveryList::LoadPreviews() {
    if (!saveHandler) return;
    // While this is false refreshEmpty does not announce an empty list, as the cards may simply
    // not be made yet.
    built_ = false;
    // Found again from the folders: the cards of the last look go.
    deactivateSelectedPanel();
    // Previews still queued from an earlier look are dropped, or they would be built beside the
    // new ones.
    toBuild_.clear();
    for (SaveDataPreview* d : cards()) cardOf(d)->destroy();
    saveHandler->onPreviewsLoaded = [this](std::vector<storage::SavedPreview> found) { addCards(std::move(found)); };
    // The worker cuts each picture to its aircraft while it decodes it, sparing the main thread.
    saveHandler->onPreviewsFound = [this](std::vector<storage::SavedPreview>& found) {
        // Taken once for the whole batch; the model index found for each preview below refers to
        // this copy.
        const auto models = catalogue();
        for (auto& p : found) {
            const storage::SavedCard c = storage::resolveSavedCard(p.folderName, p.planeName, models);
            // A preview that will not be kept, or that matches no model (a negative index), gets
            // no shape.
            if (!c.keep || c.model < 0) continue;
            const storage::CatalogueModel& m = models[static_cast<std::size_t>(c.model)];
            // The model's image serves as the shape only when its mask is there too; an online
            // plane whose images are not fetched yet leaves the shape unset.
            if (m.mask) p.shape = m.image;
        }
    };
    // Pictures are kept no larger than the selection panel shows them (the largest place).
    if (const eng::UIRoot* root = eng::UIRoot::of(node()); root && selectedPlaneTexture) {
        // The picture's size is in the interface's units, and the root's scale turns it into
        // pixels. It is 300 by about 86.7 units, so at a scale of 2 the handler is given 600 by
        // 174, rounded up so that the picture is never a pixel short.
        const eng::Vec2 px = selectedPlaneTexture->size * root->scale();
        saveHandler->previewMinWidth = std::max(1, static_cast<int>(std::ceil(px.x)));
        saveHandler->previewMinHeight = std::max(1, static_cast<int>(std::ceil(px.y)));
    }
    // Comes last, so the callbacks and the picture size are in place before any result can arrive.
    saveHandler->LoadPreviews();
}

// The models are taken afresh because catalogue images may have been fetched since the last look;
// makeCard hands them to each card. With nothing found the task still runs, which is how built_
// gets set and the empty message appears.
void SavedLiveryList::addCards(std::vector<storage::SavedPreview> found) {
    models_ = catalogue();
    for (auto& p : found) toBuild_.push_back(std::move(p));
    startTask(buildCards());
}

// Cards are cheap to make (their pictures are decoded already); many a frame, and the grid laid
// out once after them, so that no card is ever drawn before it has its place.
eng::Task SavedLiveryList::buildCards() {
    while (!toBuild_.empty()) {
        for (int i = 0; i < cardsPerFrame && !toBuild_.empty(); ++i) {
            // Moved out before the erase, which destroys the front element.
            storage::SavedPreview p = std::move(toBuild_.front());
            toBuild_.erase(toBuild_.begin());
            makeCard(std::move(p));
        }
        // The loader's list and the grid are brought up to date after each batch, so the cards
        // made so far can be used while the rest wait.
        refreshLoaderList();
        if (grid) grid->reposition();
        // Waits only when more are queued, so the last batch and the closing steps below share a
        // frame.
        if (!toBuild_.empty()) co_await eng::nextFrame();
    }
    // Has to be set before refreshEmpty, which shows its message only once the cards are built.
    built_ = true;
    refreshEmpty();
    // A search typed meanwhile applies to the new cards too.
    if (screen && screen->loader && !screen->loader->searchText().empty())
        screen->loader->searchPlane(screen->loader->searchText());
}

namespace {

// A livery's name on its card: on its line when it fits there, else on two lines reaching up
// towards the picture, clear of the aircraft's name under it; smaller only if it must be.
class LiveryNameFit : public eng::Component {
public:
    eng::Label* label = nullptr;
    float lineY = 0;  // the middle of the name's line

    void update() override {
        // Runs each frame but measures only when the text has changed since the last fit; an empty
        // name matches the initial fitted_ and is left alone.
        if (!label || label->text == fitted_) return;
        fitted_ = label->text;
        const bool oneLine = screens::oneLineWidth(*label) <= label->size.x;
        label->wrap = !oneLine;
        label->size.y = oneLine ? 24 : 46;
        // Two lines are 22 taller than one, so the middle goes up by half of that and the bottom
        // edge stays put. With lineY at -56 one line spans -68 to -44; two lines are centred on
        // -45 and span -68 to -22.
        label->node()->localPosition.y = oneLine ? lineY : lineY + 11;
    }

private:
    std::string fitted_;
};

}  // namespace

// Returns the preview component, not the card. Its node has to stay a direct child of the card
// under the name "Save - Preview", since cards() finds it by that name and cardOf takes its
// parent. "BG" is looked up by name as well, when a card is chosen.
SaveDataPreview* makeSavedLiveryCard(eng::Node* parent) {
    eng::Node* card = screens::addCardFrame(parent, "Livery");
    const eng::Vec2 inner = screens::kCardSize - eng::Vec2{10, 10};
    rounded(card, "Border", inner, eng::Colour::white(), 1);
    // Six smaller than the border in both directions, which leaves a rim of 3 on each side.
    rounded(card, "BG", inner - eng::Vec2{6, 6}, eng::Colour::white(), 2);

    eng::Node* body = card->addChild("Save - Preview");
    auto* d = body->addComponent<SaveDataPreview>();
    body->addComponent<LiveryCardText>();
    eng::Node* pic = body->addChild("Picture");
    pic->localPosition = {0, 30, 0};
    d->picture = pic->addComponent<eng::TextureView>();
    // The height follows from the width at 900 to 260, the same proportion as the picture in the
    // selection panel.
    d->picture->size = {inner.x - 16, (inner.x - 16) * 260 / 900.f};
    d->picture->depth = 3;
    const float left = -inner.x / 2 + 10;
    d->liveryNameLabel =
        screens::mainText(body, "LiveryName", "", 18, {left, -56, 0}, 4, eng::TextAlign::Left, kInk);
    d->liveryNameLabel->overflow = eng::LabelOverflow::Shrink;
    // Ten in from the left and 20 narrower than the inner card, so both margins are 10.
    // LiveryNameFit compares the name with this width.
    d->liveryNameLabel->size = {inner.x - 20, 24};
    d->liveryNameLabel->maxWidth = inner.x - 20;
    auto* fit = body->addComponent<LiveryNameFit>();
    fit->label = d->liveryNameLabel;
    fit->lineY = -56;
    d->planeNameLabel = screens::mainText(body, "PlaneName", "", 14, {left, -78, 0}, 4, eng::TextAlign::Left, kSoft);
    eng::Node* badge = body->addChild("Cloud");
    // The middle of a 64 by 24 badge, which leaves a gap of 8 to the inner card's top and right
    // edges.
    badge->localPosition = {inner.x / 2 - 40, inner.y / 2 - 20, 0};
    rounded(badge, "Background", {64, 24}, theme::kBlue, 4);
    screens::mainText(badge, "Label", "UI/MainMenu/Cloud", 13, {}, 5, eng::TextAlign::Center, eng::Colour::white());
    d->localCloud = badge;
    return d;
}

// Fills the preview from what was found on the device, then lets Init match it with the models.
// The fields are set first because Init has to work from them.
void SavedLiveryList::makeCard(storage::SavedPreview p) {
    SaveDataPreview* d = makeSavedLiveryCard(grid->node());
    eng::Node* card = cardOf(d);
    auto* text = d->node()->getComponent<LiveryCardText>();
    d->liveryName = p.folderName;
    d->planeName = p.planeName;
    d->fileToUnzip = p.folder.string();
    d->plane = p.plane;
    d->shapedBy = p.shapedBy;
    if (screen && screen->loader) d->_cloudFrontUrl = screen->loader->GetCloudFrontUrl();
    if (!d->Init(models_)) {  // DeleteDataPreview: the folder stays on the device
        // Nothing else needs undoing: no click is hooked up yet, and cards() already leaves the
        // card out.
        card->destroy();
        return;
    }
    // Copied only after Init, so the text shows the names as the preview holds them then.
    text->planeName = d->planeName;
    text->liveryName = d->liveryName;
    d->onSelected = [this](SaveDataPreview* chosen) { SelectSavedAircraft(chosen); };
    // Chosen at once; its aircraft becomes the one to edit once its images are here.
    eng::EventListener::Get(card)->onClick.add([this, d] {
        // A press that ends a drag of the list is not a choice. SelectSavedAircraft checks this
        // too, but here it also keeps Selected() from running.
        if (scroll && scroll->dragging()) return;
        SelectSavedAircraft(d);
        d->Selected();
    });
}

// The loader keeps its own list of card nodes, rebuilt here from nothing; call it after cards are
// made or destroyed, so that it names only those still in the grid.
void SavedLiveryList::refreshLoaderList() {
    if (!screen || !screen->loader) return;
    auto& list = screen->loader->liveries;
    list.clear();
    for (SaveDataPreview* d : cards()) list.push_back(cardOf(d));
}

void SavedLiveryList::refreshEmpty() {
    if (!noLiveryMessage) return;
    const auto all = cards();
    // A search hides cards by switching them off, so having cards is not enough: at least one has
    // to be active.
    const bool anyShown =
        std::any_of(all.begin(), all.end(), [](SaveDataPreview* d) { return cardOf(d)->activeSelf(); });
    const bool show = built_ && !anyShown;
    // No livery at all, or none the search matches.
    if (auto* l = noLiveryMessage->getComponent<eng::Label>(); l && show) {
        const std::string typed = screen && screen->loader ? screen->loader->searchText() : "";
        // With cards present but none shown, the message quotes the search text; with no cards, or
        // nothing typed, it is the plain one.
        if (all.empty() || typed.empty())
            l->setTerm("UI/MainMenu/NoLivery");
        else
            l->setComposed(
                [typed](const eng::Localisation& loc) { return loc.get("UI/MainMenu/Empty/SearchLiveries", typed); });
    }
    if (noLiveryMessage->activeSelf() != show) noLiveryMessage->setActive(show);
}

// ---- tabs ----

void SavedLiveryList::yourLivery() {
    // Only tells the loader; update() swaps the views when the loader's _isNewPlane no longer fits
    // what is shown.
    if (screen && screen->loader) screen->loader->yourLivery();
}

void SavedLiveryList::newPlane() {
    if (screen && screen->loader) screen->loader->newPlane();
}

// ---- selection ----

void SavedLiveryList::SelectSavedAircraft(SaveDataPreview* card) {
    if (!card || (scroll && scroll->dragging())) return;
    // Every other card is put back to rest in the same pass, so one card at most looks chosen.
    for (SaveDataPreview* d : cards()) {
        eng::Node* n = cardOf(d);
        if (d != card) {
            AircraftsDataResumeLoader::restingLook(n, eng::Colour::white());
            continue;
        }
        setColour(n->find("BG"), kGrey);
        AircraftsDataResumeLoader::chosenLook(n);
    }
    selected_ = card;
    if (screen && screen->loader) screen->loader->selectedPlane = cardOf(card);
    if (saveHandler) saveHandler->setLiveryUploadName(card->liveryName);
    if (selectedPlaneTexture) selectedPlaneTexture->texture = card->plane;
    if (selectedLiveryLabel) selectedLiveryLabel->setText(card->liveryName);
    if (selectedPlaneLabel) selectedPlaneLabel->setText(card->brand + " " + card->planeName);
    // These stay disabled while nothing is selected, as both act on selected_.
    for (eng::Button* b : {acceptLivery, deleteLivery}) {
        if (!b) continue;
        b->isEnabled = true;
        b->setTouchArea(true);
        b->refresh();
    }
}

// Returns to the state with nothing chosen. It does not hide the panel itself: on a narrow screen
// update() does that once selected_ is null, while on a wide one the panel stays and asks for a
// choice.
void SavedLiveryList::deactivateSelectedPanel() {
    for (SaveDataPreview* d : cards()) AircraftsDataResumeLoader::restingLook(cardOf(d), eng::Colour::white());
    selected_ = nullptr;
    if (screen && screen->loader) screen->loader->selectedPlane = nullptr;
    for (eng::Button* b : {acceptLivery, deleteLivery}) {
        if (!b) continue;
        b->isEnabled = false;
        b->refresh();
    }
    if (selectedPlaneTexture) selectedPlaneTexture->texture = nullptr;
    if (selectedLiveryLabel) selectedLiveryLabel->setTerm("UI/MainMenu/ChooseLivery");
    if (selectedPlaneLabel) selectedPlaneLabel->setText("");
}

// ---- open ----

void SavedLiveryList::openSelected() {
    // While one livery is still loading, further presses of Open are ignored.
    if (!selected_ || opening_) return;
    startTask(openTask(selected_));
}

eng::Task SavedLiveryList::openTask(SaveDataPreview* card) {
    opening_ = true;
    // Copied before the first wait, as the card may be destroyed while the task sleeps.
    const std::string folder = card->fileToUnzip, liveryName = card->liveryName, planeName = card->planeName,
                      cloudID = card->cloudID;
    auto* toEdit = AircraftToEdit::instance;
    // The card hands its aircraft over (fetching its template images first when it must).
    auto present = [this, card] {
        // Compares addresses only and never looks inside the card, so it can be asked after the
        // card has gone.
        const auto all = cards();
        return std::find(all.begin(), all.end(), card) != all.end();
    };
    auto ready = [&] {
        // The aircraft to edit has to hold this very card's image, not that of one chosen earlier,
        // and its loading has to be finished.
        return toEdit && card->AircraftImage() && toEdit->GetAircraftImage() == card->AircraftImage() &&
               AircraftToEdit::isLoadingDone();
    };
    if (toEdit) card->Selected();
    // TimeOut counts frames here. If the aircraft is ready already, the loop is skipped and the
    // editor opens without a wait.
    for (int frame = 0; frame < AircraftsDataResumeLoader::TimeOut && toEdit && !ready(); ++frame) {
        co_await eng::nextFrame();
        // Checked before anything reads the card again: the next line and ready() both look inside
        // it.
        if (!present() || AircraftToEdit::instance != toEdit) break;  // deleted or the screen left meanwhile
        if (!card->downloading() && !card->AircraftImage()) break;    // its images could not be had
    }
    // Cleared ahead of every way out below, so a failed opening can be tried again.
    opening_ = false;
    // present() stands before ready() for the same reason as in the loop; a card that has gone
    // must not be read.
    if (!present() || !toEdit || !ready() || !screen) {
        if (screen) screen->showBanner("Feedbacks/LoadFailed");
        co_return;
    }
    screen->openEditor();
    // Looked up only after openEditor, and the layers are loaded into the editor found here.
    EditorScreen* ed = EditorScreen::find(runtime());
    if (!ed || !ed->layerManager) co_return;
    ed->layerManager->planeName = planeName;
    ed->layerManager->planeId = cloudID;
    ed->layerManager->loadLayers(folder, planeName, cloudID);
    if (SaveDialog* dialog = ed->saveDialog) {
        // The saved name goes into the input field as well as the dialog, so the two agree from
        // the start.
        if (dialog->liveryNameInput) dialog->liveryNameInput->setValue(liveryName);
        dialog->setLiveryName(liveryName);
    }
    ed->showLiveryName(liveryName);
}

// ---- delete ----

void SavedLiveryList::askDelete() {
    // Nothing is deleted here; the prompt's Yes button calls deleteSelectedLivery.
    if (!selected_ || !deletePrompt) return;
    // The question names what goes, so the wrong card is not deleted by mistake.
    if (eng::Node* text = deletePrompt->find("Card/Text"))
        if (auto* l = text->getComponent<eng::Label>())
            l->setComposed([name = selected_->liveryName](const eng::Localisation& loc) {
                return loc.get("Popup/DeleteLivery/Text", name);
            });
    deletePrompt->setActive(true);
}


// Removes the cloud copy if there is one, then the folder, then the cards, and last brings the
// selection, the loader's list and the message in line with what is left.
void SavedLiveryList::deleteSelectedLivery() {
    if (deletePrompt) deletePrompt->setActive(false);
    SaveDataPreview* card = selected_;
    if (!card || !saveHandler) return;
    if (!card->isLocal) saveHandler->deleteFromCloud(card->cloudID);
    // A copy, because the chosen card is itself destroyed in the loop that compares against this
    // name.
    const std::string folderName = card->folderName;
    // Only a folder directly in "/Saves" is ever removed.
    const fs::path folder = saveHandler->liveryFolder(folderName);
    std::error_code ec;
    // An empty path means there is no folder to remove. With the error code passed in, a failure
    // is logged instead of thrown, and the steps below still run.
    if (!folder.empty()) fs::remove_all(folder, ec);
    if (ec) eng::Debug::LogError("cannot delete " + folder.string() + ": " + ec.message());
    // Every card of that folder goes (a folder with two pictures made two).
    for (SaveDataPreview* d : cards())
        if (d->folderName == folderName) cardOf(d)->destroy();
    // Clears selected_ and the loader's selectedPlane, which would otherwise still point at a
    // destroyed card.
    deactivateSelectedPanel();
    refreshLoaderList();
    if (grid) grid->reposition();
    refreshEmpty();
}

// ---- per frame ----

void SavedLiveryList::update() {
    if (!screen || !screen->scroll || !scroll) return;
    // The tab takes the place and size of the catalogue's grid and selection panel.
    eng::Node* catalogueView = screen->scroll->node();
    const eng::Vec3 at = catalogueView->localPosition;
    const eng::Vec2 size = catalogueView->getComponent<eng::Widget>()->size;
    // The grid is laid out again only when the catalogue has moved or changed size, not on every
    // frame.
    if (!(at == laidOutAt_) || !(size == laidOutSize_)) {
        laidOutAt_ = at;
        laidOutSize_ = size;
        screens::layoutScrollGrid(scroll, {at.x, at.y}, size);
        if (noLiveryMessage) noLiveryMessage->localPosition = {at.x, at.y, 0};
    }
    if (selectedPanel && screen->selectionPanel) {
        selectedPanel->localPosition = screen->selectionPanel->localPosition;
        const bool wide = screen->root && screen->root->virtualSize().x >= 1000;
        // From 1000 units of width there is room for the panel beside the list, so it stays up
        // with the tab. Below that it appears only once a livery is chosen, and its Close button,
        // shown only then, clears the choice and so hides it.
        const bool show = shown() && (wide || selected_);
        if (selectedPanel->activeSelf() != show) selectedPanel->setActive(show);
        if (auto* close = selectedPanel->find("Close")) close->setActive(!wide);
        // On a narrow screen the panel lies over the list, so the scroll view is told how much of
        // its bottom is covered.
        scroll->bottomInset = wide ? 0 : screens::coveredBottom(*scroll, *selectedPanel, 420);
    }
    // True when the tab wanted and the tab shown differ: with _isNewPlane false and the view
    // hidden, true is compared with false and the views are swapped. Once they agree, this does
    // nothing.
    if (screen->loader && !screen->loader->_isNewPlane != shown()) {
        // The tab changed: the catalogue's grid gives way to the list, or comes back.
        const bool liveries = !screen->loader->_isNewPlane;
        view->setActive(liveries);
        catalogueView->setActive(!liveries);
        // Leaving the tab drops the choice, so the loader's selectedPlane does not go on naming a
        // livery card.
        if (!liveries) deactivateSelectedPanel();
    }
}

// ---- building ----

SavedLiveryList* addSavedLiveryList(MainScreen* screen) {
    // Expects a screen whose catalogue and loader exist already, and returns null without adding
    // anything if one is missing.
    if (!screen || !screen->catalogue || !screen->loader) return nullptr;
    AircraftsDataResumeLoader* loader = screen->loader;
    auto* list = screen->node()->addComponent<SavedLiveryList>();
    list->screen = screen;
    list->saveHandler = screenSaveHandler(screen->node());

    eng::Node* view = screen->catalogue->addChild("SavedLiveries");
    list->view = view;
    list->scroll = screens::scrollGrid(view, "Viewport");
    list->grid = list->scroll->grid;
    loader->liveryGrid = list->grid;
    loader->liveryScroll = list->scroll;
    // The loader reaches the list through these two callbacks: one starts a new look at the
    // folders, the other updates the empty message after a search.
    loader->loadPreviews = [list] { list->LoadPreviews(); };
    loader->onLiveriesSearched = [list] { list->refreshEmpty(); };
    list->noLiveryMessage =
        screens::mainText(view, "NoLivery", "UI/MainMenu/NoLivery", 20, {}, 3, eng::TextAlign::Center, kSoftLight)
            ->node();
    list->noLiveryMessage->setActive(false);

    // The selection panel of the chosen livery.
    eng::Node* sel = view->addChild("LiverySelection");
    sel->addComponent<eng::Panel>()->depth = kSelectionDepth;
    screens::mainPanel(sel, {kSelectionW, 420}, theme::kPanel, 0);
    screens::panelCloseButton(sel, {kSelectionW, 420}, [list] { list->deactivateSelectedPanel(); });
    eng::Node* pic = sel->addChild("Picture");
    pic->localPosition = {0, 110, 0};
    list->selectedPlaneTexture = pic->addComponent<eng::TextureView>();
    list->selectedPlaneTexture->size = {kSelectionW - 30, (kSelectionW - 30) * 260 / 900.f};
    list->selectedPlaneTexture->depth = 2;
    list->selectedLiveryLabel = screens::mainText(sel, "LiveryName", "UI/MainMenu/ChooseLivery", 22, {0, 30, 0}, 2,
                                                  eng::TextAlign::Center, eng::Colour::white());
    list->selectedLiveryLabel->maxWidth = kSelectionW - 30;
    list->selectedPlaneLabel =
        screens::mainText(sel, "PlaneName", "", 15, {0, -4, 0}, 2, eng::TextAlign::Center, kSoftLight);
    list->acceptLivery = screens::mainButton(sel, "Open", {0, -90, 0}, {kSelectionW - 60, 56}, "UI/MainMenu/OpenLivery",
                                             [list] { list->openSelected(); });
    list->deleteLivery = screens::mainButton(sel, "Delete", {0, -160, 0}, {kSelectionW - 60, 48},
                                             "UI/MainMenu/DeleteLivery", [list] { list->askDelete(); });
    theme::setRole(list->deleteLivery, theme::Role::Destructive);
    list->selectedPanel = sel;
    loader->deleteLivery = nullptr;  // the panel's own button shows with the tab
    // Called once the labels and buttons exist, so the panel starts with nothing chosen and both
    // buttons disabled.
    list->deactivateSelectedPanel();

    // Deleting asks first.
    eng::Node* prompt = screen->catalogue->addChild("DeleteLiveryPrompt");
    prompt->addComponent<eng::Panel>()->depth = kPromptDepth;
    auto* shade = prompt->addChild("Shade")->addComponent<eng::Widget>();
    shade->fill = true;
    // Large enough to cover any screen; together with the input blocker it keeps presses from
    // reaching the cards and buttons behind the prompt.
    shade->size = {100000, 100000};
    shade->colour = rgb(0, 0, 0, 140);
    shade->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    eng::Node* card = prompt->addChild("Card");
    screens::mainPanel(card, {480, 220}, theme::kPanel, 1);
    // This node's name and place matter: askDelete finds it as "Card/Text" and puts the livery's
    // name into the question.
    screens::mainText(card, "Text", "Popup/DeleteLivery/Text", 20, {0, 50, 0}, 2, eng::TextAlign::Center,
                      eng::Colour::white())
        ->maxWidth = 440;
    theme::setRole(screens::mainButton(card, "Yes", {-100, -50, 0}, {160, 56}, "Common/Yes",
                                       [list] { list->deleteSelectedLivery(); }, 3),
                   theme::Role::Destructive);
    theme::setRole(screens::mainButton(card, "No", {100, -50, 0}, {160, 56}, "Common/No",
                                       [prompt] { prompt->setActive(false); }, 3),
                   theme::Role::Secondary);
    prompt->setActive(false);
    list->deletePrompt = prompt;
    screen->addPopUp(prompt, [prompt] { prompt->setActive(false); });  // Escape answers no

    // The tabs.
    if (loader->youLiveryButton) {
        loader->youLiveryButton->isEnabled = true;
        loader->youLiveryButton->refresh();
        loader->youLiveryButton->onClick.add([list] { list->yourLivery(); });
    }
    if (loader->newPlaneButton) loader->newPlaneButton->onClick.add([list] { list->newPlane(); });
    // A template the server would not delete is said, not kept quiet.
    list->saveHandler->onTemplateDeleteFailed.add(list, kName, [screen](const std::string&) {
        screen->showBanner("Feedbacks/TemplateDeleteFailed");
    });
    // Starts hidden; the first update() shows it if the loader is already on the liveries tab.
    view->setActive(false);
    return list;
}
