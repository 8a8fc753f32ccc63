#include "storage/ShopPopups.h"

#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "storage/SaveHandler.h"
#include "storage/ShopUpload.h"

void UploadLimitReached::start() {
    // Filled at once so the pop-up never shows an empty label, and again after 5 s, by when the
    // painter data has usually arrived.
    refreshText();
    startTask(setTextLater());
}

eng::Task UploadLimitReached::setTextLater() {
    co_await eng::seconds(5);
    refreshText();
}

void UploadLimitReached::refreshText() {
    if (!text) return;
    // Made again when the language changes.
    text->setComposed([count = skinCountMax](const eng::Localisation& loc) {
        return shop::limitText(loc, count ? count() : std::nullopt);
    });
}

void GoToCorvane::setPreviewAndName() {
    if (saveHandler) {
        if (preview && saveHandler->previewTexture) preview->texture = saveHandler->previewTexture->texture;
        // The name it went under, not one given to the livery since.
        const SaveHandler::Submission& sent = saveHandler->lastSubmission();
        if (sent.picture) liveryName = sent.liveryName.empty() ? sent.skinName : sent.liveryName;
        else liveryName = saveHandler->uploadLiveryName;
    }
    if (text) text->setComposed([name = liveryName](const eng::Localisation& loc) { return shop::goToGameText(loc, name); });
}
