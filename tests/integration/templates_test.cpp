// Cloud templates against devserver over TLS: the list fetched while the main screen loads, save
// new and update with their hashes checked by the server, the download into "/Saves", the limit,
// delete, a refused token then its refresh, and what the app does with unsafe or failing answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/AircraftDataPreview.h"
#include "catalogue/AircraftToEdit.h"
#include "catalogue/AuthFinder.h"
#include "platform/image_codec.h"
#include "platform/ui/label.h"
#include "main_screen_fixture.h"
#include "screens/main_saved_liveries.h"
#include "storage/LiveryFiles.h"
#include "storage/SaveDataPreview.h"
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

// A template on the list: opening its card fetches the aircraft's template images itself and cuts
// the preview to the aircraft; deleting the card removes the folder and the template on the
// server, whose list then no longer has it. A delete the server refuses is said.
TEST_F(Templates, ATemplateCardOpensWithItsImagesAndItsDeleteReachesTheServer) {
    start("list");
    deleteAll();
    auto* screen = MainScreen::find(c->rt);
    ASSERT_NE(screen, nullptr);
    auto* list = screen->node()->getComponent<SavedLiveryList>();
    ASSERT_NE(list, nullptr);
    const AircraftDataPreview* model = screen->loader->planes[2];
    ASSERT_TRUE(model->onlineData);
    ASSERT_FALSE(model->AircraftImage());  // the catalogue card has not fetched its images
    const std::string aircraft = model->planeName;
    ASSERT_TRUE(cloudSave("Blue", false, aircraft));
    ASSERT_TRUE(cloudSave("Red", false, aircraft));
    fetch();
    const TEMPLATE::Template* blue = named("Blue_cloud_" + aircraft);
    ASSERT_NE(blue, nullptr);
    const std::string id = std::to_string(blue->id);
    const fs::path folder = saves() / ("Blue_cloud_" + aircraft + "_" + id);
    ASSERT_TRUE(fs::exists(folder / "layers.zip"));
    // The preview as a save renders it: opaque, the background around the aircraft included.
    auto preview = eng::Texture::create(900, 260, std::vector<eng::Colour32>(900 * 260, {30, 60, 90, 255}));
    ASSERT_TRUE(eng::savePngFile(*preview, folder / "preview.png").ok());

    list->yourLivery();
    list->LoadPreviews();
    ASSERT_TRUE(c->until([&] { return list->built(); }));
    SaveDataPreview* card = nullptr;
    for (SaveDataPreview* d : list->cards())
        if (d->cloudID == id) card = d;
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isLocal);
    EXPECT_EQ(card->liveryName, "Blue");
    ASSERT_NE(card->plane, nullptr);

    // A tap: the card fetches the images itself, once, and hands them over.
    const std::string maskPath = "/content/AircraftFullData/" + std::to_string(model->aircraftId) + "/mask.png";
    const int masks = Devserver::count(maskPath);
    card->Selected();
    card->Selected();  // tapped again while they arrive
    ASSERT_TRUE(c->until([&] { return card->aircraftDownloaded && list->selected() == card; }));
    EXPECT_EQ(Devserver::count(maskPath), masks + 1);
    ASSERT_NE(card->AircraftImage(), nullptr);
    ASSERT_NE(card->AircraftMask(), nullptr);
    EXPECT_EQ(AircraftToEdit::instance->GetAircraftImage(), card->AircraftImage());
    EXPECT_EQ(AircraftToEdit::instance->GetAircraftMask(), card->AircraftMask());
    EXPECT_EQ(AircraftToEdit::instance->aircraftId, model->aircraftId);
    EXPECT_EQ(AircraftToEdit::instance->aircraftName, model->planeName);
    for (const eng::Colour32& p : card->AircraftMask()->pixels32())
        ASSERT_NEAR(p.a, (p.r + p.g + p.b) / 3.0, 1.0);
    // The preview now has the template image's alpha: clear around the aircraft, opaque on it.
    const auto alpha = storage::alphaAtSize(*card->AircraftImage(), card->plane->width(), card->plane->height());
    int clear = 0, solid = 0;
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        ASSERT_EQ(card->plane->pixels32()[i].a, alpha[i]) << i;
        clear += alpha[i] == 0;
        solid += alpha[i] == 255;
    }
    EXPECT_GT(clear, 0);
    EXPECT_GT(solid, 0);

    // Deleted from the list: the folder and the template go.
    auto cardOf = [&](const std::string& templateId) -> SaveDataPreview* {
        for (SaveDataPreview* d : list->cards())
            if (d->cloudID == templateId) return d;
        return nullptr;
    };
    const int before = lists;
    list->SelectSavedAircraft(cardOf(id));
    list->askDelete();
    list->deleteSelectedLivery();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(cardOf(id), nullptr);
    ASSERT_TRUE(c->until([&] { return lists > before; }));  // the list fetched again after the delete
    EXPECT_EQ(Devserver::count("/painter/template/delete/" + id), 1);
    EXPECT_EQ(named("Blue_cloud_" + aircraft), nullptr);
    EXPECT_NE(named("Red_cloud_" + aircraft), nullptr);

    // The server refuses the next delete: the banner says so, the folder is gone all the same.
    const TEMPLATE::Template* red = named("Red_cloud_" + aircraft);
    const std::string redId = std::to_string(red->id);
    ASSERT_NE(cardOf(redId), nullptr);
    ASSERT_TRUE(Devserver::fault("/painter/template/delete/" + redId, "status:500", 1));
    list->SelectSavedAircraft(cardOf(redId));
    list->askDelete();
    list->deleteSelectedLivery();
    const std::string refused = c->rt.platform().get<eng::Localisation>()->get("Feedbacks/TemplateDeleteFailed");
    EXPECT_TRUE(c->until([&] { return screen->banner && screen->banner->text == refused; }));
    EXPECT_FALSE(fs::exists(saves() / ("Red_cloud_" + aircraft + "_" + redId)));
    refreshList();
    EXPECT_NE(named("Red_cloud_" + aircraft), nullptr);  // still on the server
    deleteAll();
}
