// The save handler's side of the final picture: the preview, the submission to the game's livery
// shop with its outcome panels, and the go-to-game pop-up.
#include <memory>

#include "platform/debug.h"
#include "platform/http.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "platform/ui/sprite.h"
#include "platform/ui/tween.h"
#include "server/API_AP_Info.h"
#include "server/NewDeepLinkingManager.h"
#include "server/ServerApi.h"
#include "storage/ExportImage.h"
#include "storage/SaveHandler.h"
#include "storage/ShopUpload.h"

using eng::Debug;

// Flips a panel: a hidden one opens, one on its way shut opens again, and otherwise it closes.
// Callers must therefore balance their calls, since a second call undoes the first. A null tween
// is ignored, so a panel may be left unbound.
void SaveHandler::togglePanel(eng::Tweener* tween) {
    if (!tween) return;
    eng::Node* n = tween->node();
    if (!n->activeSelf()) {
        // A hidden panel opens from its start, whatever it showed when it was last closed.
        n->setActive(true);
        tween->Sample(0, false);
        tween->PlayForward();
        return;
    }
    // A negative direction means the tween was last played backwards, so it is turned round from
    // wherever it stands instead of starting again at 0.
    if (tween->direction() < 0) {
        tween->PlayForward();
    } else if (tween->tweenFactor <= 0) {
        // At factor 0 there is no way back to play, so the node is switched off directly.
        // UploadFinalImage gets here when it opens uploadLoading and finds at once that there is
        // no picture.
        n->setActive(false);  // opened and closed within one frame
    } else {
        tween->PlayReverse();
    }
}

// The layers hook runs before the capture, so it can affect what is captured. A failed capture is
// only logged: nothing is returned, and callers have to look at the textures themselves.
void SaveHandler::createPreview() {
    if (showAllLayers) showAllLayers();
    if (!exportImage) {
        Debug::LogWarning("createPreview: no editor to capture");
        return;
    }
    if (auto st = exportImage->savePreview(); !st) Debug::LogWarning("createPreview: " + st.error());
}

// Leaves needNewPreview alone, so while that flag is set getPreviewForUpload still captures again
// instead of using this texture.
void SaveHandler::setPreview(const eng::TexturePtr& texture) {
    if (previewTexture) previewTexture->texture = texture;
}

// Reuses the picture of the save panel when there is one and needNewPreview is clear; otherwise it
// captures a new one. A caller that needs uploadPreview filled must wait for the task, as the
// second path takes until the end of the frame.
eng::Task SaveHandler::getPreviewForUpload() {
    if (previewTexture && previewTexture->texture && !needNewPreview) {
        if (uploadPreview) uploadPreview->texture = previewTexture->texture;
        co_return;
    }
    createPreview();
    // The capture is ready only by the end of the frame, so the texture is read after this wait.
    co_await eng::endOfFrame();
    if (uploadPreview && previewTexture) uploadPreview->texture = previewTexture->texture;
    needNewPreview = false;
}

// True means the task was started, not that the shop accepted the picture; the outcome shows later
// through the panels.
bool SaveHandler::startUploadFinalImage() {
    if (uploading_) {
        Debug::Log("UploadFinalImage : a submission is already under way");
        return false;
    }
    // Set before the task starts, so a second call is refused from here on. UploadGuard in the
    // task clears it.
    uploading_ = true;
    startTask(UploadFinalImage());
    return true;
}

namespace {

// Clears the flag however the task ends (answered, refused, or stopped with its owner).
struct UploadGuard {
    // A reference to the handler's own flag, so the handler must outlive the coroutine frame that
    // holds the guard.
    bool& flag;
    ~UploadGuard() { flag = false; }
};

void clearChildren(eng::Node* n) {
    if (!n) return;
    for (const auto& child : n->children()) child->destroy();
}

}  // namespace

// Captures and encodes the picture over two frames, posts it, then waits until the answer is
// handled. uploadLoading is opened once on the way, so each later exit toggles it once more to
// close it; for an answered request HandleUploadFinalImage does that.
eng::Task SaveHandler::UploadFinalImage() {
    UploadGuard guard{uploading_};
    // What is sent is fixed here: a later save, rename or change of aircraft does not reach it.
    Submission sub;
    sub.liveryName = uploadLiveryName;
    sub.aircraftId = uploadAircraftId ? uploadAircraftId() : 0;
    createPreview();
    // The cropped capture comes first; the save panel's picture is used only without it. With
    // neither, the picture stays null and the task ends at the empty check below.
    if (exportImage && exportImage->croppedTexture) sub.picture = exportImage->croppedTexture;
    else if (previewTexture) sub.picture = previewTexture->texture;
    togglePanel(uploadPanelTween);
    co_await eng::endOfFrame();

    auto clean = [this](const std::string& s) { return cleanName ? cleanName(s) : s; };
    sub.skinName = shop::skinName(sub.liveryName, clean);
    auto* dlm = NewDeepLinkingManager::Instance;
    std::shared_ptr<USER::AuthenticatedUser> session = dlm ? dlm->AuthenticatedUser : nullptr;
    sub.airlineId = session ? session->airlineId : 0;
    const std::string url = session ? ServerApi::gameServerUrl(*session, shop::kSubmitPath) : std::string();
    // The hash covers the same skin name and aircraft id that go into the form below, plus the
    // airline id, which is not a form field. Change these values in both places or the hash no
    // longer fits the form.
    const std::string hash = shop::requestHash(API_AP_Info::REQUEST_SIGNING_VALUE, sub.skinName, sub.aircraftId, sub.airlineId);
    eng::Bytes png;
    if (sub.picture) {
        auto encoded = eng::encodePng(*sub.picture);
        // A failed encoding leaves png empty, which the check before sending treats like a missing
        // picture.
        if (encoded) png = std::move(*encoded);
        else Debug::LogWarning("UploadFinalImage : " + encoded.error());
    }
    sub.pictureBytes = png.size();
    // Kept for maxUploadReached, which runs from the answer and shows this picture even if the
    // editor has moved on. It is copied after pictureBytes is set, so the record is complete.
    submission_ = sub;
    co_await eng::endOfFrame();

    eng::MultipartForm form;
    form.addField("skin_name", sub.skinName);
    form.addField("aircraftList_id", std::to_string(sub.aircraftId));
    // Built from iterators, so the length is explicit and zero bytes inside the PNG do not cut it
    // short.
    form.addBinaryData("skin_picture", std::string(png.begin(), png.end()), "skin_picture.png", "image/png");
    form.addField("hash", hash);
    Debug::Log("skin_name:" + sub.skinName);
    Debug::Log("aircraftList_id:" + std::to_string(sub.aircraftId));
    Debug::Log("skin_picture:" + std::to_string(sub.pictureBytes));
    togglePanel(uploadLoading);
    clearChildren(cameraToSave);

    if (png.empty()) {
        // Nothing to submit (no aircraft in the editor, or the capture failed).
        Debug::LogWarning("UploadFinalImage : no picture to send");
        uploadAnimation(false, 45);
        togglePanel(uploadLoading);
        co_return;
    }
    // Re-read after the frames above: the session may have been refreshed or dropped meanwhile.
    dlm = NewDeepLinkingManager::Instance;
    if (!dlm || !dlm->AuthenticatedUser || !dlm->CheckIfTokenIsValid()) {
        Debug::Log("UploadFinalImage : Token is not valid");
        togglePanel(uploadFailed);
        togglePanel(uploadLoading);
        // The renewal is not waited for and this submission is not sent again; the user has to
        // submit once more.
        refreshTokenForUpload();
        co_return;
    }
    // Weak on purpose: a shared pointer held here would keep the exchange alive, and the wait at
    // the end would never finish.
    std::weak_ptr<const API_Request::Core> exchange;
    {
        // The handle goes out of scope at once: the exchange keeps itself until it is over.
        API_Request request(eng::HttpRequest::PostMultipart(url, std::move(form)), this,
                            [this](const API_Response& response, const API_Request::Hashtable* params) {
                                HandleUploadFinalImage(response, params);
                            });
        if (!request.sent()) {
            Debug::LogWarning("UploadFinalImage : the request could not be sent");
            uploadAnimation(false, 45);
            togglePanel(uploadLoading);
            co_return;
        }
        exchange = request.exchange();
    }
    // The submission counts as under way until its answer is handled.
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    std::function<bool()> answered = [exchange] { return exchange.expired(); };
    // Keeps the coroutine, and with it the guard, alive until the exchange is gone, so
    // startUploadFinalImage refuses a second submission until then.
    co_await eng::until(answered);
}

// Leaves the reading of the answer to shop::readResponse and turns its outcome into panels. A
// token refresh is asked for apart from the outcome, and only when the state is not OK.
void SaveHandler::HandleUploadFinalImage(const API_Response& response, const API_Request::Hashtable*) {
    const bool ok = response.state == API_Response::State::OK;
    const shop::Reading r = shop::readResponse(ok, response.responseCode, response.responseMessage);
    if (!ok) {
        if (r.refreshToken) {
            Debug::Log("invalid Token");
            refreshTokenForUpload();
        }
        Debug::Log("Error in RequestUploadToCloud:" + response.responseMessage);
    }
    switch (r.outcome) {
        case shop::Outcome::LimitReached:
            if (ok) {
                maxUploadReached();
                Debug::Log("Limite de skin upload atteinte");
                uploadAnimation(false, static_cast<float>(r.animationOffset));
                togglePanel(uploadLoading);
            } else {
                // This branch skips uploadAnimation, so it opens uploadFailedPanel itself. Doing
                // both would toggle the panel twice and close it again.
                togglePanel(uploadLoading);
                togglePanel(uploadFailedPanel);
                maxUploadReached();
                Debug::Log("Limite de skin upload atteinte");
            }
            break;
        case shop::Outcome::Failed:
            uploadAnimation(false, static_cast<float>(r.animationOffset));
            togglePanel(uploadLoading);
            break;
        case shop::Outcome::Success:
            togglePanel(uploadLoading);
            // uploadAnimation opens a panel only on failure, so the success panel is opened here.
            togglePanel(uploadSuccessfullPanel);
            uploadAnimation(true, static_cast<float>(r.animationOffset));
            onFeedback.invoke("UploadSucessfull");
            clearChildren(cameraToSave);
            break;
    }
}

// animationToDestroy is shared with the cloud save, so one result animation replaces the other,
// whichever flow made it. The offset is subtracted from y: 45 takes a node at 0 to -45.
void SaveHandler::uploadAnimation(bool success, float offset) {
    if (animationToDestroy) {
        animationToDestroy->destroy();
        animationToDestroy = nullptr;
    }
    auto& make = success ? savedSuccessfull : saveFailed;
    if (make && UploadClipPanel) {
        if (eng::Node* a = make(UploadClipPanel)) {
            a->name = "save";
            a->localPosition.y -= offset;
            if (eng::Node* label = a->find("Label")) label->destroy();
            animationToDestroy = a;
        }
    }
    // Outside the block above, so the failure panel opens even when no animation could be made.
    if (!success) togglePanel(uploadFailedPanel);
}

// Tries the submitted picture, then the upload preview, then the save panel's. The limit panel
// opens even when there is nowhere to show a picture.
void SaveHandler::maxUploadReached() {
    if (maxUploadReachedPreview) {
        // The picture that was refused.
        if (submission_.picture) maxUploadReachedPreview->texture = submission_.picture;
        else if (uploadPreview && uploadPreview->texture) maxUploadReachedPreview->texture = uploadPreview->texture;
        else if (previewTexture) maxUploadReachedPreview->texture = previewTexture->texture;
    }
    togglePanel(maxUploadReachedAlpha);
}

// The wait of 0.55 seconds holds up only this task, not the caller.
eng::Task SaveHandler::GoToCorvane() {
    co_await eng::seconds(0.55);
    togglePanel(goToCorvane2Panel);
    Debug::Log("GoToCorvane: the game's shop is offered");
}

// RequestRefreshToken sends an empty token when there is no session, so this check is what stops
// that request. The result arrives in HandleRefreshTokenApiDelegate.
void SaveHandler::refreshTokenForUpload() {
    // Without anybody signed in there is no session to renew.
    auto* dlm = NewDeepLinkingManager::Instance;
    if (dlm && dlm->AuthenticatedUser) RequestRefreshToken();
}
