// The sticker library's web import against devserver over TLS: a picture arrives as a custom
// sticker; one whose header claims too many pixels and one that announces more bytes than a
// download may take are refused, and the address field says the download failed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "devserver_fixture.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "platform/ui/root.h"
#include "stickers/StickerSelector.h"

namespace {

struct ImportRig {
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    StickerSelector* sel = nullptr;
    ImportStickers* importer = nullptr;

    ImportRig() {
        eng::HttpOptions options;
        options.caFile = Devserver::caFile;
        eng::HttpClient::install(rt, options);
        eng::Node* root = rt.createNode("UI Root");
        root->addComponent<eng::UIRoot>();
        eng::Node* panel = root->addChild("Panel");
        sel = panel->addComponent<StickerSelector>();
        eng::Node* grid = panel->addChild("Custom");
        grid->addComponent<eng::Widget>()->size = {500, 400};
        sel->customGrid = grid->addComponent<eng::UIGrid>();
        eng::Node* web = panel->addChild("Web");
        importer = web->addComponent<ImportStickers>();
        importer->selector = sel;
        eng::Node* input = web->addChild("Address");
        input->addComponent<eng::BoxCollider>()->size = {300, 36};
        importer->input = input->addComponent<eng::InputField>();
        importer->input->label = input->addChild("Label")->addComponent<eng::Label>();
        importer->input->characterLimit = 0;
        rt.frame();
    }
    std::vector<StickerToEdit*> thumbnails() {
        std::vector<StickerToEdit*> out;
        for (auto& c : sel->customGrid->node()->children())
            if (auto* e = c->getComponent<StickerToEdit>()) out.push_back(e);
        return out;
    }
    // Frames until the download has ended one way or the other.
    void fetch(const std::string& path) {
        importer->setURL(Devserver::baseUrl + path);
        ASSERT_TRUE(importer->isDownloading);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (importer->isDownloading && std::chrono::steady_clock::now() < end) {
            rt.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(importer->isDownloading) << path;
        rt.frame();
        rt.frame();
    }
};

}  // namespace

TEST(StickerImport, APictureFromTheWebBecomesACustomSticker) {
    ImportRig rig;
    rig.importer->setName("From the web");
    rig.fetch("/content/stickers/sample.png");
    auto entries = rig.thumbnails();
    ASSERT_EQ(entries.size(), 1u);
    const auto& tex = entries[0]->texture;
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 64);
    EXPECT_EQ(tex->height(), 48);
    EXPECT_EQ(tex->getPixel32(10, 10), (eng::Colour32{230, 30, 40, 255}));
    EXPECT_EQ(tex->getPixel32(50, 10).a, 0);
    EXPECT_EQ(rig.sel->fileCount, 0);  // shown until the panel closes, never stored
    EXPECT_EQ(rig.importer->input->value(), Devserver::baseUrl + "/content/stickers/sample.png");
}

TEST(StickerImport, OversizeAndEndlessPicturesAreRefused) {
    ImportRig rig;
    for (const char* path : {"/content/stickers/oversize.png", "/content/stickers/endless.png"}) {
        const auto started = std::chrono::steady_clock::now();
        rig.fetch(path);
        EXPECT_TRUE(rig.thumbnails().empty()) << path;
        EXPECT_EQ(rig.importer->input->value(), "Download failed") << path;
        // The announced size alone ends the transfer: far sooner than 65 MiB would take.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << path;
    }
}
