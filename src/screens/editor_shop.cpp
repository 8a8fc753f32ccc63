// Submitting the livery to the game's shop: the upload button of the top bar, the upload panel
// (picture and name), the progress, outcome and limit pop-ups, and the go-to-game pop-up.
#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftToEdit.h"
#include "catalogue/AuthFinder.h"
#include "platform/debug.h"
#include "platform/desktop.h"
#include "platform/runtime.h"
#include "platform/ui/input_field.h"
#include "screens/LiveryStoreLink.h"
#include "screens/editor_build.h"
#include "screens/editor_popup_kit.h"
#include "screens/editor_save_dialog.h"
#include "server/NewDeepLinkingManager.h"
#include "storage/ExportImage.h"
#include "storage/SaveHandler.h"
#include "storage/ShopPopups.h"
#include "storage/ShopUpload.h"

using namespace editorui;

namespace {

// Ties the screen's SaveHandler to this editor's panels, and unties it when the editor goes.
class ShopPanels : public eng::Component {
public:
    SaveHandler* store = nullptr;
    std::weak_ptr<void> storeLife;

    void onDestroy() override {
        if (!store || storeLife.expired()) return;
        SaveHandler& s = *store;
        s.exportImage = nullptr;
        s.previewTexture = s.uploadPreview = s.maxUploadReachedPreview = nullptr;
        s.uploadLiveryInput = nullptr;
        s.uploadPanelTween = s.uploadLoading = s.uploadSuccessfullPanel = s.uploadFailedPanel = s.uploadFailed =
            s.maxUploadReachedAlpha = s.goToCorvane2Panel = nullptr;
        s.UploadClipPanel = s.cameraToSave = s.animationToDestroy = nullptr;
        s.savedSuccessfull = s.saveFailed = nullptr;
        s.showAllLayers = nullptr;
        s.uploadAircraftId = nullptr;
    }
};

// The upload button works only with somebody signed in: without a session it is disabled and its
// tooltip says why; a session that arrives later (the game's deep link while the editor is open)
// enables it again.
class UploadAvailability : public eng::Component {
public:
    eng::Button* button = nullptr;
    std::map<const eng::Node*, std::string>* tooltips = nullptr;

    static bool signedIn() {
        auto* dlm = NewDeepLinkingManager::Instance;
        return dlm && dlm->AuthenticatedUser;
    }
    void start() override { apply(signedIn()); }
    void update() override {
        if (signedIn() != shown_) apply(!shown_);
    }

private:
    void apply(bool on) {
        shown_ = on;
        if (button) {
            button->isEnabled = on;
            button->refresh();
        }
        if (tooltips) (*tooltips)[node()] = on ? "Upload/Tooltip" : "Upload/TooltipSignedOut";
    }
    bool shown_ = false;
};

void openGameShop(eng::Runtime& rt) {
    const int id = AircraftToEdit::instance ? AircraftToEdit::instance->aircraftId : 0;
    if (auto* system = rt.platform().get<eng::SystemServices>())
        if (auto st = shop::openShop(*system, id); !st) eng::Debug::LogWarning("cannot open the game's shop: " + st.error());
}

}  // namespace

void SaveToCloud::OpenExternalPackageNative() { openGameShop(runtime()); }

void EditorBuild::shopPanels() {
    SaveHandler* sh = screenSaveHandler(editorNode);
    if (!sh) return;
    auto* link = editorNode->addComponent<ShopPanels>();
    link->store = sh;
    link->storeLife = sh->lifeToken();
    EditorScreen* s = screen;
    NewLayerManager* lm = screen->layerManager;
    AircraftToEdit* aircraft = screen->aircraft;

    sh->exportImage = screen->exportImage;
    if (ExportImage* ex = screen->exportImage)
        ex->setPreview = [sh, life = sh->lifeToken()](const eng::TexturePtr& t) {
            if (!life.expired()) sh->setPreview(t);
        };
    sh->showAllLayers = [lm] { lm->checkMask(); };
    // A deleted layer leaves the preview out of date: a new one is rendered at once.
    lm->createPreview = [sh, life = sh->lifeToken()] {
        if (!life.expired()) sh->createPreview();
    };
    sh->uploadAircraftId = [aircraft] { return aircraft ? aircraft->aircraftId : 0; };
    sh->savedSuccessfull = outcomeAnimation("check", theme::kGreen);
    sh->saveFailed = outcomeAnimation("close", rgb(200, 70, 60));

    // The last preview, kept for the panels that show it.
    eng::Node* previewHolder = rootNode->addChild("LastPreview");
    previewHolder->setActive(false);
    sh->previewTexture = previewHolder->addComponent<eng::TextureView>();
    sh->cameraToSave = rootNode->addChild("CameraToSave");

    // The upload panel: the picture, the name it goes under, send.
    PopUp upload = popUp(rootNode, "UploadPanel", {560, 400});
    sh->uploadPanelTween = upload.fade;
    label(upload.card, "Title", "Upload/Title", 24, {0, 160, 0}, 2);
    sh->uploadPreview = picture(upload.card, "Preview", 55);
    eng::Node* inputNode = upload.card->addChild("NameInput");
    inputNode->localPosition = {0, -60, 0};
    auto* inputBg = inputNode->addComponent<eng::Sprite>();
    inputBg->spriteName = "bt_blc";
    inputBg->type = eng::SpriteType::Sliced;
    inputBg->size = {400, 44};
    inputBg->colour = rgb(236, 242, 247);
    inputBg->depth = 2;
    inputNode->addComponent<eng::BoxCollider>();
    auto* input = inputNode->addComponent<eng::InputField>();
    input->label = label(inputNode, "Label", "", 18, {}, 3);
    input->placeholderTerm = "Upload/NamePlaceholder";
    input->characterLimit = 40;
    sh->uploadLiveryInput = input;
    auto send = [sh, input] {
        if (sh->uploadRunning()) return;
        sh->uploadLiveryName = input->value();
        sh->startUploadFinalImage();
    };
    input->onSubmit.add([send](const std::string&) { send(); });
    textButton(upload.card, "SendButton", {0, -140, 0}, 200, "Upload/Send", send);
    eng::Tweener* uploadFade = upload.fade;
    button(upload.card, "CloseButton", {244, 164, 0}, {44, 44}, "close", [uploadFade] { close(uploadFade); }, 3);

    // Sending.
    PopUp loading = popUp(rootNode, "UploadLoading", {460, 150});
    sh->uploadLoading = loading.fade;
    message(loading.card, "Upload/Sending", 0, 420);

    eng::Node* clip = rootNode->addChild("UploadClipPanel");
    // Above the outcome pop-ups, below the limit and go-to-game ones that may cover them.
    clip->addComponent<eng::Panel>()->depth = kDialogDepth + 1;
    clip->localPosition = {0, 150, 0};
    sh->UploadClipPanel = clip;
    auto dropAnimation = [sh] {
        if (sh->animationToDestroy) {
            sh->animationToDestroy->destroy();
            sh->animationToDestroy = nullptr;
        }
    };

    // Sent: the game's shop has it; offer the game.
    PopUp success = popUp(rootNode, "UploadSuccessfullPanel", {520, 260});
    sh->uploadSuccessfullPanel = success.fade;
    message(success.card, "Upload/Success", 10, 460);
    PopUp game = popUp(rootNode, "GoToCorvane2Panel", {580, 380}, kDialogDepth + 2);
    sh->goToCorvane2Panel = game.fade;
    auto* goTo = game.node->addComponent<GoToCorvane>();
    goTo->saveHandler = sh;
    goTo->preview = picture(game.card, "Preview", 70);
    goTo->text = message(game.card, "", -50, 520);
    eng::Tweener* successFade = success.fade;
    textButton(success.card, "GoToGameButton", {-120, -80, 0}, 210, "Upload/GoToGame", [sh, goTo, successFade, dropAnimation] {
        close(successFade);
        dropAnimation();
        goTo->setPreviewAndName();
        sh->startTask(sh->GoToCorvane());
    });
    theme::setRole(textButton(success.card, "CloseButton", {120, -80, 0}, 180, "Common/Close", [successFade, dropAnimation] {
                       close(successFade);
                       dropAnimation();
                   }),
                   theme::Role::Secondary);
    eng::Tweener* gameFade = game.fade;
    textButton(game.card, "OpenGameButton", {-120, -140, 0}, 210, "Popup/GoToCorvane/Open", [s, gameFade] {
        close(gameFade);
        if (SaveToCloud::instance) SaveToCloud::instance->OpenExternalPackageNative();
        else openGameShop(s->runtime());
    });
    theme::setRole(textButton(game.card, "CloseButton", {120, -140, 0}, 180, "Common/Close", [gameFade] { close(gameFade); }),
                   theme::Role::Secondary);

    // Not sent.
    PopUp failed = popUp(rootNode, "UploadFailedPanel", {520, 240});
    sh->uploadFailedPanel = failed.fade;
    message(failed.card, "Upload/Failed", -5, 460);
    eng::Tweener* failedFade = failed.fade;
    textButton(failed.card, "CloseButton", {0, -80, 0}, 180, "Common/Close", [failedFade, dropAnimation] {
        close(failedFade);
        dropAnimation();
    });
    PopUp session = popUp(rootNode, "UploadFailed", {520, 220});
    sh->uploadFailed = session.fade;
    message(session.card, "Upload/SessionExpired", 20, 460);
    eng::Tweener* sessionFade = session.fade;
    textButton(session.card, "CloseButton", {0, -65, 0}, 180, "Common/Close", [sessionFade] { close(sessionFade); });

    // The shop's limit: the refused picture and how many the airline may have.
    PopUp limit = popUp(rootNode, "MaxUploadReached", {580, 380}, kDialogDepth + 2);
    sh->maxUploadReachedAlpha = limit.fade;
    sh->maxUploadReachedPreview = picture(limit.card, "Preview", 70);
    auto* limitText = limit.node->addComponent<UploadLimitReached>();
    limitText->text = message(limit.card, "", -50, 520);
    limitText->skinCountMax = []() -> std::optional<int> {
        if (AuthFinder::painterData) return AuthFinder::painterData->painterData.skinCountMax;
        return std::nullopt;
    };
    eng::Tweener* limitFade = limit.fade;
    // One dismissal for both: the failure behind it says the same.
    auto closeLimit = [limitFade, failedFade, dropAnimation] {
        close(limitFade);
        close(failedFade);
        dropAnimation();
    };
    textButton(limit.card, "CloseButton", {0, -140, 0}, 180, "Common/Close", closeLimit);

    // Escape closes the top one, as its close button does; the order is back to front.
    for (eng::Tweener* t : {uploadFade, successFade, failedFade, sessionFade, gameFade})
        screen->addPopUp(t->node(), [t, dropAnimation] {
            close(t);
            dropAnimation();
        });
    screen->addPopUp(limit.node, closeLimit);

    // The upload button of the top bar opens the panel on a fresh picture and the livery's name.
    if (eng::Node* b = rootNode->find("TopBar/Right/uploadButton")) {
        if (auto* ub = b->getComponent<eng::Button>()) {
            auto* availability = b->addComponent<UploadAvailability>();
            availability->button = ub;
            availability->tooltips = &screen->tooltips_;
            ub->onClick.add([s, sh, input, uploadFade] {
                if (sh->uploadRunning() || s->popUpOpen() || !UploadAvailability::signedIn()) return;
                input->setValue(sh->uploadLiveryName);
                SaveHandler::togglePanel(uploadFade);
                input->focus();
                sh->startTask(sh->getPreviewForUpload());
            });
        }
    }
}
