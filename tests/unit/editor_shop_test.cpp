// The editor's submission to the game's shop: the upload panel, what each answer of the shop
// shows, the limit and go-to-game pop-ups, and the link into the game.
#include <gtest/gtest.h>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftToEdit.h"
#include "catalogue/AuthFinder.h"
#include "boot_fixture.h"
#include "editor_fixture.h"
#include "fake_system.h"
#include "platform/desktop.h"
#include "platform/livery_view.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ui.h"
#include "server/API_AP_Info.h"
#include "server/API_Request.h"
#include "server/NewDeepLinkingManager.h"
#include "storage/ExportImage.h"
#include "storage/SaveHandler.h"
#include "storage/ShopPopups.h"
#include "storage/ShopUpload.h"
#include "storage/TemplateLimitReached.h"

namespace {

// The base fixture builds the editor with a session already in place, and SetUp then swaps in a
// fake system, so that a link the editor opens is recorded instead of launched. The helpers find
// nodes by name or by path, press buttons through their handlers and read labels, while the tests
// move time on with runFrames.
class ShopPanelTest : public EditorAppTest {
protected:
    SaveHandler* sh = nullptr;
    NewDeepLinkingManager* dlm = nullptr;
    // Shared with the platform from SetUp on, so a test can read system->opened after the editor
    // has asked for a link.
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();

    // Signed in: the boot manager holds the session the game handed over (its start-up is not
    // run). The token is long expired.
    void beforeEditor() override {
        dlm = app->runtime().createNode("Boot")->addComponent<NewDeepLinkingManager>();
        dlm->setEnabled(false);
        signIn();
    }
    // Stores a new session object on each call, which also replaces one that a test dropped
    // earlier. A failed ASSERT leaves only this method, and the caller goes on.
    void signIn() {
        auto session = USER::AuthenticatedUser::fromJson(sessionText("2024-05-10 09:00:00.000000"));
        ASSERT_TRUE(session.ok());
        dlm->AuthenticatedUser = std::make_shared<USER::AuthenticatedUser>(*session);
    }
    // The base set-up has to come first, because both SaveHandler::Instance and app are read right
    // after it.
    void SetUp() override {
        EditorAppTest::SetUp();
        sh = SaveHandler::Instance;
        ASSERT_NE(sh, nullptr);
        app->runtime().platform().set<eng::SystemServices>(system);
    }
    // Opens the upload panel, then the session goes (signed out elsewhere) before Send.
    void openPanelThenLoseSession() {
        // A caller in a loop arrives here without a session. The upload button is disabled then
        // and click() insists on an enabled one, so sign in again and give the button a frame to
        // follow.
        if (!dlm->AuthenticatedUser) signIn();
        app->runFrames(1);
        click("UI Root/TopBar/Right/uploadButton");
        app->runFrames(30);
        // Dropped only once the panel is open: without a session the top bar's button would not
        // have opened it.
        dlm->AuthenticatedUser.reset();
    }
    eng::Node* node(const std::string& path) { return app->runtime().findNode(path); }
    // A node that cannot be found counts as not shown, the same as a hidden one.
    bool shown(const std::string& name) {
        eng::Node* n = node(name);
        return n && n->activeSelf();
    }
    // Runs the handler directly, with no pointer position or hit test involved. The handler would
    // run on a disabled button too, hence the check of isEnabled before it.
    void click(const std::string& path) {
        eng::Node* n = node(path);
        ASSERT_NE(n, nullptr) << path;
        auto* b = n->getComponent<eng::Button>();
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(b->isEnabled) << path;
        b->onClick.invoke();
    }
    std::string text(const std::string& path) {
        eng::Node* n = node(path);
        auto* l = n ? n->getComponent<eng::Label>() : nullptr;
        return l ? l->text : "<none>";
    }
    // Looks the term up in the language set at that moment, so expected texts have to be fetched
    // after a change of language.
    std::string term(const std::string& t) { return app->runtime().platform().get<eng::Localisation>()->get(t); }
    // Fills x 150 to 719 and y 90 to 169, a block of 570 x 80 pixels. The pixels are written
    // straight to the texture, past the paint tools, so the request for a new preview is raised by
    // hand.
    void paintBlock() {
        auto tex = ed->layerManager->selectedLayer->canvasLayer()->texture;
        for (int y = 90; y < 170; ++y)
            for (int x = 150; x < 720; ++x) tex->setPixel32(x, y, {200, 40, 30, 255});
        tex->apply();
        SaveHandler::needNewPreview = true;
    }
};

TEST_F(ShopPanelTest, UploadWithoutSessionSendsNothingAndSaysWhy) {
    paintBlock();
    // The view is zoomed and turned on purpose: the preview must not depend on how the user is
    // looking at the plane.
    ed->planeSprite->localScale = {2, 2, 1};
    ed->planeSprite->localRotation = 30;
    openPanelThenLoseSession();
    ASSERT_TRUE(shown("UploadPanel"));
    // The panel's picture is the composite at scale 1, unturned.
    auto* view = ed->planeSprite->getComponent<eng::LiveryView>();
    ASSERT_NE(sh->uploadPreview->texture, nullptr);
    // Compares the pixels, as the preview and a fresh capture need not be the same texture object.
    EXPECT_EQ(sh->uploadPreview->texture->pixels32(), view->capture()->pixels32());
    // paintBlock raised this flag; making the preview for the panel has lowered it again.
    EXPECT_FALSE(SaveHandler::needNewPreview);
    EXPECT_TRUE(ed->popUpOpen());

    // The name typed is cleaned before it goes out; an empty one goes as LiveryTest.
    const std::pair<const char*, const char*> names[] = {
        {"", "LiveryTest"}, {"Blue Arrow's", "Blue Arrow"}, {"\"'s\"", ""}, {"Été 2024", "t 2024"}};
    // The default name is chosen on what was typed, before the cleaning: a lone 's in quotes is
    // not empty, so it goes out as an empty name and not as LiveryTest. Accented letters are
    // dropped rather than replaced, which turns "Été 2024" into "t 2024".
    for (const auto& [typed, sent] : names) {
        SCOPED_TRACE(typed);
        // The first round uses the panel opened above. Send closes it, so the later rounds open it
        // again with a new session that is then lost.
        if (!shown("UploadPanel")) openPanelThenLoseSession();
        sh->uploadLiveryInput->setValue(typed);
        click("UI Root/UploadPanel/Card/SendButton");
        // Checked before a frame has run: the upload counts as running from the press itself.
        EXPECT_TRUE(sh->uploadRunning());
        // A second press while it runs starts nothing more.
        EXPECT_FALSE(sh->startUploadFinalImage());
        app->runFrames(40);
        EXPECT_FALSE(sh->uploadRunning());
        EXPECT_FALSE(shown("UploadPanel"));
        EXPECT_FALSE(shown("UploadLoading"));
        // A missing session has its own pop-up, UploadFailed. UploadFailedPanel, seen in the next
        // test, belongs to the answers of the shop.
        EXPECT_TRUE(shown("UploadFailed"));
        EXPECT_FALSE(shown("UploadSuccessfullPanel"));
        // The submission is recorded although nothing was sent, which is what lets the name,
        // aircraft and picture be checked without a server.
        EXPECT_EQ(sh->lastSubmission().skinName, sent);
        EXPECT_EQ(sh->lastSubmission().aircraftId, ed->aircraft->aircraftId);
        EXPECT_EQ(sh->lastSubmission().picture->pixels32(), view->capture()->pixels32());
        // Escape closes it.
        ed->closeTopPopUp();
        app->runFrames(30);
        EXPECT_FALSE(shown("UploadFailed"));
        EXPECT_FALSE(ed->popUpOpen());
    }
}

TEST_F(ShopPanelTest, EachAnswerShowsItsOutcome) {
    struct Case {
        const char* name;
        // The state and the HTTP status are set separately, and neither settles the outcome alone:
        // the second row is OK with 200, yet the error code in its body makes it a failure with
        // the limit pop-up.
        API_Response::State state;
        int status;
        const char* body;
        // Which of the three panels must be open afterwards. The limit rows expect two at once,
        // the failure panel and the limit pop-up.
        bool success, failed, limit;
        const char* animation;  // icon of the outcome animation, "" for none
        // Expected height of the animation inside its panel, which differs by outcome. It is not
        // read when animation is "".
        float y;
    } cases[] = {
        {"success", API_Response::State::OK, 200, "{\"status\":200}", true, false, false, "check", -30},
        {"success carrying the limit", API_Response::State::OK, 200, "{\"errorCode\":66610}", false, true, true,
         "close", -80},
        {"limit", API_Response::State::ERROR, 400, "{\"errorCode\":66610}", false, true, true, "", 0},
        {"server error", API_Response::State::ERROR, 500, "oops", false, true, false, "close", -45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler is called without a running upload, so the loading panel is opened by hand
        // to show that the handler closes it.
        SaveHandler::togglePanel(sh->uploadLoading);
        app->runFrames(20);
        ASSERT_TRUE(shown("UploadLoading"));
        API_Response r;
        r.state = c.state;
        r.responseCode = c.status;
        r.responseMessage = c.body;
        sh->HandleUploadFinalImage(r, nullptr);
        app->runFrames(30);
        EXPECT_FALSE(shown("UploadLoading"));
        EXPECT_EQ(shown("UploadSuccessfullPanel"), c.success);
        EXPECT_EQ(shown("UploadFailedPanel"), c.failed);
        EXPECT_EQ(shown("MaxUploadReached"), c.limit);
        // The two limit rows part here: the one that came as a 200 plays the "close" animation at
        // -80, the one that came as a 400 plays none.
        if (*c.animation) {
            ASSERT_NE(sh->animationToDestroy, nullptr);
            EXPECT_EQ(sh->animationToDestroy->name, "save");
            EXPECT_EQ(sh->animationToDestroy->parent(), sh->UploadClipPanel);
            EXPECT_FLOAT_EQ(sh->animationToDestroy->localPosition.y, c.y);
            EXPECT_EQ(sh->animationToDestroy->find("Label"), nullptr);
            auto* icon = sh->animationToDestroy->find("Icon")->getComponent<eng::Sprite>();
            EXPECT_EQ(icon->spriteName, c.animation);
        } else {
            EXPECT_EQ(sh->animationToDestroy, nullptr);
        }
        if (c.success) {
            EXPECT_EQ(text("UI Root/TopBar/Feedback/Text"), term("Feedbacks/UploadSuccessfull"));
        }
        // Dismissed with Escape, one pop-up after the other.
        for (int i = 0; i < 3 && ed->popUpOpen(); ++i) {
            ed->closeTopPopUp();
            app->runFrames(30);
        }
        EXPECT_FALSE(ed->popUpOpen());
        // Closing the pop-ups also has to let go of the animation. The limit row expects none, and
        // would otherwise find the one of the row before it.
        EXPECT_EQ(sh->animationToDestroy, nullptr);
    }
}

TEST_F(ShopPanelTest, LimitTextNamesTheAirlinesMaximum) {
    const std::string a = term("Popup/SkinMaxLimitReached/Text"), b = term("Popup/SkinMaxLimitReached/Text1");
    // painterData is static and outlives this test, so it is put back at the end.
    auto saved = AuthFinder::painterData;
    AuthFinder::painterData.reset();
    // With no painter data the text falls back to a maximum of 200.
    sh->maxUploadReached();
    app->runFrames(2);
    EXPECT_EQ(text("UI Root/MaxUploadReached/Card/Text"), a + " (200) " + b);
    DATAS::AP_JSON_DATA data;
    data.painterData.skinCountMax = 66610;
    AuthFinder::painterData = data;
    // 360 frames at 60 a second are 6 s, just past the delayed update. The data arrived while the
    // pop-up was open, and the text takes it up without a reopening; this form also has a full
    // stop after the bracket.
    app->runFrames(6 * 60);  // the label is set again 5 s after the pop-up first started
    EXPECT_EQ(text("UI Root/MaxUploadReached/Card/Text"), a + " (66610). " + b);
    AuthFinder::painterData = saved;
}

TEST_F(ShopPanelTest, GoToGameNamesTheLiveryAndOpensItsShop) {
    // Submitted as Blue (the session is missing here, which does not matter for the label),
    // then renamed by a save: the pop-up names what went to the shop.
    openPanelThenLoseSession();
    sh->uploadLiveryInput->setValue("Blue");
    // Send fixes the name of the submission as Blue, even though the upload then fails for want of
    // a session.
    click("UI Root/UploadPanel/Card/SendButton");
    app->runFrames(40);
    ed->closeTopPopUp();
    app->runFrames(30);
    sh->setLiveryUploadName("Renamed");
    // The failed upload never opens the success panel, so it is opened by hand to reach its
    // button.
    SaveHandler::togglePanel(sh->uploadSuccessfullPanel);
    app->runFrames(20);
    click("UI Root/UploadSuccessfullPanel/Card/GoToGameButton");
    app->runFrames(20);  // 0.33 s: not yet
    EXPECT_FALSE(shown("GoToCorvane2Panel"));
    // Now 50 frames, about 0.83 s, after the press: the change of panels falls somewhere between
    // the two checks.
    app->runFrames(30);
    ASSERT_TRUE(shown("GoToCorvane2Panel"));
    EXPECT_FALSE(shown("UploadSuccessfullPanel"));
    EXPECT_EQ(text("UI Root/GoToCorvane2Panel/Card/Text"),
              term("Popup/GoToCorvane/Text1") + " \"Blue\" " + term("Popup/GoToCorvane/Text2"));
    // The same texture object is expected here, not a copy with equal pixels.
    EXPECT_EQ(node("GoToCorvane2Panel")->getComponent<GoToCorvane>()->preview->texture, sh->previewTexture->texture);
    // Changed after the pop-up opened, so the link has to read the id at the press: 12 gives
    // painter=12.
    ed->aircraft->aircraftId = 12;
    click("UI Root/GoToCorvane2Panel/Card/OpenGameButton");
    // Fatal on purpose, since the next line indexes the first entry.
    ASSERT_EQ(system->opened.size(), 1u);
    EXPECT_EQ(system->opened[0], "corvane2://liveryShop?painter=12");
}

}  // namespace

namespace {

// Adds helpers that reach the upload button through posted pointer input and its own click
// handling, where the base class calls onClick directly and so skips the disabled state.
class ShopPanelSessionTest : public ShopPanelTest {
protected:
    // Pointer events carry screen positions, so the node's world position is converted through the
    // editor's root. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value; a missing node gives the zero vector.
    eng::Vec2 screenOf(const char* path) {
        eng::Node* n = node(path);
        EXPECT_NE(n, nullptr) << path;
        return n ? ed->root->worldToScreen(n->position().xy()) : eng::Vec2{};
    }
    // The tooltip shown with the pointer over the upload button ("" when none shows).
    std::string hoverUpload() {
        eng::InputEvent e;
        e.type = eng::InputType::PointerMove;
        e.position = screenOf("UI Root/TopBar/Right/uploadButton");
        app->runtime().postInput(e);
        // The event is only queued by postInput; the frames let the hover be noticed and the
        // tooltip appear.
        app->runFrames(3);
        eng::Node* tip = node("UI Root/Tooltip");
        return tip && tip->activeInHierarchy() ? text("UI Root/Tooltip/Text") : "";
    }
    eng::Button* uploadButton() { return node("UI Root/TopBar/Right/uploadButton")->getComponent<eng::Button>(); }
};

}  // namespace

TEST_F(ShopPanelSessionTest, UploadButtonWaitsForASessionAndSaysWhy) {
    ASSERT_TRUE(uploadButton()->isEnabled);
    EXPECT_EQ(hoverUpload(), term("Upload/Tooltip"));
    // Nobody signed in (an offline start): disabled, and the tooltip says what it needs.
    dlm->AuthenticatedUser.reset();
    // One frame is enough for the button to notice that the session has gone.
    app->runFrames(1);
    EXPECT_FALSE(uploadButton()->isEnabled);
    EXPECT_EQ(hoverUpload(), term("Upload/TooltipSignedOut"));
    // Not click(), which would stop at the disabled button: handleClick goes through the button's
    // own handling, and that has to ignore the press.
    uploadButton()->handleClick();
    app->runFrames(10);
    EXPECT_FALSE(shown("UploadPanel"));
    // The game's deep link brings a session while the editor is open: enabled again.
    dlm->onDeepLinkActivated("dapple://loginInfos=" + base64(sessionText("2024-05-10 11:00:00.000000")));
    // No frame has run since the link arrived: the session is stored during the call itself.
    ASSERT_NE(dlm->AuthenticatedUser, nullptr);
    app->runFrames(1);
    EXPECT_TRUE(uploadButton()->isEnabled);
    EXPECT_EQ(hoverUpload(), term("Upload/Tooltip"));
    click("UI Root/TopBar/Right/uploadButton");
    app->runFrames(30);
    EXPECT_TRUE(shown("UploadPanel"));
}

TEST_F(ShopPanelTest, PopUpTextsFollowTheLanguage) {
    auto& loc = *app->runtime().platform().get<eng::Localisation>();
    loc.setLanguage("en");
    sh->maxUploadReached();
    SaveHandler::togglePanel(sh->goToCorvane2Panel);
    auto* goTo = node("GoToCorvane2Panel")->getComponent<GoToCorvane>();
    // The name has to be set before setPreviewAndName builds the text from it. Nothing has been
    // submitted in this test, so this is the name shown.
    sh->setLiveryUploadName("Blue");
    goTo->setPreviewAndName();
    sh->onMaxTemplateReached.invoke(nullptr);
    app->runFrames(20);
    const char* limit = "UI Root/MaxUploadReached/Card/Text";
    const char* game = "UI Root/GoToCorvane2Panel/Card/Text";
    const char* templates = "UI Root/MaxTemplateReached/Card/Text";
    ASSERT_TRUE(shown("MaxTemplateReached"));
    for (const char* language : {"fr", "es", "en"}) {
        SCOPED_TRACE(language);
        loc.setLanguage(language);
        // The pop-ups stay open through the change of language; one frame has to be enough for
        // their texts to follow.
        app->runFrames(1);
        EXPECT_EQ(text(limit), shop::limitText(loc, std::nullopt));
        EXPECT_EQ(text(game), shop::goToGameText(loc, "Blue"));
        // The line above compares two results of the same text code. This one checks separately
        // that the translated term is really in the label.
        EXPECT_NE(text(game).find(loc.get("Popup/GoToCorvane/Text1")), std::string::npos);
        EXPECT_EQ(text(templates), TemplateLimitReached::limitText(loc, std::nullopt));
    }
    // Changed while hidden, right when shown again.
    for (int i = 0; i < 4 && ed->popUpOpen(); ++i) {
        ed->closeTopPopUp();
        app->runFrames(30);
    }
    ASSERT_FALSE(shown("MaxUploadReached"));
    loc.setLanguage("fr");
    // Opening the pop-up again has to build its text in French, not show the English one left from
    // before it was hidden.
    sh->maxUploadReached();
    app->runFrames(2);
    EXPECT_EQ(text(limit), shop::limitText(loc, std::nullopt));
    loc.setLanguage("en");
}

// The store's token refresh, from each place that asks for it in the editor: only the server's
// refusal of the refresh token ends the session (the game's sign-in opens); no answer, a time-out
// or a server in trouble keeps the session, and the work, and says so.
TEST_F(ShopPanelTest, OnlyARefusedRefreshEndsTheSessionAndTheWorkStays) {
    struct Case {
        const char* name;
        int status;  // 0: nobody listens; -1: no answer before the time-out
        // True only where the server turned the token down, with 400, 401 or 403. The 5xx rows and
        // the two without an answer are false.
        bool refused;
    } cases[] = {
        {"refused connection", 0, false},
        {"time-out", -1, false},
        {"server error", 503, false},
        {"bad gateway", 502, false},
        {"invalid grant", 400, true},
        {"unauthorised client", 401, true},
        {"forbidden", 403, true},
    };
    // The shop's or cloud's answer that sets off a refresh. It is not the answer to the refresh,
    // which comes from the local server below with the status of the row.
    API_Response refused;
    refused.state = API_Response::State::ERROR;
    refused.responseCode = 401;
    refused.responseMessage = "{\"error\":\"invalid_token\"}";
    // Three ways into the same refresh. The first two start from a 401; the last goes through the
    // panel, where the session's expired token calls for a refresh before anything is sent.
    const std::pair<const char*, std::function<void()>> askers[] = {
        {"shop answer 401", [&] { sh->HandleUploadFinalImage(refused, nullptr); }},
        {"cloud save answer 401", [&] { sh->HandleUploadToCloudDelegate(refused, nullptr); }},
        {"shop, token expired", [&] {
             click("UI Root/TopBar/Right/uploadButton");
             app->runFrames(30);
             click("UI Root/UploadPanel/Card/SendButton");
         }},
    };
    // configure() overwrites these statics for each round, so copies are kept to restore at the
    // end.
    const auto oauth = API_AP_Info::AUTHENTIFICATION_URL, id = API_AP_Info::CLIENT_ID,
               secret = API_AP_Info::CLIENT_SECRET;
    // Keeps the three time-out rounds, one for each asker, well inside the limit of the wait
    // below.
    API_Request::timeoutSeconds = 1;
    paintBlock();
    const auto pixels = ed->layerManager->selectedTexture()->pixels32();
    for (const auto& c : cases) {
        for (const auto& [where, ask] : askers) {
            SCOPED_TRACE(std::string(c.name) + ", " + where);
            // A new local server for each round. For the time-out row it accepts the request but
            // holds its reply back, so the 200 chosen there plays no part in the outcome.
            FixtureServer auth([&](const std::string&) {
                FixtureReply r{httpReply(c.status < 0 ? 200 : c.status, "{\"error\":\"x\"}")};
                r.holdBack = c.status < 0;
                return r;
            });
            // Status 0 points the refresh at a port where nobody listens; the server above is then
            // left unused.
            API_AP_Info::configure("http://127.0.0.1:" + std::to_string(c.status == 0 ? closedPort() : auth.port),
                                   "1_client", "secret");
            signIn();
            // Kept to compare the object itself later: an equal session in a new object would not
            // pass.
            const auto session = dlm->AuthenticatedUser;
            system->opened.clear();
            // Neighbouring rounds expect the same message, so a leftover one would end the wait
            // before the refresh had answered.
            ed->layerManager->bigActionsFeedbackLabel->setText("");
            const std::string expected = term(c.refused ? "Feedbacks/SignInAgain" : "Feedbacks/SessionNotRenewed");
            ask();
            // Waits for the message instead of a fixed number of frames, because the answer comes
            // over a real connection whose timing varies.
            ASSERT_TRUE(runFramesUntil(app->runtime(),
                                       [&] { return ed->layerManager->bigActionsFeedbackLabel->text == expected; }, 10));
            // Lets a held-back reply go before the server is destroyed at the end of the round.
            auth.release();
            if (c.refused) {
                // Comparing the whole list also checks that the sign-in was opened once and
                // nothing else was.
                EXPECT_EQ(system->opened, (std::vector<std::string>{"corvane2://dappleLogin"}));
            } else {
                EXPECT_TRUE(system->opened.empty());
            }
            // Holds for the refused rows too: the old session object stays in place while the game
            // is asked for a new sign-in.
            EXPECT_EQ(dlm->AuthenticatedUser, session);
            EXPECT_EQ(dlm->AuthenticatedUser->access_token, "acc-1");
            // Still in the editor, with the work as it was.
            EXPECT_EQ(app->runtime().pendingScreen(), app->runtime().currentScreen());
            EXPECT_EQ(EditorScreen::find(app->runtime()), ed);
            EXPECT_EQ(ed->layerManager->selectedTexture()->pixels32(), pixels);
            // The next round may need the upload panel again, so whatever this one opened is
            // closed first.
            for (int i = 0; i < 4 && ed->popUpOpen(); ++i) {
                ed->closeTopPopUp();
                app->runFrames(30);
            }
        }
    }
    API_Request::timeoutSeconds = API_Request::TIMEOUT;
    API_AP_Info::configure(oauth, id, secret);
}
