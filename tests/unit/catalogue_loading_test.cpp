// Catalogue loading without a server: pictures from outside checked before they cost, the built-in
// catalogue behind the progress panel, the hand-off of a chosen card to the editor.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/AircraftToEdit.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/AuthFinder.h"
#include "catalogue/PictureDownload.h"
#include "http_fixture_server.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/image_codec.h"
#include "platform/image_header.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/label.h"
#include "platform/ui/ui.h"
#include "screens/catalogue_card.h"
#include "server/NewDeepLinkingManager.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Builds the start of a PNG that claims a size and stops there: signature, IHDR length and type,
// then the size, with no pixel data. A check that accepts it has worked from the header alone.
Bytes pngClaiming(std::uint32_t w, std::uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores width, then height, as four bytes each, high byte first: 320 becomes 0, 0, 1, 64.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    // Five bytes describe the pixels, 8 bits a channel with RGBA, and four zeros fill the place of
    // the checksum, which is not calculated.
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

// The frame header holds height before width, two bytes each, the reverse of the PNG order.
// Segment lengths count their own two bytes: the APP0 length of 4 covers them and JF, and 11
// covers them, the depth, the sizes and one colour component.
Bytes jpegClaiming(int w, int h) {
    // SOI, an APP0 segment to skip, then a baseline frame header.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xC0, 0, 11, 8};
    b.insert(b.end(), {static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h),
                       static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w), 1, 1, 0x11, 0});
    return b;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(CataloguePictures, HeadersClaimingTooMuchAreRefusedBeforeDecoding) {
    struct Case {
        const char* what;
        Bytes data;
        bool accepted;
    };
    // Two separate limits are tested. 4096 x 4096 at 4 bytes a pixel is 67108864 bytes, exactly 64
    // MiB, and still passes. 4097 x 10 would decode to about 160 KB, so it is the side limit that
    // refuses it.
    const std::vector<Case> cases = {
        {"a small PNG", pngClaiming(320, 180), true},
        {"a PNG of 4096 x 4096 (64 MiB decoded)", pngClaiming(4096, 4096), true},
        {"a PNG wider than 4096", pngClaiming(4097, 10), false},
        {"a JPEG claiming 16384 x 16384", jpegClaiming(16384, 16384), false},
        {"a JPEG of 900 x 260", jpegClaiming(900, 260), true},
        {"neither", Bytes{'G', 'I', 'F', '8', '9', 'a'}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkImageBounds(c.data, catalogue::kMaxPictureSide, catalogue::kMaxPictureDecodedBytes).ok(),
                  c.accepted)
            << c.what;
    }
    auto h = readImageHeader(jpegClaiming(900, 260));
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h->width, 900);
    EXPECT_EQ(h->height, 260);
}

TEST(CataloguePictures, DownloadsAreBoundedAndChecked) {
    auto small = Texture::create(4, 3);
    small->fill({10, 20, 30, 255});
    const std::string png = text(*encodePng(*small));
    // The handler keeps a reference to png, so png has to be declared before the server and
    // outlive it. The space after each path makes the match exact.
    FixtureServer server([&](const std::string& raw) {
        FixtureReply r;
        if (raw.find("GET /good ") == 0) r.bytes = httpReply(200, png);
        else if (raw.find("GET /huge-header ") == 0) r.bytes = httpReply(200, text(pngClaiming(20000, 20000)));
        else if (raw.find("GET /huge-body ") == 0) {
            // Announces 70 MiB and keeps the connection open: the client must give up on the announcement.
            r.bytes = "HTTP/1.1 200 X\r\nContent-Length: 73400320\r\n\r\n" + png;
            r.holdAfter = true;
        } else r.bytes = httpReply(404, "missing");
        return r;
    });
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    HttpClient::install(rt);
    Node* n = rt.createNode("Owner");
    auto* owner = n->addComponent<Component>();
    using O = catalogue::PictureResult::Outcome;
    const std::vector<std::pair<std::string, O>> cases = {
        // The held-open answer last: the fixture serves one connection at a time.
        {"/good", O::Ok}, {"/huge-header", O::Refused}, {"/missing", O::Failed}, {"/huge-body", O::Refused}};
    for (const auto& [path, expected] : cases) {
        // The task and this loop share the result. Each case gets a new one, so done() cannot be
        // left true from the case before.
        auto result = std::make_shared<catalogue::PictureResult>();
        owner->startTask(catalogue::downloadPicture(rt, server.url(path), "origin", result));
        // Frames advance the manual clock at once, but the answer comes over a real connection,
        // hence the 1 ms sleep. The limit of 3000 rounds gives a case at least 3 seconds.
        for (int i = 0; i < 3000 && !result->done(); ++i) {
            rt.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(result->outcome, expected) << path << ": " << result->reason;
        if (expected == O::Ok) {
            ASSERT_TRUE(result->picture);
            EXPECT_EQ(result->picture->width(), 4);
        }
    }
    // Released after the loop, because /huge-body must be refused while its connection is still
    // held open.
    server.release();
    bool askedWithOrigin = false;
    for (const auto& raw : server.requests())
        if (raw.find("Access-Control-Allow-Origin: origin") != std::string::npos) askedWithOrigin = true;
    EXPECT_TRUE(askedWithOrigin);
}

TEST(CataloguePictures, MaskAlphaIsTheMeanOfItsColours) {
    auto mask = Texture::create(1, 1);
    // (76 + 153 + 230) / 3 is exactly 153, so no rounding is involved, and the alpha of 255 it
    // starts with differs from the result.
    mask->mutablePixels32()[0] = {76, 153, 230, 255};  // about (0.3, 0.6, 0.9, 1.0)
    alphaFromColourMean(*mask);
    EXPECT_EQ(mask->pixels32()[0].a, 153);  // 0.6
    EXPECT_EQ(mask->pixels32()[0].r, 76);
}

namespace {

// Sets up a loader that has to do without a network, with a progress panel and the card template
// of the screens. The constructor runs no frame, so a test can still change the loader before
// loading begins, as the livery store test does with storeReady.
struct OfflineCatalogue {
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    std::shared_ptr<Localisation> loc = std::make_shared<Localisation>();
    AircraftsDataResumeLoader* loader = nullptr;
    AircraftToEdit* toEdit = nullptr;
    eng::Node* panel = nullptr;
    int disclaimers = 0;
    std::vector<int> percents;

    OfflineCatalogue() {
        // Offline whatever an earlier test in this process left in the boot's process-wide flags.
        NewDeepLinkingManager::IsConnectedToInternet = false;
        NewDeepLinkingManager::_isCorvaneInstalled = false;
        const fs::path assets = Paths::findAssetDir();
        EXPECT_TRUE(loc->loadDirectory(assets / "localisation"));
        rt.platform().set<Localisation>(loc);
        Node* root = rt.createNode("UI Root");
        root->addComponent<UIRoot>();
        Node* screen = root->addChild("Main");
        toEdit = screen->addComponent<AircraftToEdit>();
        auto* auth = screen->addComponent<AuthFinder>();
        loader = screen->addComponent<AircraftsDataResumeLoader>();
        loader->authFinder = auth;
        loader->assetDir = assets;
        for (int id = 1; id <= 15; ++id) loader->ids.push_back(id);
        Node* grid = screen->addChild("Grid");
        grid->addComponent<Widget>()->size = {1300, 560};
        loader->aircraftGrid = grid->addComponent<UIGrid>();
        loader->cardTemplate = [](Node* parent) { return screens::makeCatalogueCard(parent); };
        panel = screen->addChild("Loading");
        loader->panelLoading = panel;
        loader->loadingText = panel->addChild("Percent")->addComponent<Label>();
        loader->bottomText = panel->addChild("Hint")->addComponent<Label>();
        // The callback keeps this, so the fixture must stay where it was built and not be copied
        // or moved.
        loader->disclaimerDisplay = [this] { ++disclaimers; };
    }
};

}  // namespace

TEST(CatalogueLoading, OfflineStartShowsTheBuiltInCatalogueThenTheTermsNotice) {
    OfflineCatalogue c;
    for (int i = 0; i < 5; ++i) c.rt.frame();
    // The flag is static and may be true from an earlier test in the same process, so this also
    // shows that a new load starts with it cleared.
    EXPECT_FALSE(AircraftsDataResumeLoader::isLoadingDone);
    EXPECT_FALSE(AircraftToEdit::isLoadingDone());  // the catalogue's own flag, not just an aircraft
    for (int i = 0; i < 30 && !AircraftsDataResumeLoader::isLoadingDone; ++i) c.rt.frame();
    ASSERT_TRUE(AircraftsDataResumeLoader::isLoadingDone);
    EXPECT_EQ(c.loader->planes.size(), 15u);
    EXPECT_EQ(c.loader->loadingText->text, "100%");
    EXPECT_TRUE(c.panel->activeSelf());
    EXPECT_TRUE(c.loader->_onOff);  // no owned models offline: the all-planes view
    for (int i = 0; i < 50; ++i) c.rt.frame();  // 0.83 s
    EXPECT_FALSE(c.panel->activeSelf());
    EXPECT_EQ(c.disclaimers, 0);
    for (int i = 0; i < 60; ++i) c.rt.frame();
    EXPECT_EQ(c.disclaimers, 1);

    // Every card is shown, named and pictured; classics are marked.
    int classics = 0;
    for (auto* card : c.loader->planes) {
        EXPECT_TRUE(card->shown());
        EXPECT_FALSE(card->planeName.empty());
        EXPECT_NE(card->rangeType, "");
        EXPECT_TRUE(card->AircraftPreview());
        classics += card->classic;
    }
    EXPECT_GE(classics, 1);

    // Choosing a card hands its template images to the editor.
    AircraftDataPreview* chosen = c.loader->planes[3];
    chosen->Selected();
    EXPECT_EQ(c.toEdit->aircraftId, chosen->aircraftId);
    EXPECT_EQ(c.toEdit->aircraftName, chosen->planeName);
    EXPECT_EQ(c.toEdit->GetAircraftImage(), chosen->AircraftImage());
    EXPECT_EQ(c.toEdit->GetAircraftMask(), chosen->AircraftMask());
    EXPECT_TRUE(AircraftToEdit::isLoadingDone());
    EXPECT_EQ(c.loader->selectedPlane, chosen->node());
}

TEST(CatalogueLoading, BuiltInRecordsAreRenamedAndHintsFollowTheProgress) {
    OfflineCatalogue c;
    Node* n = c.rt.createNode("Card");
    auto* card = n->addComponent<AircraftDataPreview>();
    AircraftData legacy;
    // The record carries an older name and maker; Init turns CS300 from Bombardier into A220-300
    // from Airbus.
    legacy.id = 99;
    legacy.data = R"({"name":"CS300","rangeType":"XX","brand":"Bombardier","year":2016,"classic":false,"aircraftId":99})";
    card->Init(legacy);
    EXPECT_EQ(card->planeName, "A220-300");
    EXPECT_EQ(card->brand, "Airbus");
    EXPECT_EQ(card->rangeType, "");  // an unknown haul code has no label

    // The first number is the percentage, the second a position. 34 and 35 sit on either side of
    // the first change of hint. At 85 percent the position decides: 79 still gives Text2, and 85
    // gives Text3.
    const std::vector<std::tuple<int, int, const char*>> hints = {
        {0, 0, "UI/MainMenu/Loading/Text1"},   {34, 50, "UI/MainMenu/Loading/Text1"},
        {35, 10, "UI/MainMenu/Loading/Text2"}, {85, 79, "UI/MainMenu/Loading/Text2"},
        {85, 85, "UI/MainMenu/Loading/Text3"}, {95, 95, "UI/MainMenu/Loading/Text4"},
    };
    for (const auto& [percent, pos, term] : hints) {
        c.loader->SetLoading(percent, pos);
        EXPECT_EQ(c.loader->bottomText->term, term) << percent << " " << pos;
    }
    // A marker that is none of the hint terms, so it survives only if SetLoading leaves the label
    // alone.
    c.loader->bottomText->setTerm("kept");
    c.loader->SetLoading(85, 95);  // no rule matches: the hint stays
    EXPECT_EQ(c.loader->bottomText->term, "kept");
}

TEST(CatalogueLoading, EndsOnlyOnceTheLiveryStoreIsOpen) {
    OfflineCatalogue c;
    bool storeOpen = false;
    c.loader->storeReady = [&storeOpen] { return storeOpen; };
    // The offline start test allows at most 35 frames for loading to finish, so after 60 it is the
    // closed store that holds it back.
    for (int i = 0; i < 60; ++i) c.rt.frame();
    EXPECT_FALSE(AircraftsDataResumeLoader::isLoadingDone);
    EXPECT_TRUE(c.panel->activeSelf());
    storeOpen = true;
    for (int i = 0; i < 5 && !AircraftsDataResumeLoader::isLoadingDone; ++i) c.rt.frame();
    EXPECT_TRUE(AircraftsDataResumeLoader::isLoadingDone);
}

// French haul types run long: the name gives way instead of running under the haul type.
TEST(CatalogueCard, NameAndHaulTypeShareTheirRow) {
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    rt.setScreenSize({1024, 768});
    Node* root = rt.createNode("UI Root");
    root->addComponent<UIRoot>();
    struct Case {
        const char *name, *haul;
        bool shrinks;
    };
    // Q400 with a short haul type is the counter-case: its name must not drop below size 18, so
    // shrinking every name would fail.
    for (const Case& c : {Case{"ATR 72-600", "Court-courrier", true}, Case{"A350-900XWB", "Moyen-courrier", true},
                          Case{"Q400", "Short haul", false}}) {
        auto* card = screens::makeCatalogueCard(root);
        card->planeName = c.name;
        card->rangeType = c.haul;
        card->showData();
        // showData() has to lay out the row by itself, as no frame runs before the measurement.
        // The two widths together must stay strictly below the row width, so some room is left
        // over.
        const float used = card->aircraftName->printedSize().x + card->aircraftRangeType->printedSize().x;
        EXPECT_LT(used, card->nameRowWidth) << c.name << " / " << c.haul;
        EXPECT_EQ(card->aircraftName->effectiveFontSize() < 18, c.shrinks) << c.name;
    }
}
