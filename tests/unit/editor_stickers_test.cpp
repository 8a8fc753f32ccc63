// The sticker library and the eyedropper in the editor as built for the app.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "canvas/NewLayerManager.h"
#include "colour/ColorpickerBehavior.h"
#include "platform/image_codec.h"
#include "platform/cursor.h"
#include "platform/livery_view.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ui.h"
#include "stickers/StickerCore.h"
#include "stickers/StickerSelector.h"
#include "stickers/StickersPaint.h"
#include "tools/DappleTool.h"
#include "tools/PickerBehavior.h"
#include "tools/ToolManager.h"
#include "editor_fixture.h"

namespace fs = std::filesystem;

namespace {

class StickerPanel : public EditorAppTest {
protected:
    StickerSelector* sel = nullptr;
    StickersPaint* paint = nullptr;
    fs::path folder;

    void SetUp() override {
        EditorAppTest::SetUp();
        if (!ed) return;
        eng::Node* root = app->runtime().findNode("UI Root");
        ASSERT_NE(root, nullptr);
        sel = root->getComponentInChildren<StickerSelector>(true);
        paint = root->getComponentInChildren<StickersPaint>(true);
        ASSERT_NE(sel, nullptr);
        ASSERT_NE(paint, nullptr);
        folder = dir / "Stickers";
        fs::create_directories(folder);
    }
    void writePng(const std::string& name, int w, int h, eng::Colour32 c = {200, 40, 40, 255}) {
        auto t = eng::Texture::create(w, h);
        t->fill(c);
        auto png = eng::encodePng(*t);
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                              static_cast<std::streamsize>(png->size()));
    }
    void openPanel() {
        app->runtime().findNode("StickerLibrary")->setActive(true);
        sel->open();
        // The pictures are decoded on a worker: frames go on meanwhile.
        for (int i = 0; i < 2000 && sel->listing(); ++i) {
            app->runFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(sel->listing());
        app->runFrames(1);
    }
    std::vector<StickerToEdit*> custom() {
        std::vector<StickerToEdit*> out;
        for (auto& c : sel->customGrid->node()->children())
            if (auto* e = c->getComponent<StickerToEdit>(); e && !c->destroyPending()) out.push_back(e);
        return out;
    }
};

}  // namespace

TEST_F(StickerPanel, ListsTheFolderFittedSkippingWhatDoesNotDecode) {
    writePng("CustomSticker0.dat", 4000, 600);
    writePng("CustomSticker1.dat", 30, 20);
    writePng("CustomText7.dat", 1200, 40);  // text stickers are not resized
    std::ofstream(folder / "broken.dat") << "not a picture";
    {
        // Claims 9000 x 10 pixels: refused from its header.
        std::vector<std::uint8_t> d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                       0, 0, 0x23, 0x28, 0, 0, 0, 10, 8, 6, 0, 0, 0};
        std::ofstream(folder / "huge.dat", std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());
    }
    writePng("photo.png", 10, 10);  // not a ".dat" file

    openPanel();
    auto entries = custom();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(sel->fileCount, 3);
    EXPECT_EQ(sel->fileCountLabel->text, "File count : 3");
    EXPECT_EQ(entries[0]->texture->width(), 900);
    EXPECT_EQ(entries[0]->texture->height(), 135);
    EXPECT_EQ(entries[1]->texture->width(), 30);
    EXPECT_EQ(entries[2]->texture->width(), 1200);
    EXPECT_FALSE(StickersPaint::canMove);

    // The text sticker of the earlier run went after that first listing; the rest list again.
    sel->close();
    app->runFrames(2);
    EXPECT_TRUE(StickersPaint::canMove);
    EXPECT_TRUE(custom().empty());
    EXPECT_FALSE(fs::exists(folder / "CustomText7.dat"));
    openPanel();
    EXPECT_EQ(custom().size(), 2u);
    EXPECT_EQ(sel->fileCountLabel->text, "File count : 2");
    sel->close();
    openPanel();
    EXPECT_EQ(sel->fileCountLabel->text, "File count : 2");
}

TEST_F(StickerPanel, ChoosingHandsTheStickerToTheToolAndPicturesTurnTheColourWhite) {
    openPanel();
    ASSERT_GE(sel->stickersArray.size(), 40u);
    // The colour panel opening and closing over the library leaves the preview still.
    auto* opener = app->runtime().findNode("UI Root")->getComponentInChildren<ColorpickerButton>(true);
    opener->activateDeactivateColorPicker();
    opener->activateDeactivateColorPicker();
    EXPECT_FALSE(StickersPaint::canMove);
    ed->layerManager->selectedColor = {0.2f, 0.4f, 0.6f, 1};
    // A built-in one: the tool gets it, mirrored while the mirror is on; the colour stays.
    sel->setSticker(5, {});
    EXPECT_EQ(paint->stickerToApply->pixels32(), sel->stickersArray[5].sticker->pixels32());
    paint->flipOrNot();
    sel->setSticker(6, {});
    EXPECT_EQ(paint->stickerToApply->pixels32(), StickerCore::FlipTexture(*sel->stickersArray[6].sticker)->pixels32());
    paint->flipOrNot();
    EXPECT_FLOAT_EQ(ed->layerManager->selectedColor.b, 0.6f);

    // Two pictures in one visit: two files, never over each other; the colour becomes white.
    writePng("CustomSticker1.dat", 4, 4);  // taken already
    auto pic = eng::Texture::create(2000, 1000);
    sel->addPicture(pic);
    sel->addPicture(eng::Texture::create(10, 10));
    app->runFrames(2);
    EXPECT_TRUE(fs::exists(folder / "CustomSticker0.dat"));
    EXPECT_TRUE(fs::exists(folder / "CustomSticker2.dat"));
    auto stored = eng::loadImageFile(folder / "CustomSticker0.dat");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)->width(), 900);
    EXPECT_EQ((*stored)->height(), 450);
    EXPECT_EQ(ed->layerManager->selectedColor.b, 1.f);

    // A text keeps the colour; choosing a picture sets white again.
    ed->layerManager->selectedColor = {0.2f, 0.4f, 0.6f, 1};
    auto text = eng::Texture::create(300, 80);
    text->fill({255, 255, 255, 255});
    sel->createCustomText(text);
    EXPECT_EQ(paint->stickerToApply->width(), 300);
    EXPECT_FLOAT_EQ(ed->layerManager->selectedColor.b, 0.6f);
    auto entries = custom();
    ASSERT_FALSE(entries.empty());
    entries.front()->tap();
    EXPECT_EQ(ed->layerManager->selectedColor.b, 1.f);
}

TEST_F(StickerPanel, RefusesOutsidePicturesAndOtherSchemes) {
    openPanel();
    // A file whose header claims too many pixels: refused, with the banner, nothing added.
    std::vector<std::uint8_t> d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                   0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 6, 0, 0, 0};
    std::ofstream(dir / "big.png", std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());
    EXPECT_FALSE(sel->addFromFile(dir / "big.png"));
    EXPECT_TRUE(custom().empty());
    EXPECT_TRUE(ed->layerManager->isFeedbackShowing);

    auto* importer = app->runtime().findNode("UI Root")->getComponentInChildren<ImportStickers>(true);
    ASSERT_NE(importer, nullptr);
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "javascript:alert(1)"}) {
        importer->setURL(url);
        EXPECT_FALSE(importer->isDownloading) << url;
        EXPECT_EQ(importer->input->value(), "Download failed") << url;
    }
    importer->clipboardText = [] { return std::string("  file:///etc/hosts\n"); };
    importer->pasteURL();
    EXPECT_EQ(importer->url, "file:///etc/hosts");
    EXPECT_FALSE(importer->isDownloading);
}

namespace {

class EyedropperTest : public EditorAppTest {
protected:
    PickerBehavior* picker = nullptr;
    pickerPanelBehavior* ppB = nullptr;
    ColorpickerButton* opener = nullptr;

    void SetUp() override {
        EditorAppTest::SetUp();
        if (!ed) return;
        eng::Node* root = app->runtime().findNode("UI Root");
        picker = root->getComponentInChildren<PickerBehavior>(true);
        ppB = root->getComponentInChildren<pickerPanelBehavior>(true);
        opener = root->getComponentInChildren<ColorpickerButton>(true);
        ASSERT_TRUE(picker && ppB && opener);
        // Every pixel of the layer its own colour, drawn without the mask so the corners show too.
        eng::CanvasLayer* layer = ed->layerManager->selectedLayerToPaint;
        ASSERT_NE(layer, nullptr);
        auto& t = *layer->texture;
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 900; ++x) t.setPixel32(x, y, pattern(x, y));
        t.setPixel32(300, 100, {10, 20, 30, 128});
        t.apply();
        ed->layerManager->showHideMask();
        app->runFrames(1);
    }
    static eng::Colour32 pattern(int x, int y) {
        return {static_cast<std::uint8_t>(x & 255), static_cast<std::uint8_t>(y),
                static_cast<std::uint8_t>((x >> 8) * 60 + 5), 255};
    }
    eng::Colour pickAt(eng::Vec2 canvasPixel) {
        ppB->moveTo(ed->canvasPixelToScreen(canvasPixel));
        return ed->layerManager->selectedColor;
    }
    // One pointer event (window pixels), then a frame.
    void post(eng::InputType type, eng::Vec2 at) {
        eng::InputEvent e;
        e.type = type;
        e.position = at;
        e.buttonHeld = type != eng::InputType::PointerUp;
        app->runtime().postInput(e);
        app->runFrames(1);
    }
    eng::Vec2 loupeCentre() { return ed->root->worldToScreen(ppB->node()->position().xy()); }
};

}  // namespace

TEST_F(EyedropperTest, PicksTheSnapshotUnderTheLoupeWhateverTheView) {
    eng::Node* view = ed->planeSprite;
    view->localPosition = {37, -21, 0};
    view->localScale = {2.5f, 2.5f, 1};
    view->localRotation = 33;
    app->runFrames(1);
    opener->activateDeactivateColorPicker();
    picker->open();
    ASSERT_TRUE(ppB->node()->activeSelf());
    const eng::TexturePtr shot = ed->planeSprite->getComponent<eng::LiveryView>()->capture();
    eng::Colour32 expectMid = shot->getPixel32(300, 100);
    expectMid.a = 255;
    ASSERT_NE(expectMid, (eng::Colour32{10, 20, 30, 255}));  // the shading shows through
    ed->layerManager->selectedColor = {0.5f, 0.5f, 0.5f, 0.3f};
    // Corners, edges and points anywhere inside a pixel.
    for (eng::Vec2 at : {eng::Vec2{0.5f, 0.5f}, eng::Vec2{899.5f, 0.5f}, eng::Vec2{0.5f, 259.5f},
                         eng::Vec2{899.5f, 259.5f}, eng::Vec2{0.9f, 0.1f}, eng::Vec2{10.6f, 3.4f},
                         eng::Vec2{612.2f, 201.8f}}) {
        const eng::Colour got = pickAt(at);
        EXPECT_EQ(got.to32(), pattern(static_cast<int>(at.x), static_cast<int>(at.y))) << at.x << ", " << at.y;
        EXPECT_EQ(got.a, 1.f);
    }
    // Half-transparent paint shows over the template's shading, and the pick is opaque.
    EXPECT_EQ(pickAt({300.5f, 100.5f}).to32(), expectMid);
    // Beyond the edges nothing is picked, not even from the neighbouring row.
    pickAt({0.5f, 0.5f});
    for (eng::Vec2 outside : {eng::Vec2{900.5f, 0.5f}, eng::Vec2{-0.5f, 259.5f}, eng::Vec2{450, 260.5f},
                              eng::Vec2{450, -0.5f}}) {
        EXPECT_EQ(pickAt(outside).to32(), pattern(0, 0)) << outside.x << ", " << outside.y;
    }
    // The end of the drag hands the colour to the picker and hides the loupe.
    ppB->endDrag();
    EXPECT_FALSE(ppB->node()->activeSelf());
    auto* cp = app->runtime().findNode("UI Root")->getComponentInChildren<ColorpickerBehavior>(true);
    EXPECT_EQ(cp->currentColor.to32(), pattern(0, 0));
    opener->activateDeactivateColorPicker();
    EXPECT_TRUE(picker->colors.empty());
}

namespace {
struct ShapeOfTheCursor : eng::CursorControl {
    eng::CursorShape shape = eng::CursorShape::Arrow;
    void setShape(eng::CursorShape s) override { shape = s; }
};
}  // namespace

// Dragged straight from its button, the loupe's centre is the pointer's hot spot at every step,
// however far the first step goes, and the colour taken is the one under the pointer.
TEST_F(EyedropperTest, DraggedFromItsButtonItPicksUnderThePointer) {
    auto& rt = app->runtime();
    auto cursor = std::make_shared<ShapeOfTheCursor>();
    rt.platform().set<eng::CursorControl>(cursor);
    opener->activateDeactivateColorPicker();
    app->runFrames(2);
    const eng::Vec2 from = ed->root->worldToScreen(picker->node()->position().xy());
    const eng::Vec2 to = ed->canvasPixelToScreen({612.5f, 201.5f});
    post(eng::InputType::PointerMove, from);
    post(eng::InputType::PointerDown, from);
    for (int i = 1; i <= 5; ++i) {
        const eng::Vec2 at = from + (to - from) * (i / 5.f);
        post(eng::InputType::PointerMove, at);
        ASSERT_TRUE(ppB->node()->activeSelf());
        const auto under = DappleTool::windowToLayerPixel(*ed->root, *ed->planeSprite, at);
        const auto centre = ppB->loupePixel();
        ASSERT_TRUE(under && centre);
        EXPECT_NEAR(centre->x, under->x, 0.01f) << "step " << i;
        EXPECT_NEAR(centre->y, under->y, 0.01f) << "step " << i;
        EXPECT_EQ(cursor->shape, eng::CursorShape::Hidden) << "the loupe's centre stands for the pointer";
    }
    EXPECT_EQ(ed->layerManager->selectedColor.to32(), pattern(612, 201));
    post(eng::InputType::PointerUp, to);
    EXPECT_FALSE(ppB->node()->activeSelf());
    auto* cp = rt.findNode("UI Root")->getComponentInChildren<ColorpickerBehavior>(true);
    EXPECT_EQ(cp->currentColor.to32(), pattern(612, 201));
}

// Dragged by its body, the loupe keeps where it was held from the first step on: its centre stays
// as far from the pointer as at the press, and takes the colour there.
TEST_F(EyedropperTest, DraggedByItsBodyItKeepsWhereItWasHeld) {
    opener->activateDeactivateColorPicker();
    picker->open();
    ppB->moveTo(ed->canvasPixelToScreen({200.5f, 60.5f}));
    app->runFrames(1);
    const eng::Vec2 held{18, -12};  // from the loupe's centre, on its body
    const eng::Vec2 from = loupeCentre() + held, to = ed->canvasPixelToScreen({640.5f, 180.5f}) + held;
    post(eng::InputType::PointerMove, from);
    post(eng::InputType::PointerDown, from);
    for (int i = 1; i <= 6; ++i) {
        const eng::Vec2 at = from + (to - from) * (i / 6.f);
        post(eng::InputType::PointerMove, at);
        EXPECT_NEAR(loupeCentre().x, at.x - held.x, 0.5f) << "step " << i;
        EXPECT_NEAR(loupeCentre().y, at.y - held.y, 0.5f) << "step " << i;
    }
    post(eng::InputType::PointerUp, to);
    EXPECT_EQ(ed->layerManager->selectedColor.to32(), pattern(640, 180));
}

// The loupe shows the snapshot's own pixels magnified, each a block with a line between them, and
// frames the one it takes.
TEST_F(EyedropperTest, TheLoupeMagnifiesThePixelsAroundItsFramedCentre) {
    opener->activateDeactivateColorPicker();
    picker->open();
    pickAt({300.5f, 200.5f});
    const eng::TexturePtr t = ppB->loupeView ? ppB->loupeView->texture : nullptr;
    ASSERT_NE(t, nullptr);
    constexpr int span = 15;  // pixels across, the taken one in the middle
    const int zoom = t->width() / span, mid = span / 2;
    ASSERT_GE(zoom, 6);
    auto texel = [&](int cellX, int cellY, int dx, int dy) { return t->getPixel32((mid + cellX) * zoom + dx, (mid + cellY) * zoom + dy); };
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            if (dx == 0 && dy == 0) continue;
            EXPECT_EQ(texel(dx, dy, zoom / 2, zoom / 2), pattern(300 + dx, 200 + dy)) << dx << ", " << dy;
        }
    // The centre pixel keeps its colour inside a white frame, with a dark one round it.
    EXPECT_EQ(texel(0, 0, zoom / 2, zoom / 2), pattern(300, 200));
    EXPECT_EQ(texel(0, 0, 0, zoom / 2), (eng::Colour32{255, 255, 255, 255}));
    EXPECT_EQ(texel(0, 0, zoom - 1, zoom / 2), (eng::Colour32{255, 255, 255, 255}));
    const eng::Colour32 outside = texel(-1, 0, zoom - 1, zoom / 2);
    EXPECT_LT(outside.r + outside.g + outside.b, 100) << "no dark frame round the centre";
    // Two neighbours of one flat colour still show as two pixels.
    auto& layer = *ed->layerManager->selectedLayerToPaint->texture;
    for (int x = 280; x < 320; ++x)
        for (int y = 180; y < 220; ++y) layer.setPixel32(x, y, {0, 0, 128, 255});
    layer.apply();
    app->runFrames(1);
    opener->activateDeactivateColorPicker();
    opener->activateDeactivateColorPicker();  // a new snapshot
    picker->open();
    pickAt({300.5f, 200.5f});
    const eng::TexturePtr flat = ppB->loupeView->texture;
    const eng::Colour32 inside = flat->getPixel32((mid + 2) * zoom + zoom / 2, (mid + 2) * zoom + zoom / 2);
    const eng::Colour32 between = flat->getPixel32((mid + 2) * zoom, (mid + 2) * zoom + zoom / 2);
    EXPECT_EQ(inside, (eng::Colour32{0, 0, 128, 255}));
    EXPECT_NE(between, inside) << "no line between the magnified pixels";
}

// Where a layer holds no paint the eyedropper takes what shows there: the aircraft's shading, or
// off the aircraft nothing at all ("no paint", the colour unchanged), never black.
TEST_F(EyedropperTest, AnUnpaintedPixelIsTheShadingOrNoPaint) {
    auto* view = ed->planeSprite->getComponent<eng::LiveryView>();
    const eng::Texture* shading = view->templateImage();
    ASSERT_NE(shading, nullptr);
    ASSERT_EQ(shading->width(), 900);
    // A pixel on the aircraft (in its column through the middle) and one off it.
    eng::Vec2 on{-1, -1}, off{-1, -1};
    for (int y = 0; y < 260; ++y) {
        const int a = shading->getPixel32(450, y).a;
        if (a == 255 && on.x < 0) on = {450, static_cast<float>(y)};
        if (a == 0 && off.x < 0) off = {450, static_cast<float>(y)};
    }
    ASSERT_GE(on.x, 0) << "no aircraft";
    ASSERT_GE(off.x, 0) << "the aircraft fills its whole picture";
    auto& layer = *ed->layerManager->selectedLayerToPaint->texture;
    for (eng::Vec2 p : {on, off}) layer.setPixel32(static_cast<int>(p.x), static_cast<int>(p.y), {0, 0, 0, 0});
    layer.apply();
    app->runFrames(1);

    opener->activateDeactivateColorPicker();
    picker->open();
    const eng::Colour32 shade = shading->getPixel32(static_cast<int>(on.x), static_cast<int>(on.y));
    EXPECT_EQ(pickAt(on + eng::Vec2{0.5f, 0.5f}).to32(), shade);
    const eng::Colour32 before = ed->layerManager->selectedColor.to32();
    EXPECT_EQ(pickAt(off + eng::Vec2{0.5f, 0.5f}).to32(), before) << "off the aircraft the colour stays";
    eng::Node* noPaint = app->runtime().findNode("UI Root/Loupe/NoPaint");
    ASSERT_NE(noPaint, nullptr);
    EXPECT_TRUE(noPaint->activeSelf());
    EXPECT_EQ(noPaint->getComponent<eng::Label>()->text, "no paint");
    // The loupe shows it as the checkerboard of "transparent", not as black.
    const eng::TexturePtr t = ppB->loupeView->texture;
    const int zoom = t->width() / 15;
    const eng::Colour32 centre = t->getPixel32(7 * zoom + zoom / 2, 7 * zoom + zoom / 2);
    EXPECT_GT(centre.r, 150);
    EXPECT_EQ(centre.r, centre.g);
    pickAt(on + eng::Vec2{0.5f, 0.5f});
    EXPECT_FALSE(noPaint->activeSelf());
    pickAt(off + eng::Vec2{0.5f, 0.5f});
    ppB->endDrag();
    EXPECT_EQ(ed->layerManager->selectedColor.to32(), shade) << "the last colour taken stays";

    // Alt + click there takes nothing either.
    auto* alt = app->runtime().findNode("UI Root")->getComponentInChildren<AltPicker>(true);
    ASSERT_NE(alt, nullptr);
    app->runtime().findNode("UI Root")->getComponentInChildren<ColorpickerBehavior>(true)->setClickedColor({0.2f, 0.4f, 0.6f, 1});
    EXPECT_FALSE(alt->pickAt(ed->canvasPixelToScreen(off + eng::Vec2{0.5f, 0.5f})));
    EXPECT_FLOAT_EQ(ed->layerManager->selectedColor.b, 0.6f);
    EXPECT_TRUE(alt->pickAt(ed->canvasPixelToScreen(on + eng::Vec2{0.5f, 0.5f})));
    EXPECT_EQ(ed->layerManager->selectedColor.to32(), shade);
}

TEST_F(EyedropperTest, TheStickerPreviewLeavesAndComesBack) {
    ed->toolManager->selectNewTool("Sticker");
    app->runFrames(20);
    auto* paint = app->runtime().findNode("UI Root")->getComponentInChildren<StickersPaint>(true);
    paint->tmpSticker->node()->localPosition = {12, 34, 0};
    opener->activateDeactivateColorPicker();
    picker->open();
    EXPECT_EQ(paint->tmpSticker->node()->localPosition.x, 2000);
    pickAt({0.5f, 0.5f});
    ppB->endDrag();
    EXPECT_EQ(paint->tmpSticker->node()->localPosition, (eng::Vec3{12, 34, 0}));
}

TEST_F(EyedropperTest, AltClickWithAPaintToolPicksInsteadOfPainting) {
    ed->toolManager->selectNewTool("Brush");
    app->runFrames(20);
    auto& rt = app->runtime();
    auto post = [&](eng::InputType type, eng::Vec2 at, const char* key = "") {
        eng::InputEvent e;
        e.type = type;
        e.position = at;
        e.buttonHeld = type != eng::InputType::PointerUp;
        e.key = key;
        rt.postInput(e);
        app->runFrames(1);
    };
    const auto before = ed->layerManager->selectedLayerToPaint->texture->pixels32();
    const eng::Vec2 a = ed->canvasPixelToScreen({200.5f, 50.5f}), b = ed->canvasPixelToScreen({610.5f, 70.5f});
    post(eng::InputType::KeyDown, {}, "Left Alt");
    post(eng::InputType::PointerMove, a);
    post(eng::InputType::PointerDown, a);
    EXPECT_EQ(ed->layerManager->selectedColor.to32(), pattern(200, 50));
    for (int i = 1; i <= 10; ++i) post(eng::InputType::PointerMove, a + (b - a) * (i / 10.f));
    post(eng::InputType::PointerUp, b);
    post(eng::InputType::KeyUp, {}, "Left Alt");
    EXPECT_EQ(ed->layerManager->selectedColor.to32(), pattern(610, 70));
    EXPECT_EQ(ed->layerManager->selectedLayerToPaint->texture->pixels32(), before);  // nothing painted
    // Without Alt the brush paints again.
    post(eng::InputType::PointerMove, a);
    post(eng::InputType::PointerDown, a);
    post(eng::InputType::PointerUp, a);
    EXPECT_NE(ed->layerManager->selectedLayerToPaint->texture->pixels32(), before);
}

// Every built-in sticker's caption is a display name in each language, not its file's name.
TEST_F(StickerPanel, BuiltInCaptionsAreDisplayNamesInEveryLanguage) {
    auto* loc = app->runtime().platform().get<eng::Localisation>();
    ASSERT_NE(loc, nullptr);
    openPanel();
    std::vector<eng::Label*> captions;
    for (auto& c : sel->stickerGrid->node()->children())
        if (eng::Node* n = c->find("Caption")) captions.push_back(n->getComponent<eng::Label>());
    ASSERT_EQ(captions.size(), sel->stickersArray.size());
    ASSERT_FALSE(captions.empty());
    for (const char* language : {"en", "fr", "es"}) {
        loc->setLanguage(language);
        std::set<std::string> seen;
        for (eng::Label* l : captions) {
            EXPECT_EQ(l->text.find('_'), std::string::npos) << language << ": " << l->text;
            EXPECT_EQ(l->text.find('/'), std::string::npos) << language << ": " << l->text;
            EXPECT_TRUE(seen.insert(l->text).second) << language << ": two stickers named " << l->text;
        }
    }
    loc->setLanguage("fr");
    app->runFrames(2);
    if (const char* shots = std::getenv("DAPPLE_LAYOUT_SHOTS"); shots && *shots)
        app->saveScreenshot(fs::path(shots) / "sticker-library-fr.png");
    const auto star = std::find_if(captions.begin(), captions.end(), [](eng::Label* l) { return l->text == "Étoile"; });
    EXPECT_NE(star, captions.end()) << "the default sticker, in French";
}

// Typed text reaches the sticker text as the window reports it: capitals with accents stay.
TEST_F(StickerPanel, TypedTextKeepsItsCapitalsAndAccents) {
    openPanel();
    ASSERT_NE(sel->textInput, nullptr);
    sel->textInput->focus();
    for (const char* chunk : {"É", "clair ", "Ñ", "andú", " Ça"}) {
        eng::InputEvent e;
        e.type = eng::InputType::Text;
        e.text = chunk;
        app->runtime().postInput(e);
        app->runFrames(1);
    }
    EXPECT_EQ(sel->textInput->value(), "Éclair Ñandú Ça");
    ASSERT_NE(sel->previewTextLabel, nullptr);
    EXPECT_EQ(sel->previewTextLabel->text, "Éclair Ñandú Ça");
    sel->textInput->blur();
}
