// The catalogue's loading task: one card per model (from the server's list, whose pictures come
// afterwards from the cache or the server, or from the built-in catalogue), behind a progress bar
// with percentage and hints. Every wait is bounded at TimeOut frames; a wait that reaches it goes
// back to screen 0 with the reason shown there, and keeps the stored session. A picture has no
// frame bound: its download has its own time-out.
#include <algorithm>
#include <cerrno>

#include "catalogue/AircraftFromServer.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/AuthFinder.h"
#include "catalogue/CataloguePictures.h"
#include "catalogue/SaveAircraftDataManager.h"
#include "platform/files.h"
#include "platform/image_codec.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "platform/ui/tween.h"
#include "server/Debug.h"
#include "server/NewDeepLinkingManager.h"

namespace {

// Polls `done` once per frame for at most `frames` frames; `*timedOut` tells how it ended.
eng::Task boundedWait(std::function<bool()> done, int frames, bool* timedOut) {
    *timedOut = false;
    // The condition is tested before the counter, so one that already holds costs no frame. With a
    // limit of 3 it is tested four times, with three frames between, before the wait gives up.
    for (int counter = 0; !done(); ++counter) {
        if (counter >= frames) {
            *timedOut = true;
            co_return;
        }
        co_await eng::nextFrame();
    }
}

// "AircraftFullData/" + id, read from the asset folder.
AircraftData loadBuiltIn(const std::filesystem::path& assetDir, int id) {
    AircraftData data;
    data.id = id;
    const auto folder = assetDir / "AircraftFullData" / std::to_string(id);
    // Each part is optional: a file that can't be read leaves its field at the default and the
    // others still load.
    if (auto t = eng::loadImageFile(folder / "mainTexture.png")) data.mainTexture = *t;
    if (auto m = eng::loadImageFile(folder / "mask.png")) data.mask = *m;
    if (auto c = eng::loadImageFile(folder / "card.png")) data.card = *c;
    if (auto text = eng::readTextFile(folder / "data.json")) data.data = *text;
    return data;
}

}  // namespace

void AircraftsDataResumeLoader::start() { startTask(LoadingTask()); }

void AircraftsDataResumeLoader::reportError(const std::string& term) {
    if (showError) showError(term);
}

void AircraftsDataResumeLoader::reportCacheFailure(const eng::Status& failure) {
    // With a full disk every picture would fail to be stored, so only the first failure of this
    // loader is shown.
    if (cacheFailureReported_) return;
    cacheFailureReported_ = true;
    // A used-up quota is treated like a full disk, since in both cases there is no room left to
    // write.
    const bool full = failure.errorCode() == ENOSPC || failure.errorCode() == EDQUOT;
    reportError(full ? "UI/MainMenu/Error/DiskFull" : "UI/MainMenu/Error/PicturesNotStored");
}

void AircraftsDataResumeLoader::SetAccountTypeTexture2D() {
    if (!accountTypeTexture) return;
    auto* dlm = NewDeepLinkingManager::Instance;
    // Without a signed-in user this is 0, which matches neither picture and leaves the badge
    // empty.
    const int multiplier = dlm && dlm->AuthenticatedUser ? dlm->AuthenticatedUser->multiplier : 0;
    accountTypeTexture->texture = multiplier == 7 ? velmora : multiplier == 1 ? professional : nullptr;
    // The sprite is made fully transparent when it has no texture.
    accountTypeTexture->alpha = accountTypeTexture->texture ? 1.f : 0.f;
}

void AircraftsDataResumeLoader::SetLoading(int percent, int pos) {
    const char* term = nullptr;
    // The hints depend on both the percentage and the card's index. With 100 cards the two are
    // equal, and the text changes at 35, 80 and 90. With 200 cards, index 80 is 40 percent: no
    // case fits, so the term stays null and the previous hint remains.
    if (percent < 35) term = "UI/MainMenu/Loading/Text1";
    else if (pos < 80) term = "UI/MainMenu/Loading/Text2";
    else if (percent >= 80 && pos < 90) term = "UI/MainMenu/Loading/Text3";
    else if (percent >= 90) term = "UI/MainMenu/Loading/Text4";
    if (term && bottomText) bottomText->setTerm(term);
}

void AircraftsDataResumeLoader::progress(int percent, int pos) {
    percent_ = percent;
    SetLoading(percent, pos);
    if (loadingText) loadingText->setText(std::to_string(percent) + "%");
    if (loadingTransform) {
        const eng::Vec3 target{percent * 2.25f, 100, 100};
        eng::Vec3& s = loadingTransform->localScale;
        // Each call closes 35 percent of the gap to the target, so the bar glides instead of
        // jumping. At 40 percent the target width is 90, and a bar at 0 moves to 31.5. It advances
        // per call, not with time.
        s = s + (target - s) * 0.35f;
    }
}

void AircraftsDataResumeLoader::SelectNewAircraft(AircraftDataPreview* card) {
    if (!card) return;
    // Must come before selectedPlane is overwritten, because it finds the card to put back to rest
    // through the old value.
    highlightChosen(card);
    selectedPlane = card->node();
    if (selectionPanelTA) selectionPanelTA->Toggle();
    if (selectedPlaneTexture) selectedPlaneTexture->texture = card->AircraftPreview();
    if (selectedPlaneLabel) selectedPlaneLabel->setText(card->planeName);
    if (currentPlaneLabel) currentPlaneLabel->setText(card->brand + " " + card->planeName);
    // Called last, so the listener finds the selection and its labels already up to date.
    if (onAircraftSelected) onAircraftSelected(card);
}

eng::Task AircraftsDataResumeLoader::LoadingTask() {
    Instance = this;
    auto* dlm = NewDeepLinkingManager::Instance;
    if (!NewDeepLinkingManager::IsConnectedToInternet) {
        if (accountTypeTexture) {
            accountTypeTexture->texture = nullptr;
            accountTypeTexture->alpha = 0;
        }
    } else {
        // Waiting for the boot manager has no limit; after TimeOut frames the badge stays clear.
        for (int counter = 0; !NewDeepLinkingManager::Instance; ++counter) {
            if (counter > TimeOut && accountTypeTexture) accountTypeTexture->texture = nullptr;
            co_await eng::nextFrame();
        }
        // Read again, because the pointer taken at the top may date from before the boot manager
        // existed.
        dlm = NewDeepLinkingManager::Instance;
    }
    if (dlm && dlm->AuthenticatedUser) SetAccountTypeTexture2D();
    else if (accountTypeTexture) accountTypeTexture->texture = nullptr;
    co_await eng::endOfFrame();

    if (layer) {
        layer->textures[BlendTex] = loadingPlane;
        layer->textures[AlphaMap] = maskPlane;
    }
    // Cleared before the first card is added, so the empty-grid message stays silent while the
    // catalogue fills.
    isLoadingDone = false;

    if (dlm && dlm->IsCorvaneInstalled()) {
        bool failed = false;
        co_await OnlineCards(&failed);
        // Completion would open the catalogue, which must not happen after a failed online load.
        if (failed) co_return;
    } else {
        co_await BuiltInCards();
    }
    co_await Completion();
}

// The flag starts as true and is cleared on the last line, so each early return counts as a
// failure without setting anything.
eng::Task AircraftsDataResumeLoader::OnlineCards(bool* failed) {
    *failed = true;
    auto* source = aircraftFromServer;
    if (!source) co_return;
    source->RequestAircraftDataFromServer();
    bool timedOut = false;
    // A stale token sends nothing; once the session holder's refresh lands, the list is asked for.
    co_await boundedWait(
        [source] {
            if (!source->requested && !source->failed) source->RequestAircraftDataFromServer();
            // An answer with no models also ends the wait, and then the catalogue simply gets no
            // cards.
            return !source->aircraftList.modelList.empty() || source->answered || source->failed;
        },
        TimeOut, &timedOut);
    // Tested before the time-out, so a request that failed is not reported as a late one.
    if (source->failed) co_return;
    if (timedOut) {
        Debug::Log("The model list did not arrive in " + std::to_string(TimeOut) + " frames");
        AuthFinder::backToBoot(runtime(), "UI/MainMenu/Error/CatalogueTimeOut");
        co_return;
    }
    // A copy, because the cards are built over several frames and the source's list could change
    // meanwhile.
    const AircraftList list = source->aircraftList;
    _cloudFrontUrl = list.cloudFrontUrl;
    auto* cache = SaveAircraftDataManager::Instance;
    const bool cached = cache && cache->LoadAircraftPreviews();
    // The screen is there once the records are read: the pictures come in afterwards, the cards
    // in view first.
    const int n = static_cast<int>(list.modelList.size());
    for (int j = 0; j < n; ++j) {
        if (!addServerCard(list.modelList[j], cached, j, n)) co_return;
        // Cards are laid out in batches. With 20 cards at 8 a frame, the grid is laid out after
        // cards 8, 16 and 20, and the task yields after the first two batches. The lower bound of
        // 1 avoids a division by zero.
        if ((j + 1) % std::max(1, cardsPerFrame) != 0 && j + 1 < n) continue;
        // Each card in its place at once: unplaced ones would all lie (and be drawn) in one spot.
        if (aircraftGrid) aircraftGrid->reposition();
        if (j + 1 < n) co_await eng::nextFrame();
    }
    if (handleTemplates) handleTemplates(AuthFinder::onlinePlay);
    if (templateDownloaded) {
        co_await boundedWait(templateDownloaded, TimeOut, &timedOut);
        if (timedOut) {
            AuthFinder::backToBoot(runtime(), "UI/MainMenu/Error/CatalogueTimeOut");
            co_return;
        }
    }
    *failed = false;
}

AircraftDataPreview* AircraftsDataResumeLoader::addServerCard(const Aircraft& model, bool cached, int j, int n) {
    AircraftDataPreview* card = cardTemplate && aircraftGrid ? cardTemplate(aircraftGrid->node()) : nullptr;
    if (!card) return nullptr;
    // Created with the first server card and shared by the rest, so the built-in catalogue doesn't
    // create one here. It has to exist before InitFromServer, which receives it.
    if (!pictures) {
        pictures = node()->addComponent<CataloguePictures>();
        pictures->view = aircraftScroll;
        pictures->showError = [this](const std::string& term) { reportError(term); };
        // A picture that fails to download sends the whole screen back to boot, while one that
        // merely can't be stored is only reported.
        pictures->failed = [this] { AuthFinder::backToBoot(runtime(), "UI/MainMenu/Error/CatalogueFailed"); };
        pictures->notStored = [this](const eng::Status& why) { reportCacheFailure(why); };
    }
    card->InitFromServer(model, cached, _cloudFrontUrl, pictures);
    planes.push_back(card);
    // Stays below 100: with 40 cards the last one gives 97. Completion writes the final 100.
    progress(j * 100 / n, j);
    return card;
}

eng::Task AircraftsDataResumeLoader::BuiltInCards() {
    const int n = static_cast<int>(ids.size());
    for (int i = 0; i < n; ++i) {
        AircraftData asset = loadBuiltIn(assetDir, ids[i]);
        AircraftDataPreview* card = cardTemplate && aircraftGrid ? cardTemplate(aircraftGrid->node()) : nullptr;
        // Ends the loop without reporting failure, so the loading task still goes on to Completion
        // with the cards made so far.
        if (!card) co_return;
        card->Init(asset);
        planes.push_back(card);
        // Moved only after Init has been given the asset, since it is left emptied here.
        allAircraftsData.push_back(std::move(asset));
        progress(i * 100 / n, i);
        co_await eng::nextFrame();  // one asset a frame, so the bar moves
    }
}

eng::Task AircraftsDataResumeLoader::Completion() {
    if (storeReady) {
        bool timedOut = false;
        // The livery previews are loaded from the store below, so it has to be open first.
        co_await boundedWait(storeReady, TimeOut, &timedOut);
        if (timedOut) {
            Debug::Log("The livery store did not open in " + std::to_string(TimeOut) + " frames");
            AuthFinder::backToBoot(runtime(), "UI/MainMenu/Error/CatalogueTimeOut");
            co_return;
        }
    }
    if (loadPreviews) loadPreviews();
    // Set before showPremium, whose layout pass would otherwise suppress the empty-grid message.
    isLoadingDone = true;
    percent_ = 100;
    if (loadingText) loadingText->setText("100%");
    // Deliberately the opposite of the view wanted, because showPremium toggles it. An airline
    // with models starts at true and ends up in its own view; one without starts at false and sees
    // all planes.
    _onOff = authFinder && !authFinder->planesModel.models.empty();
    showPremium();
    eng::Node* splash = xSplash ? xSplash() : nullptr;
    // Leaves the full bar visible for a moment before the panel goes; zero skips the wait.
    if (fullBarSeconds > 0) co_await eng::seconds(fullBarSeconds);
    if (panelLoading) panelLoading->setActive(false);
    Debug::Log("Catalogue shown: " + std::to_string(planes.size()) + " aircraft");
    co_await eng::seconds(1.0);
    if (disclaimerDisplay) disclaimerDisplay();
    if (splash) splash->destroy();
}
