// The sticker library and the eyedropper in the editor as built for the app.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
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
#include "platform/text.h"
#include "platform/ui/grid.h"
#include "platform/ui/input_field.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui.h"
#include "stickers/StickerCore.h"
#include "stickers/StickerSelector.h"
#include "stickers/StickersPaint.h"
#include "tools/DappleTool.h"
#include "tools/PickerBehavior.h"
#include "tools/ToolManager.h"
#include "editor_fixture.h"
#include "test_font.h"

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
    std::vector<StickerToEdit*> custom() { return cells(sel->customGrid); }
    static std::vector<StickerToEdit*> cells(eng::UIGrid* grid) {
        std::vector<StickerToEdit*> out;
        for (auto& c : grid->node()->children())
            if (auto* e = c->getComponent<StickerToEdit>(); e && !c->destroyPending()) out.push_back(e);
        return out;
    }
    static std::string caption(StickerToEdit* e) {
        eng::Node* n = e->node()->find("Caption");
        return n ? n->getComponent<eng::Label>()->text : "";
    }
    eng::Node* library() { return app->runtime().findNode("StickerLibrary"); }
    FontList* fontList() { return library()->getComponent<FontList>(); }
    // A widget's box in window pixels (y up).
    eng::Rect onScreen(const eng::Widget* w) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (eng::Vec2 c : w->worldCorners()) {
            const eng::Vec2 p = ed->root->worldToScreen(c);
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

// With two fonts of the tests' own among the families: one has only symbols, the other the
// letters of its name.
class StickerFonts : public StickerPanel {
protected:
    void beforeEditor() override {
        ASSERT_TRUE(testfont::write(dir / "symbols.ttf", "Dapple Test Symbols", U"\u2605"));
        ASSERT_TRUE(testfont::write(dir / "letters.ttf", "Dapple Test Letters", U"DapleTstrL"));
        auto& fonts = eng::FontLibrary::ensure(app->runtime());
        ASSERT_TRUE(fonts.registerFontFile("Dapple Test Symbols", dir / "symbols.ttf"));
        ASSERT_TRUE(fonts.registerFontFile("Dapple Test Letters", dir / "letters.ttf"));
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
    EXPECT_EQ(sel->fileCount, 2) << "the text of the earlier run is shown, not kept";
    EXPECT_EQ(sel->fileCountLabel->text, "Saved: 2");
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
    EXPECT_EQ(sel->fileCountLabel->text, "Saved: 2");
    sel->close();
    openPanel();
    EXPECT_EQ(sel->fileCountLabel->text, "Saved: 2");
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
    openPanel();  // made, the text was chosen and the library closed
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
    // Written outside the Stickers folder, as a file picked from elsewhere on the disk would be.
    std::ofstream(dir / "big.png", std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());
    EXPECT_FALSE(sel->addFromFile(dir / "big.png"));
    EXPECT_TRUE(custom().empty());
    EXPECT_TRUE(ed->layerManager->isFeedbackShowing);

    auto* importer = app->runtime().findNode("UI Root")->getComponentInChildren<ImportStickers>(true);
    ASSERT_NE(importer, nullptr);
    // Each of these has to be turned down by its scheme inside setURL: the flag is read straight
    // after the call, before a frame could start or end a download.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "javascript:alert(1)"}) {
        importer->setURL(url);
        EXPECT_FALSE(importer->isDownloading) << url;
        EXPECT_EQ(importer->input->value(), "Download failed") << url;
    }
    // The clipboard is replaced by a function, so the test does not depend on what the machine's
    // clipboard holds. The spaces and the newline have to be trimmed off the pasted text.
    importer->clipboardText = [] { return std::string("  file:///etc/hosts\n"); };
    importer->pasteURL();
    EXPECT_EQ(importer->url, "file:///etc/hosts");
    EXPECT_FALSE(importer->isDownloading);
}

// The font list drops from its button and stays inside the panel, as tall as its entries (the
// first at its top) up to the room there is, and scrolls to the rest: at any window size.
TEST_F(StickerPanel, TheFontListHangsUnderItsButtonAsTallAsItsEntries) {
    auto& rt = app->runtime();
    openPanel();
    FontList* list = fontList();
    ASSERT_NE(list, nullptr);
    eng::Node* button = library()->find("FontButton");
    ASSERT_NE(button, nullptr);
    for (eng::Vec2 window : {eng::Vec2{1280, 720}, eng::Vec2{800, 600}})
        for (int count : {1, 3, 40}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(window.x)) + " x " + std::to_string(static_cast<int>(window.y)) +
                         ", " + std::to_string(count) + " families");
            rt.setScreenSize(window);
            std::vector<std::string> names;
            for (int i = 0; i < count; ++i) names.push_back("Family " + std::to_string(100 + i));
            list->setFamilies(names);
            if (!list->isOpen()) list->toggle();
            app->runFrames(2);
            const float unit = window.y / 768;  // window pixels per UI unit
            const eng::Rect panel = onScreen(library()->find("Background")->getComponent<eng::Widget>());
            const eng::Rect box = onScreen(list->background);
            const eng::Rect under = onScreen(button->getComponent<eng::Widget>());
            EXPECT_GE(box.x, panel.x - 0.5f);
            EXPECT_LE(box.x + box.w, panel.x + panel.w + 0.5f);
            EXPECT_GE(box.y, panel.y - 0.5f) << "the list runs off the panel";
            EXPECT_LE(box.y + box.h, under.y) << "the list covers its button";
            EXPECT_GE(box.y + box.h, under.y - 10 * unit) << "the list does not hang from its button";

            std::vector<eng::Rect> rows;
            for (auto& c : list->entries->children())
                if (c->name == "Font" && !c->destroyPending())
                    rows.push_back(onScreen(c->find("Name")->getComponent<eng::Widget>()));
            ASSERT_EQ(rows.size(), static_cast<size_t>(count));
            const float inset = (list->padding + 3) * unit;  // from the list's edge to a name's box
            EXPECT_NEAR(rows.front().y + rows.front().h, box.y + box.h - inset, 1) << "room above the first entry";
            size_t shown = 0;
            while (shown < rows.size() && rows[shown].y >= box.y - 0.5f) ++shown;
            ASSERT_GT(shown, 0u);
            EXPECT_NEAR(rows[shown - 1].y, box.y + inset, 1) << "room below the last entry in sight";
            EXPECT_EQ(list->scrollBar->node()->activeSelf(), shown < rows.size());
            if (shown < rows.size()) {
                list->scroll->setOffset(list->scroll->maxOffset());
                app->runFrames(1);
                const eng::Rect last = onScreen(list->entries->children().back()->find("Name")->getComponent<eng::Widget>());
                EXPECT_GE(last.y, box.y) << "the last family cannot be reached";
                list->scroll->resetPosition();
            }
        }
}

// A family's name shows in its own face only where that face has the name's letters: a symbol
// font's name would be a row of boxes, so it shows in the UI font.
TEST_F(StickerFonts, EachFontIsNamedInItsOwnFaceWhereItHasTheLetters) {
    openPanel();
    FontList* list = fontList();
    ASSERT_NE(list, nullptr);
    list->toggle();  // the entries are made from the families the app knows
    app->runFrames(1);
    std::map<std::string, eng::Node*> entries;
    for (auto& c : list->entries->children())
        if (c->name == "Font" && !c->destroyPending()) entries[c->find("Name")->getComponent<eng::Label>()->text] = c.get();
    ASSERT_TRUE(entries.count("Dapple Test Symbols") && entries.count("Dapple Test Letters"));
    auto face = [&](const char* family) { return entries[family]->find("Name")->getComponent<eng::Label>()->font; };
    EXPECT_EQ(face("Dapple Test Symbols"), "") << "drawn in its own face: boxes";
    EXPECT_EQ(face("Dapple Test Letters"), "Dapple Test Letters");

    // Chosen, the symbol font names itself on its button in the UI font too; the preview shows
    // the text in it, as the sticker will be.
    list->Select(entries["Dapple Test Symbols"], "Dapple Test Symbols");
    EXPECT_EQ(sel->newFont, "Dapple Test Symbols");
    eng::Label* current = library()->find("FontButton")->find("Text")->getComponent<eng::Label>();
    EXPECT_EQ(current->text, "Dapple Test Symbols");
    EXPECT_EQ(current->font, "");
    EXPECT_EQ(sel->previewTextLabel->font, "Dapple Test Symbols");
}

// Choosing a sticker means using it: the library closes and the tool holds the sticker. Adding a
// picture is no choice: the library stays open.
TEST_F(StickerPanel, ChoosingAStickerClosesTheLibrary) {
    auto closed = [&] { return !sel->isOpen() && !library()->activeSelf() && StickersPaint::canMove; };
    openPanel();
    const auto builtIn = cells(sel->stickerGrid);
    ASSERT_GT(builtIn.size(), 3u);
    builtIn[3]->tap();
    EXPECT_TRUE(closed()) << "a built-in sticker";
    EXPECT_EQ(paint->stickerToApply->pixels32(), sel->stickersArray[static_cast<size_t>(builtIn[3]->arrayPos)].sticker->pixels32());

    openPanel();
    auto picture = eng::Texture::create(40, 20);
    picture->fill({20, 200, 20, 255});
    sel->addPicture(picture);
    sel->addWebPicture(eng::Texture::create(10, 10), "From the web");
    app->runFrames(2);
    EXPECT_TRUE(sel->isOpen() && library()->activeSelf()) << "added, not chosen";
    const auto mine = custom();
    ASSERT_EQ(mine.size(), 2u);
    mine[0]->tap();
    EXPECT_TRUE(closed()) << "a picture";
    EXPECT_EQ(paint->stickerToApply->width(), 40);

    openPanel();
    sel->textInput->setValue("Go");
    sel->createTextSticker();
    EXPECT_TRUE(closed()) << "a text, chosen as it is made";
    EXPECT_GT(paint->stickerToApply->width(), 40);
}

// A text sticker is captioned with its text, made and listed again, shown as typed (never read as
// a term).
TEST_F(StickerPanel, ATextStickerIsNamedByItsText) {
    const std::set<std::string> texts = {"Hello Corvane", "Stickers/New", "Été à Ñandú"};
    for (const std::string& text : texts) {
        openPanel();
        sel->textInput->setValue(text);
        sel->createTextSticker();
    }
    openPanel();
    std::set<std::string> captions;
    for (StickerToEdit* e : custom()) captions.insert(caption(e));
    EXPECT_EQ(captions, texts);
}

// The count under the custom stickers says, in the player's language, how many the folder keeps:
// listed files, and pictures and texts once stored; neither web pictures nor the texts of an
// earlier run, which go after this listing.
TEST_F(StickerPanel, TheSavedCountIsTranslatedAndCountsWhatTheFolderKeeps) {
    writePng("CustomSticker0.dat", 20, 20);
    writePng("CustomSticker1.dat", 20, 20);
    writePng("CustomText5.dat", 90, 26);
    auto count = [&] { return sel->fileCountLabel->text; };
    openPanel();
    EXPECT_EQ(custom().size(), 3u);
    EXPECT_EQ(count(), "Saved: 2");
    sel->textInput->setValue("Hi");
    sel->createTextSticker();
    openPanel();
    EXPECT_EQ(count(), "Saved: 3");
    sel->addPicture(eng::Texture::create(30, 30));
    app->runFrames(2);
    EXPECT_EQ(count(), "Saved: 4");
    sel->addWebPicture(eng::Texture::create(30, 30), "From the web");
    EXPECT_EQ(count(), "Saved: 4");
    auto* loc = app->runtime().platform().get<eng::Localisation>();
    for (auto [language, text] : {std::pair{"fr", "Enregistrés : 4"}, {"es", "Guardadas: 4"}, {"en", "Saved: 4"}}) {
        loc->setLanguage(language);
        EXPECT_EQ(count(), text);
    }
    sel->cleanCustomStickers();
    EXPECT_EQ(count(), "Saved: 0");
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
    // Moved, zoomed and turned before the picker opens: a mistake in any part of the conversion
    // would land on another pixel and so on another colour.
    view->localPosition = {37, -21, 0};
    view->localScale = {2.5f, 2.5f, 1};
    view->localRotation = 33;
    app->runFrames(1);
    opener->activateDeactivateColorPicker();
    picker->open();
    ASSERT_TRUE(ppB->node()->activeSelf());
    const eng::TexturePtr shot = ed->planeSprite->getComponent<eng::LiveryView>()->capture();
    eng::Colour32 expectMid = shot->getPixel32(300, 100);
    // The expected pick is opaque whatever alpha the capture holds.
    expectMid.a = 255;
    ASSERT_NE(expectMid, (eng::Colour32{10, 20, 30, 255}));  // the shading shows through
    // Starts with an alpha of 0.3, so the check for 1 proves that picking sets it.
    ed->layerManager->selectedColor = {0.5f, 0.5f, 0.5f, 0.3f};
    // Corners, edges and points anywhere inside a pixel.
    for (eng::Vec2 at : {eng::Vec2{0.5f, 0.5f}, eng::Vec2{899.5f, 0.5f}, eng::Vec2{0.5f, 259.5f},
                         eng::Vec2{899.5f, 259.5f}, eng::Vec2{0.9f, 0.1f}, eng::Vec2{10.6f, 3.4f},
                         eng::Vec2{612.2f, 201.8f}}) {
        const eng::Colour got = pickAt(at);
        // The expected pixel comes from cutting off the fraction, not from rounding: 10.6, 3.4 is
        // pixel 10, 3, where rounding would give column 11.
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
    // The drag ended outside the picture, so the last colour really picked is the one handed over.
    EXPECT_EQ(cp->currentColor.to32(), pattern(0, 0));
    opener->activateDeactivateColorPicker();
    // Closing the colour panel also has to let go of the snapshot that the loupe read from.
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
    // A recognisable position, so the last check can tell a true return from a reset to some
    // default.
    paint->tmpSticker->node()->localPosition = {12, 34, 0};
    opener->activateDeactivateColorPicker();
    picker->open();
    // Opening the picker moves the preview far to the side, so that it cannot cover the paint
    // being picked.
    EXPECT_EQ(paint->tmpSticker->node()->localPosition.x, 2000);
    pickAt({0.5f, 0.5f});
    ppB->endDrag();
    EXPECT_EQ(paint->tmpSticker->node()->localPosition, (eng::Vec3{12, 34, 0}));
}

TEST_F(EyedropperTest, AltClickWithAPaintToolPicksInsteadOfPainting) {
    ed->toolManager->selectNewTool("Brush");
    app->runFrames(20);
    auto& rt = app->runtime();
    // Runs a frame after each event, so that they are handled one at a time and in order. The
    // button counts as held for all types but PointerUp, the key events included.
    auto post = [&](eng::InputType type, eng::Vec2 at, const char* key = "") {
        eng::InputEvent e;
        e.type = type;
        e.position = at;
        e.buttonHeld = type != eng::InputType::PointerUp;
        e.key = key;
        rt.postInput(e);
        app->runFrames(1);
    };
    // A copy of the pixels, to show later that the strokes with Alt left the layer untouched.
    const auto before = ed->layerManager->selectedLayerToPaint->texture->pixels32();
    // The .5 aims at the middle of a pixel, which leaves room for rounding in the conversion to
    // the screen and back.
    const eng::Vec2 a = ed->canvasPixelToScreen({200.5f, 50.5f}), b = ed->canvasPixelToScreen({610.5f, 70.5f});
    post(eng::InputType::KeyDown, {}, "Left Alt");
    post(eng::InputType::PointerMove, a);
    post(eng::InputType::PointerDown, a);
    // The press alone picks, before the pointer has moved.
    EXPECT_EQ(ed->layerManager->selectedColor.to32(), pattern(200, 50));
    // Ten equal steps; at i = 10 the sum is exactly b, so the drag ends on pixel 610, 70.
    for (int i = 1; i <= 10; ++i) post(eng::InputType::PointerMove, a + (b - a) * (i / 10.f));
    post(eng::InputType::PointerUp, b);
    // Alt is let go only after the button, so the whole drag counts as picking.
    post(eng::InputType::KeyUp, {}, "Left Alt");
    EXPECT_EQ(ed->layerManager->selectedColor.to32(), pattern(610, 70));
    EXPECT_EQ(ed->layerManager->selectedLayerToPaint->texture->pixels32(), before);  // nothing painted
    // Without Alt the brush paints again.
    post(eng::InputType::PointerMove, a);
    // A press and release without movement has to leave a mark, which shows that the brush was
    // only set aside while Alt was down.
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
    // One caption for each sticker: one without a caption would otherwise be passed over in
    // silence.
    ASSERT_EQ(captions.size(), sel->stickersArray.size());
    ASSERT_FALSE(captions.empty());
    for (const char* language : {"en", "fr", "es"}) {
        loc->setLanguage(language);
        // Made anew for each language, since a name may well be the same in two languages but not
        // twice within one.
        std::set<std::string> seen;
        for (eng::Label* l : captions) {
            // An underscore or a slash would be a sign that a file name or path had slipped
            // through in place of a translation.
            EXPECT_EQ(l->text.find('_'), std::string::npos) << language << ": " << l->text;
            EXPECT_EQ(l->text.find('/'), std::string::npos) << language << ": " << l->text;
            EXPECT_TRUE(seen.insert(l->text).second) << language << ": two stickers named " << l->text;
        }
    }
    loc->setLanguage("fr");
    app->runFrames(2);
    // The picture for looking at the layout is saved only when the variable names a folder; an
    // ordinary run writes nothing.
    if (const char* shots = std::getenv("DAPPLE_LAYOUT_SHOTS"); shots && *shots)
        app->saveScreenshot(fs::path(shots) / "sticker-library-fr.png");
    const auto star = std::find_if(captions.begin(), captions.end(), [](eng::Label* l) { return l->text == "Étoile"; });
    EXPECT_NE(star, captions.end()) << "the default sticker, in French";
}

// Typed text reaches the sticker text as the window reports it: capitals with accents stay.
TEST_F(StickerPanel, TypedTextKeepsItsCapitalsAndAccents) {
    openPanel();
    ASSERT_NE(sel->textInput, nullptr);
    // Text events go to the field that has the focus, so without this the typed chunks would not
    // arrive.
    sel->textInput->focus();
    // A chunk can be one letter or several, with spaces at either end, and has to be appended as
    // it stands.
    for (const char* chunk : {"É", "clair ", "Ñ", "andú", " Ça"}) {
        eng::InputEvent e;
        e.type = eng::InputType::Text;
        e.text = chunk;
        app->runtime().postInput(e);
        app->runFrames(1);
    }
    EXPECT_EQ(sel->textInput->value(), "Éclair Ñandú Ça");
    ASSERT_NE(sel->previewTextLabel, nullptr);
    // The preview follows the typing itself, with no confirmation in between.
    EXPECT_EQ(sel->previewTextLabel->text, "Éclair Ñandú Ça");
    sel->textInput->blur();
}
