// A livery painted in the editor screen survives being saved on the device through the save
// dialog (Ctrl+S) and loaded back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftToEdit.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "screens/editor_screen.h"
#include "platform/ui/input_field.h"
#include "screens/editor_save_dialog.h"
#include "storage/SaveHandler.h"

namespace fs = std::filesystem;
using eng::Colour32;

namespace {

// Entry names of `unzip -l`: the last column of the lines between the two dashed rules.
std::vector<std::string> unzipList(const fs::path& zip) {
    // Error output is merged in, but without dashed rules it yields no names, so a missing unzip
    // program shows up as an empty list.
    std::string out;
    if (FILE* p = ::popen(("unzip -l '" + zip.string() + "' 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    std::vector<std::string> names;
    std::istringstream lines(out);
    int rules = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("---", 0) == 0) {
            ++rules;
            continue;
        }
        // Takes the text after the last space, which works because the entry names here contain
        // none.
        if (rules == 1 && !line.empty()) names.push_back(line.substr(line.find_last_of(' ') + 1));
    }
    return names;
}

// Runs the real app without a window flow of its own: the editor screen is built directly over a
// temporary data folder. The raw pointers belong to the app and are valid only until TearDown
// resets it.
struct StorageRoundTrip : ::testing::Test {
    fs::path dir;
    std::unique_ptr<dapple::AppContext> app;
    EditorScreen* editor = nullptr;
    NewLayerManager* lm = nullptr;
    SaveHandler* handler = nullptr;

    void SetUp() override {
        char tmpl[] = "/tmp/dapple-roundtrip-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        dapple::AppSetup setup;
        setup.dataDir = dir.string();
        // Keeps settings from the machine's environment out of the test.
        setup.readEnvironment = false;
        setup.registerScreens = false;
        auto made = dapple::AppContext::create(std::move(setup));
        ASSERT_TRUE(made.ok()) << made.error();
        app = std::move(*made);
        app->localisation().setLanguage("en");
        buildEditorScreen(app->runtime());
        editor = EditorScreen::find(app->runtime());
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->saveDialog, nullptr);
        lm = editor->layerManager;
        handler = editor->saveDialog->saveHandler;
        // Dialog and layer manager share one handler, so the test can follow both the save and the
        // load through it.
        ASSERT_EQ(lm->saveHandler, handler);
        app->runFrames(3);
    }
    void TearDown() override {
        // The app goes first, so nothing in it still uses the folder when that is deleted. The
        // error code keeps a failed removal from throwing.
        app.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void pressCtrl(const std::string& key) {
        auto post = [&](eng::InputType t, const std::string& k) {
            eng::InputEvent e;
            e.type = t;
            e.key = k;
            app->runtime().postInput(e);
        };
        // The modifier goes down before the key and up after it, and all four events are posted
        // before the one frame that handles them.
        post(eng::InputType::KeyDown, "Left Ctrl");
        post(eng::InputType::KeyDown, key);
        post(eng::InputType::KeyUp, key);
        post(eng::InputType::KeyUp, "Left Ctrl");
        app->runFrames(1);
    }
    template <class Busy>
    void stepWhile(Busy busy) {
        // Each round gives background work a millisecond of real time and the app a frame to move
        // on. After 5000 rounds, at least five seconds, it gives up. The assertion only leaves
        // this helper, so the calling test continues.
        for (int i = 0; i < 5000 && busy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app->runFrames(1);
        }
        ASSERT_FALSE(busy());
    }
    // Returns copies in list order, so the result stays valid after the layers are deleted or
    // repainted.
    std::vector<std::vector<Colour32>> stackPixels() const {
        std::vector<std::vector<Colour32>> out;
        for (auto* row : lm->dragDropItemList) out.push_back(row->layerTexture()->pixels32());
        return out;
    }
    std::string banner() const { return lm->bigActionsFeedbackLabel->text; }
    std::string term(const std::string& t) const {
        // Checks that the term exists first, so a banner is not compared with the result of a
        // failed lookup.
        EXPECT_TRUE(app->localisation().hasTerm(t)) << t;
        return app->localisation().get(t);
    }
};

}  // namespace

TEST_F(StorageRoundTrip, PaintedLayersComeBackPixelForPixelInOrder) {
    // The editor starts with one layer, so two more make three.
    lm->createItem("layer");
    lm->createItem("layer");
    ASSERT_EQ(lm->dragDropItemList.size(), 3u);
    // Each layer different: a base coat, strokes with soft alpha, scattered noise over transparency.
    std::mt19937 rng(5);
    // The generator has a fixed seed, so a failure can be repeated with the same pixels.
    for (std::size_t n = 0; n < 3; ++n) {
        auto tex = lm->dragDropItemList[n]->layerTexture();
        auto& px = tex->mutablePixels32();
        for (std::size_t i = 0; i < px.size(); ++i) {
            const int x = static_cast<int>(i % 900), y = static_cast<int>(i / 900);
            if (n == 0) px[i] = {static_cast<std::uint8_t>(x / 4), static_cast<std::uint8_t>(y), 200, 255};
            // Stripes of 20 rows in every 60. Alpha runs from 0 to 255 along x, so some pixels are
            // fully transparent yet keep a colour, and that colour must survive too.
            if (n == 1 && (y / 20) % 3 == 0) px[i] = {255, 40, 0, static_cast<std::uint8_t>(x % 256)};
            // About one pixel in seven. Adding 1 keeps the alpha of these between 1 and 255.
            if (n == 2 && rng() % 7 == 0)
                px[i] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                         static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(1 + rng() % 255)};
        }
        tex->apply();
    }
    // Taken before saving, as the reference for both the reload and the damaged archive.
    const auto painted = stackPixels();

    pressCtrl("S");
    ASSERT_TRUE(editor->saveDialog->shown());
    editor->saveDialog->liveryNameInput->setValue("Blue");
    editor->saveDialog->save();
    // save() returns while the archive is still being written; the files may be checked only once
    // zipRunning turns false.
    ASSERT_TRUE(handler->zipRunning()) << handler->lastSaveError;
    stepWhile([&] { return handler->zipRunning(); });
    ASSERT_TRUE(handler->lastSaveError.empty()) << handler->lastSaveError;
    const fs::path folder = handler->savesDirectory() / "Blue_local";
    EXPECT_EQ(unzipList(folder / "layers.zip"),
              (std::vector<std::string>{"layers/layer0.dat", "layers/layer1.dat", "layers/layer2.dat"}));
    // The single layer files must be gone once they are in the archive, while their folder stays.
    EXPECT_TRUE(fs::is_empty(folder / "Layers"));
    // The archive, the empty "Layers" and the preview named after the aircraft.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
    EXPECT_TRUE(fs::is_regular_file(folder / (editor->aircraft->aircraftName + ".png")));
    EXPECT_EQ(banner(), term("Feedbacks/SaveLocal"));

    // Emptying the stack first makes sure that the pixels compared below come from the archive.
    lm->deleteAllLayer();
    app->runFrames(1);
    ASSERT_TRUE(lm->dragDropItemList.empty());
    lm->loadLayers(folder.string(), "", "");
    stepWhile([&] { return handler->loadRunning(); });
    // Extra frames after the handler has finished, before the rows and thumbnails are checked.
    app->runFrames(40);

    ASSERT_EQ(lm->dragDropItemList.size(), 3u);
    const auto loaded = stackPixels();
    for (std::size_t n = 0; n < 3; ++n) {
        // Compared as a bool so that a failure prints one line instead of a dump of the pixel
        // vectors.
        EXPECT_TRUE(loaded[n] == painted[n]) << "layer " << n << " differs";
        DragDropItem* row = lm->dragDropItemList[n];
        EXPECT_EQ(row->order, static_cast<int>(n));
        // The thumbnail must show the layer's own texture object, not a copy, so the pointers are
        // compared.
        EXPECT_EQ(row->itemImage->texture, row->layerTexture()) << "thumbnail of layer " << n;
    }
    // After a load the last layer in the list is the selected one.
    EXPECT_EQ(lm->selectedTexture(), lm->dragDropItemList.back()->layerTexture());
    // Lower case: this is the folder name used inside the archive, and loading must not leave it
    // unpacked on disk. The empty "Layers" is a different folder.
    EXPECT_FALSE(fs::exists(folder / "layers"));

    // A damaged archive: the user is told, and the livery on screen stays as it is.
    std::ofstream(folder / "layers.zip", std::ios::binary | std::ios::trunc) << "not an archive";
    lm->loadLayers(folder.string(), "", "");
    stepWhile([&] { return handler->loadRunning(); });
    EXPECT_EQ(banner(), term("Feedbacks/LoadFailedKept"));
    // The stack must not be cleared before the archive has proved readable, so the layers from the
    // first load are still there.
    EXPECT_TRUE(stackPixels() == painted);
}
