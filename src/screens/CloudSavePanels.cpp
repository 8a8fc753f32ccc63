/*
 * Builds an editor's cloud save pop-ups and ties them to its SaveHandler. The handler's events and
 * its showCloudLoading function fill and open them, while the close buttons hide them and destroy
 * an outcome animation still on show. The ties hold plain pointers in both directions, so
 * onDestroy must undo them while the handler lives, which a weak life token tells.
 */
#include "screens/CloudSavePanels.h"

#include "catalogue/AuthFinder.h"
#include "screens/editor_popup_kit.h"
#include "storage/SaveHandler.h"
#include "storage/TemplateLimitReached.h"

using namespace editorui;

namespace {
constexpr const char* kName = "screens.cloudSavePanels";

// Does nothing for a panel that is already active with its tween running forward, so a repeated
// request to open does not toggle it again.
void open(eng::Tweener* t) {
    if (t && !(t->node()->activeSelf() && t->direction() > 0)) SaveHandler::togglePanel(t);
}
}  // namespace

// An expired token means that the handler is gone and its pointer must not be followed. Otherwise
// each link set by addCloudSavePanels is cleared, or a later save would reach pop-ups that went
// with the editor.
void CloudSavePanels::onDestroy() {
    if (!store || storeLife_.expired()) return;
    store->onCloudSaveFailed.removeAll(this);
    store->onMaxTemplateReached.removeAll(this);
    store->showCloudLoading = nullptr;
    store->ClipPanel = nullptr;
    store->saveFailedPanel = store->saveSuccessfullPanel = nullptr;
    store = nullptr;
}

// Returns null without a root or a store. A second call on the same root returns the first panels
// as they are, still tied to their first store.
CloudSavePanels* addCloudSavePanels(eng::Node* editorRoot, SaveHandler* store) {
    if (!editorRoot || !store) return nullptr;
    if (auto* existing = editorRoot->getComponent<CloudSavePanels>()) return existing;
    auto* panels = editorRoot->addComponent<CloudSavePanels>();
    panels->store = store;
    panels->storeLife_ = store->lifeToken();

    PopUp loading = popUp(editorRoot, "CloudSaveLoading", {460, 150});
    message(loading.card, "Feedbacks/CloudSaving", 0, 420);
    panels->loading = loading.fade;

    PopUp failed = popUp(editorRoot, "CloudSaveFailed", {520, 220});
    panels->failed = failed.fade;
    panels->failedText = message(failed.card, "", 20, 460);
    eng::Tweener* failedFade = failed.fade;

    PopUp success = popUp(editorRoot, "CloudSaveSuccessfull", {520, 220});
    message(success.card, "Feedbacks/SaveSuccessfull", 20, 460);
    eng::Tweener* successFade = success.fade;

    // The outcome animations show above the outcome pop-ups.
    eng::Node* clip = editorRoot->addChild("ClipPanel");
    // The pop-up with the highest depth set here is the limit at kDialogDepth + 1, so + 4 keeps
    // the animations in front of it.
    clip->addComponent<eng::Panel>()->depth = kDialogDepth + 4;
    clip->localPosition = {0, 150, 0};
    // The pointer is cleared after the destroy, so closing a second pop-up does not destroy the
    // same animation twice.
    auto dropAnimation = [store] {
        if (store->animationToDestroy) {
            store->animationToDestroy->destroy();
            store->animationToDestroy = nullptr;
        }
    };
    auto closeSuccess = [successFade, dropAnimation] {
        close(successFade);
        dropAnimation();
    };
    textButton(success.card, "CloseButton", {0, -65, 0}, 180, "Common/Close", closeSuccess);

    PopUp limit = popUp(editorRoot, "MaxTemplateReached", {580, 380}, kDialogDepth + 1);
    panels->maxTemplateReachedAlpha = limit.fade;
    panels->maxTemplateReachedPreview = picture(limit.card, "Preview", 70);
    auto* limitText = editorRoot->addComponent<TemplateLimitReached>();
    limitText->text = message(limit.card, "", -50, 520);
    // The maximum is looked up when asked for, not while the panels are built, and is nullopt as
    // long as there is no painter data.
    limitText->templateCountMax = []() -> std::optional<int> {
        if (AuthFinder::painterData) return AuthFinder::painterData->painterData.templateCountMax;
        return std::nullopt;
    };
    eng::Tweener* limitFade = limit.fade;
    auto closeLimit = [limitFade, failedFade, dropAnimation] {
        // One dismissal for both: the failure behind it says the same.
        close(limitFade);
        close(failedFade);
        dropAnimation();
    };
    textButton(limit.card, "CloseButton", {0, -140, 0}, 180, "Common/Close", closeLimit);
    auto closeFailed = [failedFade, dropAnimation] {
        close(failedFade);
        dropAnimation();
    };
    textButton(failed.card, "CloseButton", {0, -65, 0}, 180, "Common/Close", closeFailed);
    // The order matters: the limit comes last because it lies one depth above the other two. Each
    // entry shares its close button's function, so Escape also drops the animation.
    panels->dismissals = {{failed.node, closeFailed}, {success.node, closeSuccess}, {limit.node, closeLimit}};
    store->ClipPanel = clip;
    store->saveFailedPanel = failedFade;
    store->saveSuccessfullPanel = successFade;

    eng::Tweener* loadingFade = loading.fade;
    store->showCloudLoading = [loadingFade](bool shown) {
        if (shown) open(loadingFade);
        else close(loadingFade);
    };
    eng::Label* failedLabel = panels->failedText;
    // The failure pop-up itself is opened by the store's failure animation.
    store->onCloudSaveFailed.add(panels, kName, [failedLabel](const std::string& text) {
        // The handler names a term for its own failures, a plain text for the session's.
        if (text == SaveHandler::saveFailedTerm) failedLabel->setTerm(text);
        else failedLabel->setText(text);
    });
    eng::TextureView* preview = panels->maxTemplateReachedPreview;
    // The picture and the text are set before the pop-up opens, so it does not appear with those
    // of an earlier refusal.
    store->onMaxTemplateReached.add(panels, kName, [limitFade, preview, limitText](const eng::TexturePtr& picture) {
        preview->texture = picture;
        limitText->refreshText();
        open(limitFade);
    });
    return panels;
}
