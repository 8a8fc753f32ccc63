// The save dialog: names cleaned before use, the overwrite prompts, the cloud toggle, and the
// outcome only once the store has the livery on the disk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftToEdit.h"
#include "platform/localisation.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "platform/livery_view.h"
#include "platform/ui/root.h"
#include "platform/ui/sprite.h"
#include "screens/editor_screen.h"
#include "screens/editor_save_dialog.h"
#include "storage/LiveryFiles.h"
#include "storage/SaveHandler.h"
#include "storage/SaveNaming.h"
#include "editor_fixture.h"

namespace fs = std::filesystem;

TEST(SaveNaming, TypedNamesAreCleaned) {
    const struct {
        const char* typed;
        const char* cleaned;
    } cases[] = {
        {"Bob's Jet!", "Bob Jet"},
        {"Été 2024", "t 2024"},
        {"***", "Untitled"},
        {"", "Untitled"},
        {"\"So\" 'S x", "o  x"},       // an s after a quote goes, whatever its case
        {"Kelvin \xE2\x84\xAA", "Kelvin "},  // folds to k, but is no ASCII letter
        {"my_local_x", "my_local_x"},
        {"a-b_c 9", "a-b_c 9"},
        {"../../etc", "etc"},
        {"\xFF\xFE bad", " bad"},  // not UTF-8 at all
    };
    for (const auto& c : cases) EXPECT_EQ(storage::cleanLiveryName(c.typed), c.cleaned) << c.typed;
    EXPECT_EQ(storage::withoutLocalSuffix("my_local_x_local"), "my_x");
    EXPECT_EQ(storage::withoutLocalSuffix("_l_locallocal"), "_llocal");  // one pass, as a replace does
}

TEST(SaveNaming, ANameMatchesTheTemplatesUpToTheirFirstUnderscore) {
    const std::vector<storage::TemplateRef> list = {{"Blue_cloud_A320", 3}, {"Blue_cloud_B737", 9}, {"Red", 4}};
    ASSERT_NE(storage::matchTemplate(list, "Blue", true), nullptr);
    EXPECT_EQ(storage::matchTemplate(list, "Blue", true)->id, 9);
    EXPECT_EQ(storage::matchTemplate(list, "Blue", false)->id, 3);
    EXPECT_EQ(storage::matchTemplate(list, "Red", true)->id, 4);
    EXPECT_EQ(storage::matchTemplate(list, "Blu", true), nullptr);
    EXPECT_EQ(storage::matchTemplate({}, "Blue", true), nullptr);
}

namespace {

class SaveDialogTest : public EditorAppTest {
protected:
    SaveDialog* d = nullptr;
    SaveHandler* store = nullptr;
    NewLayerManager* lm = nullptr;

    void SetUp() override {
        EditorAppTest::SetUp();
        app->localisation().setLanguage("en");
        d = ed->saveDialog;
        ASSERT_NE(d, nullptr);
        store = d->saveHandler;
        lm = ed->layerManager;
        SaveToCloud::uploadToCloud = false;
    }
    void TearDown() override {
        SaveToCloud::uploadToCloud = false;
        EditorAppTest::TearDown();
    }
    void saveAs(const std::string& typed) {
        d->open();
        d->liveryNameInput->setValue(typed);
        d->save();
    }
    void waitForStore() {
        for (int i = 0; i < 5000 && (store->zipRunning() || d->saving()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app->runFrames(1);
        }
        ASSERT_FALSE(store->zipRunning());
    }
    void paint(int x) {
        auto tex = lm->selectedTexture();
        tex->setPixel32(x, 10, {255, 0, 0, 255});
        tex->apply();
        lm->layersChanged();
    }
    std::string banner() const { return lm->bigActionsFeedbackLabel->text; }
    std::string term(const std::string& t) const { return app->localisation().get(t); }
    fs::path saves() const { return store->savesDirectory(); }
};

}  // namespace

TEST_F(SaveDialogTest, ALocalSaveAsksBeforeReplacingALiveryOfTheSameName) {
    paint(1);
    saveAs("Bob's Jet!");
    EXPECT_FALSE(d->shown());
    EXPECT_TRUE(d->savingPanel->activeSelf());
    waitForStore();
    EXPECT_TRUE(fs::is_regular_file(saves() / "Bob Jet_local" / "layers.zip"));
    EXPECT_EQ(d->layerName, "Bob Jet");
    EXPECT_EQ(store->uploadLiveryName, "Bob Jet");
    EXPECT_FALSE(d->savingPanel->activeSelf());
    EXPECT_EQ(banner(), term("Feedbacks/SaveLocal"));
    EXPECT_FALSE(lm->unsavedChanges);

    // The same name again: the prompt, and nothing written until it is confirmed.
    paint(2);
    const auto before = fs::last_write_time(saves() / "Bob Jet_local" / "layers.zip");
    saveAs("Bob Jet");
    EXPECT_TRUE(d->overwriteLocalPanel->activeSelf());
    EXPECT_FALSE(d->savePanel->activeSelf());
    EXPECT_FALSE(store->zipRunning());
    d->cancelOverwrite();
    EXPECT_TRUE(d->savePanel->activeSelf());
    d->save();
    ASSERT_TRUE(d->overwriteLocalPanel->activeSelf());
    d->confirmOverwrite();
    waitForStore();
    EXPECT_FALSE(d->shown());
    EXPECT_NE(fs::last_write_time(saves() / "Bob Jet_local" / "layers.zip"), before);

    // Deleted from the device, the name is still known: it still asks, then writes a new folder.
    fs::remove_all(saves() / "Bob Jet_local");
    saveAs("Bob Jet");
    ASSERT_TRUE(d->overwriteLocalPanel->activeSelf());
    d->confirmOverwrite();
    waitForStore();
    EXPECT_TRUE(fs::is_regular_file(saves() / "Bob Jet_local" / "layers.zip"));

    // Nothing typed: "Untitled".
    saveAs("");
    waitForStore();
    EXPECT_TRUE(fs::is_directory(saves() / "Untitled_local"));
}

TEST_F(SaveDialogTest, TheTitleNamesTheLiveryOnceItIsSavedUnderAName) {
    // Before any save the livery has no name: the title shows what is being painted.
    ASSERT_FALSE(ed->aircraft->aircraftName.empty());
    EXPECT_EQ(ed->liveryName->text, ed->aircraft->aircraftName);
    paint(1);
    saveAs("Blue Red 1");
    waitForStore();
    EXPECT_EQ(ed->liveryName->text, "Blue Red 1");
    // Typed but not saved yet (the toggle takes the typed text too): the title waits for the save.
    d->open();
    d->liveryNameInput->setValue("Other");
    SaveToCloud::instance->callOnClick();
    SaveToCloud::instance->callOnClick();
    EXPECT_EQ(ed->liveryName->text, "Blue Red 1");
    d->save();
    waitForStore();
    EXPECT_EQ(ed->liveryName->text, "Other");
    // A save that fails names nothing.
    fs::create_directories(saves());
    fs::remove_all(saves() / ".work");
    std::ofstream(saves() / ".work") << "in the way";
    paint(2);
    saveAs("Lost");
    waitForStore();
    EXPECT_EQ(ed->liveryName->text, "Other");
}

TEST_F(SaveDialogTest, ACloudNameAsksBeforeReplacingTheLastTemplateOfThatName) {
    d->templates = [] { return std::vector<storage::TemplateRef>{{"Blue_cloud_A320", 3}, {"Blue_cloud_B737", 9}}; };
    struct Call {
        std::string name;
        bool exist = false;
    };
    std::vector<Call> calls;
    d->saveToCloud = [&](const std::string& name, const std::vector<PainterCodeBase::Item>& items, bool exist) {
        EXPECT_EQ(items.size(), lm->dragDropItemList.size());
        calls.push_back({name, exist});
        return eng::Status{};
    };
    auto* toggle = SaveToCloud::instance;
    ASSERT_NE(toggle, nullptr);
    d->open();
    d->liveryNameInput->setValue("Blue");
    toggle->OnClick();
    EXPECT_TRUE(SaveToCloud::uploadToCloud);
    EXPECT_TRUE(toggle->check->activeSelf());
    EXPECT_TRUE(d->existInCloud);  // choosing the name marks the first template
    EXPECT_EQ(d->planeIdInCloud, "3");

    d->save();
    EXPECT_TRUE(d->overwriteCloudPanel->activeSelf());
    EXPECT_EQ(d->planeIdInCloud, "9");
    EXPECT_TRUE(calls.empty());
    d->confirmOverwrite();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "Blue");
    EXPECT_TRUE(calls[0].exist);

    // A new name goes straight to the server.
    d->open();
    d->liveryNameInput->setValue("Green's");
    d->save();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].name, "Green");
    EXPECT_FALSE(calls[1].exist);
    // Saved once the server has it, and only if nothing was painted since.
    paint(4);
    d->open();
    d->save();
    paint(5);
    store->onCloudSaved.invoke();
    EXPECT_TRUE(lm->unsavedChanges);
    d->open();
    d->save();
    store->onCloudSaved.invoke();
    EXPECT_FALSE(lm->unsavedChanges);

    // Tapping the toggle twice leaves it as it was.
    toggle->OnClick();
    toggle->OnClick();
    EXPECT_TRUE(SaveToCloud::uploadToCloud);
    EXPECT_TRUE(toggle->check->activeSelf());
    toggle->OnClick();
    EXPECT_FALSE(toggle->check->activeSelf());

    // Without a cloud side, a cloud save says so instead of writing a folder nobody uploads.
    SaveToCloud::uploadToCloud = true;
    d->saveToCloud = nullptr;
    saveAs("Blue");
    d->confirmOverwrite();
    EXPECT_FALSE(d->shown());
    EXPECT_EQ(banner(), term("Feedbacks/CloudUnavailable"));
    EXPECT_FALSE(fs::exists(saves() / "Blue_cloud"));
}

TEST_F(SaveDialogTest, OnlyTheStateThatWasSavedCountsAsSaved) {
    // Every layer shows, with its mask, in what is saved.
    lm->createItem("layer");
    lm->dragDropItemList[0]->showHideLayer();
    lm->dragDropItemList[1]->maskOnOff();
    ASSERT_FALSE(lm->dragDropItemList[0]->showLayer);
    paint(1);
    saveAs("Busy");
    ASSERT_TRUE(store->zipRunning());
    // Painted while the worker packs: not in the archive, so still unsaved afterwards.
    paint(2);
    waitForStore();
    EXPECT_TRUE(lm->unsavedChanges);
    for (DragDropItem* row : lm->dragDropItemList) {
        EXPECT_TRUE(row->showLayer);
        EXPECT_TRUE(row->showMask);
    }
    // A second save while the first runs waits its turn, and the user is told.
    saveAs("Busy");
    d->confirmOverwrite();
    ASSERT_TRUE(store->zipRunning());
    paint(3);
    saveAs("Busy");
    d->confirmOverwrite();
    EXPECT_EQ(banner(), term("Feedbacks/SaveQueued"));
    waitForStore();
    EXPECT_FALSE(lm->unsavedChanges);
}

TEST_F(SaveDialogTest, AFailedSaveSaysSoAndKeepsTheWorkUnsaved) {
    paint(1);
    bool after = false;
    // The work folder cannot be made: a file stands in its way.
    fs::create_directories(saves());
    std::ofstream(saves() / ".work") << "in the way";
    d->open([&] { after = true; });
    d->liveryNameInput->setValue("Lost");
    d->save();
    waitForStore();
    EXPECT_EQ(banner(), term("Feedbacks/SaveFailed"));
    EXPECT_TRUE(lm->unsavedChanges);
    EXPECT_FALSE(after);
    EXPECT_FALSE(d->savingPanel->activeSelf());
    EXPECT_FALSE(fs::exists(saves() / "Lost_local"));
}

TEST_F(SaveDialogTest, ALocalSaveStaysLocalWhenTheToggleChangesMeanwhile) {
    int uploads = 0;
    store->uploadToCloud = [] { return SaveToCloud::uploadToCloud; };
    store->startUpload = [&] { ++uploads; };
    saveAs("Here");
    ASSERT_TRUE(store->zipRunning());
    SaveToCloud::instance->OnClick();  // ticked while the worker packs
    waitForStore();
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(banner(), term("Feedbacks/SaveLocal"));
}

TEST_F(SaveDialogTest, ACloudSaveCountsOnlyWhatTheStoreWasAskedFor) {
    paint(1);
    bool after = false;
    // The screen has not opened the store yet: the save waits for it, the user is told, and what
    // waits for the save does not follow.
    store->saveFile = false;
    SaveToCloud::uploadToCloud = true;
    d->open([&] { after = true; });
    d->liveryNameInput->setValue("Later");
    d->save();
    app->runFrames(2);
    EXPECT_FALSE(after);
    EXPECT_TRUE(d->saving());
    EXPECT_TRUE(d->savingPanel->activeSelf());
    EXPECT_EQ(banner(), term("Feedbacks/SaveWaiting"));
    EXPECT_EQ(store->uploadLiveryName, "Later");  // the shop gets the name it was saved under
    // The picture that goes with the template is the livery as saved.
    ASSERT_NE(store->previewTexture, nullptr);
    ASSERT_NE(store->previewTexture->texture, nullptr);
    EXPECT_EQ(store->previewTexture->texture->pixels32(),
              ed->planeSprite->getComponent<eng::LiveryView>()->capture()->pixels32());
    // Once open, the store writes it: kept, not lost.
    store->saveFile = true;
    waitForStore();
    EXPECT_TRUE(fs::is_regular_file(saves() / "Later_cloud" / "layers.zip"));
    EXPECT_FALSE(d->saving());

    // A cloud side that answers without asking the store wrote nothing: a failure, not a save.
    after = false;
    d->saveToCloud = [](const std::string&, const std::vector<PainterCodeBase::Item>&, bool) { return eng::Status{}; };
    d->open([&] { after = true; });
    d->liveryNameInput->setValue("Nowhere");
    d->save();
    EXPECT_FALSE(after);
    EXPECT_FALSE(d->saving());
    EXPECT_EQ(banner(), term("Feedbacks/SaveFailed"));
}

// Closing the window (or SIGTERM) in the frames right after a save was asked for: the quit waits
// for that save, as going back to the main screen does, and then ends without asking about what
// it wrote; a change made after the save was asked for still asks.
// Run with the store opened before the editor (as the main screen does) and after it (an editor
// started on its own): whichever of them hears the quit first.
// Holds the zip worker before it packs anything, so a save is surely on its way.
std::atomic<bool> holdSaves{false};
void holdSave(storage::SaveStep step) {
    while (step == storage::SaveStep::layersWritten && holdSaves) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class SaveDialogQuitTest : public SaveDialogTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        holdSaves = false;
        storage::saveStepReached = nullptr;
        SaveDialogTest::TearDown();
    }
    void beforeEditor() override {
        if (!GetParam()) return;
        app->runtime().createNode("Screen")->addComponent<SaveHandler>();
        app->runFrames(1);
    }
};
INSTANTIATE_TEST_SUITE_P(StoreFirst, SaveDialogQuitTest, ::testing::Bool());

TEST_P(SaveDialogQuitTest, AQuitRightAfterASaveWaitsForItAndAsksOnlyAboutLaterChanges) {
    eng::InputEvent quit;
    quit.type = eng::InputType::Quit;
    for (const bool changedAfter : {false, true}) {
        SCOPED_TRACE(changedAfter ? "painted after the save was asked for" : "nothing changed since");
        auto& rt = app->runtime();
        holdSaves = true;
        storage::saveStepReached = &holdSave;
        paint(changedAfter ? 5 : 4);
        saveAs(changedAfter ? "Later" : "Quick");
        ASSERT_TRUE(d->saving());
        if (changedAfter) paint(6);
        rt.postInput(quit);
        app->runFrames(1);
        EXPECT_FALSE(rt.quitRequested()) << "the quit did not wait for the save";
        EXPECT_FALSE(ed->unsavedPromptShown()) << "asked before the save was written";
        EXPECT_EQ(banner(), term("Feedbacks/FinishingSave"));
        app->runFrames(3);
        EXPECT_FALSE(rt.quitRequested());
        holdSaves = false;
        waitForStore();
        app->runFrames(3);
        EXPECT_EQ(rt.quitRequested(), !changedAfter);
        EXPECT_EQ(ed->unsavedPromptShown(), changedAfter);
        EXPECT_TRUE(fs::exists(saves() / (changedAfter ? "Later_local" : "Quick_local") / "layers.zip"));
        if (!changedAfter) {
            // The next case starts from a fresh editor.
            app.reset();
            SetUp();
        }
    }
}

// Ticking "Save to the cloud" with the pointer leaves the keyboard in the name field: typing goes
// on there and Return saves, under the name typed.
TEST_F(SaveDialogTest, TickingTheCloudBoxKeepsTheNameFieldsFocusSoReturnSaves) {
    auto& rt = app->runtime();
    auto post = [&](eng::InputEvent e) {
        rt.postInput(e);
        app->runFrames(2);
    };
    auto type = [&](const std::string& text) {
        eng::InputEvent e;
        e.type = eng::InputType::Text;
        e.text = text;
        post(e);
    };
    eng::Node* box = d->savePanel->find("Card/CloudToggle/Box");
    ASSERT_NE(box, nullptr);
    auto clickBox = [&] {
        for (eng::InputType t : {eng::InputType::PointerDown, eng::InputType::PointerUp}) {
            eng::InputEvent e;
            e.type = t;
            e.position = ed->root->worldToScreen(box->position().xy());
            e.buttonHeld = t == eng::InputType::PointerDown;
            post(e);
        }
        app->runFrames(20);
    };
    paint(1);
    d->open();
    type("Jet A");
    ASSERT_EQ(d->liveryNameInput->value(), "Jet A");
    clickBox();
    EXPECT_TRUE(SaveToCloud::uploadToCloud);
    EXPECT_TRUE(d->liveryNameInput->focused()) << "the tick took the focus";
    clickBox();
    EXPECT_FALSE(SaveToCloud::uploadToCloud);
    type(" 2");
    EXPECT_EQ(d->liveryNameInput->value(), "Jet A 2");
    eng::InputEvent ret;
    ret.type = eng::InputType::KeyDown;
    ret.key = "Return";
    post(ret);
    EXPECT_FALSE(d->shown()) << "Return did not save";
    waitForStore();
    EXPECT_TRUE(fs::is_regular_file(saves() / "Jet A 2_local" / "layers.zip"));
}
