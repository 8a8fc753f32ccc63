// The "Your liveries" tab of the main screen over real livery folders: the cards, the search,
// the delete that asks first, and opening a livery in the editor with its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftDataPreview.h"
#include "catalogue/AircraftToEdit.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/TypeButton.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/sprite.h"
#include "platform/localisation.h"
#include "platform/ui/button.h"
#include "platform/ui/input_field.h"
#include "platform/ui/root.h"
#include "screens/editor_import.h"
#include "screens/editor_save_dialog.h"
#include "screens/editor_screen.h"
#include "screens/main_saved_liveries.h"
#include "screens/main_screen.h"
#include "storage/SaveHandler.h"

namespace fs = std::filesystem;

namespace {

// Runs the whole app over a temporary data folder and starts each test on a loaded main screen.
// The raw pointers reach into the running app, so they must not be used after it is reset, and a
// test that comes back from the editor to a new main screen has to look them up again.
struct SavedLiveriesTest : ::testing::Test {
    fs::path dir;
    std::unique_ptr<dapple::AppContext> app;
    MainScreen* screen = nullptr;
    SavedLiveryList* list = nullptr;
    SaveHandler* store = nullptr;

    void SetUp() override {
        char tmpl[] = "/tmp/dapple-liveries-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        dapple::AppSetup s;
        s.dataDir = dir.string();
        s.readEnvironment = false;
        s.firstScreen = dapple::kMainScreen;
        auto made = dapple::AppContext::create(std::move(s));
        ASSERT_TRUE(made.ok()) << made.error();
        app = std::move(*made);
        // A fixed allowance of frames for the start-up; the checks below stop the test if the
        // catalogue is still not loaded by then.
        app->runFrames(200);
        screen = MainScreen::find(app->runtime());
        ASSERT_NE(screen, nullptr);
        list = screen->node()->getComponent<SavedLiveryList>();
        ASSERT_NE(list, nullptr);
        store = list->saveHandler;
        ASSERT_TRUE(AircraftsDataResumeLoader::isLoadingDone);
        // The tests name their liveries after aircraft 0 and 1, so two must exist.
        ASSERT_GE(screen->loader->planes.size(), 2u);
        if (screen->notice) screen->notice->setActive(false);
    }
    void TearDown() override {
        // The app goes first, so that nothing in it still works on the files while the folder is
        // removed. The error_code form of remove_all reports a file system error there instead of
        // throwing out of TearDown.
        app.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    template <class Done>
    void runUntil(Done done) {
        // Each round sleeps a millisecond, which gives background work time to move on, then runs
        // one frame to let the app take up the result. After 3000 rounds, at least three seconds,
        // it gives up. done() is asked once more at the end, so it must be a plain question
        // without side effects.
        for (int i = 0; i < 3000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app->runFrames(1);
        }
        ASSERT_TRUE(done());
    }
    std::string aircraft(int i) const { return screen->loader->planes[static_cast<std::size_t>(i)]->planeName; }
    // A real livery of one painted layer, with its preview named after an aircraft.
    eng::TexturePtr saveLivery(const std::string& folder, const std::string& planeName) {
        auto layer = eng::Texture::create(900, 260);
        // Marks 300 single pixels whose row and blue value follow from the column: x = 300 lands
        // on row 40 with blue 44, as 300 wraps at 260 and at 256. A blank or shifted layer
        // therefore cannot pass for this one when the pixels are compared.
        for (int x = 0; x < 900; x += 3) layer->setPixel32(x, x % 260, {200, 30, static_cast<std::uint8_t>(x), 255});
        layer->apply();
        PainterCodeBase::Item item;
        item.texture = layer;
        EXPECT_TRUE(store->writeLivery(folder, {item}, false).ok()) << store->lastSaveError;
        // The archive is still being written after writeLivery() returns, so the helper waits for
        // it before a test reads, damages or deletes the folder.
        runUntil([&] { return !store->zipRunning(); });
        // The file's name is what gives the card its aircraft, while the folder gives it the
        // livery name.
        writePicture(store->savesDirectory() / folder / (planeName + ".png"));
        return layer;
    }
    // Creates the folder as well, so a call on its own makes a livery that has a card but no
    // layers. That is enough for tests that only look at the list.
    void writePicture(const fs::path& file) {
        auto pic = eng::Texture::create(90, 26);
        pic->fill({40, 90, 200, 255});
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(eng::savePngFile(*pic, file).ok());
    }
    // A card is hidden through the parent of its SaveDataPreview node, so that is the node asked.
    // The names are sorted to keep the comparisons free of the order of the cards.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> out;
        for (SaveDataPreview* d : list->cards())
            if (d->node()->parent()->activeSelf()) out.push_back(d->liveryName + " / " + d->planeName);
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(SavedLiveriesTest, TheTabListsOpensAndDeletesTheSavedLiveries) {
    // With no livery saved the list still counts as built, just empty.
    ASSERT_TRUE(list->built());
    list->yourLivery();
    app->runFrames(1);
    EXPECT_TRUE(list->shown());
    EXPECT_FALSE(screen->scroll->node()->activeSelf());
    EXPECT_TRUE(list->noLiveryMessage->activeSelf());

    const std::string a = aircraft(0), b = aircraft(1);
    const auto painted = saveLivery("Blue_local", a);
    writePicture(store->savesDirectory() / "Blue_local" / (b + ".png"));  // two pictures: two cards
    // Nothing stands before the suffix in this folder name, so the card has to fall back on
    // "Custom Livery".
    saveLivery("_local", a);
    writePicture(store->savesDirectory() / "Red_cloud_B737-800_17" / "preview.png");  // offline: no card
    list->LoadPreviews();
    runUntil([&] { return list->built(); });
    // Laid out in the frame the cards were made: none is ever drawn piled on another.
    std::vector<std::pair<float, float>> places;
    for (SaveDataPreview* d : list->cards())
        places.emplace_back(d->node()->parent()->localPosition.x, d->node()->parent()->localPosition.y);
    // Sorting brings equal positions side by side, so unique() returns the end only if no two
    // cards share a place.
    std::sort(places.begin(), places.end());
    EXPECT_EQ(std::unique(places.begin(), places.end()), places.end());
    app->runFrames(2);
    std::vector<std::string> expected{"Blue / " + a, "Blue / " + b, "Custom Livery / " + a};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shownNames(), expected);
    EXPECT_FALSE(list->noLiveryMessage->activeSelf());
    // The store goes on using the folder's name, not the "Custom Livery" shown on the card.
    EXPECT_NE(std::find(store->liveryNames.begin(), store->liveryNames.end(), "_local"), store->liveryNames.end());

    // The search goes through the cards' texts.
    screen->loader->searchPlane("custom");
    // The lower-case search finds "Custom Livery", so case does not matter.
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Custom Livery / " + a}));
    screen->loader->searchPlane("");
    EXPECT_EQ(shownNames().size(), 3u);

    // Delete asks first; yes removes the folder and its card.
    SaveDataPreview* custom = nullptr;
    for (SaveDataPreview* d : list->cards())
        if (d->liveryName == "Custom Livery") custom = d;
    ASSERT_NE(custom, nullptr);
    list->SelectSavedAircraft(custom);
    EXPECT_EQ(list->selectedLiveryLabel->text, "Custom Livery");
    list->askDelete();
    EXPECT_TRUE(list->deletePrompt->activeSelf());
    // Asking must not touch the disk: the folder stays until deleteSelectedLivery() is called.
    EXPECT_TRUE(fs::exists(store->savesDirectory() / "_local"));
    list->deleteSelectedLivery();
    app->runFrames(1);
    EXPECT_FALSE(list->deletePrompt->activeSelf());
    EXPECT_FALSE(fs::exists(store->savesDirectory() / "_local"));
    EXPECT_TRUE(fs::exists(store->savesDirectory() / "Red_cloud_B737-800_17"));  // left alone
    EXPECT_EQ(shownNames().size(), 2u);
    // The loader keeps a list of livery cards too, and the deleted one has to leave it: three less
    // one.
    EXPECT_EQ(screen->loader->liveries.size(), 2u);

    // Open: the editor comes up on the livery's aircraft with its layers.
    SaveDataPreview* blue = list->cards().front();
    // Two cards belong to the Blue folder and either may come first, which is why the aircraft is
    // compared below with this card's planeName and not with a or b.
    list->SelectSavedAircraft(blue);
    list->openSelected();
    runUntil([&] { return EditorScreen::find(app->runtime()) != nullptr; });
    EditorScreen* ed = EditorScreen::find(app->runtime());
    // The editor can be found before the livery's layers are in it, so finding it is not enough;
    // the load has to end as well.
    runUntil([&] { return store->isReady() && !store->loadRunning(); });
    app->runFrames(3);
    ASSERT_EQ(ed->layerManager->dragDropItemList.size(), 1u);
    EXPECT_TRUE(ed->layerManager->dragDropItemList[0]->layerTexture()->pixels32() == painted->pixels32());
    EXPECT_EQ(ed->aircraft->aircraftName, blue->planeName);
    EXPECT_EQ(ed->saveDialog->layerName, "Blue");
    EXPECT_EQ(ed->liveryName->text, "Blue");  // the title names the livery, not its aircraft
    // Filling the editor from a saved livery must not count as a change, or leaving it at once
    // would raise the question about unsaved work.
    EXPECT_FALSE(ed->layerManager->unsavedChanges);
}

// Escape closes the main screen's pop-ups as their controls do: the delete question answers no,
// an open drop-down list folds.
TEST_F(SavedLiveriesTest, EscapeAnswersNoToTheDeleteQuestionAndFoldsAList) {
    auto escape = [&] {
        // Sends the release along with the press, so the key is not left held and the second call
        // is a new press.
        for (auto type : {eng::InputType::KeyDown, eng::InputType::KeyUp}) {
            eng::InputEvent e;
            e.type = type;
            e.key = "Escape";
            app->runtime().postInput(e);
        }
        app->runFrames(1);
    };
    saveLivery("Blue_local", aircraft(0));
    list->LoadPreviews();
    runUntil([&] { return list->built(); });
    list->yourLivery();
    app->runFrames(2);
    ASSERT_FALSE(list->cards().empty());
    list->SelectSavedAircraft(list->cards().front());
    list->askDelete();
    // activeInHierarchy() also needs the parents to be active, so this shows the question is
    // really on screen before Escape is tried; activeSelf() alone would not.
    ASSERT_TRUE(list->deletePrompt->activeInHierarchy());
    escape();
    EXPECT_FALSE(list->deletePrompt->activeSelf());
    EXPECT_TRUE(fs::exists(store->savesDirectory() / "Blue_local"));
    EXPECT_EQ(list->selected(), list->cards().front()) << "the livery stays chosen";

    list->newPlane();
    app->runFrames(2);
    eng::Node* sort = screen->controls->find("Sort");
    ASSERT_NE(sort, nullptr);
    // Invokes the click handler directly, so the test does not depend on where the control is laid
    // out.
    sort->getComponent<eng::Button>()->onClick.invoke();
    eng::Node* drop = sort->find("List");
    ASSERT_TRUE(drop && drop->activeInHierarchy());
    escape();
    EXPECT_FALSE(drop->activeSelf());
}

TEST_F(SavedLiveriesTest, ImportReplacesTheLayersOnlyWithALiveryReadWhole) {
    const std::string a = aircraft(0);
    const auto good = saveLivery("Good_local", a);
    saveLivery("Broken_local", a);
    // Only the archive is spoilt. The folder and its preview stay whole, so the livery still gets
    // a card and an entry in the import panel, and the fault comes out when its layers are read.
    std::ofstream(store->savesDirectory() / "Broken_local" / "layers.zip", std::ios::trunc) << "damaged";
    list->LoadPreviews();
    runUntil([&] { return list->built(); });
    ASSERT_EQ(list->cards().size(), 2u);
    list->SelectSavedAircraft(list->cards().front());
    list->openSelected();
    runUntil([&] { return EditorScreen::find(app->runtime()) != nullptr; });
    EditorScreen* ed = EditorScreen::find(app->runtime());
    runUntil([&] { return !store->loadRunning(); });
    app->runFrames(3);
    NewLayerManager* lm = ed->layerManager;
    auto tex = lm->selectedTexture();
    tex->setPixel32(5, 5, {1, 2, 3, 255});
    tex->apply();
    // Tells the manager about the edit made straight on the texture; the question about unsaved
    // work expected further down rests on this change.
    lm->layersChanged();
    // Taken after the edit, so the later comparison proves that the unsaved pixel itself survives
    // the failed import, not merely the layer as it was opened.
    const auto before = tex->pixels32();

    ImportLivery* imp = ed->importPanel;
    ASSERT_NE(imp, nullptr);
    imp->LoadLiverys();
    app->runFrames(2);
    ASSERT_TRUE(imp->shown());
    ASSERT_EQ(imp->t.size(), 2u);
    EXPECT_FALSE(imp->emptyNote->node()->activeSelf());
    // There is nothing to import until an entry is chosen.
    EXPECT_FALSE(imp->importButton->isEnabled);
    // The order of the entries is not assumed. With exactly two of them, 1 - broken is the index
    // of the good one, so 0 pairs with 1 and 1 with 0.
    int broken = imp->t[0].liveryName == "Broken" ? 0 : 1;
    imp->SelectLivery(broken);
    EXPECT_TRUE(imp->importButton->isEnabled);
    // The chosen entry is drawn larger than the one at rest.
    EXPECT_FLOAT_EQ(imp->t[static_cast<std::size_t>(broken)].node->localScale.x, 0.92f);
    EXPECT_FLOAT_EQ(imp->t[static_cast<std::size_t>(1 - broken)].node->localScale.x, 0.85f);
    imp->setLivery();
    ASSERT_TRUE(ed->unsavedPromptShown());  // the painted change would be lost
    // "discard" lets the import go ahead, but the open layers may be dropped only once the new
    // ones have been read. Here that reading fails, so they have to remain.
    ed->answerUnsaved("discard");
    runUntil([&] { return !store->loadRunning(); });
    app->runFrames(2);
    ASSERT_EQ(lm->dragDropItemList.size(), 1u);
    EXPECT_TRUE(lm->dragDropItemList[0]->layerTexture()->pixels32() == before) << "the open work is kept";
    EXPECT_EQ(lm->bigActionsFeedbackLabel->text, app->localisation().get("Feedbacks/LoadFailedKept"));

    // A livery saved meanwhile is not among the copies; the good one replaces the layers.
    saveLivery("Later_local", a);
    imp->close();
    imp->LoadLiverys();
    app->runFrames(2);
    // Still the two entries of the first opening, which lets the index found then be used again.
    EXPECT_EQ(imp->t.size(), 2u);
    imp->SelectLivery(1 - broken);
    imp->setLivery();
    // The question may or may not come up after the failed import; it is answered if it does, as
    // the import would otherwise wait.
    if (ed->unsavedPromptShown()) ed->answerUnsaved("discard");
    runUntil([&] { return !store->loadRunning(); });
    app->runFrames(2);
    ASSERT_EQ(lm->dragDropItemList.size(), 1u);
    EXPECT_TRUE(lm->dragDropItemList[0]->layerTexture()->pixels32() == good->pixels32());
}

TEST_F(SavedLiveriesTest, AListAskedForAgainWhileItsPicturesDecodeHasTheFoldersAsTheyAreThen) {
    const std::string a = aircraft(0);
    writePicture(store->savesDirectory() / "Blue_local" / (a + ".png"));
    list->LoadPreviews();
    // Makes sure the second request really falls into the first one's decoding; without the
    // overlap the test would prove nothing.
    ASSERT_TRUE(store->previewsLoading());
    writePicture(store->savesDirectory() / "Green_local" / (a + ".png"));  // saved meanwhile
    list->LoadPreviews();
    // Waits for both conditions, so that the names are not read while pictures are still being
    // decoded.
    runUntil([&] { return list->built() && !store->previewsLoading(); });
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Blue / " + a, "Green / " + a}));
}

TEST_F(SavedLiveriesTest, ATemplateDeleteTheServerCannotTakeIsShown) {
    // A model of the server's catalogue (offline there is none: one card stands in for it).
    AircraftDataPreview* model = screen->loader->planes[0];
    model->onlineData = true;
    // The folder name carries the parts the card is checked for: "Red" becomes the livery name,
    // "cloud" makes it not local and "17" is its cloud id. The picture is plainly called
    // preview.png, so it does not name the aircraft as a local livery's does.
    const std::string folder = "Red_cloud_" + model->planeName + "_17";
    writePicture(store->savesDirectory() / folder / "preview.png");
    list->LoadPreviews();
    runUntil([&] { return list->built(); });
    ASSERT_EQ(list->cards().size(), 1u);
    SaveDataPreview* card = list->cards().front();
    EXPECT_FALSE(card->isLocal);
    EXPECT_EQ(card->cloudID, "17");
    EXPECT_EQ(card->liveryName, "Red");
    EXPECT_TRUE(card->localCloud->activeSelf());
    list->SelectSavedAircraft(card);
    list->askDelete();
    list->deleteSelectedLivery();
    app->runFrames(2);
    // No session to send the delete with: the user is told; the local folder is gone.
    EXPECT_EQ(screen->banner->text, app->localisation().get("Feedbacks/TemplateDeleteFailed"));
    // The local half of the delete goes through although the server's half fails.
    EXPECT_FALSE(fs::exists(store->savesDirectory() / folder));
    EXPECT_TRUE(list->cards().empty());
    EXPECT_TRUE(list->noLiveryMessage->activeSelf());
    model->onlineData = false;
}

// The editor's quit button goes back to a main screen loaded anew (a livery saved meanwhile
// has its card), on the tab the editor was opened from, asking first about unsaved work. The
// name kept in the save dialog comes selected: typing it again replaces it.
TEST_F(SavedLiveriesTest, TheQuitButtonGoesBackToTheTabTheEditorWasOpenedFrom) {
    auto& rt = app->runtime();
    auto quit = [&](EditorScreen* ed) {
        eng::Node* b = ed->root->node()->find("TopBar/Left/QuitButton");
        ASSERT_NE(b, nullptr);
        auto* button = b->getComponent<eng::Button>();
        ASSERT_TRUE(button->isEnabled);
        button->onClick.invoke();
    };
    // Until the screen loaded again shows its catalogue (and its list of liveries is complete).
    auto backOnMain = [&] {
        // The old screen, the editor and the new screen follow one another over several frames, so
        // each condition rules out a stage: no main screen yet, an editor still open, a list half
        // built, a catalogue still loading.
        runUntil([&] {
            MainScreen* m = MainScreen::find(rt);
            auto* l = m ? m->node()->getComponent<SavedLiveryList>() : nullptr;
            return m && !m->editor && !EditorScreen::find(rt) && l && l->built() && !m->loader->panelLoading->activeSelf();
        });
        // The earlier pointers belong to the main screen that was replaced; from here on the test
        // must use the new ones.
        screen = MainScreen::find(rt);
        list = screen->node()->getComponent<SavedLiveryList>();
        store = list->saveHandler;
    };
    auto typeText = [&](const std::string& text) {
        eng::InputEvent e;
        e.type = eng::InputType::Text;
        e.text = text;
        rt.postInput(e);
        // The same event is reused for the Return key that confirms the name, so its text is
        // cleared first. Both events are posted before the one frame that handles them.
        e.type = eng::InputType::KeyDown;
        e.text.clear();
        e.key = "Return";
        rt.postInput(e);
        app->runFrames(1);
    };

    // From the catalogue, with unsaved work: it asks; "save" goes back once the livery is written.
    screen->loader->planes[0]->Selected();
    // Choosing an aircraft only starts its loading, and the editor is opened once that has
    // finished.
    runUntil([&] { return AircraftToEdit::isLoadingDone(); });
    screen->openEditor();
    EditorScreen* ed = EditorScreen::find(rt);
    ASSERT_NE(ed, nullptr);
    app->runFrames(40);
    auto tex = ed->layerManager->selectedTexture();
    // This pixel is the mark that is looked for again, by its red value of 250, after the livery
    // has been saved and reopened.
    tex->setPixel32(20, 20, {250, 10, 10, 255});
    tex->apply();
    ed->layerManager->layersChanged();
    quit(ed);
    app->runFrames(2);
    ASSERT_TRUE(ed->unsavedPromptShown());
    // No change of screen may be waiting while the question is open, or the work could be lost
    // before it is answered.
    EXPECT_EQ(rt.pendingScreen(), -1);
    // The livery has no name yet, so "save" leads to the save dialog first; the way back to the
    // main screen goes on after the name is typed and the files are written.
    ed->answerUnsaved("save");
    ASSERT_TRUE(ed->saveDialog->shown());
    typeText("Essai un");
    backOnMain();
    EXPECT_TRUE(screen->loader->_isNewPlane) << "back on the catalogue tab";
    EXPECT_FALSE(list->shown());
    ASSERT_EQ(list->cards().size(), 1u) << "the livery saved in this run has its card";
    EXPECT_EQ(list->cards()[0]->liveryName, "Essai un");

    // From "Your liveries": the kept name comes selected, so typing it again saves it under the
    // same name (the overwrite prompt names it), not after itself.
    list->yourLivery();
    list->SelectSavedAircraft(list->cards()[0]);
    list->openSelected();
    runUntil([&] { return EditorScreen::find(rt) != nullptr && !store->loadRunning(); });
    ed = EditorScreen::find(rt);
    app->runFrames(3);
    ASSERT_EQ(ed->layerManager->dragDropItemList[0]->layerTexture()->getPixel32(20, 20).r, 250);
    // A second change at another place makes the work unsaved again, so there is something for
    // Ctrl+W to ask about.
    tex = ed->layerManager->selectedTexture();
    tex->setPixel32(30, 20, {10, 250, 10, 255});
    tex->apply();
    ed->layerManager->layersChanged();
    ed->openSaveDialog();
    ASSERT_TRUE(ed->saveDialog->shown());
    EXPECT_EQ(ed->saveDialog->liveryNameInput->value(), "Essai un");
    // Were the name not selected, typing would add to it and save "Essai unEssai un", the folder
    // looked for at the end.
    EXPECT_TRUE(ed->saveDialog->liveryNameInput->allSelected());
    typeText("Essai un");
    ASSERT_TRUE(ed->saveDialog->overwriteLocalPanel->activeSelf());
    EXPECT_EQ(ed->saveDialog->overwriteLocalText->text, "Essai un");
    ed->saveDialog->confirmOverwrite();
    // The save must still be running when Ctrl+W arrives, since that overlap is what the next
    // steps test.
    ASSERT_TRUE(ed->saveDialog->saving());
    // Ctrl+W does what the button does. The save on its way ends first, and then nothing is left
    // to lose: no question.
    for (auto [type, k] : {std::pair{eng::InputType::KeyDown, "Left Ctrl"}, {eng::InputType::KeyDown, "W"},
                           {eng::InputType::KeyUp, "W"}, {eng::InputType::KeyUp, "Left Ctrl"}}) {
        eng::InputEvent e;
        e.type = type;
        e.key = k;
        rt.postInput(e);
    }
    app->runFrames(1);
    EXPECT_FALSE(ed->unsavedPromptShown());
    // The order of the two tests matters: once the editor is no longer found, ed is not touched,
    // as it may be gone with it.
    runUntil([&] { return EditorScreen::find(rt) == nullptr || ed->unsavedPromptShown(); });
    EXPECT_EQ(EditorScreen::find(rt), nullptr) << "it asked although the work was being saved";
    backOnMain();
    EXPECT_FALSE(screen->loader->_isNewPlane) << "back on the liveries tab";
    EXPECT_TRUE(list->shown());
    EXPECT_EQ(list->cards().size(), 1u);
    EXPECT_FALSE(fs::exists(store->savesDirectory() / "Essai unEssai un_local"));
    EXPECT_EQ(list->cards()[0]->liveryName, "Essai un");
}

// The card chosen stands out from the others, in the catalogue as among the liveries; deleting a
// livery names it in the question, whose yes is red and whose no is grey; a search that matches no
// livery says so.
TEST_F(SavedLiveriesTest, TheChosenCardStandsOutAndTheDeleteQuestionNamesIt) {
    // White is the border's resting tint, so another colour marks the chosen card.
    auto border = [](eng::Node* card) { return card->find("Border")->getComponent<eng::Widget>()->colour; };
    auto* planes = &screen->loader->planes;
    (*planes)[0]->Selected();
    app->runFrames(2);
    EXPECT_NE(border((*planes)[0]->node()), eng::Colour::white());
    EXPECT_EQ(border((*planes)[1]->node()), eng::Colour::white());
    (*planes)[1]->Selected();
    app->runFrames(2);
    EXPECT_EQ(border((*planes)[0]->node()), eng::Colour::white()) << "the card chosen before rests again";
    const eng::Colour chosen = border((*planes)[1]->node());
    // Asks for clearly more blue than red instead of one exact colour, so a slightly different
    // shade still passes.
    EXPECT_GT(chosen.b, chosen.r + 0.3f) << "the accent";

    saveLivery("Blue Sky_local", aircraft(0));
    saveLivery("Red Tail_local", aircraft(1));
    list->LoadPreviews();
    runUntil([&] { return list->built(); });
    list->yourLivery();
    app->runFrames(2);
    SaveDataPreview* red = nullptr;
    for (SaveDataPreview* d : list->cards())
        if (d->liveryName == "Red Tail") red = d;
    ASSERT_NE(red, nullptr);
    list->SelectSavedAircraft(red);
    for (SaveDataPreview* d : list->cards()) {
        // For a saved livery the border hangs under the parent of the preview's node, whereas a
        // catalogue card is searched from its own node.
        const eng::Colour c = border(d->node()->parent());
        if (d == red) EXPECT_GT(c.b, c.r + 0.3f) << d->liveryName;
        else EXPECT_EQ(c, eng::Colour::white()) << d->liveryName;
    }

    list->askDelete();
    ASSERT_TRUE(list->deletePrompt->activeSelf());
    auto* question = list->deletePrompt->find("Card/Text")->getComponent<eng::Label>();
    EXPECT_NE(question->text.find("“Red Tail”"), std::string::npos) << question->text;
    // No frame runs between the switch and the check: a question already open has to change its
    // wording and quotation marks as part of setLanguage().
    app->localisation().setLanguage("fr");
    EXPECT_NE(question->text.find("« Red Tail »"), std::string::npos) << question->text;
    // Back to English, because the message checked at the end is expected with English quotation
    // marks.
    app->localisation().setLanguage("en");
    auto colour = [&](const char* path) {
        return list->deletePrompt->find(path)->getComponent<eng::Button>()->resolvedTarget()->colour;
    };
    const eng::Colour yes = colour("Card/Yes"), no = colour("Card/No");
    EXPECT_GT(yes.r, yes.b + 0.3f) << "yes deletes: red";
    // The gap between the strongest and weakest channel measures how far a colour is from grey:
    // 0.5, 0.5, 0.6 gives 0.1 and passes, while a red like the one asked of yes exceeds 0.3.
    EXPECT_LT(std::max({no.r, no.g, no.b}) - std::min({no.r, no.g, no.b}), 0.3f) << "no goes back: grey";
    list->deletePrompt->find("Card/No")->getComponent<eng::Button>()->onClick.invoke();

    // Goes through the search field, and with liveries present: the label that reports an empty
    // store must now quote the text that found nothing.
    screen->search->setValue("nothing like it");
    app->runFrames(2);
    ASSERT_TRUE(list->noLiveryMessage->activeSelf());
    EXPECT_NE(list->noLiveryMessage->getComponent<eng::Label>()->text.find("“nothing like it”"), std::string::npos);
    screen->search->setValue("red");
    app->runFrames(2);
    EXPECT_FALSE(list->noLiveryMessage->activeSelf());
}

// A sort chosen before painting is in force when the editor gives way to the catalogue again.
TEST_F(SavedLiveriesTest, TheSortChosenBeforeTheEditorHoldsWhenTheCatalogueComesBack) {
    auto& rt = app->runtime();
    // Reads the order off the screen, not from the loader's vector: higher y first, then smaller
    // x, which is row by row from the top left. Cards at (200, 100), (0, -50) and (0, 100) come
    // out as third, first, second.
    auto order = [&] {
        std::vector<std::pair<eng::Vec3, std::string>> v;
        for (auto* c : screen->loader->planes)
            if (c->shown()) v.emplace_back(c->node()->localPosition, c->planeName);
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
            return a.first.y != b.first.y ? a.first.y > b.first.y : a.first.x < b.first.x;
        });
        std::vector<std::string> names;
        for (auto& [at, name] : v) names.push_back(name);
        return names;
    };
    const auto unsorted = order();
    screen->sortButton->changeState(app->localisation().get("UI/MainMenu/SortBy/Alphabetical_Z-A"));
    app->runFrames(2);
    const auto sorted = order();
    // If the sort changed nothing, finding the same order again at the end would not show that the
    // choice was kept.
    ASSERT_NE(sorted, unsorted);
    screen->loader->planes[0]->Selected();
    runUntil([&] { return AircraftToEdit::isLoadingDone(); });
    screen->openEditor();
    EditorScreen* ed = EditorScreen::find(rt);
    ASSERT_NE(ed, nullptr);
    app->runFrames(40);
    ed->backToMain();
    // Besides the change of screens this waits for the catalogue to load and its loading panel to
    // go, since the order is read from where the cards stand.
    runUntil([&] {
        MainScreen* m = MainScreen::find(rt);
        return m && !m->editor && !EditorScreen::find(rt) && AircraftsDataResumeLoader::isLoadingDone &&
               !m->loader->panelLoading->activeSelf();
    });
    screen = MainScreen::find(rt);
    app->runFrames(2);
    EXPECT_EQ(order(), sorted);
    auto* label = screen->controls->find("Sort/Label")->getComponent<eng::Label>();
    EXPECT_EQ(label->text, app->localisation().get("UI/MainMenu/SortBy/Alphabetical_Z-A"));
}

// A livery's name keeps clear of the aircraft's name and of the picture on its card: a short one
// on its line, a long one (the save dialog takes 40 characters) on two lines, still readable.
TEST_F(SavedLiveriesTest, ALongLiveryNameKeepsClearOfTheAircraftsNameOnItsCard) {
    struct Case {
        std::string name;
        int lines;
    };
    const Case cases[] = {{"Blue Sky", 1}, {"The blue and gold livery of Air Somewhere", 2}};
    // Both liveries use the same aircraft, so the name under test is what differs between their
    // cards.
    for (const Case& c : cases) saveLivery(c.name + "_local", aircraft(0));
    list->LoadPreviews();
    runUntil([&] { return list->built(); });
    list->yourLivery();
    app->runFrames(2);
    for (const Case& c : cases) {
        SaveDataPreview* d = nullptr;
        for (SaveDataPreview* card : list->cards())
            if (card->liveryName == c.name) d = card;
        ASSERT_NE(d, nullptr) << c.name;
        eng::Label* label = d->liveryNameLabel;
        const eng::Vec2 printed = label->printedSize();
        // Estimates a line from the size really used, as the label may shrink its text. At size 20
        // a line is 25 high, so one line may take up to 37.5 and two up to 62.5; a further line
        // would go past the limit.
        const float lineH = 1.25f * label->effectiveFontSize();
        EXPECT_LT(printed.y, (c.lines + 0.5f) * lineH) << c.name << " takes more lines";
        // Shrinking is allowed down to three quarters of the set size, for example from 20 to 15.
        EXPECT_GE(label->effectiveFontSize(), 0.75f * label->fontSize) << c.name << " is too small to read";
        EXPECT_LE(printed.x, label->size.x + 0.5f) << c.name << " runs past the card";
        // Positions are taken as centres with y growing upwards, so half a height leads to an
        // edge. From bottom to top come the aircraft's name, the livery's name and the picture: a
        // name at 0 that prints 50 high reaches from -25 to 25 and must fit between the other two.
        const float y = label->node()->localPosition.y;
        const float planeTop = d->planeNameLabel->node()->localPosition.y + d->planeNameLabel->printedSize().y / 2;
        const float pictureBottom = d->picture->node()->localPosition.y - d->picture->size.y / 2;
        EXPECT_GT(y - printed.y / 2, planeTop) << c.name << " runs over the aircraft's name";
        EXPECT_LT(y + printed.y / 2, pictureBottom) << c.name << " runs over the picture";
    }
}
