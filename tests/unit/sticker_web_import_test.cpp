// The sticker library's web import against a server that trickles its picture out, fast enough for
// the low-speed limit and far too slow to end: the download's overall time-out ends it, Cancel ends
// it at once, closing the library ends it too, and an import asked for meanwhile is refused with a
// word in the banner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_fixture_server.h"
#include "platform/config.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "platform/ui/button.h"
#include "platform/ui/grid.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "platform/ui/root.h"
#include "platform/ui/sprite.h"
#include "stickers/StickerSelector.h"

namespace {

// 300 bytes a second of a 1 MB picture: an hour, with the low-speed limit never reached.
FixtureReply trickling(const std::string&) {
    FixtureReply r;
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000000\r\n\r\n";
    r.trickle = std::string(1000000, 'x');
    r.trickleChunk = 30;
    r.trickleEveryMs = 100;
    return r;
}

struct WebImportRig {
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    std::shared_ptr<eng::Config> config = std::make_shared<eng::Config>();
    StickerSelector* sel = nullptr;
    ImportStickers* importer = nullptr;
    std::vector<std::string> banner;

    explicit WebImportRig(double stickerTimeout) {
        config->set("http.downloadTimeout.sticker", stickerTimeout);
        rt.platform().set<eng::Config>(config);
        eng::HttpClient::install(rt);
        eng::Node* root = rt.createNode("UI Root");
        root->addComponent<eng::UIRoot>();
        eng::Node* panel = root->addChild("Panel");
        sel = panel->addComponent<StickerSelector>();
        sel->showError = [this](const std::string& term) { banner.push_back(term); };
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
        importer->pasteButton = web->addChild("Paste")->addComponent<eng::Button>();
        importer->cancelButton = web->addChild("Cancel")->addComponent<eng::Button>();
        importer->statusIcon = web->addChild("Status")->addComponent<eng::Sprite>();
        rt.frame();
    }
    bool running() const { return importer->isDownloading; }
};

}  // namespace

TEST(StickerWebImport, ATricklingDownloadEndsAtItsTimeOutAndASecondImportIsRefusedMeanwhile) {
    FixtureServer slow(trickling);
    WebImportRig rig(1.0);
    rig.importer->setURL(slow.url("/slow.png"));
    ASSERT_TRUE(rig.running());
    ASSERT_TRUE(runFramesUntil(rig.rt, [&] { return !slow.requests().empty(); }));
    EXPECT_TRUE(rig.importer->cancelButton->node()->activeSelf());
    EXPECT_FALSE(rig.importer->pasteButton->node()->activeSelf());

    // Asked again while it runs: refused, said so, and the running download keeps its address.
    rig.importer->setURL(slow.url("/other.png"));
    EXPECT_EQ(rig.banner, std::vector<std::string>{"Feedbacks/ImportRunning"});
    EXPECT_EQ(rig.importer->url, slow.url("/slow.png"));

    // A wall-clock bound far beyond the time-out: the download ends by itself, well before.
    ASSERT_TRUE(runFramesUntil(rig.rt, [&] { return !rig.running(); }, 30)) << "the trickle held the importer";
    EXPECT_EQ(rig.importer->input->value(), "Download failed");
    EXPECT_EQ(rig.banner.back(), "Feedbacks/ImportTimedOut");
    EXPECT_FALSE(rig.importer->cancelButton->node()->activeSelf());
    EXPECT_TRUE(rig.importer->pasteButton->node()->activeSelf());
    EXPECT_EQ(slow.requests().size(), 1u);
}

TEST(StickerWebImport, CancelEndsTheDownloadAndTheNextImportStarts) {
    FixtureServer slow(trickling);
    WebImportRig rig(3600);
    rig.importer->setURL(slow.url("/slow.png"));
    ASSERT_TRUE(runFramesUntil(rig.rt, [&] { return !slow.requests().empty(); }));
    rig.importer->cancel();
    ASSERT_TRUE(runFramesUntil(rig.rt, [&] { return !rig.running(); }, 5));
    EXPECT_EQ(rig.importer->input->value(), slow.url("/slow.png"));  // there for another try
    EXPECT_FALSE(rig.importer->statusIcon->node()->activeSelf());
    EXPECT_FALSE(rig.importer->cancelButton->node()->activeSelf());
    EXPECT_TRUE(rig.banner.empty());

    FixtureServer quick([](const std::string&) { return FixtureReply{httpReply(404, "")}; });
    rig.importer->setURL(quick.url("/next.png"));
    EXPECT_TRUE(rig.running());
    ASSERT_TRUE(runFramesUntil(rig.rt, [&] { return !rig.running(); }));
    EXPECT_EQ(quick.requests().size(), 1u);
    EXPECT_EQ(rig.importer->input->value(), "Download failed");
}

// Closing the library stops the download's task with it; once the importer waited for it for ever.
TEST(StickerWebImport, ClosingTheLibraryDuringADownloadLeavesTheImporterFree) {
    FixtureServer slow(trickling);
    WebImportRig rig(3600);
    rig.importer->setURL(slow.url("/slow.png"));
    ASSERT_TRUE(runFramesUntil(rig.rt, [&] { return !slow.requests().empty(); }));
    auto* client = rig.rt.platform().get<eng::HttpClient>();
    ASSERT_EQ(client->running(), 1u);
    rig.importer->node()->setActive(false);
    rig.rt.frame();
    EXPECT_EQ(client->running(), 0u);  // the connection goes with it
    rig.importer->node()->setActive(true);
    rig.rt.frame();
    EXPECT_FALSE(rig.running());
    FixtureServer quick([](const std::string&) { return FixtureReply{httpReply(404, "")}; });
    rig.importer->setURL(quick.url("/next.png"));
    EXPECT_TRUE(rig.banner.empty());
    ASSERT_TRUE(runFramesUntil(rig.rt, [&] { return !quick.requests().empty() && !rig.running(); }));
}
