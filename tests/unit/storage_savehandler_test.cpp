#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "platform/config.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/durable_storage.h"
#include "platform/image_codec.h"
#include "platform/livery_view.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "platform/ui/tween.h"
#include "platform/ui/widget.h"
#include "screens/LiveryStoreLink.h"
#include "storage/LiveryFiles.h"
#include "storage/SaveHandler.h"
#include "storage/StringCipher.h"

namespace fs = std::filesystem;
using eng::Bytes;
using eng::TexturePtr;

namespace {

// Returns what the command prints. popen passes on standard output only, so a caller that wants
// error messages has to redirect them; the exit status is dropped.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    return out;
}

// Entry names as `unzip -l` lists them.
std::vector<std::string> unzipListing(const fs::path& zip) {
    std::vector<std::string> names;
    // With standard error joined in, a missing or broken archive gives unzip's message as "names",
    // which then appears in the failed comparison.
    const std::string out = run("unzip -Z1 " + zip.string() + " 2>&1");
    std::size_t start = 0;
    for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        names.push_back(out.substr(start, nl - start));
    return names;
}

// A file that cannot be opened gives empty bytes, not an error.
Bytes readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the function returns.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A layer recognisable by the red value of a line in row 100. stackTags reads pixel (0, 100) back,
// so the tag tells which layer ended up where after a save and a load.
TexturePtr layer(std::uint8_t tag) {
    auto t = eng::Texture::create(900, 260);
    for (int x = 0; x < 300; ++x) t->setPixel32(x, 100, {tag, 0, 0, 255});
    return t;
}

// Random pixels hardly compress: 900 x 260 x 4 bytes are 936,000, and the PNG stays about that
// large. The fixed seed gives the same picture on each run.
TexturePtr noise(unsigned seed) {
    auto t = eng::Texture::create(900, 260);
    std::mt19937 rng(seed);
    for (auto& p : t->mutablePixels32()) p = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                               static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    return t;
}

// Lists folders as well as files, hidden ones included, so an empty result also proves that no
// work folder was left. The folder itself must exist, or the iterator throws.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// Gives each test a fresh data folder, an editor and a store, wired by hand. The store sits on a
// node of its own and the link connects it with the layer manager, so a test can destroy either
// one without the other.
struct StorageSaveHandlerTest : ::testing::Test {
    void SetUp() override {
        // The process ID keeps test processes running side by side out of each other's folders;
        // whatever an earlier process with the same ID left is cleared first.
        root = fs::temp_directory_path() / ("dapple_save_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data");
        auto config = eng::Config::load(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "config.json", {}, false);
        ASSERT_TRUE(config.ok());
        rt.platform().set(std::make_shared<eng::Config>(*config));
        eng::Paths paths;
        // Moves the data folder below the temporary root, which puts the "/Saves" of these tests
        // there too.
        paths.dataDir = root / "data";
        rt.platform().set(std::make_shared<eng::Paths>(paths));
        loc = std::make_shared<eng::Localisation>();
        ASSERT_TRUE(loc->loadDirectory(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "localisation").ok());
        loc->setLanguage("en");
        rt.platform().set<eng::Localisation>(loc);
        rt.platform().set(std::make_shared<eng::Settings>());
        eng::Debug::setEnabled(true);
        // The sink captures the fixture, so it has to be taken out again in TearDown before the
        // fixture goes.
        eng::Debug::setSink([this](const std::string&, const std::string& line) { log.push_back(line); });

        // The layer stack with the parts the store touches: canvas, row panel, banner.
        eng::Node* plane = rt.createNode("planeSprite");
        plane->addComponent<eng::LiveryView>();
        eng::Node* feedback = rt.createNode("Feedback");
        feedback->addComponent<eng::Panel>();
        feedback->addComponent<eng::TweenAlpha>()->duration = 0.25f;
        banner = feedback->addChild("Text")->addComponent<eng::Label>();
        eng::Node* editor = rt.createNode("Editor");
        lm = editor->addComponent<NewLayerManager>();
        lm->planeSprite = plane;
        lm->layerPanel = rt.createNode("LayerPanel");
        lm->bigActionsFeedback = feedback;
        lm->bigActionsFeedbackLabel = banner;

        handler = rt.createNode("Screen")->addComponent<SaveHandler>();
        editor->addComponent<LiveryStoreLink>()->connect(handler, lm);
        // Failures are collected, not just noted, so a test can check that one failure is reported
        // exactly once.
        handler->onSaveFailed.add(this, "test", [this](const std::string& r) { saveFailures.push_back(r); });
        handler->onLoadFailed.add(this, "test", [this](const std::string& r) { loadFailures.push_back(r); });
        // Stands in for the preview export, which writes the picture before it returns.
        handler->savePreviewPicture = [](const std::string& folder) { writeFile(fs::path(folder) / "A320.png", {1, 2, 3}); };
        // One frame lets the new components start; the store has made its "/Saves" folder by the
        // end of it.
        rt.frame();
        // A copy, so that layer files can be encoded and decoded without asking the store again.
        key = handler->key;
    }
    void TearDown() override {
        eng::Debug::resetSink();
        // The store goes before the folder does: destroying it waits for a save still running,
        // which would otherwise write into a folder being removed. Both pointers must be valid
        // here, so a test that destroys the store or the editor has to put a new one in place.
        rt.destroyImmediate(handler->node());
        rt.destroyImmediate(lm->node());
        fs::remove_all(root);
    }
    // Replaces the stack with one layer per tag, each marked by a line of that red value.
    void paint(const std::vector<std::uint8_t>& tags) {
        lm->deleteAllLayer();
        lm->createLayers(static_cast<int>(tags.size()));
        for (std::size_t i = 0; i < tags.size(); ++i) lm->setLayers(static_cast<int>(i), layer(tags[i]));
    }
    // Reads the stack in list order, index 0 first. A layer without a marked line reads as 0.
    std::vector<int> stackTags() const {
        std::vector<int> out;
        for (auto* row : lm->dragDropItemList) out.push_back(row->layerTexture()->getPixel32(0, 100).r);
        return out;
    }
    // Saves the stack as it is at this moment. The status only says whether the save was accepted
    // and its main-thread work succeeded; a failure of the worker arrives later through
    // onSaveFailed.
    eng::Status save(const std::string& name) {
        return handler->writeLivery(name, LiveryStoreLink::layerItems(*lm), false);
    }
    // Sleeping gives the worker time and the frame lets the store notice it, so both are needed.
    // The limit of 5000 rounds turns a hang into a failure. The ASSERT leaves only this helper,
    // not the test that called it.
    void waitForZip() {
        for (int i = 0; i < 5000 && handler->zipRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rt.frame();
        }
        ASSERT_FALSE(handler->zipRunning());
    }
    void waitForLoad() {
        for (int i = 0; i < 5000 && handler->loadRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rt.frame();
        }
        ASSERT_FALSE(handler->loadRunning());
        // 40 frames of 1/60 s are about 0.67 s on the manual clock, enough to pass the half
        // second.
        for (int i = 0; i < 40; ++i) rt.frame();  // the half-second wait before the table is laid out
    }
    // Looks for part of a line in everything logged since SetUp. The log is not emptied between
    // steps, so an earlier step of the same test can supply the match.
    bool logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // The banner shows this term's text (the term must have one).
    void expectBanner(const std::string& term) const {
        ASSERT_TRUE(loc->hasTerm(term)) << term;
        EXPECT_EQ(banner->text, loc->get(term));
    }
    fs::path saves() const { return root / "data" / "Saves"; }
    // A livery folder with an archive made by the zip command from the given layer files.
    void makeLivery(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& files) {
        // The source files lie outside "/Saves", so the livery folder holds nothing but the
        // archive. Changing into the source folder first makes the entry names start with
        // "layers/".
        const fs::path src = root / "src" / name;
        for (const auto& [n, b] : files) writeFile(src / "layers" / n, b);
        fs::create_directories(saves() / name);
        const std::string cmd = "cd " + src.string() + " && zip -qr " + (saves() / name / "layers.zip").string() + " layers";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // The manual clock advances a sixtieth of a second per frame, so waits inside the program
    // depend on the number of frames and not on the speed of the machine.
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    std::shared_ptr<eng::Localisation> loc;
    fs::path root;
    std::string key;
    std::vector<std::string> log, saveFailures, loadFailures;
    // The three pointers refer to components that belong to nodes of the runtime; the fixture does
    // not own them.
    NewLayerManager* lm = nullptr;
    eng::Label* banner = nullptr;
    SaveHandler* handler = nullptr;
};

}  // namespace

TEST_F(StorageSaveHandlerTest, OpeningTheScreenPreparesTheStore) {
    EXPECT_EQ(SaveHandler::Instance, handler);
    EXPECT_TRUE(handler->saveFile);
    EXPECT_TRUE(fs::is_directory(saves()));
    // The flag is static and could still be set from before, so it is cleared first to show that
    // the running store sets it again within two frames.
    SaveHandler::needNewPreview = false;
    rt.frame();
    rt.frame();
    EXPECT_TRUE(SaveHandler::needNewPreview);
    handler->cleanCloudFolder();
    EXPECT_TRUE(logged("Folder is empty"));
}

TEST_F(StorageSaveHandlerTest, ThreeLayerLocalSaveYieldsOnlyTheArchiveAndPreview) {
    paint({10, 20, 30});
    ASSERT_TRUE(save("Blue_local").ok());
    waitForZip();
    const fs::path folder = saves() / "Blue_local";
    EXPECT_EQ(handler->liveryPath, folder.string());
    EXPECT_EQ(unzipListing(folder / "layers.zip"),
              (std::vector<std::string>{"layers/layer0.dat", "layers/layer1.dat", "layers/layer2.dat"}));
    // After a first save an empty "Layers" folder stays beside the archive and the picture. No
    // loose layer file and no work folder may be left.
    EXPECT_EQ(listing(saves()), (std::vector<std::string>{"Blue_local", "Blue_local/A320.png", "Blue_local/Layers",
                                                          "Blue_local/layers.zip"}));
    EXPECT_TRUE(logged("Local save, set zipThread to finished"));
    EXPECT_TRUE(saveFailures.empty());
    expectBanner("Feedbacks/SaveLocal");

    // Each entry, taken out by unzip itself, deciphers to that layer's PNG.
    const fs::path out = root / "entry.dat";
    ASSERT_EQ(std::system(("unzip -p " + (folder / "layers.zip").string() + " layers/layer1.dat > " + out.string()).c_str()), 0);
    auto tex = storage::decodeLayerFile(readFile(out), key);
    // Deciphering with the store's key and decoding the PNG both have to succeed; the red value 20
    // then shows that layer1.dat is the second layer painted.
    ASSERT_TRUE(tex.ok()) << tex.error();
    EXPECT_EQ((*tex)->width(), 900);
    EXPECT_EQ((*tex)->height(), 260);
    EXPECT_EQ((*tex)->getPixel32(5, 100).r, 20);
}

// The second save has fewer layers than the first. The archive must be replaced as a whole, since
// a merge would bring the deleted layer back as a stale last entry.
TEST_F(StorageSaveHandlerTest, OverwriteDropsARemovedLayer) {
    paint({1, 2, 3});
    ASSERT_TRUE(save("Blue_local").ok());
    waitForZip();
    lm->selectLayer(lm->dragDropItemList[1], "layer");
    lm->showWarningBool = false;
    lm->showWarning();  // deletes the middle layer at once
    ASSERT_EQ(stackTags(), (std::vector<int>{1, 3}));
    ASSERT_TRUE(save("Blue_local").ok());
    waitForZip();
    const fs::path folder = saves() / "Blue_local";
    // The layers left are numbered anew without a gap: the one tagged 3 moves from layer2.dat to
    // layer1.dat. A gap in the numbers would make the livery fail to load.
    EXPECT_EQ(unzipListing(folder / "layers.zip"), (std::vector<std::string>{"layers/layer0.dat", "layers/layer1.dat"}));
    // A local overwrite writes its layer files at the top of the folder, and they are gone now.
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"A320.png", "layers.zip"}));
    EXPECT_FALSE(fs::exists(saves() / storage::kWorkFolder));

    // A different stack first, so that the tags 1 and 3 can only come from the archive.
    paint({9});
    ASSERT_TRUE(handler->decompressLayers(folder.string(), "", "").ok());
    waitForLoad();
    EXPECT_EQ(stackTags(), (std::vector<int>{1, 3}));
}

TEST_F(StorageSaveHandlerTest, SaveStartedWhilePackingFinishesTheFirstOne) {
    paint({1, 2});
    ASSERT_TRUE(save("Red_local").ok());
    paint({3});
    ASSERT_TRUE(save("Red_local").ok());
    // This single wait covers both saves, because zipRunning stays true while another save is
    // queued. The archive then holds the one layer of the second save.
    waitForZip();
    EXPECT_EQ(unzipListing(saves() / "Red_local" / "layers.zip"), (std::vector<std::string>{"layers/layer0.dat"}));
    EXPECT_TRUE(saveFailures.empty());
}

// A save can fail in two places: in the call itself, while layers are encoded, or later in the
// worker, while the archive is written. Either way the old livery must stay byte for byte, and the
// user must be told once.
TEST_F(StorageSaveHandlerTest, FailedSavesKeepTheOldLiveryAndSaySo) {
    paint({1, 2});
    ASSERT_TRUE(save("Blue_local").ok());
    waitForZip();
    const fs::path folder = saves() / "Blue_local";
    const Bytes oldZip = readFile(folder / "layers.zip");
    const auto oldListing = listing(folder);

    // The main-thread work fails: a layer that cannot be encoded.
    lm->setLayers(1, eng::Texture::create(0, 0));
    // A texture of size 0 x 0 cannot be encoded, so the call itself returns the error and no
    // worker is needed to report it.
    EXPECT_FALSE(save("Blue_local").ok());
    EXPECT_EQ(saveFailures.size(), 1u);
    expectBanner("Feedbacks/SaveFailed");

    // The worker fails: the archive does not fit ("disk full").
    lm->setLayers(0, noise(1));
    lm->setLayers(1, noise(2));
    // The banner already shows the failure text from the step before; emptied, it proves that the
    // second failure sets it again.
    banner->text.clear();
    // Exceeding the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write return an error, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // The limit is 1,228,800 bytes for a single file. A layer file of roughly 936,000 bytes
    // passes, so the call succeeds, while the archive of two needs over 1.8 million and fails in
    // the worker.
    small.rlim_cur = 1200 * 1024;  // each noise layer is ~0.9 MiB, the archive of two is not
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto started = save("Blue_local");
    waitForZip();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and signal are restored before the save is judged, so a failed check cannot leave them
    // set for the tests that follow.
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_EQ(saveFailures.size(), 2u);
    EXPECT_FALSE(handler->lastSaveError.empty());
    expectBanner("Feedbacks/SaveFailed");

    EXPECT_EQ(readFile(folder / "layers.zip"), oldZip);
    // Equal listings show that neither layer files nor a half-written archive got into the livery
    // folder.
    EXPECT_EQ(listing(folder), oldListing);
    // The layer files of the failed save stay (in the work folder, never in the livery).
    const fs::path work = saves() / storage::kWorkFolder / "new" / "Blue_local";
    EXPECT_TRUE(fs::exists(work / "layer0.dat") && fs::exists(work / "layer1.dat"));
    // The next save of that name replaces them, and leaves no work behind.
    lm->setLayers(0, layer(3));
    lm->setLayers(1, layer(4));
    ASSERT_TRUE(save("Blue_local").ok());
    waitForZip();
    EXPECT_FALSE(fs::exists(saves() / storage::kWorkFolder));
}

// Storage that writes back after the fact (a browser's): holds the changes and answers when told.
struct LaterStorage : eng::DurableStorage {
    // Changes begun and not yet ended. It is back at 0 when each beginChange has had its
    // endChange.
    int holds = 0;
    // The store's callbacks, kept until the test calls them. Until then a save has been written
    // but its outcome is open.
    std::vector<std::function<void(const eng::Status&)>> waiting;
    std::vector<bool> archiveAtBegin, archiveAtEnd;  // was the livery's archive there?
    // Has to be set before the first change. Both lists look at this one archive, even when the
    // change belongs to another livery.
    fs::path archive;
    void beginChange() override {
        ++holds;
        archiveAtBegin.push_back(fs::exists(archive));
    }
    void endChange(std::function<void(const eng::Status&)> done) override {
        --holds;
        archiveAtEnd.push_back(fs::exists(archive));
        waiting.push_back(std::move(done));
    }
};

// A save counts as ended only when the storage answers, not when the files are in place. Until
// then there is no banner and no event, and the next save has to wait; a refusal turns the
// finished files into a failed save.
TEST_F(StorageSaveHandlerTest, ASaveEndsOnceItIsDurableAndARefusedWriteIsAFailure) {
    auto storage = std::make_shared<LaterStorage>();
    storage->archive = saves() / "Web_local" / "layers.zip";
    // Registered under the base type, the one the store asks the platform for.
    rt.platform().set<eng::DurableStorage>(storage);
    std::vector<std::pair<std::uint64_t, bool>> ended;
    handler->onSaveEnded.add(this, "test", [&](std::uint64_t t, bool ok) { ended.emplace_back(t, ok); });

    struct Case {
        bool kept;
        const char* banner;
    };
    for (const Case& c : {Case{true, "Feedbacks/SaveLocal"}, Case{false, "Feedbacks/SaveFailed"}}) {
        SCOPED_TRACE(c.kept);
        storage->waiting.clear();
        ended.clear();
        paint({c.kept ? std::uint8_t(1) : std::uint8_t(2)});
        ASSERT_TRUE(save("Web_local").ok());
        // Taken before the next save is requested, since that one gets a ticket of its own.
        const std::uint64_t ticket = handler->lastSaveTicket();
        // Waits for endChange to be called instead of using waitForZip, which could not finish:
        // zipRunning stays true until the storage has answered.
        for (int i = 0; i < 5000 && storage->waiting.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rt.frame();
        }
        ASSERT_EQ(storage->waiting.size(), 1u);
        // The livery was put in place inside the held change; the save is not over yet.
        EXPECT_EQ(storage->holds, 0);
        EXPECT_TRUE(storage->archiveAtEnd.back());
        paint({9});
        banner->text.clear();
        ASSERT_TRUE(save("Other_local").ok());  // waits for the first one's outcome
        // A few frames in which nothing may move. With holds still at 0, the second save has not
        // even begun its change.
        for (int i = 0; i < 5; ++i) rt.frame();
        EXPECT_TRUE(handler->zipRunning());
        EXPECT_TRUE(ended.empty());
        EXPECT_EQ(storage->holds, 0);
        EXPECT_EQ(banner->text, "");

        // The answer is given by hand. No frame runs between it and the checks below, so the
        // event, the banner and the failure have to come out of this call.
        storage->waiting.front()(c.kept ? eng::Status{} : eng::Status{eng::Error{"storage full"}});
        ASSERT_FALSE(ended.empty());
        EXPECT_EQ(ended.front(), std::make_pair(ticket, c.kept));
        expectBanner(c.banner);
        EXPECT_EQ(saveFailures.empty(), c.kept);
        if (!c.kept) {
            EXPECT_NE(handler->lastSaveError.find("storage full"), std::string::npos);
        }

        // Then the waiting save runs, in a change of its own.
        for (int i = 0; i < 5000 && storage->waiting.size() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rt.frame();
        }
        // A second entry means the waiting save opened and closed a change of its own and did not
        // share the first one's.
        ASSERT_EQ(storage->waiting.size(), 2u);
        storage->waiting.back()(eng::Status{});
        EXPECT_EQ(ended.size(), 2u);
        EXPECT_FALSE(handler->zipRunning());
        // The next round expects its own failure, so the list has to start empty.
        saveFailures.clear();
    }
    EXPECT_FALSE(storage->archiveAtBegin.front());  // the first save's change began before it was written
    // The listener refers to a local variable, and the store lives on until TearDown.
    handler->onSaveEnded.removeAll(this);
}

// A livery name must be a single plain folder name. One with a separator, "..", the empty name and
// the name of the work folder are refused before anything is created, so "/Saves" stays empty.
TEST_F(StorageSaveHandlerTest, SaveNamesCannotLeaveSaves) {
    paint({1});
    for (const std::string& name : std::vector<std::string>{"../Out_local", "a/b_local", "..", "", std::string(storage::kWorkFolder)})
        EXPECT_FALSE(save(name).ok()) << name;
    EXPECT_FALSE(fs::exists(root / "data" / "Out_local"));
    EXPECT_TRUE(listing(saves()).empty());
}

TEST_F(StorageSaveHandlerTest, LoadsFiveLayersInOrderInPlaceOfTheStack) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (int i = 0; i < 5; ++i) files.push_back({storage::layerFileName(i), *storage::encodeLayerFile(*layer(static_cast<std::uint8_t>(40 + i)), key)});
    // Entries that are not layers must be skipped, not counted or taken for damage: five layers
    // are expected from seven files.
    files.push_back({"notes.DAT", {1}});
    files.push_back({"thumb.png", {1}});
    makeLivery("Green_local", files);
    paint({7, 8});

    ASSERT_TRUE(lm->dragDropItemList.size() == 2);
    lm->loadLayers((saves() / "Green_local").string(), "A320", "17");
    EXPECT_TRUE(logged("Start unpack"));
    // A save asked for meanwhile waits its turn, with the pixels it was asked for.
    ASSERT_TRUE(save("Before_local").ok());
    waitForLoad();
    waitForZip();
    // The save was requested while the stack held two layers, but it is packed after the load has
    // put five there. Two entries show that it kept the layers of the moment it was requested.
    ASSERT_EQ(unzipListing(saves() / "Before_local" / "layers.zip").size(), 2u);
    EXPECT_TRUE(logged("normal Unzip succedeed or new unpack"));
    EXPECT_EQ(stackTags(), (std::vector<int>{40, 41, 42, 43, 44}));
    for (std::size_t i = 0; i < lm->dragDropItemList.size(); ++i) {
        DragDropItem* row = lm->dragDropItemList[i];
        EXPECT_EQ(row->order, static_cast<int>(i));
        // The row shows the very texture of the layer, not a copy, so the pointers are compared.
        EXPECT_EQ(row->itemImage->texture, row->layerTexture()) << "thumbnail of layer " << i;
    }
    EXPECT_EQ(lm->activeLayers, 5);
    EXPECT_FALSE(fs::exists(saves() / "Green_local" / "layers"));
    EXPECT_TRUE(loadFailures.empty());
}

TEST_F(StorageSaveHandlerTest, ALoadCutShortByHidingTheEditorStillFillsItsLayers) {
    paint({50, 51});
    ASSERT_TRUE(save("Cut_local").ok());
    waitForZip();
    paint({9});
    ASSERT_TRUE(handler->decompressLayers((saves() / "Cut_local").string(), "", "").ok());
    // Hidden in the frame the layers are made, before their textures are put in.
    eng::Node* editor = handler->node();
    // The condition picks the gap in which the worker has ended and its result has been taken up,
    // while the load is still going on. Hiding the node then stops it before the next step.
    const int hook = rt.addPhaseHook(eng::Phase::Tweens, [&] {
        if (handler->loadRunning() && !handler->unzipThread && !handler->unzipThreadFinished) editor->setActive(false);
    });
    for (int i = 0; i < 5000 && editor->activeSelf(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rt.frame();
    }
    rt.removePhaseHook(hook);
    ASSERT_FALSE(editor->activeSelf());
    editor->setActive(true);
    // No frame runs after the node is shown again, so the load must have been completed by the
    // hiding or the showing itself.
    EXPECT_FALSE(handler->loadRunning());
    EXPECT_EQ(stackTags(), (std::vector<int>{50, 51}));
}

TEST_F(StorageSaveHandlerTest, PackedArchiveOfTwoEntriesLoadsAsTwoLayers) {
    // Builds the other archive format by hand: a four-byte count, lowest byte first, and then for
    // each entry its name and its data, both with their length in front.
    Bytes b = {2, 0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::string name = storage::layerFileName(i);
        const Bytes data = *storage::encodeLayerFile(*layer(static_cast<std::uint8_t>(70 + i)), key);
        // The length counts bytes, and the name is written with two bytes per character:
        // "layer0.dat" has 10 characters and gives 20.
        b.push_back(static_cast<std::uint8_t>(name.size() * 2));
        for (char c : name) b.insert(b.end(), {static_cast<std::uint8_t>(c), 0});
        const auto n = static_cast<std::uint32_t>(data.size());
        b.insert(b.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)});
        b.insert(b.end(), data.begin(), data.end());
    }
    // It has the same file name as a zip archive. The loader tries it as a zip first and turns to
    // this format when that fails, as the log line checked below shows.
    writeFile(saves() / "Old_cloud_A320_9" / "layers.zip", b);
    // The editor opening a saved livery: the stack starts empty.
    lm->type = "livery";
    lm->fileToUnzip = (saves() / "Old_cloud_A320_9").string();
    lm->initLayer();
    waitForLoad();
    EXPECT_TRUE(logged("normal Unzip failed, try new unpack FNC"));
    EXPECT_EQ(stackTags(), (std::vector<int>{70, 71}));
    EXPECT_FALSE(fs::exists(saves() / "Old_cloud_A320_9" / "layers"));
}

TEST_F(StorageSaveHandlerTest, BrokenLiveriesStopCleanlyAndLeaveTheStackUsable) {
    const Bytes good = *storage::encodeLayerFile(*layer(1), key);
    const Bytes wrongKey = *storage::encodeLayerFile(*layer(1), key + "x");
    const Bytes notPng = *EncryptStringSample::StringCipher::Encrypt(Bytes(300, 9), key);
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, Bytes>> files;  // made into a zip; empty: raw archive below
        Bytes raw;
    };
    const std::vector<Case> cases = {
        {"Gap_local", {{"layer0.dat", good}, {"layer2.dat", good}}, {}},
        {"Key_local", {{"layer0.dat", wrongKey}}, {}},
        {"Png_local", {{"layer0.dat", notPng}}, {}},
        {"Noise_local", {}, Bytes(64, 0x33)},
        {"Empty_local", {{"readme.txt", {1}}}, {}},
    };
    for (const auto& c : cases) {
        if (!c.files.empty()) makeLivery(c.name, c.files);
        else writeFile(saves() / c.name / "layers.zip", c.raw);
    }
    fs::create_directories(saves() / "Missing_local");  // no archive at all
    // Entries that would land outside the livery folder.
    {
        fs::create_directories(saves() / "Sly_local");
        int err = 0;
        zip_t* z = zip_open((saves() / "Sly_local" / "layers.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        zip_file_add(z, "layers/layer0.dat", zip_source_buffer(z, good.data(), good.size(), 0), 0);
        zip_file_add(z, "../../escape.dat", zip_source_buffer(z, good.data(), good.size(), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    // A link "layers" beside a layer below it: a tool that extracts it writes through the link.
    {
        fs::create_directories(saves() / "Link_local");
        int err = 0;
        zip_t* z = zip_open((saves() / "Link_local" / "layers.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        static const std::string target = "../Other_local/layers";
        const zip_int64_t link = zip_file_add(z, "layers", zip_source_buffer(z, target.data(), target.size(), 0), 0);
        ASSERT_GE(link, 0);
        ASSERT_EQ(zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(link), 0, ZIP_OPSYS_UNIX,
                                                   static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16), 0);
        zip_file_add(z, "layers/layer0.dat", zip_source_buffer(z, good.data(), good.size(), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }

    for (const std::string name : {"Gap_local", "Key_local", "Png_local", "Noise_local", "Empty_local",
                                   "Missing_local", "Sly_local", "Link_local"}) {
        for (const bool emptied : {false, true}) {
            // Loading over the current work keeps it; loading into an emptied stack leaves one layer.
            if (emptied) lm->deleteAllLayer();
            else paint({5, 6});
            loadFailures.clear();
            banner->text.clear();
            (void)handler->decompressLayers((saves() / name).string(), "A320", "1");
            waitForLoad();
            EXPECT_EQ(loadFailures.size(), 1u) << name;
            const std::vector<int> expected = emptied ? std::vector<int>{0} : std::vector<int>{5, 6};
            EXPECT_EQ(stackTags(), expected) << name;
            expectBanner(emptied ? "Feedbacks/LoadFailed" : "Feedbacks/LoadFailedKept");
            EXPECT_FALSE(fs::exists(saves() / name / "layers")) << name;
        }
    }
    EXPECT_FALSE(fs::exists(root / "data" / "escape.dat"));
    EXPECT_FALSE(fs::exists(saves() / "escape.dat"));

    // A folder outside "/Saves" is not loaded at all.
    EXPECT_FALSE(handler->decompressLayers((root / "data").string(), "A320", "1").ok());
    EXPECT_FALSE(handler->decompressLayers((saves() / "Gap_local" / ".." / "..").string(), "A320", "1").ok());
    EXPECT_FALSE(fs::exists(saves() / "Missing_local" / "layers"));
}

TEST_F(StorageSaveHandlerTest, AFinishedSaveIsInPlaceEvenWhenNoFrameNoticesIt) {
    paint({1, 2});
    ASSERT_TRUE(save("Blue_local").ok());
    waitForZip();
    // Three layers in place of two, so the archive shows which of the two saves is in place.
    paint({7, 8, 9});
    ASSERT_TRUE(save("Blue_local").ok());
    // The screen goes (quit, or the editor closed) before any frame has seen the worker end.
    rt.destroyImmediate(handler->node());
    EXPECT_TRUE(logged("Waiting for the save of Blue_local to finish"));
    EXPECT_EQ(unzipListing(saves() / "Blue_local" / "layers.zip"),
              (std::vector<std::string>{"layers/layer0.dat", "layers/layer1.dat", "layers/layer2.dat"}));
    EXPECT_TRUE(fs::exists(saves() / "Blue_local" / "A320.png"));
    EXPECT_FALSE(fs::exists(saves() / storage::kWorkFolder));
    handler = rt.createNode("Screen")->addComponent<SaveHandler>();  // for TearDown
}

TEST_F(StorageSaveHandlerTest, TheNextStartFinishesAMarkedCommitAndDropsUnfinishedWork) {
    // Marked with the layer files still beside the archive, or after they were removed (as earlier
    // versions marked it).
    for (const bool filesLeft : {true, false}) {
        SCOPED_TRACE(filesLeft ? "layer files left" : "layer files removed");
        paint({1});
        ASSERT_TRUE(save("Old_local").ok());
        waitForZip();
        const Bytes oldZip = readFile(saves() / "Old_local" / "layers.zip");
        // Work left by a process killed between the mark and the swap, and by one killed earlier.
        auto w = storage::writeLayerFiles(saves(), "Old_local", {layer(5), layer(6)}, key, false);
        ASSERT_TRUE(w.ok());
        const fs::path archive = w->workPath / "layers.zip";
        ASSERT_TRUE((filesLeft ? storage::packLayerFiles(w->finalFilePath, archive)
                               : storage::compressLayerFiles(w->finalFilePath, archive)).ok());
        struct stat st {};
        ASSERT_EQ(::stat(w->workPath.c_str(), &st), 0);
        writeFile(saves() / storage::kWorkFolder / "ready" / "Old_local", [&] {
            const std::string ino = std::to_string(st.st_ino);
            return Bytes(ino.begin(), ino.end());
        }());
        auto half = storage::writeLayerFiles(saves(), "Half_local", {layer(3)}, key, false);
        ASSERT_TRUE(half.ok());
        // A mark whose folder is already swapped out is the old livery: it must not come back.
        writeFile(saves() / storage::kWorkFolder / "ready" / "Gone_local", {'1'});

        EXPECT_EQ(storage::recoverWork(saves()), (std::vector<std::string>{"Old_local"}));
        EXPECT_EQ(unzipListing(saves() / "Old_local" / "layers.zip"),
                  (std::vector<std::string>{"layers/layer0.dat", "layers/layer1.dat"}));
        EXPECT_NE(readFile(saves() / "Old_local" / "layers.zip"), oldZip);
        EXPECT_EQ(listing(saves() / "Old_local"), (std::vector<std::string>{"layers.zip"}));
        EXPECT_FALSE(fs::exists(saves() / "Half_local"));
        EXPECT_FALSE(fs::exists(saves() / "Gone_local"));
        EXPECT_FALSE(fs::exists(saves() / storage::kWorkFolder));
    }
}

// Four requests are made with no frame in between: save A, save B, load A, save A. They must run
// in that order, each save with the layers of its own moment, or the load would read the wrong
// version of A.
TEST_F(StorageSaveHandlerTest, RequestsInOneFrameRunOneAfterTheOther) {
    paint({1, 2});
    ASSERT_TRUE(save("A_local").ok());
    paint({3});
    ASSERT_TRUE(save("B_local").ok());
    ASSERT_TRUE(handler->decompressLayers((saves() / "A_local").string(), "", "").ok());
    paint({4, 4, 4});
    ASSERT_TRUE(save("A_local").ok());  // after the load, with these pixels
    // The load stands behind two saves, so this wait also covers them; the next one covers the
    // save after it.
    waitForLoad();
    waitForZip();
    EXPECT_EQ(stackTags(), (std::vector<int>{1, 2}));  // the load read the first save of A
    // The last save ran after the load and replaced A's two layers with three.
    EXPECT_EQ(unzipListing(saves() / "A_local" / "layers.zip").size(), 3u);
    EXPECT_EQ(unzipListing(saves() / "B_local" / "layers.zip"), (std::vector<std::string>{"layers/layer0.dat"}));
    for (const char* name : {"A_local", "B_local"}) EXPECT_TRUE(fs::exists(saves() / name / "A320.png")) << name;
    EXPECT_FALSE(fs::exists(saves() / storage::kWorkFolder));
    EXPECT_TRUE(saveFailures.empty());
    EXPECT_TRUE(loadFailures.empty());
}

TEST_F(StorageSaveHandlerTest, TheStoreOutlivesTheEditorAndServesTheNextOne) {
    paint({1, 2});
    ASSERT_TRUE(save("Blue_local").ok());
    // The editor closes (its canvas and rows with it) while its save is being packed; the store
    // belongs to the screen.
    rt.destroyImmediate(lm->planeSprite);
    rt.destroyImmediate(lm->layerPanel);
    rt.destroyImmediate(lm->node());
    waitForZip();
    EXPECT_TRUE(handler->lastSaveError.empty()) << handler->lastSaveError;
    EXPECT_EQ(SaveHandler::Instance, handler);

    // A new editor finds the store as it was and loads the livery.
    eng::Node* editor = rt.createNode("Editor 2");
    // lm has to point to the new manager, because the helpers and TearDown use it.
    lm = editor->addComponent<NewLayerManager>();
    lm->planeSprite = rt.createNode("planeSprite 2");
    lm->layerPanel = rt.createNode("LayerPanel 2");
    editor->addComponent<LiveryStoreLink>()->connect(handler, lm);
    // The new components need a frame to start before a load can fill their stack.
    rt.frame();
    ASSERT_TRUE(handler->decompressLayers((saves() / "Blue_local").string(), "", "").ok());
    waitForLoad();
    EXPECT_EQ(stackTags(), (std::vector<int>{1, 2}));
}

// Limits on size and number are checked before layers are unpacked. Each refusal has to name its
// own rule, leave the stack alone and leave no new file in the livery folder.
TEST_F(StorageSaveHandlerTest, HostileArchivesAreRefusedBeforeTheyCost) {
    // A zip bomb (honest and lying about its size), and three hundred small layers.
    const Bytes zeros(8u << 20, 0);
    // The entries hold pointers, so the bytes have to outlive the call. A failed ASSERT in here
    // leaves only the lambda.
    auto zipOf = [&](const std::string& name, const std::vector<std::pair<std::string, const Bytes*>>& entries) {
        fs::create_directories(saves() / name);
        int err = 0;
        zip_t* z = zip_open((saves() / name / "layers.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        for (const auto& [entry, bytes] : entries)
            zip_file_add(z, entry.c_str(), zip_source_buffer(z, bytes->data(), bytes->size(), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    };
    zipOf("Bomb_local", {{"layers/layer0.dat", &zeros}});
    {
        // A copy of the bomb whose headers are altered: the bytes 0, 4, 0, 0 read as 0x400, which
        // is 1024, while the data still unpacks to 8 MiB. The reader therefore has to count what
        // comes out and not rely on the header.
        Bytes b = readFile(saves() / "Bomb_local" / "layers.zip");
        // Declared sizes (local header +22, central header +24) patched down to 1 KiB.
        auto patch = [&](std::size_t at) { b[at] = 0, b[at + 1] = 4, b[at + 2] = 0, b[at + 3] = 0; };
        // The only entry starts at offset 0, so its local header does too.
        patch(22);
        // Searches backwards from the end record, 22 bytes long without a comment, for the
        // signature of the central header. From that end it is met before the compressed data,
        // which could contain the same four bytes by chance. The test before the decrement ends
        // the loop at 0 although the index is unsigned.
        for (std::size_t i = b.size() - 22; i-- > 0;)
            if (b[i] == 'P' && b[i + 1] == 'K' && b[i + 2] == 1 && b[i + 3] == 2) {
                patch(i + 24);
                break;
            }
        writeFile(saves() / "Liar_local" / "layers.zip", b);
    }
    // 300 entries of 64 bytes come to 19,200 bytes, far from a limit on size, so it must be their
    // number that is refused.
    const Bytes small(64, 1);
    std::vector<std::pair<std::string, const Bytes*>> many;
    for (int i = 0; i < 300; ++i) many.push_back({"layers/" + storage::layerFileName(i), &small});
    zipOf("Many_local", many);

    for (const auto& [name, says] : std::vector<std::pair<std::string, std::string>>{
             {"Bomb_local", "unpacks to"}, {"Liar_local", "more than it declares"}, {"Many_local", "300 layers"}}) {
        paint({5, 6});
        // Taken before the load; the same listing afterwards shows that nothing unpacked was left
        // behind.
        const auto before = listing(saves() / name);
        loadFailures.clear();
        (void)handler->decompressLayers((saves() / name).string(), "", "");
        waitForLoad();
        ASSERT_EQ(loadFailures.size(), 1u) << name;
        EXPECT_NE(loadFailures[0].find(says), std::string::npos) << loadFailures[0];
        EXPECT_EQ(stackTags(), (std::vector<int>{5, 6})) << name;
        EXPECT_EQ(listing(saves() / name), before) << name;
    }
}

// A request to quit while a save is running is held back and carried out when the save is done,
// without the user asking again. The message appears once, however often quitting is requested
// meanwhile.
TEST_F(StorageSaveHandlerTest, QuittingDuringASaveWaitsForItAndSaysSo) {
    std::vector<std::string> said;
    handler->onFeedback.add(this, "test", [&said](const std::string& term) { said.push_back(term); });
    rt.frame();  // the store opens
    paint({1, 2});
    ASSERT_TRUE(save("Quit_local").ok());
    rt.requestUserQuit();
    EXPECT_FALSE(rt.quitRequested());
    rt.requestUserQuit();  // asked twice, told once
    EXPECT_EQ(std::count(said.begin(), said.end(), SaveHandler::finishingSaveTerm), 1);
    waitForZip();
    // A further frame after the save has ended, so that the held request can go through.
    rt.frame();
    EXPECT_TRUE(rt.quitRequested());
    EXPECT_TRUE(fs::exists(saves() / "Quit_local" / "layers.zip"));
    // The listener writes to a local variable, so it has to go before the test returns; the store
    // lives until TearDown.
    handler->onFeedback.removeAll(this);
}
