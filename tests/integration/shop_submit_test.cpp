// The editor's submission to the game's shop against devserver over TLS: the form and its hash
// checked by the server, the picture it keeps, the shop's limit, a refused token refreshed, and
// the jump into the (stand-in) game's shop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftToEdit.h"
#include "../unit/editor_fixture.h"
#include "devserver_fixture.h"
#include "platform/image_codec.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ui.h"
#include "screens/editor_screen.h"
#include "server/API_AP_Info.h"
#include "server/NewDeepLinkingManager.h"
#include "storage/SaveHandler.h"

namespace fs = std::filesystem;

namespace {

class ShopSubmitTest : public EditorAppTest {
protected:
    SaveHandler* sh = nullptr;

    void configure(dapple::AppSetup& s) override { s.configFile = Devserver::appConfig.string(); }
    // The signed-in session, as the game hands it over; the start-up sequence is not run.
    void beforeEditor() override {
        auto session = USER::AuthenticatedUser::fromJson(Devserver::session());
        ASSERT_TRUE(session.ok());
        auto* dlm = app->runtime().createNode("Boot")->addComponent<NewDeepLinkingManager>();
        dlm->setEnabled(false);
        dlm->AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>(*session);
    }
    void SetUp() override {
        EditorAppTest::SetUp();
        sh = SaveHandler::Instance;
        ASSERT_NE(sh, nullptr);
        ASSERT_TRUE(Devserver::reset());
    }

    bool runUntil(const std::function<bool()>& done, double wall = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wall);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            app->runFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool shown(const std::string& name) {
        eng::Node* n = app->runtime().findNode(name);
        return n && n->activeSelf();
    }
    void press(const std::string& path) {
        eng::Node* n = app->runtime().findNode(path);
        ASSERT_NE(n, nullptr) << path;
        n->getComponent<eng::Button>()->onClick.invoke();
    }
    // Through the panel, as a user: open it, type the name, send, and wait for the outcome.
    void submit(const std::string& name, const std::function<void()>& meanwhile = {}) {
        press("UI Root/TopBar/Right/uploadButton");
        app->runFrames(20);
        ASSERT_TRUE(shown("UploadPanel"));
        sh->uploadLiveryInput->setValue(name);
        press("UI Root/UploadPanel/Card/SendButton");
        if (meanwhile) meanwhile();
        ASSERT_TRUE(runUntil([&] { return !sh->uploadRunning(); }));
        app->runFrames(20);
    }
    void dismiss() {
        for (int i = 0; i < 4 && ed->popUpOpen(); ++i) {
            ed->closeTopPopUp();
            app->runFrames(20);
        }
    }
    void paint(eng::Colour32 c) {
        auto tex = ed->layerManager->selectedLayer->canvasLayer()->texture;
        for (int y = 80; y < 180; ++y)
            for (int x = 120; x < 760; ++x) tex->setPixel32(x, y, c);
        tex->apply();
        SaveHandler::needNewPreview = true;
    }
    static nlohmann::json kept() {
        auto text = eng::readTextFile(Devserver::state / "shop" / "skins.json");
        return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json::array();
    }
};

TEST_F(ShopSubmitTest, SubmissionsAreKeptUntilTheLimitAndTheGameOpensTheShop) {
    const int before = static_cast<int>(kept().size());
    ASSERT_LT(before, 2) << "a fresh devserver state is expected";
    paint({30, 120, 210, 255});
    // Zoomed and turned: the shop still gets the picture at scale 1, unturned.
    ed->planeSprite->localScale = {1.7f, 1.7f, 1};
    ed->planeSprite->localRotation = -25;
    const auto composite = ed->planeSprite->getComponent<eng::LiveryView>()->capture();

    submit("Blue");
    EXPECT_TRUE(shown("UploadSuccessfullPanel"));
    auto index = kept();
    ASSERT_EQ(index.size(), before + 1u);
    EXPECT_EQ(index.back()["skin_name"], "Blue");
    EXPECT_EQ(index.back()["aircraftList_id"], ed->aircraft->aircraftId);
    // The file the server kept is a PNG of exactly the composite.
    auto picture = eng::loadImageFile(Devserver::state / "shop" / index.back()["file"].get<std::string>());
    ASSERT_TRUE(picture.ok()) << picture.error();
    EXPECT_EQ((*picture)->pixels32(), composite->pixels32());

    // The jump into the game: the stand-in game notes the shop it was asked to open.
    ASSERT_TRUE(eng::runAndCapture({Devserver::program, "--register-game-handler", "--state", Devserver::state.string()}).ok());
    press("UI Root/UploadSuccessfullPanel/Card/GoToGameButton");
    ASSERT_TRUE(runUntil([&] { return shown("GoToCorvane2Panel"); }));
    press("UI Root/GoToCorvane2Panel/Card/OpenGameButton");
    const std::string link = "corvane2://liveryShop?painter=" + std::to_string(ed->aircraft->aircraftId);
    auto recorded = [&] {
        auto text = eng::readTextFile(Devserver::state / "shop-links.txt");
        return text && text->find(link + "\n") != std::string::npos;
    };
    ASSERT_TRUE(runUntil(recorded, 15));
    dismiss();

    // An empty name goes as LiveryTest; a rename while it is under way does not reach it.
    submit("", [&] {
        sh->finalSaveName = "Renamed";
        sh->uploadLiveryName = "Renamed";
    });
    index = kept();
    ASSERT_EQ(index.size(), before + 2u);
    EXPECT_EQ(index.back()["skin_name"], "LiveryTest");
    dismiss();

    // A form signed with another value is refused by the server: nothing kept, failure shown.
    const std::string signing = API_AP_Info::REQUEST_SIGNING_VALUE;
    API_AP_Info::REQUEST_SIGNING_VALUE = "wrong";
    submit("Blue");
    API_AP_Info::REQUEST_SIGNING_VALUE = signing;
    EXPECT_TRUE(shown("UploadFailedPanel"));
    EXPECT_FALSE(shown("UploadSuccessfullPanel"));
    EXPECT_EQ(kept().size(), before + 2u);
    dismiss();

    // Up to the airline's maximum, then the shop's limit code: the limit pop-up with the refused
    // picture, and nothing more kept.
    while (static_cast<int>(kept().size()) < 3) {
        submit("More");
        ASSERT_TRUE(shown("UploadSuccessfullPanel"));
        dismiss();
    }
    paint({240, 200, 20, 255});
    submit("One too many");
    EXPECT_TRUE(shown("MaxUploadReached"));
    EXPECT_FALSE(shown("UploadSuccessfullPanel"));
    EXPECT_EQ(kept().size(), 3u);
    EXPECT_EQ(sh->maxUploadReachedPreview->texture, sh->lastSubmission().picture);
}

TEST_F(ShopSubmitTest, RefusedTokenIsRefreshedAndTheNextSubmissionUsesIt) {
    const std::string oldToken = NewDeepLinkingManager::Instance->AuthenticatedUser->access_token;
    const int refreshes = Devserver::count("/oauth/v2/token");
    ASSERT_TRUE(Devserver::fault("/shop/skin/submit", "status:401", 1));
    const auto before = kept().size();
    submit("Blue");
    EXPECT_TRUE(shown("UploadFailedPanel"));
    ASSERT_TRUE(runUntil([&] { return Devserver::count("/oauth/v2/token") == refreshes + 1; }));
    ASSERT_TRUE(runUntil([&] { return NewDeepLinkingManager::Instance->AuthenticatedUser->access_token != oldToken; }));
    // The merged session is stored.
    EXPECT_NE(app->settings().GetString("authUser").find(NewDeepLinkingManager::Instance->AuthenticatedUser->access_token),
              std::string::npos);
    EXPECT_EQ(kept().size(), before);
    dismiss();
    // Sent again, the new token is accepted (the shop keeps it, or answers with its limit).
    submit("Blue");
    EXPECT_TRUE(shown("UploadSuccessfullPanel") || shown("MaxUploadReached"));
    EXPECT_FALSE(shown("UploadFailed"));
    dismiss();
}

}  // namespace
