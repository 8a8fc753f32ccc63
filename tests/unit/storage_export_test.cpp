// The final picture: render target size, centre cut, the view's zoom and rotation kept out,
// and the text picture.
#include <gtest/gtest.h>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "catalogue/AircraftToEdit.h"
#include "platform/image_codec.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "storage/ExportImage.h"
#include "editor_fixture.h"

namespace {

TEST(ExportImageSizes, TargetAndCut) {
    struct Case {
        float manual;
        int sw, sh;
        ExportImage::Size target;
        ExportImage::Size picture;
        eng::Vec2 cut;
    } cases[] = {
        {768, 2048, 1536, {1024, 768}, {900, 260}, {62, 254}},
        {768, 1365, 768, {1365, 768}, {900, 260}, {232, 254}},
        {768, 2340, 1080, {1664, 768}, {900, 260}, {382, 254}},
        // 768 x 1001 / 1000 = 768.768 -> 769; an odd difference is cut with integer division.
        {768, 1001, 1000, {769, 768}, {900, 260}, {-65, 254}},
        {768, 0, 0, {768, 768}, {900, 260}, {-66, 254}},
    };
    for (const auto& c : cases) {
        const auto t = ExportImage::renderTargetSize(c.manual, c.sw, c.sh);
        EXPECT_EQ(t, c.target) << c.sw << "x" << c.sh;
        EXPECT_EQ(ExportImage::cutOrigin(t, c.picture), c.cut) << c.sw << "x" << c.sh;
    }
    // Halves go to even: 10 x 5 / 4 = 12.5 -> 12, 10 x 7 / 4 = 17.5 -> 18.
    EXPECT_EQ(ExportImage::renderTargetSize(10, 5, 4).w, 12);
    EXPECT_EQ(ExportImage::renderTargetSize(10, 7, 4).w, 18);
}

TEST(ExportImageText, TextPictureIsTheTemplateSizeWithTheTextInTheMiddle) {
    auto pic = ExportImage::renderText("Blue", "", {1024, 768}, {900, 260});
    ASSERT_TRUE(pic.ok()) << pic.error();
    ASSERT_EQ((*pic)->width(), 900);
    ASSERT_EQ((*pic)->height(), 260);
    int inked = 0, inkedEdge = 0;
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 900; ++x)
            if ((*pic)->getPixel32(x, y).a > 0) {
                ++inked;
                if (x < 250 || x > 650) ++inkedEdge;
            }
    EXPECT_GT(inked, 500);
    EXPECT_EQ(inkedEdge, 0);
}

class ExportEditorTest : public EditorAppTest {};

TEST_F(ExportEditorTest, PictureIsTheLayersAtScaleOneWhateverTheView) {
    NewLayerManager* lm = ed->layerManager;
    auto tex = lm->selectedLayer->canvasLayer()->texture;
    for (int y = 100; y < 160; ++y)
        for (int x = 200; x < 700; ++x) tex->setPixel32(x, y, {20, 90, 200, 255});
    tex->apply();
    auto* view = ed->planeSprite->getComponent<eng::LiveryView>();
    ASSERT_NE(view, nullptr);

    const ExportImage::Size target{1024, 768}, picture{900, 260};
    auto straight = ExportImage::render(*view, target, picture, eng::Colour::clear());
    ASSERT_TRUE(straight.ok()) << straight.error();
    // Zoomed, turned and panned: the picture does not change.
    ed->planeSprite->localScale = {2.5f, 2.5f, 1};
    ed->planeSprite->localRotation = 37;
    ed->planeSprite->localPosition = {120, -40, 0};
    app->runFrames(2);
    auto turned = ExportImage::render(*view, target, picture, eng::Colour::clear());
    ASSERT_TRUE(turned.ok());
    EXPECT_EQ((*turned)->pixels32(), (*straight)->pixels32());
    // It is the composite the view shows, pixel for pixel.
    EXPECT_EQ((*straight)->pixels32(), view->capture()->pixels32());
    EXPECT_EQ((*straight)->getPixel32(450, 130), view->capture()->getPixel32(450, 130));

    // A picture larger than the target fails instead of reading outside it.
    EXPECT_FALSE(ExportImage::render(*view, {800, 200}, picture, eng::Colour::clear()).ok());
    // PNG of the picture decodes to the same pixels.
    auto png = eng::encodePng(**straight);
    ASSERT_TRUE(png.ok());
    auto back = eng::decodePng(*png);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ((*back)->pixels32(), (*straight)->pixels32());
}

TEST_F(ExportEditorTest, SavePreviewIsWrittenNamedAfterTheAircraft) {
    ASSERT_NE(ed->exportImage, nullptr);
    const auto folder = dir / "Saves" / "work";
    ASSERT_TRUE(ed->exportImage->saveTextures(folder.string(), ed->aircraft->aircraftName).ok());
    const auto file = folder / (ed->aircraft->aircraftName + ".png");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    auto back = eng::loadImageFile(file);
    ASSERT_TRUE(back.ok()) << back.error();
    auto* view = ed->planeSprite->getComponent<eng::LiveryView>();
    EXPECT_EQ((*back)->pixels32(), view->capture()->pixels32());
    // A name from outside that would leave the folder is refused.
    for (const char* bad : {"../A320", "a/b", "..", ""})
        EXPECT_FALSE(ed->exportImage->saveTextures(folder.string(), bad).ok()) << bad;
    EXPECT_FALSE(std::filesystem::exists(dir / "Saves" / "A320.png"));
}

}  // namespace
