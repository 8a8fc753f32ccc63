// What the editor shows of a cloud save's answer: the success pop-up and animation, the failure
// pop-up with its text, the limit pop-up over the failure with the refused preview; each answer
// also ends the cloud-save flag.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "editor_fixture.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/label.h"
#include "platform/ui/ui.h"
#include "screens/editor_screen.h"
#include "screens/CloudSavePanels.h"
#include "storage/SaveHandler.h"

namespace {

struct EditorCloudSave : EditorAppTest {};

API_Response answer(API_Response::State state, int code, const std::string& body) {
    API_Response r;
    r.state = state;
    r.responseCode = code;
    r.responseMessage = body;
    return r;
}

}  // namespace

TEST_F(EditorCloudSave, EachAnswerShowsItsPanels) {
    auto& rt = app->runtime();
    SaveHandler* sh = SaveHandler::Instance;
    ASSERT_NE(sh, nullptr);
    ASSERT_NE(sh->ClipPanel, nullptr);
    CloudSavePanels* panels = nullptr;
    for (const auto& r : rt.roots())
        if (!panels) panels = r->getComponentInChildren<CloudSavePanels>(true);
    ASSERT_NE(panels, nullptr);
    ASSERT_NE(panels->failedText, nullptr);
    auto shown = [&](const char* name) {
        eng::Node* n = rt.findNode(name);
        return n && n->activeSelf();
    };
    struct Case {
        API_Response response;
        bool success, failed, limit;
        const char* failedText;
    };
    // The success last: it asks for the list again, which without a session goes back to screen 0.
    const Case cases[] = {
        {answer(API_Response::State::OK, 200, "{\"errorCode\":14001}"), false, true, true, "The livery could not be saved"},
        {answer(API_Response::State::ERROR, 403, "{\"errorCode\":14001}"), false, false, true, ""},
        {answer(API_Response::State::ERROR, 500, "oops"), false, true, false, "The livery could not be saved"},
        {answer(API_Response::State::OK, 200, "{\"status\":200}"), true, false, false, ""},
    };
    for (const Case& c : cases) {
        for (const char* n : {"CloudSaveSuccessfull", "CloudSaveFailed", "MaxTemplateReached"})
            if (eng::Node* p = rt.findNode(n)) p->setActive(false);
        panels->failedText->setText("");
        sh->cloudSaveFlag = true;
        sh->zipThreadFinished = true;
        sh->HandleUploadToCloudDelegate(c.response, nullptr);
        if (!c.success) app->runFrames(20);
        const std::string what = c.response.responseMessage + " " + std::to_string(c.response.responseCode);
        EXPECT_FALSE(sh->cloudSaveFlag) << what;
        EXPECT_FALSE(sh->zipThreadFinished) << what;
        EXPECT_EQ(shown("CloudSaveSuccessfull"), c.success) << what;
        EXPECT_EQ(shown("CloudSaveFailed"), c.failed) << what;
        EXPECT_EQ(shown("MaxTemplateReached"), c.limit) << what;
        if (c.failed) {
            EXPECT_EQ(panels->failedText->text, c.failedText) << what;
        }
        if (c.success || c.failed) {
            ASSERT_NE(sh->animationToDestroy, nullptr) << what;
            EXPECT_EQ(sh->animationToDestroy->name, "save");
        }
        if (c.success) continue;  // the list asked for again leaves the screen here
        // Escape closes them one after the other, as their close buttons do.
        EXPECT_TRUE(ed->popUpOpen()) << what;
        for (int i = 0; i < 3 && ed->popUpOpen(); ++i) {
            ed->closeTopPopUp();
            app->runFrames(20);
        }
        EXPECT_FALSE(ed->popUpOpen()) << what;
        for (const char* n : {"CloudSaveSuccessfull", "CloudSaveFailed", "MaxTemplateReached"})
            EXPECT_FALSE(shown(n)) << what << " " << n;
        EXPECT_EQ(sh->animationToDestroy, nullptr) << what;
    }
}

// A cloud save sends the picture of the livery as it is at that save, not the upload panel's last
// one (none at all before the first upload of the run: the server kept an empty preview).
TEST_F(EditorCloudSave, ACloudSaveSendsThePictureOfTheLiveryAsItIsNow) {
    SaveHandler* sh = SaveHandler::Instance;
    ASSERT_TRUE(sh && sh->previewTexture);
    auto* view = ed->planeSprite->getComponent<eng::LiveryView>();
    ASSERT_NE(view, nullptr);
    auto tex = ed->layerManager->selectedLayer->canvasLayer()->texture;
    for (const eng::Colour32 paint : {eng::Colour32{200, 40, 30, 255}, eng::Colour32{30, 40, 200, 255}}) {
        for (int y = 90; y < 170; ++y)
            for (int x = 150; x < 720; ++x) tex->setPixel32(x, y, paint);
        tex->apply();
        sh->saveToCloud("Blue", ed->layerManager->layerItems(), false);
        ASSERT_NE(sh->previewTexture->texture, nullptr);
        EXPECT_EQ(sh->previewTexture->texture->pixels32(), view->capture()->pixels32());
        // Without a session nothing is sent; the save (its zip worker a thread) ends before the next.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((sh->cloudSaveFlag || sh->zipRunning()) && std::chrono::steady_clock::now() < until) {
            app->runFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(sh->cloudSaveFlag || sh->zipRunning());
    }
}
