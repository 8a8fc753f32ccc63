// The screens' layouts measured from the UI tree in the three languages at common window sizes:
// every control wholly inside the window, no two controls of a panel overlapping, hit targets
// touch-sized, and no placeholder text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <map>
#include <vector>

#include "app/app.h"
#include "app/sdl_renderer.h"
#include "catalogue/AircraftDataPreview.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/TypeButton.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/input_field.h"
#include "platform/ui/layout_check.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui.h"
#include "screens/boot_screen.h"
#include "screens/editor_screen.h"
#include "screens/main_screen.h"
#include "stickers/StickerSelector.h"
#include "server/BootPanel.h"
#include "server/NewDeepLinkingManager.h"

namespace {

// A window size in whole pixels. Screen::show hands it to the renderer as it is and to the runtime
// as floats, and where() turns it into the label used in failure messages and picture names.
struct Size {
    int w, h;
};
// Five landscape windows and one portrait. Crossed with the three languages, a full sweep settles
// and measures 18 layouts, and it ends on 720x1280 in Spanish, the state that any check after the
// loops starts from.
const Size kSizes[] = {{800, 600}, {1024, 768}, {1280, 720}, {1366, 768}, {1920, 1080}, {720, 1280}};
// These codes go to setLanguage, into the picture names, and into the help test's table of key
// names. That table is read with at(), which throws for a code it lacks, so a new language needs
// an entry there too.
const char* const kLanguages[] = {"en", "fr", "es"};

// One running app on a data directory of its own. The constructor can only record failures, so
// `app` may be null afterwards: each test asserts it before calling any other member, since rt(),
// show() and the rest dereference it unchecked.
struct Screen {
    std::filesystem::path dir;
    std::unique_ptr<dapple::AppContext> app;

    explicit Screen(int first) {
        // mkdtemp replaces the six X's in place, so it needs this writable string, and `dir` may
        // only be copied from it after the call. A new directory per Screen keeps files saved by
        // one test out of the next one's data.
        std::string tmpl = ::testing::TempDir() + "dapple-layout-XXXXXX";
        EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        dapple::AppSetup s;
        s.readEnvironment = false;
        s.dataDir = dir.string();
        s.firstScreen = first;
        auto made = dapple::AppContext::create(std::move(s));
        // An EXPECT rather than an ASSERT, because a fatal assertion returns from the function,
        // which a constructor does not allow. The error is read only if the check fails.
        EXPECT_TRUE(made.ok()) << made.error();
        if (made) app = std::move(*made);
    }
    ~Screen() {
        // Members are destroyed after this body ends, so without the explicit reset the app would
        // still be alive while its data directory was being deleted. The error_code overload keeps
        // a failed removal from throwing out of the destructor.
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    eng::Runtime& rt() { return app->runtime(); }
    // Puts the app in one size and language and lets it settle. The renderer and the runtime each
    // hold a size, so both must be given the same one before the frames run. The size and language
    // stay in force until the next call.
    void show(Size size, const char* language) {
        app->renderer().resizeHeadless(size.w, size.h);
        rt().setScreenSize({static_cast<float>(size.w), static_cast<float>(size.h)});
        app->localisation().setLanguage(language);
        app->runFrames(45);  // slides and pop-ins end
    }
    // Runs until the catalogue shows, its loading panel gone (an offline start: the built-in one).
    void untilCatalogue() {
        // Waits on a condition instead of a fixed number of frames, with 6000 as the limit.
        // `isLoadingDone` is static and so belongs to no particular loader; this loader's own
        // panel must be hidden as well before the catalogue counts as shown.
        for (int frame = 0; frame < 6000; ++frame) {
            auto* m = MainScreen::find(rt());
            if (m && m->loader && AircraftsDataResumeLoader::isLoadingDone && m->loader->panelLoading &&
                !m->loader->panelLoading->activeInHierarchy())
                return;
            app->runFrames(1);
        }
        // Records a failure without stopping the test: the caller goes on and measures whatever is
        // on the window.
        ADD_FAILURE() << "the catalogue never showed";
    }
    // With DAPPLE_LAYOUT_SHOTS=DIR, what the window shows goes to DIR too, to be looked at.
    void shoot(const std::string& name) {
        // An empty variable counts as unset. Otherwise the picture is DIR/name.png, and a picture
        // that can't be saved fails the test.
        const char* dirEnv = std::getenv("DAPPLE_LAYOUT_SHOTS");
        if (!dirEnv || !*dirEnv) return;
        EXPECT_TRUE(app->saveScreenshot(std::filesystem::path(dirEnv) / (name + ".png")));
    }
    // Every issue of every UI root, one line each.
    std::string issues() {
        // An empty string means no fault, so tests compare the result with "" and a failure prints
        // the entire list. Roots that are inactive or have no UIRoot are passed over.
        std::string out;
        for (auto& r : rt().roots()) {
            if (!r->activeSelf() || !r->getComponent<eng::UIRoot>()) continue;
            for (const auto& i : eng::checkLayout(*r)) out += "  " + i.describe() + "\n";
            // `b.text` is tested before the label is dereferenced, as a box that is not text need
            // not have one.
            for (const auto& b : eng::layoutBoxes(*r))
                if (b.text && b.node->getComponent<eng::Label>()->text == "TOOLNAME")
                    out += "  " + b.path + " shows a placeholder\n";
        }
        return out;
    }
};

// For example "800x600-en". It has no slash or space, so it serves as part of a file name as well
// as in messages.
std::string where(Size s, const char* language) {
    return std::to_string(s.w) + "x" + std::to_string(s.h) + "-" + language;
}

// A node's widget as an upright box in window pixels. Corners 0 and 2 are taken as opposite ones,
// and min and fabs make the result the same whichever comes first. A node without a widget or a
// UIRoot gives an empty rect, which overlaps nothing, so callers that test for overlap should
// first check that the width is above zero.
eng::Rect screenBox(eng::Node* n) {
    auto* w = n ? n->getComponent<eng::Widget>() : nullptr;
    auto* root = eng::UIRoot::of(n);
    if (!w || !root) return {};
    const auto c = w->worldCorners();
    const eng::Vec2 a = root->worldToScreen(c[0]), b = root->worldToScreen(c[2]);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// Controls of two of the editor's bars and side panels that overlap, one line each (checkLayout
// compares the controls of one panel with one another only).
std::string editorPanelsOverlap(eng::Runtime& rt) {
    // The closing slash limits a match to nodes beneath the bar: "UI Root/TopBar/RedoButton" gives
    // 0, while "UI Root/TopBar" itself and "UI Root/HelpPanel/Card" give -1.
    const std::string parts[] = {"UI Root/TopBar/", "UI Root/BottomStrip/", "UI Root/LeftPanel/", "UI Root/RightPanel/"};
    auto part = [&](const std::string& path) {
        // rfind with position 0 can only match at the start of the path, which makes it a prefix
        // test.
        for (int i = 0; i < 4; ++i)
            if (path.rfind(parts[i], 0) == 0) return i;
        return -1;
    };
    std::string out;
    for (auto& r : rt.roots()) {
        if (!r->activeSelf() || !r->getComponent<eng::UIRoot>()) continue;
        const auto boxes = eng::layoutBoxes(*r);
        // Starting j at i + 1 visits each pair once and never compares a box with itself.
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const int a = part(boxes[i].path), b = part(boxes[j].path);
                // Boxes outside the four parts are ignored, and so are pairs from the same part,
                // which checkLayout already covers.
                if (a < 0 || b < 0 || a == b) continue;
                const eng::Rect both = eng::intersect(boxes[i].box, boxes[j].box);
                // The overlap must exceed half a pixel in both directions, so shared edges and
                // rounding pass: 40 by 0.3 is not reported, 40 by 2 is.
                if (both.w > 0.5f && both.h > 0.5f) out += "  " + boxes[i].path + " over " + boxes[j].path + "\n";
            }
    }
    return out;
}

// A rect of a node's local space in window pixels.
eng::Rect screenRect(eng::Node* n, eng::Rect local) {
    auto* root = eng::UIRoot::of(n);
    const eng::Affine2 m = n->worldMatrix();
    const eng::Vec2 a = root->worldToScreen(m.point({local.x, local.y}));
    const eng::Vec2 b = root->worldToScreen(m.point({local.x + local.w, local.y + local.h}));
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// Every shown text of a button printed on one line, at no less than 80 % of its size, wholly
// inside its button's plate; one line per fault.
std::string buttonLabelIssues(eng::Runtime& rt) {
    std::string out;
    for (auto& r : rt.roots()) {
        if (!r->activeSelf() || !r->getComponent<eng::UIRoot>()) continue;
        for (const auto& box : eng::layoutBoxes(*r)) {
            if (!box.text) continue;
            eng::Node* n = box.node;
            eng::Button* button = nullptr;
            // Climbs from the text itself towards the root and stops at the nearest node with a
            // Button, so with nested buttons the innermost one counts.
            for (eng::Node* a = n; a && !button; a = a->parent()) button = a->getComponent<eng::Button>();
            auto* plate = button ? button->resolvedTarget() : nullptr;
            // Skipped when there is no plate, or when the plate or the button's own target is this
            // very text: the label would then be measured against itself.
            if (!plate || plate->node() == n || (button->target && button->target->node() == n)) continue;  // text links
            auto* l = n->getComponent<eng::Label>();
            // A label's rect can be larger than what is printed in it, so the ink's own rectangle
            // is worked out: centred vertically, and placed across by the alignment. With a 200 by
            // 40 rect at the origin and 120 by 20 of print, y is 10 and x is 0 when left-aligned,
            // 40 when centred and 80 when right-aligned.
            const eng::Vec2 printed = l->printedSize();
            // This `r` hides the loop's root of the same name until the end of the loop body.
            const eng::Rect r = l->localRect();
            eng::Rect q{r.x, r.y + (r.h - printed.y) * 0.5f, printed.x, printed.y};
            if (l->alignment == eng::TextAlign::Center) q.x = r.x + (r.w - printed.x) * 0.5f;
            else if (l->alignment == eng::TextAlign::Right) q.x = r.x + r.w - printed.x;
            // Text and plate belong to different nodes and so have different local spaces. Both go
            // to window pixels before they are compared, which also makes the 0.5 tolerance half a
            // pixel.
            const eng::Rect text = screenRect(n, q), inside = screenRect(plate->node(), plate->localRect());
            const std::string what = box.path + " \"" + l->text + "\"";
            if (text.x < inside.x - 0.5f || text.y < inside.y - 0.5f || text.x + text.w > inside.x + inside.w + 0.5f ||
                text.y + text.h > inside.y + inside.h + 0.5f)
                out += "  " + what + " spills over its button\n";
            // Wrapping is judged by height. At an effective size of 20 the limit is 34, which one
            // line stays under and two lines of 20 exceed. The effective size is used so that a
            // label already shrunk is not judged by its nominal size.
            if (printed.y > 1.7f * l->effectiveFontSize()) out += "  " + what + " wraps inside its button\n";
            // With a nominal size of 20 the limit is 16: text shown at 15 is reported, text at 17
            // is not.
            if (l->effectiveFontSize() < 0.8f * l->fontSize) out += "  " + what + " shrinks to fit its button\n";
        }
    }
    return out;
}

}  // namespace

TEST(Layout, BootScreenFitsEverySizeInEveryLanguage) {
    Screen s(dapple::kBootScreen);
    ASSERT_TRUE(s.app);
    auto* boot = BootScreen::find(s.rt());
    ASSERT_NE(boot, nullptr);
    // Loading, then the sign-in controls (notice, hints, connect button).
    for (const bool loading : {true, false}) {
        // The same boot screen is switched between its two states. The second pass leaves it on
        // the sign-in controls, over which the pop-up is then opened.
        boot->boot->SetLoadingState(loading);
        for (const Size size : kSizes)
            for (const char* lang : kLanguages) {
                s.show(size, lang);
                EXPECT_EQ(s.issues(), "") << (loading ? "loading, " : "sign-in, ") << where(size, lang);
                s.shoot(std::string("boot-") + (loading ? "loading-" : "signin-") + where(size, lang));
            }
    }
    // The game-missing pop-up: its card keeps clear of the logo and fits too.
    boot->popups->OpenCorvane2NotInstalled();
    for (const Size size : kSizes)
        for (const char* lang : kLanguages) {
            s.show(size, lang);
            EXPECT_EQ(s.issues(), "") << "pop-up, " << where(size, lang);
            s.shoot("boot-popup-" + where(size, lang));
            const eng::Rect card = screenBox(s.rt().findNode("Boot/Popups/Corvane2NotInstalled/Card/Background"));
            const eng::Rect logo = screenBox(s.rt().findNode("Boot/Content/Brand/Logo"));
            // screenBox returns an empty rect for a missing node, and an empty rect never
            // intersects, so the overlap check below would pass without testing anything. A zero
            // product catches either one missing.
            ASSERT_GT(card.w * logo.w, 0) << "no card or no logo";
            const eng::Rect both = eng::intersect(card, logo);
            EXPECT_FALSE(both.w > 0 && both.h > 0) << "the card overlaps the logo, " << where(size, lang);
        }
}

TEST(Layout, EditorFitsEverySizeInEveryLanguage) {
    Screen s(dapple::kEditorScreen);
    ASSERT_TRUE(s.app);
    for (const Size size : kSizes)
        for (const char* lang : kLanguages) {
            s.show(size, lang);
            EXPECT_EQ(s.issues(), "") << where(size, lang);
            // issues() compares controls within one panel; this adds the pairs that straddle two
            // bars or side panels, which can collide when the window is small.
            EXPECT_EQ(editorPanelsOverlap(s.rt()), "") << where(size, lang);
            s.shoot("editor-" + where(size, lang));
        }
}

TEST(Layout, MainScreenFitsEverySizeInEveryLanguage) {
    // A static outlives the app of each test, so it is set here rather than assumed, and before
    // the Screen is built so that the whole start runs with it.
    NewDeepLinkingManager::IsConnectedToInternet = false;  // the built-in catalogue, whatever ran before
    Screen s(dapple::kMainScreen);
    ASSERT_TRUE(s.app);
    s.untilCatalogue();
    for (const Size size : kSizes)
        for (const char* lang : kLanguages) {
            s.show(size, lang);
            EXPECT_EQ(s.issues(), "") << where(size, lang);
            s.shoot("main-" + where(size, lang));
        }
}

TEST(Layout, MainScreenNameGridBarAndSelectionPanel) {
    NewDeepLinkingManager::IsConnectedToInternet = false;  // an offline start, whatever ran before
    Screen s(dapple::kMainScreen);
    ASSERT_TRUE(s.app);
    // A fixed run instead of untilCatalogue; the check that `planes` is not empty catches a
    // catalogue that has not loaded by then.
    s.app->runFrames(200);
    auto* screen = MainScreen::find(s.rt());
    ASSERT_NE(screen, nullptr);
    auto* loader = screen->loader;
    ASSERT_NE(loader, nullptr);
    ASSERT_FALSE(loader->planes.empty());
    for (const Size size : {Size{800, 600}, Size{720, 1280}, Size{1920, 1080}}) {
        s.show(size, "en");
        // The offline name (moved up 15) keeps its line clear of the header's top edge.
        auto* header = s.rt().findNode("UI Root/Main/Catalogue/Header/Background");
        auto* name = s.rt().findNode("UI Root/Main/Catalogue/Header/Airline");
        ASSERT_TRUE(header && name);
        // Both heights are in the units of their common parent, Header. Half the background's
        // height is its top edge as long as it is centred on the parent's origin. The line's top
        // is taken as 0.75 of the font size above the name's position, so 30 units for a size of
        // 40.
        const float headerTop = header->getComponent<eng::Widget>()->size.y / 2;
        const float lineTop = name->localPosition.y + 0.75f * name->getComponent<eng::Label>()->fontSize;
        EXPECT_LE(lineTop, headerTop - 4) << where(size, "en");
        // The cards start at the grid's left edge; the bar's thumb is slim but 44 units to grab.
        const eng::Rect viewport = screenBox(s.rt().findNode("UI Root/Main/Catalogue/Viewport"));
        const eng::Rect card = screenBox(loader->planes[0]->node());
        // The allowed margin grows with the grid: for a viewport 800 pixels wide it is 24 + 12 =
        // 36 pixels.
        EXPECT_LT(card.x - viewport.x, 0.03f * viewport.w + 12) << where(size, "en");
        auto* thumb = s.rt().findNode("UI Root/Main/Catalogue/Viewport/ScrollBar/Thumb");
        ASSERT_NE(thumb, nullptr);
        // The first row runs to the bar: no band wider than a gap between cards is left empty.
        float rowRight = card.x + card.w, gap = 1e9f;
        // Finds the right end of the first row and the gap to the nearest neighbour. Cards at
        // another height are in other rows, and the `o.x <= card.x` test drops the first card
        // itself. With cards 100 wide at x = 10, 120 and 230, rowRight ends at 330 and gap at
        // min(10, 120) = 10.
        for (auto* other : loader->planes) {
            const eng::Rect o = screenBox(other->node());
            if (std::fabs(o.y - card.y) > 1 || o.x <= card.x) continue;
            rowRight = std::max(rowRight, o.x + o.w);
            gap = std::min(gap, o.x - (card.x + card.w));
        }
        // With no neighbour in the row, gap keeps its start value of 1e9 and the test stops here,
        // since the next check would then accept any empty band. In the example above, the bar
        // must start before 330 + 10 + 10 = 350.
        ASSERT_LT(gap, card.w) << "a row of one card " << where(size, "en");
        const eng::Rect bar = screenBox(s.rt().findNode("UI Root/Main/Catalogue/Viewport/ScrollBar"));
        EXPECT_LT(bar.x - rowRight, gap + 0.1f * card.w) << where(size, "en");
        EXPECT_LE(thumb->getComponent<eng::Widget>()->size.x, 12.f);
        // The collider is deliberately wider than what is drawn, so the two are checked
        // separately: the thumb at most 12 units wide, the area that takes the pointer exactly 44.
        EXPECT_EQ(thumb->getComponent<eng::BoxCollider>()->localRect().w, 44.f);
    }
    // Narrow: choosing an aircraft slides the panel up from below the window to its place.
    s.show(Size{720, 1280}, "en");
    eng::Node* panel = s.rt().findNode("UI Root/Main/Catalogue/Selection");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->activeSelf());
    loader->planes[0]->Selected();
    // Three frames catch the panel early in its slide. Up is positive, so after 45 more it must
    // stand over 100 units higher; a panel that simply appeared in place would fail.
    s.app->runFrames(3);
    ASSERT_TRUE(panel->activeSelf());
    const float early = panel->localPosition.y;
    s.app->runFrames(45);
    EXPECT_GT(panel->localPosition.y, early + 100);
    EXPECT_EQ(s.issues(), "");
}

// A narrow window: the selection panel lies over the grid's bottom. Scrolled to the end, the last
// cards come clear of it, and its close control puts it away (and nothing stays chosen).
TEST(Layout, NarrowSelectionPanelLetsTheLastCardsClearAndCloses) {
    NewDeepLinkingManager::IsConnectedToInternet = false;
    Screen s(dapple::kMainScreen);
    ASSERT_TRUE(s.app);
    s.app->runFrames(200);
    auto* screen = MainScreen::find(s.rt());
    ASSERT_NE(screen, nullptr);
    auto* loader = screen->loader;
    ASSERT_TRUE(loader && !loader->planes.empty());
    for (const Size size : {Size{720, 1280}, Size{768, 1024}}) {
        s.show(size, "en");
        eng::Node* panel = s.rt().findNode("UI Root/Main/Catalogue/Selection");
        eng::Node* close = s.rt().findNode("UI Root/Main/Catalogue/Selection/Close");
        ASSERT_TRUE(panel && close);
        // The last aircraft is chosen because the end of the grid is what the panel lies over.
        loader->planes.back()->Selected();
        s.app->runFrames(45);
        ASSERT_TRUE(panel->activeSelf()) << where(size, "en");
        ASSERT_TRUE(close->activeInHierarchy()) << where(size, "en");
        // An offset far beyond any content, to bring the view to its very end. Two frames then let
        // the cards move before they are measured.
        screen->scroll->setOffset(1e9f);
        s.app->runFrames(2);
        const eng::Rect over = screenBox(panel);
        // Window y grows upwards, so the smallest y is the bottom edge of the lowest card and y +
        // h is the panel's top edge. Hidden cards are left out, as they would drag the minimum to
        // a place where nothing is shown.
        float lowest = 1e9f;
        for (auto* card : loader->planes)
            if (card->node()->activeInHierarchy()) lowest = std::min(lowest, screenBox(card->node()).y);
        EXPECT_GE(lowest, over.y + over.h - 0.5f) << "the last row stays under the panel, " << where(size, "en");
        s.shoot("main-chosen-" + where(size, "en"));
        const eng::Rect closeBox = screenBox(close);
        const eng::Vec2 at{closeBox.x + closeBox.w / 2, closeBox.y + closeBox.h / 2};
        // The click goes through the runtime's input rather than straight to the handler, so it
        // also proves that the control can be hit at its centre. Press and release are separate
        // events with a frame each, and only the press has the button held.
        for (eng::InputType t : {eng::InputType::PointerDown, eng::InputType::PointerUp}) {
            eng::InputEvent e;
            e.type = t;
            e.position = at;
            e.buttonHeld = t == eng::InputType::PointerDown;
            s.rt().postInput(e);
            s.app->runFrames(1);
        }
        s.app->runFrames(5);
        EXPECT_FALSE(panel->activeSelf()) << where(size, "en");
        EXPECT_EQ(loader->selectedPlane, nullptr);
        EXPECT_EQ(s.issues(), "") << where(size, "en");
    }
    // The same app is widened, so this also covers going from the narrow layout to the wide one.
    // The close control must be hidden but still in the tree, since the result of findNode is
    // dereferenced.
    s.show(Size{1280, 720}, "en");
    EXPECT_FALSE(s.rt().findNode("UI Root/Main/Catalogue/Selection/Close")->activeInHierarchy())
        << "the side panel of a wide window stays";
}

TEST(Layout, EditorBannerKeepsClearOfTheTopBarButtons) {
    Screen s(dapple::kEditorScreen);
    ASSERT_TRUE(s.app);
    for (const Size size : kSizes) {
        s.show(size, "fr");
        const eng::Rect banner = screenBox(s.rt().findNode("UI Root/TopBar/Feedback/Background"));
        // Guards against a missing or collapsed banner, which would keep clear of any button and
        // pass.
        ASSERT_GT(banner.w, 100) << where(size, "fr");
        for (const char* button : {"UI Root/TopBar/RedoButton", "UI Root/TopBar/Right/importButton"}) {
            const eng::Rect b = screenBox(s.rt().findNode(button));
            ASSERT_GT(b.w, 0) << button;
            const eng::Rect both = eng::intersect(banner, b);
            EXPECT_FALSE(both.w > 0 && both.h > 0) << button << ", " << where(size, "fr");
        }
    }
}

// The help (F1) lists every key of every shortcut, Alt + click among the gestures, and names the
// keys in the window's language; its card lies wholly inside the window at every size.
TEST(Layout, HelpPanelListsEveryKeyInItsLanguageInsideTheWindow) {
    Screen s(dapple::kEditorScreen);
    ASSERT_TRUE(s.app);
    auto* ed = EditorScreen::find(s.rt());
    ASSERT_NE(ed, nullptr);
    // Called once, as it toggles: the panel then stays open through all sizes and languages, so
    // its texts must follow each change of language while it is shown.
    ed->toggleHelp();
    eng::Node* help = s.rt().findNode("UI Root/HelpPanel");
    ASSERT_TRUE(help && help->activeSelf());
    for (const Size size : kSizes)
        for (const char* lang : kLanguages) {
            s.show(size, lang);
            s.shoot("help-" + where(size, lang));
            EXPECT_EQ(s.issues(), "") << where(size, lang);
            const eng::Rect card = screenBox(help->find("Card/Background"));
            EXPECT_GE(card.x, 0) << where(size, lang);
            EXPECT_GE(card.y, 0) << where(size, lang);
            EXPECT_LE(card.x + card.w, size.w + 0.5f) << where(size, lang);
            EXPECT_LE(card.y + card.h, size.h + 0.5f) << where(size, lang);
            // `all` gathers every label of the panel, `keys` only those on nodes named "Keys". The
            // split matters below, where English words are forbidden among the keys but not in the
            // descriptions.
            std::string keys, all;
            for (auto* l : help->getComponentsInChildren<eng::Label>()) {
                all += l->text + "\n";
                if (l->node()->name == "Keys") keys += l->text + "\n";
            }
            auto& loc = s.app->localisation();
            // The gesture texts are looked up inside the loop, after show() has set the language,
            // so each round expects that language's wording.
            for (const std::string& wanted : {std::string("Ctrl+Y"), std::string("?"), loc.get("Gesture/AltClick"),
                                              loc.get("Gesture/AltClickDoes")})
                EXPECT_NE(all.find(wanted), std::string::npos) << wanted << " missing, " << where(size, lang) << "\n" << all;
            const std::map<std::string, std::vector<std::string>> named = {
                {"en", {"Delete", "Escape", "Ctrl+Shift+Z"}},
                {"fr", {"Suppr", "Échap", "Ctrl+Maj+Z"}},
                {"es", {"Supr", "Esc", "Ctrl+Mayús+Z"}}};
            for (const std::string& k : named.at(lang))
                EXPECT_NE(keys.find(k), std::string::npos) << k << " missing, " << where(size, lang) << "\n" << keys;
            // This also completes the check above: "Esc" is the start of "Escape", so a Spanish
            // panel that still said "Escape" would pass the search for "Esc" and is caught only
            // here.
            if (std::string(lang) != "en")
                for (const char* english : {"Delete", "Escape", "Shift"})
                    EXPECT_EQ(keys.find(english), std::string::npos) << english << ", " << where(size, lang);
        }
}

// Button texts at the two common sizes in the three languages, on every screen and in the
// editor's panels and dialogs: on one line, readable, inside their buttons.
TEST(Layout, ButtonTextsFitTheirButtonsInEveryLanguage) {
    const Size sizes[] = {{1280, 720}, {800, 600}};
    {
        // Each screen has a block of its own, so one app is shut down and its directory removed
        // before the next starts.
        Screen s(dapple::kBootScreen);
        ASSERT_TRUE(s.app);
        auto* boot = BootScreen::find(s.rt());
        ASSERT_NE(boot, nullptr);
        boot->boot->SetLoadingState(false);
        boot->popups->OpenCorvane2NotInstalled();
        for (const Size size : sizes)
            for (const char* lang : kLanguages) {
                s.show(size, lang);
                EXPECT_EQ(buttonLabelIssues(s.rt()), "") << "boot, " << where(size, lang);
            }
    }
    {
        NewDeepLinkingManager::IsConnectedToInternet = false;
        Screen s(dapple::kMainScreen);
        ASSERT_TRUE(s.app);
        s.untilCatalogue();
        auto* screen = MainScreen::find(s.rt());
        ASSERT_TRUE(screen && screen->notice);
        // Shown by force, so that its buttons are measured without waiting for it to appear. The
        // aircraft chosen below brings in the selection panel's buttons in the same way.
        screen->notice->setActive(true);
        screen->sortButton->choose(1);  // a sort in force: its option shows a check beside the text
        ASSERT_FALSE(screen->loader->planes.empty());
        screen->loader->planes[0]->Selected();
        for (const char* list : {"Sort", "Type"}) {
            auto* drop = screen->controls->find(list)->getComponent<eng::Button>();
            // The same click opens the list and, after the sweep, closes it. Leaving it open would
            // carry its options over into the measurements of the next list and of the plain
            // screen.
            drop->onClick.invoke();  // its options, the one in force checked
            for (const Size size : sizes)
                for (const char* lang : kLanguages) {
                    s.show(size, lang);
                    EXPECT_EQ(buttonLabelIssues(s.rt()), "") << "main, " << list << " list, " << where(size, lang);
                    s.shoot(std::string("buttons-main-") + list + "-" + where(size, lang));
                }
            drop->onClick.invoke();
        }
        for (const Size size : sizes)
            for (const char* lang : kLanguages) {
                s.show(size, lang);
                EXPECT_EQ(buttonLabelIssues(s.rt()), "") << "main, " << where(size, lang);
            }
        // The longest texts the row's buttons take: the sort by year, "Show all planes".
        screen->sortButton->choose(2);
        // Left switched on, as this Screen ends with the block.
        screen->loader->showPremium();
        for (const Size size : sizes)
            for (const char* lang : kLanguages) {
                s.show(size, lang);
                EXPECT_EQ(buttonLabelIssues(s.rt()), "") << "main, my planes, " << where(size, lang);
                s.shoot("buttons-main-mine-" + where(size, lang));
            }
    }
    Screen s(dapple::kEditorScreen);
    ASSERT_TRUE(s.app);
    auto& rt = s.rt();
    auto* selector = rt.findNode("UI Root")->getComponentInChildren<StickerSelector>(true);
    ASSERT_NE(selector, nullptr);
    // Each entry opens its panel with true and puts it away with false, so one loop can measure
    // them all. The functions hold references to `rt` and `selector`, which must outlive the
    // table.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> states = {
        {"the sticker library",
         [&](bool on) {
             // The library's node is made active before the selector is opened.
             rt.findNode("UI Root/StickerLibrary")->setActive(on);
             on ? selector->open() : selector->close();
         }},
        {"the colour panel", [&](bool on) { rt.findNode("UI Root/BottomStrip/Left/ColourPanel")->setActive(on); }},
        {"the save dialog", [&](bool on) { rt.findNode("UI Root/SavePanel")->setActive(on); }},
        {"the unsaved prompt", [&](bool on) { rt.findNode("UI Root/UnsavedPrompt")->setActive(on); }},
        {"the layer delete prompt", [&](bool on) { rt.findNode("UI Root/WarningDelete")->setActive(on); }},
    };
    for (const auto& [what, show] : states) {
        show(true);
        for (const Size size : sizes)
            for (const char* lang : kLanguages) {
                s.show(size, lang);
                EXPECT_EQ(buttonLabelIssues(rt), "") << what << ", " << where(size, lang);
                s.shoot(std::string("buttons-") + what + "-" + where(size, lang));
            }
        // Closed again before the next state, so that each panel is measured without the previous
        // one over it.
        show(false);
    }
}

// An offline start: nobody signed in, so the terms notice does not speak of signing in; it lies
// along the bottom edge clear of the grid and of the selection panel, at every size.
TEST(Layout, TheTermsNoticeOfAnOfflineStartCoversNoCard) {
    NewDeepLinkingManager::IsConnectedToInternet = false;
    Screen s(dapple::kMainScreen);
    ASSERT_TRUE(s.app);
    s.app->runFrames(200);  // loaded; the notice follows a second later
    auto* screen = MainScreen::find(s.rt());
    ASSERT_TRUE(screen && screen->notice);
    ASSERT_TRUE(screen->notice->activeSelf()) << "the terms were never accepted here";
    auto* text = screen->notice->find("Text")->getComponent<eng::Label>();
    for (const Size size : kSizes)
        for (const char* lang : kLanguages) {
            s.show(size, lang);
            s.shoot("main-notice-" + where(size, lang));
            // The label was fetched once, before the loops, so this also checks that the existing
            // label is given new text when the language changes.
            EXPECT_EQ(text->text, s.app->localisation().get("Boot/Disclaimer/TextOffline")) << where(size, lang);
            EXPECT_EQ(s.issues(), "") << where(size, lang);
            const eng::Rect notice = screenBox(screen->notice);
            for (const char* path : {"UI Root/Main/Catalogue/Viewport", "UI Root/Main/Catalogue/Selection"}) {
                eng::Node* n = s.rt().findNode(path);
                // The selection panel is hidden while no aircraft is chosen, and a hidden panel
                // cannot be covered.
                if (!n->activeInHierarchy()) continue;
                const eng::Rect both = eng::intersect(notice, screenBox(n));
                EXPECT_FALSE(both.w > 0.5f && both.h > 0.5f) << "the notice covers " << path << ", " << where(size, lang);
            }
        }
    // Accepted, it goes and the grid takes the room back.
    const float before = screenBox(s.rt().findNode("UI Root/Main/Catalogue/Viewport")).h;
    screen->notice->find("Accept")->getComponent<eng::Button>()->onClick.invoke();
    s.app->runFrames(2);
    EXPECT_FALSE(screen->notice->activeSelf());
    EXPECT_GT(screenBox(s.rt().findNode("UI Root/Main/Catalogue/Viewport")).h, before + 50);
}

// The tab shown is the brighter one, and switching moves neither label.
TEST(Layout, TheChosenTabIsLitAndTheLabelsStayPut) {
    NewDeepLinkingManager::IsConnectedToInternet = false;
    Screen s(dapple::kMainScreen);
    ASSERT_TRUE(s.app);
    s.app->runFrames(200);
    s.show({1280, 720}, "en");
    auto* loader = MainScreen::find(s.rt())->loader;
    eng::Node* tabs[] = {s.rt().findNode("UI Root/Main/Catalogue/Header/NewPlane"),
                         s.rt().findNode("UI Root/Main/Catalogue/Header/YourLiveries")};
    ASSERT_TRUE(tabs[0] && tabs[1]);
    // Weighs the channels by how bright the eye finds them. The weights add up to 1, so white
    // gives 1 and black 0, and the 0.15 asked for below is a clear step on that scale.
    auto brightness = [](eng::Node* tab) {
        const eng::Colour c = tab->getComponent<eng::Widget>()->colour;
        return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    };
    // Eight numbers: x, y, width and height of each label. They are compared exactly, so even a
    // shift of part of a pixel fails.
    auto labels = [&] {
        std::vector<float> out;
        for (eng::Node* t : tabs) {
            const eng::Rect r = screenBox(t->find("Label"));
            out.insert(out.end(), {r.x, r.y, r.w, r.h});
        }
        return out;
    };
    const auto first = labels();
    // The second round is what checks the way back: its first line finds the catalogue's tab lit
    // again after newPlane(), where the first round saw only the starting state.
    for (int round = 0; round < 2; ++round) {
        EXPECT_GT(brightness(tabs[0]), brightness(tabs[1]) + 0.15f) << "the catalogue's tab shows, round " << round;
        loader->yourLivery();
        s.app->runFrames(20);
        EXPECT_GT(brightness(tabs[1]), brightness(tabs[0]) + 0.15f) << "the liveries' tab shows, round " << round;
        EXPECT_EQ(labels(), first) << "round " << round;
        loader->newPlane();
        s.app->runFrames(20);
        EXPECT_EQ(labels(), first) << "round " << round;
    }
}

// The sort and type lists check the option in force, and only it.
TEST(Layout, TheSortAndTypeListsCheckTheChoiceInForce) {
    NewDeepLinkingManager::IsConnectedToInternet = false;
    Screen s(dapple::kMainScreen);
    ASSERT_TRUE(s.app);
    s.app->runFrames(200);
    s.show({1280, 720}, "en");
    auto* screen = MainScreen::find(s.rt());
    struct Case {
        const char* list;
        std::function<void(int)> choose;
        int before;  // checked before any choice (-1: none)
    };
    // Options are picked by position, and at() throws if a list is shorter than expected, which
    // fails the test. The type list starts with option 0 checked, the sort list with none.
    const Case cases[] = {
        {"Sort", [&](int i) { screen->sortButton->changeState(screen->sortButton->thisPopupList.at(i)); }, -1},
        {"Type", [&](int i) { screen->typeButton->changeState(screen->typeButton->thisPopupList.at(i)); }, 0},
    };
    for (const Case& c : cases) {
        eng::Node* drop = screen->controls->find(c.list);
        auto* button = drop->getComponent<eng::Button>();
        // Opens the list, notes which options carry a check, and closes it, so each call starts
        // from a closed list. Options are found by name from Option0 to Option9; a missing list or
        // option simply adds nothing.
        auto checked = [&] {
            button->onClick.invoke();  // opens the list anew
            s.app->runFrames(1);       // the last opening's options go
            std::vector<int> out;
            eng::Node* list = drop->find("List");
            for (int i = 0; list && i < 10; ++i)
                if (eng::Node* o = list->find("Option" + std::to_string(i)); o && o->find("Check")) out.push_back(i);
            button->onClick.invoke();  // and closes it
            s.app->runFrames(1);
            return out;
        };
        EXPECT_EQ(checked(), c.before < 0 ? std::vector<int>{} : std::vector<int>{c.before}) << c.list;
        // Two choices in turn: after 3 and then 1 the result must be {1}. A check left on the
        // earlier option would give {1, 3}.
        for (int i : {3, 1}) {
            c.choose(i);
            EXPECT_EQ(checked(), std::vector<int>{i}) << c.list;
        }
    }
}

// A grid left empty by the search or by "Show my planes" says why, in the middle of the grid; the
// message goes as soon as a card shows again.
TEST(Layout, AnEmptyCatalogueGridSaysWhy) {
    NewDeepLinkingManager::IsConnectedToInternet = false;
    Screen s(dapple::kMainScreen);
    ASSERT_TRUE(s.app);
    s.app->runFrames(200);
    auto* screen = MainScreen::find(s.rt());
    auto* loader = screen->loader;
    eng::Node* message = s.rt().findNode("UI Root/Main/Catalogue/Viewport/NoPlane");
    ASSERT_NE(message, nullptr);
    // An empty string stands for a hidden message. The node is in the tree even while cards show,
    // so visibility is what has to be asked.
    auto text = [&] { return message->activeInHierarchy() ? message->getComponent<eng::Label>()->text : std::string(); };
    for (const Size size : {Size{1280, 720}, Size{800, 600}})
        for (const char* lang : kLanguages) {
            s.show(size, lang);
            auto& loc = s.app->localisation();
            EXPECT_EQ(text(), "") << "cards show, " << where(size, lang);
            screen->search->setValue("zzqx");
            s.app->runFrames(2);
            EXPECT_NE(text().find("zzqx"), std::string::npos) << where(size, lang);
            // The searched word is put into the message, so it cannot equal the stored text as a
            // whole; the opening 8 bytes are compared instead. Both strings are cut at the same
            // byte, so an accented letter split by the cut does no harm.
            EXPECT_EQ(text().substr(0, 8), loc.get("UI/MainMenu/Empty/Search").substr(0, 8)) << where(size, lang);
            EXPECT_EQ(s.issues(), "") << where(size, lang);
            s.shoot("main-empty-search-" + where(size, lang));
            const eng::Rect grid = screenBox(s.rt().findNode("UI Root/Main/Catalogue/Viewport"));
            const eng::Rect m = screenBox(message);
            EXPECT_TRUE(m.x >= grid.x && m.x + m.w <= grid.x + grid.w) << where(size, lang);
            // Emptying the search brings the cards back, which both the next step and the next
            // round's first check rely on.
            screen->search->setValue("");
            s.app->runFrames(2);
            EXPECT_EQ(text(), "") << where(size, lang);
            // Offline nothing is the airline's: "Show my planes" says to sign in.
            loader->showPremium();
            s.app->runFrames(2);
            EXPECT_EQ(text(), loc.get("UI/MainMenu/Empty/MineSignedOut")) << where(size, lang);
            s.shoot("main-empty-mine-" + where(size, lang));
            // The same call switches the filter off again. Without it the next language would
            // start on an empty grid.
            loader->showPremium();
            s.app->runFrames(2);
            EXPECT_EQ(text(), "") << where(size, lang);
        }
}

namespace {
enum class Look { Accent, Red, Grey };
// Sorts a button's colour into three groups, in this order. (0.8, 0.2, 0.2) is Red, as red leads
// both others by more than 0.25. (0.2, 0.5, 0.9) is Accent: blue leads red by 0.7 and the peak is
// above 0.8. (0.3, 0.35, 0.4) is Grey, with a spread of 0.1 and a peak below 0.5. Whatever fits
// none of these counts as Accent. The button must have a target to read the colour from.
Look lookOf(eng::Node* button) {
    const eng::Colour c = button->getComponent<eng::Button>()->resolvedTarget()->colour;
    const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    if (c.r > c.g + 0.25f && c.r > c.b + 0.25f) return Look::Red;
    if (c.b > c.r + 0.3f && hi > 0.8f) return Look::Accent;
    return hi - lo < 0.3f && hi < 0.5f ? Look::Grey : Look::Accent;
}
}  // namespace

// The editor's dialogs: the main action in the accent, a way back grey, what destroys or replaces red.
TEST(Layout, DialogButtonsShowWhatTheyDo) {
    Screen s(dapple::kEditorScreen);
    ASSERT_TRUE(s.app);
    // The colours are read straight from the tree without opening a dialog, so the paths must
    // exist as soon as the editor is created.
    const std::pair<const char*, Look> buttons[] = {
        {"UI Root/WarningDelete/Card/YesButton", Look::Red},
        {"UI Root/WarningDelete/Card/NoButton", Look::Grey},
        {"UI Root/UnsavedPrompt/Card/Answer_save", Look::Accent},
        {"UI Root/UnsavedPrompt/Card/Answer_discard", Look::Red},
        {"UI Root/UnsavedPrompt/Card/Answer_cancel", Look::Grey},
        {"UI Root/SavePanel/Card/Save", Look::Accent},
        {"UI Root/SavePanel/Card/Cancel", Look::Grey},
        {"UI Root/OverwriteLocal/Card/Confirm", Look::Red},
        {"UI Root/OverwriteLocal/Card/Back", Look::Grey},
        {"UI Root/OverwriteCloud/Card/Confirm", Look::Red},
        {"UI Root/OverwriteCloud/Card/Back", Look::Grey},
    };
    for (const auto& [path, look] : buttons) {
        eng::Node* n = s.rt().findNode(path);
        // Fatal, because lookOf dereferences the node.
        ASSERT_NE(n, nullptr) << path;
        // Compared as numbers so that a failure prints readable values: 0 is Accent, 1 Red and 2
        // Grey.
        EXPECT_EQ(static_cast<int>(lookOf(n)), static_cast<int>(look)) << path;
    }
}
