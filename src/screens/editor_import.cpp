/*
 * Fills and runs the panel that brings a saved livery's layers into the open editor.
 * addImportPanel builds the window hidden. LoadLiverys shows it and, the first time, starts
 * generateCopy, which fills t and makes one card for each entry. A tap on a card passes its index
 * to ImportLivery::SelectLivery, and setLivery loads the entry chosen last. That index is the only
 * tie between card, picture and entry, so t must keep its order once the cards exist.
 */
#include "screens/editor_import.h"

#include "canvas/NewLayerManager.h"
#include "platform/debug.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/scroll_view.h"
#include "screens/LiveryStoreLink.h"
#include "screens/editor_build.h"
#include "screens/main_saved_liveries.h"
#include "screens/main_screen.h"
#include "storage/SaveDataPreview.h"
#include "storage/SaveHandler.h"

using namespace editorui;

namespace {
const eng::Colour kGrey = rgb(200, 206, 212);
constexpr float kCopyScale = 0.85f, kChosenScale = 0.92f;

void setColour(eng::Node* n, eng::Colour c) {
    if (!n) return;
    if (auto* w = n->getComponent<eng::Widget>()) w->colour = c;
}

// What the import lists: the main screen's cards when there is a main screen, else every
// livery folder found (the developer's editor-only start).
std::vector<ImportLivery::Copy> sources(eng::Runtime& rt, SaveHandler* store) {
    std::vector<ImportLivery::Copy> out;
    // The first root with a saved-livery list settles the answer, even if that list is empty.
    // generateCopy walks the roots the same way, which keeps its pictures in step with these
    // entries.
    for (const auto& root : rt.roots())
        if (auto* list = root->getComponentInChildren<SavedLiveryList>(true)) {
            for (SaveDataPreview* d : list->cards())
                out.push_back({d->liveryName, d->planeName, d->cloudID, d->fileToUnzip, d->isLocal, nullptr});
            return out;
        }
    // Without a store there is no directory to scan; the empty result makes generateCopy show the
    // empty note.
    if (!store) return out;
    auto found = storage::scanSavedLiveries(store->savesDirectory());
    for (const auto& p : found) {
        const auto card = storage::resolveSavedCard(p.folderName, p.planeName, {});
        // The folder name stands in when the card resolves to no livery name, so the copy still
        // has a caption.
        out.push_back({card.liveryName.empty() ? p.folderName : card.liveryName,
                       SaveDataPreview::AircraftNameChecker(p.planeName), card.cloudID, p.folder.string(),
                       card.isLocal, nullptr});
    }
    return out;
}

}  // namespace

void SelectLivery::OnClick() {
    if (importLivery) importLivery->SelectLivery(count);
}

bool ImportLivery::shown() const { return panel && panel->activeSelf(); }

void ImportLivery::LoadLiverys() {
    if (panel) panel->setActive(true);
    // The cards are made once for each component. Later openings show the same cards, with the
    // earlier choice still marked.
    if (loaded == 0) {
        ++loaded;
        startTask(generateCopy());
    }
    refreshButton();
}

void ImportLivery::close() {
    if (panel) panel->setActive(false);
}

// An index of -1 means nothing is chosen yet, and the import button then takes no touches.
void ImportLivery::refreshButton() {
    if (!importButton) return;
    const bool chosen = selectedLiveryToImport >= 0;
    importButton->isEnabled = chosen;
    importButton->setTouchArea(chosen);
    importButton->refresh();
}

eng::Task ImportLivery::generateCopy() {
    // LoadLiverys returns before any card is made; until this resumes, t is empty and SelectLivery
    // turns down every index.
    co_await eng::endOfFrame();
    // The pictures come from the main screen's cards when it has them; else read here.
    std::vector<eng::TexturePtr> pictures;
    for (const auto& root : runtime().roots())
        if (auto* list = root->getComponentInChildren<SavedLiveryList>(true)) {
            for (SaveDataPreview* d : list->cards()) pictures.push_back(d->plane);
            break;
        }
    t = sources(runtime(), saveHandler);
    // Both walks over the main screen's list give equal counts, so a mismatch means that t came
    // from the folder scan. The same directory is then scanned again, and picture i belongs to
    // entry i.
    if (pictures.size() != t.size() && saveHandler) {
        pictures.clear();
        auto found = storage::scanSavedLiveries(saveHandler->savesDirectory());
        storage::decodeSavedPreviews(found, saveHandler->previewMinWidth, saveHandler->previewMinHeight);
        for (const auto& p : found) pictures.push_back(p.plane);
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        SaveDataPreview* d = makeSavedLiveryCard(importGrid->node());
        d->setEnabled(false);  // a tap here chooses the copy, it does not open the livery
        d->liveryName = t[i].liveryName;
        d->planeName = t[i].planeName;
        // An entry without a picture at its index gets none rather than a neighbour's.
        d->plane = i < pictures.size() ? pictures[i] : nullptr;
        if (d->picture) d->picture->texture = d->plane;
        if (d->liveryNameLabel) d->liveryNameLabel->setText(t[i].liveryName);
        if (d->planeNameLabel) d->planeNameLabel->setText(t[i].planeName);
        if (d->localCloud) d->localCloud->setActive(!t[i].isLocal);
        // The card is the parent of the preview node: scale, tap listener and depth belong to the
        // parent, while the SelectLivery component sits on the preview child.
        eng::Node* card = d->node()->parent();
        card->localScale = {kCopyScale, kCopyScale, 1};
        // The leading :: is needed, because inside ImportLivery the plain name finds the method
        // SelectLivery, not the component class.
        auto* sel = d->node()->addComponent<::SelectLivery>();
        sel->importLivery = this;
        sel->count = static_cast<int>(i);
        eng::EventListener::Get(card)->onClick.add([sel] { sel->OnClick(); });
        // Kept so that SelectLivery can restyle this card later.
        t[i].node = card;
    }
    // Laid out once, after the last card has been added.
    importGrid->reposition();
    if (emptyNote) emptyNote->node()->setActive(t.empty());
}

void ImportLivery::SelectLivery(int count) {
    if (count < 0 || count >= static_cast<int>(t.size())) return;
    selectedLiveryToImport = count;
    selectedLiveryName = t[static_cast<std::size_t>(count)].liveryName;
    // Every card is restyled, which also undoes the previous choice. Going from card 2 to card 0
    // puts card 2 back to scale 0.85, depth 2 and white, and gives card 0 scale 0.92, depth 10 and
    // grey.
    for (std::size_t i = 0; i < t.size(); ++i) {
        eng::Node* n = t[i].node;
        if (!n) continue;
        const bool chosen = static_cast<int>(i) == count;
        const float s = chosen ? kChosenScale : kCopyScale;
        n->localScale = {s, s, 1};
        if (auto* w = n->getComponent<eng::Widget>()) w->depth = chosen ? 10 : 2;
        setColour(n->find("BG"), chosen ? kGrey : eng::Colour::white());
    }
    refreshButton();
}

void ImportLivery::setLivery() {
    if (selectedLiveryToImport < 0 || !layerManager) return;
    // Taken by value, since the load may run only after the user has answered the unsaved-work
    // question.
    const Copy c = t[static_cast<std::size_t>(selectedLiveryToImport)];
    eng::Debug::Log(selectedLiveryName);
    close();
    // The current layers go only once the chosen livery is read whole (the store hands it over
    // or says why not); nothing is deleted up front.
    NewLayerManager* lm = layerManager;
    auto load = [lm, c] {
        // A local livery is loaded by its path alone; the plane name and cloud id go along only
        // for a cloud one.
        if (c.isLocal) lm->loadLayers(c.fileToUnzip, "", "");
        else lm->loadLayers(c.fileToUnzip, c.planeName, c.cloudID);
    };
    // The editor screen decides when, or whether, the load runs. Without one on this node there is
    // nobody to ask, so it runs at once.
    if (auto* ed = node()->getComponent<EditorScreen>()) ed->askBeforeDiscarding(load);
    else load();
}

ImportLivery* addImportPanel(eng::Node* rootNode, eng::Node* editorNode) {
    // The panel has no use without a layer manager to load into; callers get null and must check
    // for it.
    auto* lm = editorNode ? editorNode->getComponentInChildren<NewLayerManager>(true) : nullptr;
    if (!rootNode || !lm) return nullptr;
    auto* imp = editorNode->addComponent<ImportLivery>();
    imp->layerManager = lm;
    imp->saveHandler = lm->saveHandler ? lm->saveHandler : screenSaveHandler(editorNode);

    eng::Node* panel = rootNode->addChild("ImportPanel");
    panel->addComponent<eng::Panel>()->depth = kPopupDepth;
    auto* shade = fillRect(panel, "Shade", {100000, 100000}, {}, rgb(0, 0, 0, 140), 0);
    shade->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    eng::Node* card = panel->addChild("Card");
    sprite(card, "Background", "panel", {820, 560}, {}, 1, rgb(36, 60, 82), true);
    label(card, "Title", "Popup/Import/Title", 22, {0, 250, 0}, 2);
    eng::ScrollView* scroll = screens::scrollGrid(card, "Viewport");
    // One above the panel's own depth, so the scrolled cards draw over the card's background.
    scroll->node()->getComponent<eng::Panel>()->depth = kPopupDepth + 1;
    screens::layoutScrollGrid(scroll, {0, 10}, {780, 420});
    imp->importGrid = scroll->grid;
    imp->emptyNote = label(card, "NoLivery", "Popup/Import/NoLivery", 20, {0, 10, 0}, 2);
    imp->emptyNote->maxWidth = 700;
    imp->emptyNote->node()->setActive(false);
    ImportLivery* i = imp;
    imp->importButton = button(card, "ImportButton", {-100, -240, 0}, {170, 56}, "", [i] { i->setLivery(); });
    label(imp->importButton->node(), "Text", "Popup/Import/Import", 18, {}, 4);
    auto* closeB = button(card, "CloseButton", {100, -240, 0}, {170, 56}, "", [i] { i->close(); });
    label(closeB->node(), "Text", "Common/Cancel", 18, {}, 4);
    theme::setRole(closeB, theme::Role::Secondary);
    panel->setActive(false);
    imp->panel = panel;
    return imp;
}
