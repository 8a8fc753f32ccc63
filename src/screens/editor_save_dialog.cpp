/*
 * Takes a livery from its typed name to a finished save, on disk or in the cloud. save cleans the
 * name and looks for a livery already called that; a match brings up an overwrite prompt, and
 * otherwise localSaveFnc or cloudSaveFnc runs directly. Each save is followed by a ticket number,
 * and the store's onSaveEnded brings that number back to saveEnded, which takes down the notice
 * and runs whatever waited for the save. The static uploadToCloud flag chooses the destination and
 * is shared by the toggle and the dialog.
 */
#include "screens/editor_save_dialog.h"

#include <algorithm>

#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftToEdit.h"
#include "platform/debug.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/input_field.h"
#include "screens/LiveryStoreLink.h"
#include "screens/editor_import.h"
#include "screens/editor_build.h"
#include "storage/ExportImage.h"
#include "storage/SaveHandler.h"

using namespace editorui;

SaveToCloud* SaveToCloud::instance = nullptr;
// Static, so the choice outlasts the dialog; addSaveDialog sets the tick of a new toggle from it.
bool SaveToCloud::uploadToCloud = false;

namespace {
constexpr const char* kName = "screens.saveDialog";
const eng::Colour kFeedbackGreen = rgb(26, 219, 19);
}  // namespace

// ---- the cloud toggle ----

void SaveToCloud::awake() { instance = this; }

void SaveToCloud::onDestroy() {
    // Cleared only by the toggle it points to, so an old toggle destroyed late does not wipe out a
    // newer one.
    if (instance == this) instance = nullptr;
}

void SaveToCloud::OnClick() {
    // Stops the message still running from an earlier click; otherwise two tasks would drive the
    // same fade.
    stopTask(feedback_);
    if (feebackCloud) {
        eng::Colour c = kFeedbackGreen;
        c.a = 0;
        feebackCloud->colour = c;
    }
    const bool on = !uploadToCloud;
    if (check) check->setActive(on);
    uploadToCloud = on;
    if (feebackCloud) feebackCloud->setTerm(on ? "Popup/Save/CloudOn" : "Popup/Save/CloudOff");
    feedback_ = startTask(feedback());
    // Has to follow the change of uploadToCloud: setLiveryName looks the name up among the cloud
    // templates only while the flag is on.
    if (dialog) dialog->setLiveryName(liveryNameInput ? liveryNameInput->value() : std::string());
}

eng::Task SaveToCloud::feedback() {
    if (!feebackCloud) co_return;
    auto* fade = feebackCloud->node()->getComponent<eng::TweenAlpha>();
    if (!fade) fade = feebackCloud->node()->addComponent<eng::TweenAlpha>();
    fade->from = 0;
    fade->to = 1;
    fade->duration = 0.25f;
    fade->ResetToBeginning();
    fade->PlayForward();
    // Counted from the start of the fade-in, so the text stands at full strength for about 2.75 of
    // the 3 seconds.
    co_await eng::seconds(3);
    fade->PlayReverse();
    co_await eng::seconds(fade->duration);
    fade->ResetToBeginning();
}

// ---- the dialog ----

void SaveDialog::onDestroy() {
    // The store's callback holds a plain pointer to this dialog, so it must be removed before the
    // dialog goes.
    if (saveHandler) saveHandler->onSaveEnded.removeAll(this);
}

// Covers the name window and both overwrite prompts. The saving notice does not count, since the
// editor stays usable under it.
bool SaveDialog::shown() const {
    for (const eng::Node* p : {savePanel, overwriteLocalPanel, overwriteCloudPanel})
        if (p && p->activeSelf()) return true;
    return false;
}

// At most one of the three windows is active afterwards; null hides them all.
void SaveDialog::showOnly(eng::Node* panel) {
    for (eng::Node* p : {savePanel, overwriteLocalPanel, overwriteCloudPanel})
        if (p) p->setActive(p == panel);
}

void SaveDialog::open(std::function<void()> afterSave) {
    // Replaces whatever action waited before; opening without one clears it.
    afterSave_ = std::move(afterSave);
    showOnly(savePanel);
    if (liveryNameInput) {
        // The current name is offered only in an empty field, so text typed earlier is kept.
        if (liveryNameInput->value().empty() && !layerName.empty()) liveryNameInput->setValue(layerName);
        liveryNameInput->focus();
    }
}

void SaveDialog::close() {
    // Cancelling also drops the action that waited for the save, so a later save does not set it
    // off.
    afterSave_ = nullptr;
    if (liveryNameInput) liveryNameInput->blur();
    showOnly(nullptr);
}

void SaveDialog::save() {
    // Without a name field the last name is used again.
    const std::string typed = liveryNameInput ? liveryNameInput->value() : layerName;
    if (SaveToCloud::uploadToCloud) checkCloudName(typed);
    else checkLocalName(typed);
}

void SaveDialog::checkLocalName(const std::string& name) {
    layerName = storage::cleanLiveryName(name);
    const auto& known = saveHandler ? saveHandler->liveryNames : std::vector<std::string>{};
    // The store's list is compared with the folder form of the name, so the cleaned name is
    // converted the same way first.
    if (std::find(known.begin(), known.end(), storage::localFolderName(layerName)) != known.end()) {
        if (overwriteLocalText) overwriteLocalText->setText(layerName);
        showOnly(overwriteLocalPanel);  // overwriteFnc
        return;
    }
    localSaveFnc();
}

void SaveDialog::checkCloudName(const std::string& name) {
    layerName = storage::cleanLiveryName(name);
    // Without a template source the list is empty, and the name counts as new.
    const auto list = templates ? templates() : std::vector<storage::TemplateRef>{};
    if (const storage::TemplateRef* t = storage::matchTemplate(list, layerName, true)) {
        // Kept for cloudSaveFnc, which may run only after the prompt is confirmed: the flag goes
        // to saveToCloud and the id is copied to the store.
        existInCloud = true;
        planeIdInCloud = std::to_string(t->id);
        if (overwriteCloudText) overwriteCloudText->setText(layerName);
        showOnly(overwriteCloudPanel);  // overwriteCloudFnc
        return;
    }
    existInCloud = false;
    cloudSaveFnc();
}

void SaveDialog::track(std::uint64_t ticket, const std::string& name) {
    // Zero stands for no ticket and is not followed.
    if (!ticket) return;
    pending_.push_back(ticket);
    // The name is stored with its ticket because layerName may have changed by the time the save
    // ends.
    savedNames_[ticket] = name;
    if (savingPanel) savingPanel->setActive(true);
}

void SaveDialog::localSaveFnc() {
    eng::Debug::Log("Local");
    if (!layerManager || !link || !saveHandler) return;
    layerManager->checkMask();
    tellIfQueued();
    if (liveryNameInput) liveryNameInput->blur();
    // Hides the windows without calling close, which would throw away the action waiting for this
    // save.
    showOnly(nullptr);
    // Tracked before the call: a refusal ends the ticket at once.
    track(saveHandler->lastSaveTicket() + 1, layerName);
    const std::string name = layerName;
    link->saveLocal(name);
    // The folder form without its local suffix becomes the current name, so the next save starts
    // from the name as stored.
    setLiveryName(storage::withoutLocalSuffix(storage::localFolderName(name)));
}

void SaveDialog::refuseCloud() {
    showOnly(nullptr);
    // No save will follow, so the waiting action must not stay behind for a later one.
    afterSave_ = nullptr;
    if (layerManager) layerManager->StartErrorFeedback("Feedbacks/CloudUnavailable");
}

void SaveDialog::cloudSaveFnc() {
    eng::Debug::Log("Cloud");
    if (!layerManager || !saveHandler) return;
    if (!saveToCloud) {
        refuseCloud();
        return;
    }
    layerManager->checkMask();
    // A cloud overwrite can be confirmed by its prompt alone, so the flag is set here to keep
    // later saves on the same destination.
    SaveToCloud::uploadToCloud = true;
    tellIfQueued();
    if (liveryNameInput) liveryNameInput->blur();
    showOnly(nullptr);
    // The number the store will give its next save: if the last was 4, this one is 5. It is worked
    // out beforehand so the ticket is already followed if the save ends within the call.
    const std::uint64_t ticket = saveHandler->lastSaveTicket() + 1;
    if (link) link->trackCloudSave();
    track(ticket, layerName);
    const eng::Status st = saveToCloud(layerName, layerManager->layerItems(), existInCloud);
    // A cloud side that returned without asking the store for anything wrote nothing: whatever it
    // answered, that is no save.
    if (saveHandler->lastSaveTicket() < ticket) {
        // With the store's counter unmoved, no onSaveEnded will come for this ticket. It is ended
        // by hand as a failure below, or the saving notice would stay up; a reply of ok only adds
        // a warning to the log.
        if (st.ok()) eng::Debug::LogWarning("Cloud save: nothing was written");
        layerManager->StartErrorFeedback(SaveHandler::saveFailedTerm);
        saveEnded(ticket, false);
    }
}

void SaveDialog::tellIfQueued() {
    // A save of the same livery already on its way: this one follows it, and the user knows. Before
    // the screen has opened the store, the save waits for it.
    if (!saveHandler->isReady()) layerManager->StartFeedback("Feedbacks/SaveWaiting");
    else if (saveHandler->zipRunning()) layerManager->StartFeedback("Feedbacks/SaveQueued");
}

// Saves under the current name at once, with no look for an existing livery and no overwrite
// prompt.
void SaveDialog::saveLivery() {
    if (SaveToCloud::uploadToCloud) {
        if (!saveToCloud) {
            refuseCloud();
            return;
        }
        cloudSaveFnc();
    } else {
        localSaveFnc();
    }
}

void SaveDialog::setLiveryName(const std::string& name) {
    eng::Debug::Log("setLiveryName : " + name);
    // Typed text too comes here (the toggle): it is cleaned before it names anything.
    layerName = storage::cleanLiveryName(name);
    // A local save needs no template, so the cleaned name is all that changes.
    if (!SaveToCloud::uploadToCloud) return;
    const auto list = templates ? templates() : std::vector<storage::TemplateRef>{};
    if (const storage::TemplateRef* t = storage::matchTemplate(list, layerName, false)) {
        existInCloud = true;
        planeIdInCloud = std::to_string(t->id);
    } else {
        existInCloud = false;
    }
}

void SaveDialog::confirmOverwrite() {
    // The prompt on show decides the destination, not the toggle. This has to be read before the
    // save hides the prompt.
    const bool cloud = overwriteCloudPanel && overwriteCloudPanel->activeSelf();
    if (cloud) cloudSaveFnc();
    else localSaveFnc();
}

// Returns to the name window with the typed text and the waiting action intact.
void SaveDialog::cancelOverwrite() { showOnly(savePanel); }

void SaveDialog::saveEnded(std::uint64_t ticket, bool ok) {
    auto it = std::find(pending_.begin(), pending_.end(), ticket);
    // The store reports every save, including ones this dialog did not start; those are ignored.
    if (it == pending_.end()) return;
    pending_.erase(it);
    // Takes the name out of the map in the same step, and is empty if none was stored.
    const auto named = savedNames_.extract(ticket);
    // With saves 8 and 9 under way, the end of 8 leaves the notice up until 9 has ended too.
    if (pending_.empty() && savingPanel) savingPanel->setActive(false);
    if (ok && named && onSavedAs) onSavedAs(named.mapped());
    if (!ok) {
        afterSave_ = nullptr;  // what waited for the save must not follow a failure
        return;
    }
    if (ok) SaveHandler::needNewPreview = true;
    // The action runs only after the last followed save has ended, and not at all if one of them
    // failed, since a failure clears it.
    if (pending_.empty() && afterSave_) {
        // Moved out and cleared before the call, so that next can open the dialog with a new
        // action without losing it.
        auto next = std::move(afterSave_);
        afterSave_ = nullptr;
        next();
    }
}

// ---- building ----

void EditorBuild::storagePanels() {
    screen->saveDialog = addSaveDialog(rootNode, editorNode);
    screen->importPanel = addImportPanel(rootNode, editorNode);
    EditorScreen* s = screen;
    // addSaveDialog returns null when the editor has no layer manager.
    if (screen->saveDialog) screen->saveDialog->onSavedAs = [s](const std::string& name) { s->showLiveryName(name); };
    const std::pair<const char*, std::function<void()>> buttons[] = {
        {"importButton", [s] { s->openImport(); }}, {"saveButton", [s] { s->openSaveDialog(); }}};
    // The names must match the nodes under TopBar/Right. A button that is not there is skipped;
    // the others are enabled now that they have something to open.
    for (const auto& [name, act] : buttons) {
        eng::Node* n = rootNode->find(std::string("TopBar/Right/") + name);
        auto* b = n ? n->getComponent<eng::Button>() : nullptr;
        if (!b) continue;
        b->isEnabled = true;
        b->refresh();
        b->onClick.add(act);
    }
    if (eng::Node* n = rootNode->find("TopBar/Right/importButton")) screen->tooltips_[n] = "Shortcut/Import";
    if (eng::Node* n = rootNode->find("TopBar/Right/saveButton")) screen->tooltips_[n] = "Shortcut/Save";
}

namespace {

// Returns the card for the caller to fill; the window that gets shown and hidden is the card's
// parent.
eng::Node* promptCard(eng::Node* rootNode, const std::string& name, eng::Vec2 size) {
    eng::Node* prompt = rootNode->addChild(name);
    prompt->addComponent<eng::Panel>()->depth = kPopupDepth;
    auto* shade = fillRect(prompt, "Shade", {100000, 100000}, {}, rgb(0, 0, 0, 140), 0);
    shade->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    eng::Node* card = prompt->addChild("Card");
    sprite(card, "Background", "panel", size, {}, 1, rgb(36, 60, 82), true);
    popIn(prompt, 0.2f);
    prompt->setActive(false);
    return card;
}

eng::Button* textButton(eng::Node* parent, const std::string& name, eng::Vec3 pos, const std::string& term,
                        theme::Role role, std::function<void()> onClick) {
    auto* b = button(parent, name, pos, {170, 56}, "", std::move(onClick));
    label(b->node(), "Text", term, 18, {}, 4);
    theme::setRole(b, role);
    return b;
}

// "Overwrite <name>?" with the confirmation and a way back to the name.
eng::Node* overwritePrompt(eng::Node* rootNode, const std::string& name, SaveDialog* d, eng::Label** nameOut) {
    eng::Node* card = promptCard(rootNode, name, {520, 240});
    label(card, "Text", "Popup/SaveTemplate/Overwrite", 20, {0, 70, 0}, 2);
    *nameOut = label(card, "Name", "", 20, {0, 30, 0}, 2);
    (*nameOut)->maxWidth = 480;
    textButton(card, "Confirm", {-100, -60, 0}, "Popup/SaveTemplate/Save", theme::Role::Destructive,
               [d] { d->confirmOverwrite(); });
    textButton(card, "Back", {100, -60, 0}, "Common/Cancel", theme::Role::Secondary, [d] { d->cancelOverwrite(); });
    // The window rather than the card, because showOnly switches whole windows, shade included.
    return card->parent();
}

}  // namespace

SaveDialog* addSaveDialog(eng::Node* rootNode, eng::Node* editorNode) {
    if (!rootNode || !editorNode) return nullptr;
    auto* lm = editorNode->getComponentInChildren<NewLayerManager>(true);
    if (!lm) return nullptr;
    SaveHandler* store = lm->saveHandler ? lm->saveHandler : screenSaveHandler(editorNode);
    auto* link = editorNode->getComponent<LiveryStoreLink>();
    if (!link) link = editorNode->addComponent<LiveryStoreLink>();
    // Connects only when the link is new or tied to another store or layer manager, so a link
    // already set up is not connected again.
    if (link->store != store || link->layerManager != lm) link->connect(store, lm);

    auto* d = editorNode->addComponent<SaveDialog>();
    d->layerManager = lm;
    d->saveHandler = store;
    d->link = link;
    // Registered with d as the owner, which is what lets onDestroy remove it with removeAll(this).
    store->onSaveEnded.add(d, kName, [d](std::uint64_t ticket, bool ok) { d->saveEnded(ticket, ok); });
    // The cloud side of the store: its template list and its save.
    d->templates = [store] {
        std::vector<storage::TemplateRef> out;
        for (const auto& t : store->template_.templates) out.push_back({t.name, t.id});
        return out;
    };
    d->saveToCloud = [store, d](const std::string& name, const std::vector<PainterCodeBase::Item>& layers, bool exist) {
        // The id found by the last name check is handed over before the store begins the save.
        store->planeIdInCloud = d->planeIdInCloud;
        return store->saveToCloud(name, layers, exist);
    };
    // The preview of a local save comes from the editor's capture, written into the folder
    // before the store packs it.
    if (auto* ex = editorNode->getComponent<ExportImage>()) {
        // The store keeps this callback and may outlive the capture component. Once the token has
        // expired the callback does nothing, instead of using a dead pointer.
        std::weak_ptr<void> life = ex->lifeToken();
        store->savePreviewPicture = [ex, life](const std::string& folder) {
            if (life.expired()) return;
            const AircraftToEdit* aircraft = AircraftToEdit::instance;
            const std::string name = aircraft && !aircraft->aircraftName.empty() ? aircraft->aircraftName : "preview";
            // A failed preview is only logged; the callback gives the store no result to stop the
            // save with.
            if (auto st = ex->saveTextures(folder, name); !st) eng::Debug::LogError("preview not saved: " + st.error());
        };
    }

    // The save panel.
    eng::Node* card = promptCard(rootNode, "SavePanel", {560, 320});
    d->savePanel = card->parent();
    label(card, "Title", "Popup/Save/Title", 22, {0, 120, 0}, 2);
    eng::Node* field = card->addChild("NameInput");
    field->localPosition = {0, 60, 0};
    auto* fieldBg = field->addComponent<eng::Sprite>();
    fieldBg->spriteName = "bt_blc";
    fieldBg->type = eng::SpriteType::Sliced;
    fieldBg->size = {460, 48};
    fieldBg->colour = rgb(236, 242, 247);
    fieldBg->depth = 2;
    field->addComponent<eng::BoxCollider>();
    auto* input = field->addComponent<eng::InputField>();
    input->placeholderTerm = "Popup/Save/Placeholder";
    input->label = label(field, "Label", "", 18, {}, 3);
    input->label->maxWidth = 440;
    input->characterLimit = 40;
    // Submitting the field takes the same path as the Save button, overwrite checks included.
    input->onSubmit.add([d](const std::string&) { d->save(); });
    d->liveryNameInput = input;

    eng::Node* toggleRow = card->addChild("CloudToggle");
    toggleRow->localPosition = {-210, 0, 0};
    auto* box = sprite(toggleRow, "Box", "frame", {34, 34}, {}, 2, eng::Colour::white(), true);
    // Ticking it keeps the name field's focus: Return still saves, typing still goes there.
    box->node()->addComponent<eng::BoxCollider>()->takesFocus = false;
    auto* toggle = toggleRow->addComponent<SaveToCloud>();
    box->node()->addComponent<eng::EventListener>()->onClick.add([toggle] { toggle->OnClick(); });
    toggle->check = sprite(toggleRow, "Tick", "tick", {26, 26}, {}, 3)->node();
    toggle->check->setActive(SaveToCloud::uploadToCloud);
    toggle->dialog = d;
    toggle->liveryNameInput = input;
    label(toggleRow, "Text", "Popup/Save/ToCloud", 16, {28, 0, 0}, 2, eng::TextAlign::Left);
    toggle->feebackCloud = label(card, "CloudFeedback", "", 14, {0, -36, 0}, 2);
    // Starts fully transparent, as OnClick also sets it, so nothing shows before the first fade.
    toggle->feebackCloud->colour = eng::Colour{kFeedbackGreen.r, kFeedbackGreen.g, kFeedbackGreen.b, 0};

    textButton(card, "Save", {-100, -100, 0}, "Common/Save", theme::Role::Primary, [d] { d->save(); });
    textButton(card, "Cancel", {100, -100, 0}, "Common/Cancel", theme::Role::Secondary, [d] { d->close(); });

    // Both prompts share one builder and the same two buttons; confirmOverwrite tells them apart
    // by which one is active.
    d->overwriteLocalPanel = overwritePrompt(rootNode, "OverwriteLocal", d, &d->overwriteLocalText);
    d->overwriteCloudPanel = overwritePrompt(rootNode, "OverwriteCloud", d, &d->overwriteCloudText);

    // While the store writes: a small notice over the top bar (the editor stays usable).
    eng::Node* saving = rootNode->addChild("SavingNotice");
    // One below the pop-ups, so an open dialog covers the notice.
    saving->addComponent<eng::Panel>()->depth = kPopupDepth - 1;
    saving->localPosition = {0, 300, 0};
    sprite(saving, "Background", "panel", {260, 40}, {}, 0, rgb(20, 30, 40, 230), true);
    label(saving, "Text", "Popup/Save/Saving", 16, {}, 1);
    saving->setActive(false);
    d->savingPanel = saving;
    return d;
}
