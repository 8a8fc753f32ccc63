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
#include "platform/livery_view.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ui.h"
#include "stickers/StickerCore.h"
#include "stickers/StickerSelector.h"
#include "stickers/StickersPaint.h"
#include "tools/PickerBehavior.h"
#include "tools/ToolManager.h"
#include "editor_fixture.h"

namespace fs = std::filesystem;

namespace {

// Gives the tests the editor's sticker library and a Stickers folder of their own to fill. The two
// pointers belong to the editor's node tree and are valid only while it lives.
class StickerPanel : public EditorAppTest {
protected:
    StickerSelector* sel = nullptr;
    StickersPaint* paint = nullptr;
    fs::path folder;

    void SetUp() override {
        EditorAppTest::SetUp();
        // A failed ASSERT in the base set-up leaves only that method, so this one has to stop by
        // itself when there is no editor.
        if (!ed) return;
        eng::Node* root = app->runtime().findNode("UI Root");
        ASSERT_NE(root, nullptr);
        // The argument true includes inactive nodes, which is needed because the library is still
        // closed at this point.
        sel = root->getComponentInChildren<StickerSelector>(true);
        paint = root->getComponentInChildren<StickersPaint>(true);
        ASSERT_NE(sel, nullptr);
        ASSERT_NE(paint, nullptr);
        folder = dir / "Stickers";
        fs::create_directories(folder);
    }
    // Writes PNG data whatever the extension, so a ".dat" sticker is a PNG under another name. The
    // stream is a temporary that closes at the end of the statement, so the file is complete
    // before a listing reads it.
    void writePng(const std::string& name, int w, int h, eng::Colour32 c = {200, 40, 40, 255}) {
        auto t = eng::Texture::create(w, h);
        t->fill(c);
        auto png = eng::encodePng(*t);
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                              static_cast<std::streamsize>(png->size()));
    }
    void openPanel() {
        app->runtime().findNode("StickerLibrary")->setActive(true);
        // The node is made active before open() starts the listing. The tests write the files they
        // want listed before this call.
        sel->open();
        // The pictures are decoded on a worker: frames go on meanwhile.
        for (int i = 0; i < 2000 && sel->listing(); ++i) {
            app->runFrames(1);
            // The sleep gives the worker real time. 2000 rounds of 2 ms allow at least 4 s, where
            // frames alone could run out before the decoding is done.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(sel->listing());
        app->runFrames(1);
    }
    // Entries on their way out can still hang in the grid until a later frame, so those with a
    // pending destroy are left out.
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
    // Six files lie in the folder: the broken one, the oversized one and the one with another
    // extension are left out.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(sel->fileCount, 3);
    EXPECT_EQ(sel->fileCountLabel->text, "File count : 3");
    // Wide stickers are brought down to 900 with their proportions kept: 4000 x 600 becomes 900 x
    // 135. The 30 pixel one below is not enlarged.
    EXPECT_EQ(entries[0]->texture->width(), 900);
    EXPECT_EQ(entries[0]->texture->height(), 135);
    EXPECT_EQ(entries[1]->texture->width(), 30);
    EXPECT_EQ(entries[2]->texture->width(), 1200);
    // The preview on the canvas is held still while the library is open, and close() sets it free
    // again.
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
    // Closed and opened with no frame in between, when the old entries may still be waiting for
    // removal. The count has to start again and not add up to 4.
    sel->close();
    openPanel();
    EXPECT_EQ(sel->fileCountLabel->text, "File count : 2");
}

TEST_F(StickerPanel, ChoosingHandsTheStickerToTheToolAndPicturesTurnTheColourWhite) {
    openPanel();
    // Fatal, because the entries 5 and 6 are indexed below.
    ASSERT_GE(sel->stickersArray.size(), 40u);
    // The colour panel opening and closing over the library leaves the preview still.
    auto* opener = app->runtime().findNode("UI Root")->getComponentInChildren<ColorpickerButton>(true);
    // Two calls open the colour panel and close it. Closing it must not free the preview, because
    // the library is still open beneath.
    opener->activateDeactivateColorPicker();
    opener->activateDeactivateColorPicker();
    EXPECT_FALSE(StickersPaint::canMove);
    // A colour that is plainly not white; its blue of 0.6 is the mark that later checks use to see
    // whether the colour was touched.
    ed->layerManager->selectedColor = {0.2f, 0.4f, 0.6f, 1};
    // A built-in one: the tool gets it, mirrored while the mirror is on; the colour stays.
    sel->setSticker(5, {});
    EXPECT_EQ(paint->stickerToApply->pixels32(), sel->stickersArray[5].sticker->pixels32());
    // Turns the mirror on, and the second call below turns it off again so that the later checks
    // see unmirrored stickers.
    paint->flipOrNot();
    sel->setSticker(6, {});
    EXPECT_EQ(paint->stickerToApply->pixels32(), StickerCore::FlipTexture(*sel->stickersArray[6].sticker)->pixels32());
    paint->flipOrNot();
    EXPECT_FLOAT_EQ(ed->layerManager->selectedColor.b, 0.6f);

    // Two pictures in one visit: two files, never over each other; the colour becomes white.
    writePng("CustomSticker1.dat", 4, 4);  // taken already
    auto pic = eng::Texture::create(2000, 1000);
    sel->addPicture(pic);
    // The second picture follows with no frame in between, so its number has to take account of
    // the first. With 1 taken on disk, the two get 0 and 2.
    sel->addPicture(eng::Texture::create(10, 10));
    app->runFrames(2);
    EXPECT_TRUE(fs::exists(folder / "CustomSticker0.dat"));
    EXPECT_TRUE(fs::exists(folder / "CustomSticker2.dat"));
    auto stored = eng::loadImageFile(folder / "CustomSticker0.dat");
    ASSERT_TRUE(stored);
    // The stored file is the reduced picture, not the original: 2000 x 1000 becomes 900 x 450.
    EXPECT_EQ((*stored)->width(), 900);
    EXPECT_EQ((*stored)->height(), 450);
    EXPECT_EQ(ed->layerManager->selectedColor.b, 1.f);

    // A text keeps the colour; choosing a picture sets white again.
    ed->layerManager->selectedColor = {0.2f, 0.4f, 0.6f, 1};
    auto text = eng::Texture::create(300, 80);
    text->fill({255, 255, 255, 255});
    // A text sticker is meant to be tinted, so unlike a picture it leaves the chosen colour alone.
    sel->createCustomText(text);
    EXPECT_EQ(paint->stickerToApply->width(), 300);
    EXPECT_FLOAT_EQ(ed->layerManager->selectedColor.b, 0.6f);
    auto entries = custom();
    ASSERT_FALSE(entries.empty());
    // The first entry is one of the pictures added above, so tapping it has to bring white back.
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

namespace {

// Paints the layer with a pattern in which a colour tells its position, so a test can work out
// from a picked colour which pixel was read.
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
        // Comes after the loop so as not to be overwritten: one half-transparent pixel, to test a
        // pick where the template shows through.
        t.setPixel32(300, 100, {10, 20, 30, 128});
        t.apply();
        ed->layerManager->showHideMask();
        app->runFrames(1);
    }
    static eng::Colour32 pattern(int x, int y) {
        // The column does not fit in one byte, so it is split between red and blue. At x 612 and y
        // 201, red is 612 & 255 = 100, green is 201 and blue is 2 * 60 + 5 = 125.
        return {static_cast<std::uint8_t>(x & 255), static_cast<std::uint8_t>(y),
                static_cast<std::uint8_t>((x >> 8) * 60 + 5), 255};
    }
    // Converts through the current view, so the same canvas pixel is hit however the plane is
    // moved, zoomed or turned. The pick happens inside moveTo, with no frame needed. Where nothing
    // is picked, the colour of the last pick comes back.
    eng::Colour pickAt(eng::Vec2 canvasPixel) {
        ppB->moveTo(ed->canvasPixelToScreen(canvasPixel));
        return ed->layerManager->selectedColor;
    }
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
