// What the folders below "/Saves" make of the saved-livery list: names, aircraft, local or
// template, and the cards left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "storage/SaveDataPreview.h"

namespace fs = std::filesystem;

// AircraftNameChecker matches the stored name exactly, case included: "B737-800" loses its B while
// "b737-800" comes back as it went in. A name without a rule, such as "A320" or the empty string,
// passes through unchanged.
TEST(SavedList, StoredAircraftNamesBecomeTheCataloguesNames) {
    const std::pair<const char*, const char*> rows[] = {
        {"B737-800", "737-800"},   {"B707-320C", "707-320C"},  {"B787-9", "787-9"},
        {"ATR72-600", "72-600"},   {"ATR42-500F", "42-500F"},  {"B737-8MAX", "737-MAX8"},
        {"B737-9MAX", "737-MAX9"}, {"B747-8i", "747-8I"},      {"CS100R", "A220-100-R"},
        {"Caravelle", "Caravelle 12"}, {"TU-214-220", "T-214-220"}, {"b737-800", "b737-800"},
        {"A320", "A320"},          {"", ""}};
    for (const auto& [stored, shown] : rows) EXPECT_EQ(SaveDataPreview::AircraftNameChecker(stored), shown) << stored;
}

// resolveSavedCard splits the folder name and looks the stored aircraft up in the catalogue it is
// given. A trailing "_local" is cut once, at the end, so "my_local_x_local" keeps "my_local_x". In
// a template's folder the last part is the cloud ID, 17 in "Blue_cloud_B737-800_17".
TEST(SavedList, AFolderAndItsPictureMakeACardOrNone) {
    const std::vector<storage::CatalogueModel> builtIn = {{"A320", "Airbus", 1, false}, {"A320neo", "Airbus", 2, false}};
    std::vector<storage::CatalogueModel> online = builtIn;
    online.push_back({"737-800", "Boeing", 12, true});
    // Two nearly equal names show the order of the lookup. The stored "B737-800" is first renamed
    // to "737-800" and finds id 12; "b737-800" has no rename rule, so it matches this row
    // regardless of case and finds id 13.
    online.push_back({"B737-800", "Boeing", 13, true});
    online.push_back({"A320neo", "Airbus", 22, true});
    const struct {
        const char* folder;
        const char* stored;
        bool online;
        bool keep;
        const char* livery;
        const char* plane;
        const char* cloudID;
        int id;
    } cases[] = {
        {"Blue_local", "A320", false, true, "Blue", "A320", "0", 1},
        {"Blue_cloud_B737-800_17", "B737-800", true, true, "Blue", "737-800", "17", 12},
        {"Blue_cloud_B737-800_17", "B737-800", false, false, "", "", "", 0},  // no server model
        {"_local", "A320", false, true, "Custom Livery", "A320", "0", 1},
        {"Mine_local", "b737-800", true, true, "Mine", "B737-800", "0", 13},
        {"my_local_x_local", "A320", false, true, "my_local_x", "A320", "0", 1},
        {"Blue_cloud", "A320", true, false, "", "", "", 0},       // too few parts for a template
        {"Odd_local", "Concorde", true, false, "", "", "", 0},    // not in the catalogue
        {"Both_local", "A320NEO", true, true, "Both", "A320neo", "0", 22},  // in both lists: the server's
    };
    for (const auto& c : cases) {
        const auto card = storage::resolveSavedCard(c.folder, c.stored, c.online ? online : builtIn);
        SCOPED_TRACE(std::string(c.folder) + " / " + c.stored);
        EXPECT_EQ(card.keep, c.keep) << card.why;
        // A card left out has no livery, plane or model worth comparing; only its reason is
        // printed, and that when the keep flag is wrong.
        if (!c.keep) continue;
        EXPECT_EQ(card.liveryName, c.livery);
        EXPECT_EQ(card.planeName, c.plane);
        EXPECT_EQ(card.cloudID, c.cloudID);
        // The cloud ID "0" stands for a local livery, so the flag and the ID have to agree.
        EXPECT_EQ(card.isLocal, std::string(c.cloudID) == "0");
        // The model is an index into the list passed in. A negative one would turn into a huge
        // number in the cast below, so the test has to stop here.
        ASSERT_GE(card.model, 0);
        EXPECT_EQ((c.online ? online : builtIn)[static_cast<std::size_t>(card.model)].id, c.id);
    }
}

TEST(SavedList, EveryPictureOfEveryFolderIsFoundAndDecodedOffTheMainThread) {
    char tmpl[] = "/tmp/dapple-savedlist-XXXXXX";
    // mkdtemp fills in the X characters in place, which is why the path is a writable array and
    // can be used as the folder's name from here on.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path saves = fs::path(tmpl) / "Saves";
    auto picture = eng::Texture::create(4, 2);
    // One marked pixel away from the centre lines: a picture decoded upside down or mirrored would
    // have it somewhere else, and the check of green 20 at (1, 1) would fail.
    picture->setPixel32(1, 1, {10, 20, 30, 255});
    auto png = eng::encodePng(*picture);
    ASSERT_TRUE(png.ok());
    // An invalid file still has a picture's name, so the scan lists it and only the decoding can
    // turn it down.
    auto put = [&](const fs::path& file, bool valid = true) {
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        if (valid) out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        else out << "not a picture";
    };
    put(saves / "Blue_local" / "A320.png");
    put(saves / "Blue_local" / "A320neo.png");  // two pictures, two cards
    // A template's picture says nothing about the aircraft; the scan takes "B737-800" from the
    // folder name. For a local livery the file name gives it, so one folder can yield several
    // cards.
    put(saves / "Green_cloud_B737-800_17" / "preview.png");
    put(saves / "_local" / "A320.png", false);  // found, but its picture cannot be read
    fs::create_directories(saves / "Empty_local");
    fs::create_directories(saves / ".work" / "new" / "X_local");
    // A livery still being written lies under the work folder with a valid picture. It must show
    // up neither as a card nor in the list of local folders.
    put(saves / ".work" / "new" / "X_local" / "A320.png");
    std::ofstream(saves / "stray.png") << "a file, not a folder";
    // Enough pictures for the decoding to share them between threads.
    for (int i = 0; i < 8; ++i) put(saves / ("Extra_cloud_A320_" + std::to_string(i)) / "preview.png");

    std::vector<std::string> local;
    auto found = storage::scanSavedLiveries(saves, &local);
    // Directory iteration has no fixed order, so both results are sorted before they are compared.
    // Empty_local is in this list although it has no picture and hence no card.
    std::sort(local.begin(), local.end());
    EXPECT_EQ(local, (std::vector<std::string>{"Blue_local", "Empty_local", "_local"}));
    std::vector<std::string> seen;
    for (const auto& p : found)
        if (p.folderName.rfind("Extra_", 0) != 0) seen.push_back(p.folderName + "/" + p.planeName);
    // Four named pictures and eight extra ones make twelve; anything found in the work folder or
    // the stray file would raise the count.
    EXPECT_EQ(found.size(), seen.size() + 8);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Blue_local/A320", "Blue_local/A320neo", "Green_cloud_B737-800_17/B737-800",
                                              "_local/A320"}));
    // Decoding fills in the plane of each entry in place. An unreadable picture leaves its plane
    // null and keeps its entry, so the others are not affected.
    storage::decodeSavedPreviews(found, 4, 2);
    for (const auto& p : found) {
        if (p.folderName == "_local") {
            EXPECT_EQ(p.plane, nullptr);
            continue;
        }
        ASSERT_NE(p.plane, nullptr) << p.folderName;
        EXPECT_EQ(p.plane->width(), 4);
        EXPECT_EQ(p.plane->getPixel32(1, 1).g, 20);
    }
    // The error_code form does not throw, so a cleanup that fails cannot fail the test.
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}

TEST(SavedList, TheMasksAlphaIsItsGreyAndThePreviewTakesTheTemplatesAlpha) {
    // Grey mean: each alpha becomes the mean of red, green and blue; the colours stay.
    auto mask = eng::Texture::create(3, 1, {{76, 153, 230, 255}, {0, 0, 0, 255}, {255, 255, 255, 0}});
    // (76 + 153 + 230) / 3 = 153. The alpha that was there has no influence: the white pixel goes
    // from 0 to 255, the black one from 255 to 0.
    SaveDataPreview::SetAlphaFromGrayScale(*mask);
    EXPECT_EQ(mask->pixels32()[0], (eng::Colour32{76, 153, 230, 153}));
    EXPECT_EQ(mask->pixels32()[1].a, 0);
    EXPECT_EQ(mask->pixels32()[2].a, 255);

    // The template's alpha at the preview's size: each pixel the mean of the part it covers.
    struct Case {
        int tw, th;
        std::vector<std::uint8_t> alpha;  // the template's, row 0 at the bottom
        int pw, ph;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {4, 1, {0, 10, 200, 255}, 4, 1, {0, 10, 200, 255}},          // same size: copied
        {4, 2, {0, 10, 200, 255, 20, 30, 0, 255}, 2, 1, {15, 178}},  // halved both ways
        {3, 1, {90, 0, 255}, 2, 1, {90, 128}},                       // uneven: 1 and 2 pixels
        {2, 1, {40, 200}, 4, 1, {40, 40, 200, 200}},                 // larger preview
    };
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tw) + "x" + std::to_string(c.th) + " -> " + std::to_string(c.pw));
        std::vector<eng::Colour32> px;
        // The colours differ from the alphas in the table, so reading the wrong channel would be
        // noticed.
        for (std::uint8_t a : c.alpha) px.push_back({9, 8, 7, a});
        auto image = eng::Texture::create(c.tw, c.th, px);
        // Halved both ways, the first pixel is (0 + 10 + 20 + 30) / 4 = 15 and the second (200 +
        // 255 + 0 + 255) / 4 = 177.5, rounded up to 178. In the uneven case the second pixel
        // covers 0 and 255 and becomes 128. Enlarging repeats pixels without blending them.
        EXPECT_EQ(storage::alphaAtSize(*image, c.pw, c.ph), c.expected);

        // Cut by the worker while it decodes, when the picture's shape is known before.
        {
            char tmpl[] = "/tmp/dapple-shape-XXXXXX";
            ASSERT_NE(::mkdtemp(tmpl), nullptr);
            storage::SavedPreview p;
            p.pictureFile = fs::path(tmpl) / "A320.png";
            // The picture on disk is fully opaque, so an alpha below 255 after decoding can only
            // come from the shape.
            auto opaque = eng::Texture::create(c.pw, c.ph, std::vector<eng::Colour32>(c.expected.size(), {50, 60, 70, 255}));
            ASSERT_TRUE(eng::savePngFile(*opaque, p.pictureFile).ok());
            p.shape = image;
            // The list holds a copy of the entry, so the results are read from list[0] and not
            // from p.
            std::vector<storage::SavedPreview> list{p};
            storage::decodeSavedPreviews(list, c.pw, c.ph);
            ASSERT_NE(list[0].plane, nullptr);
            // The entry remembers which image it was cut with, compared here as a pointer to the
            // same texture.
            EXPECT_EQ(list[0].shapedBy, image);
            for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(list[0].plane->pixels32()[i].a, c.expected[i]) << i;
            std::error_code ec;
            fs::remove_all(tmpl, ec);
        }

        // A card of a model whose images are known has its preview cut at Init; without a mask
        // the preview stays as it was.
        for (bool withMask : {true, false}) {
            eng::Node* n = rt.createNode("Card");
            auto* card = n->addComponent<SaveDataPreview>();
            card->liveryName = "Blue_local";
            card->planeName = "A320";
            card->plane = eng::Texture::create(c.pw, c.ph,
                                               std::vector<eng::Colour32>(c.expected.size(), {50, 60, 70, 255}));
            storage::CatalogueModel model{"A320", "Airbus", 3, false};
            model.image = image;
            // Here it is the presence of a mask that decides whether the preview is cut; the
            // alphas expected below come from the model's image.
            if (withMask) model.mask = eng::Texture::create(c.tw, c.th);
            ASSERT_TRUE(card->Init({model}));
            for (std::size_t i = 0; i < c.expected.size(); ++i) {
                const eng::Colour32 p = card->plane->pixels32()[i];
                EXPECT_EQ(p.a, withMask ? c.expected[i] : 255) << i;
                // Red stays 50 with and without a mask: cutting changes the alpha alone.
                EXPECT_EQ(p.r, 50);
            }
        }
    }
}
