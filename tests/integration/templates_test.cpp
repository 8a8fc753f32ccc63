// Cloud templates against devserver over TLS: the list fetched while the main screen loads, save
// new and update with their hashes checked by the server, the download into "/Saves", the limit,
// delete, a refused token then its refresh, and what the app does with unsafe or failing answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/AircraftToEdit.h"
#include "catalogue/AuthFinder.h"
#include "platform/ui/label.h"
#include "main_screen_fixture.h"
#include "storage/LiveryFiles.h"
#include "storage/SaveHandler.h"
#include "storage/TemplatesManager.h"

namespace fs = std::filesystem;

namespace {

std::vector<PainterCodeBase::Item> layers(eng::Colour32 colour) {
    PainterCodeBase::Item item;
    item.texture = eng::Texture::create(900, 260, std::vector<eng::Colour32>(900 * 260, colour));
    return {item};
}

struct Templates : ::testing::Test {
    fs::path data;
    std::unique_ptr<Chain> c;
    SaveHandler* sh = nullptr;
    TemplatesManager* tm = nullptr;
    int lists = 0, limits = 0, saved = 0, failures = 0;

    void start(const std::string& name) {
        ASSERT_TRUE(Devserver::reset());
        data = Devserver::root / ("templates-" + name);
        fs::remove_all(data);
        c = std::make_unique<Chain>(data);
        c->store->SetString("authUser", Devserver::session());
        c->run();
        ASSERT_TRUE(c->loaded()) << AuthFinder::lastFailureTerm;
        sh = SaveHandler::Instance;
        tm = TemplatesManager::Instance;
        ASSERT_NE(sh, nullptr);
        ASSERT_NE(tm, nullptr);
        sh->onTemplatesChanged.add(this, "test", [this] { ++lists; });
        sh->onMaxTemplateReached.add(this, "test", [this](const eng::TexturePtr&) { ++limits; });
        sh->onCloudSaved.add(this, "test", [this] { ++saved; });
        sh->onCloudSaveFailed.add(this, "test", [this](const std::string&) { ++failures; });
    }
    void TearDown() override {
        if (c && sh) {
            sh->onTemplatesChanged.removeAll(this);
            sh->onMaxTemplateReached.removeAll(this);
            sh->onCloudSaved.removeAll(this);
            sh->onCloudSaveFailed.removeAll(this);
        }
        c.reset();
    }

    void refreshList() {
        const int before = lists;
        sh->loadFromCloud(false);
        ASSERT_TRUE(c->until([&] { return lists > before; }));
    }
    void deleteAll() {
        refreshList();
        const auto all = sh->template_.templates;  // each delete replaces the list
        for (const auto& t : all) {
            const int before = lists;
            sh->deleteFromCloud(std::to_string(t.id));
            ASSERT_TRUE(c->until([&] { return lists > before; }));
        }
        ASSERT_TRUE(sh->template_.templates.empty());
    }
    // One cloud save to its end; true when the server took it (the list then follows).
    bool cloudSave(const std::string& name, bool exists = false, const std::string& aircraft = "A320") {
        AircraftToEdit::instance->aircraftName = aircraft;
        const int before = saved, listsBefore = lists;
        sh->saveToCloud(name, layers({200, 30, 30, 255}), exists);
        EXPECT_TRUE(sh->cloudSaveFlag);
        EXPECT_TRUE(c->until([&] { return !sh->cloudSaveFlag && !sh->zipRunning(); }));
        if (saved == before) return false;
        EXPECT_TRUE(c->until([&] { return lists > listsBefore; }));
        return true;
    }
    const TEMPLATE::Template* named(const std::string& name) const {
        for (const auto& t : sh->template_.templates)
            if (t.name == name) return &t;
        return nullptr;
    }
    void fetch() {
        tm->templateDownloaded = false;
        tm->RequestTemplates();
        ASSERT_TRUE(c->until([&] { return tm->templateDownloaded; }));
    }
    fs::path saves() const { return data / "Saves"; }
    bool logged(const std::string& text) const {
        for (const auto& l : c->lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST_F(Templates, SaveUpdateFetchLimitDeleteAndRefresh) {
    start("flow");
    deleteAll();

    // An empty list: the flag comes on the next frame and "/Saves" is left as it was.
    fs::create_directories(saves() / "Mine_local");
    tm->templateDownloaded = false;
    tm->RequestTemplates();
    c->rt.frame();  // the answer arrives a frame after the transfer; the flag a frame after it
    ASSERT_TRUE(c->until([&] { return tm->templateDownloaded; }));
    EXPECT_TRUE(tm->_templatesResult.templates.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(saves()), fs::directory_iterator()), 1);

    // Save new: the server checks the hash over the signing value, "Blue_cloud_A320" and the airline.
    ASSERT_TRUE(cloudSave("Blue"));
    const TEMPLATE::Template* blue = named("Blue_cloud_A320");
    ASSERT_NE(blue, nullptr);
    const int id = blue->id;
    EXPECT_FALSE(fs::exists(saves() / "Blue_cloud"));  // the working folder goes after the upload
    EXPECT_EQ(Devserver::count("/painter/template/save"), 1);

    // Update in place: same id, the update path with that id.
    sh->planeIdInCloud = std::to_string(id);
    ASSERT_TRUE(cloudSave("Blue", true));
    ASSERT_EQ(sh->template_.templates.size(), 1u);
    EXPECT_EQ(sh->template_.templates[0].id, id);
    EXPECT_EQ(Devserver::count("/painter/template/update/" + std::to_string(id)), 1);

    // Fetching replaces the folder name_id with what the server holds.
    const fs::path folder = saves() / ("Blue_cloud_A320_" + std::to_string(id));
    fs::create_directories(folder);
    std::ofstream(folder / "stale.txt") << "old";
    fetch();
    EXPECT_FALSE(fs::exists(folder / "stale.txt"));
    ASSERT_TRUE(fs::exists(folder / "layers.zip"));
    EXPECT_TRUE(fs::exists(folder / "preview.png"));
    auto archive = storage::readLayerArchive(folder / "layers.zip", storage::ArchiveLimits{});
    ASSERT_TRUE(archive.ok()) << archive.error();
    EXPECT_EQ(archive->layers.size(), 1u);

    // A preview that fails to download still counts: the folder holds what arrived.
    ASSERT_TRUE(Devserver::fault("/content/templates/" + std::to_string(id) + "/preview.png", "status:404", 1));
    fetch();
    EXPECT_TRUE(fs::exists(folder / "layers.zip"));
    EXPECT_FALSE(fs::exists(folder / "preview.png"));

    // A refused token: logged, refreshed, the save fails and the next one goes through.
    const int refreshes = Devserver::count("/oauth/v2/token");
    const std::string oldToken = NewDeepLinkingManager::Instance->AuthenticatedUser->access_token;
    ASSERT_TRUE(Devserver::fault("/painter/template/save", "status:401", 1));
    EXPECT_FALSE(cloudSave("Retry"));
    EXPECT_TRUE(logged("invalid Token"));
    EXPECT_EQ(failures, 1);
    ASSERT_TRUE(c->until([&] { return NewDeepLinkingManager::Instance->AuthenticatedUser->access_token != oldToken; }));
    EXPECT_EQ(Devserver::count("/oauth/v2/token"), refreshes + 1);
    EXPECT_TRUE(cloudSave("Retry"));

    // The limit: the server answers 200 with "14001" at templateCountMax; that is no success.
    for (const char* n : {"L1", "L2", "L3"}) ASSERT_TRUE(cloudSave(n)) << n;
    ASSERT_EQ(sh->template_.templates.size(), 5u);
    EXPECT_FALSE(cloudSave("L4"));
    EXPECT_EQ(limits, 1);
    EXPECT_TRUE(logged("Limite de template atteinte"));
    refreshList();
    EXPECT_EQ(sh->template_.templates.size(), 5u);

    // Delete: the list follows.
    sh->deleteFromCloud(std::to_string(id));
    const int before = lists;
    ASSERT_TRUE(c->until([&] { return lists > before; }));
    EXPECT_EQ(named("Blue_cloud_A320"), nullptr);
    EXPECT_EQ(sh->template_.templates.size(), 4u);

    // No token, spent or live, reaches a log line.
    const auto& session = *NewDeepLinkingManager::Instance->AuthenticatedUser;
    for (const auto& line : c->lines) {
        EXPECT_EQ(line.find(session.access_token), std::string::npos) << line;
        EXPECT_EQ(line.find(oldToken), std::string::npos) << line;
        EXPECT_EQ(line.find(*session.refresh_token), std::string::npos) << line;
    }
    deleteAll();
}

TEST_F(Templates, AServerNameThatWouldLeaveSavesIsRefused) {
    start("escape");
    deleteAll();
    // The server keeps whatever name it was sent; the device must not follow it out of "/Saves".
    ASSERT_TRUE(cloudSave("Esc", false, "x/../../../escaped"));
    ASSERT_EQ(sh->template_.templates.size(), 1u);
    fetch();
    EXPECT_TRUE(logged("refused"));
    for (const fs::path& dir : {saves(), data, data.parent_path()})
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find("scaped"), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists(saves() / "Esc_cloud_x"));
    EXPECT_TRUE(tm->templateDownloaded);
    deleteAll();
}

TEST_F(Templates, AFailingListStillCompletesTheMainScreen) {
    ASSERT_TRUE(Devserver::reset());
    ASSERT_TRUE(Devserver::fault("/painter/template/get", "status:500"));
    data = Devserver::root / "templates-failing";
    fs::remove_all(data);
    Chain chain(data);
    chain.store->SetString("authUser", Devserver::session());
    chain.run();
    EXPECT_TRUE(chain.loaded()) << AuthFinder::lastFailureTerm;
    ASSERT_NE(TemplatesManager::Instance, nullptr);
    EXPECT_TRUE(TemplatesManager::Instance->fetchFailed);
    ASSERT_NE(MainScreen::find(chain.rt), nullptr);
    EXPECT_EQ(MainScreen::find(chain.rt)->banner->term, TemplatesManager::fetchFailedTerm);
    ASSERT_TRUE(Devserver::reset());
}
