/*
 * Renders draw lists through headless SDL renderers and reads the pixels back, so that drawing
 * rules can be checked without a visible window. The basic tests place quads in world units, draw
 * them and look at single pixels, with row 0 at the bottom; the input test holds SDL events to the
 * same bottom-up rule. Two fixtures carry the state of a test: a bare 64 by 32 renderer, and a
 * complete app on its start screen with a temporary data directory. The two tests at the end
 * compare a shortcut with a reference renderer pixel for pixel, and read counters that show the
 * shortcut was really taken.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <random>
#include <set>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "app/sdl_renderer.h"
#include "app/sdl_window.h"
#include "platform/files.h"
#include "platform/livery_view.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/ui.h"
#include "screens/start_screen.h"

using namespace eng;

namespace {

// The view is built with H as its visible height too, so a world point (x, y) falls on pixel (x +
// 32, y + 16). The two sizes differ, so mixing up width and height would show.
constexpr int W = 64, H = 32;

// A quad over world rect (x, y, w, h); with 1 unit = 1 pixel and the origin at the centre.
DrawQuad quad(float x, float y, float w, float h, TexturePtr tex = nullptr, Colour tint = Colour::white()) {
    // Corners run bottom-left, bottom-right, top-right, top-left, and the texture's pixel (0, 0)
    // belongs to corner 0. The tests that turn a quad permute or replace the corners and rely on
    // this order.
    DrawQuad q;
    q.texture = std::move(tex);
    q.corners[0] = {x, y};
    q.corners[1] = {x + w, y};
    q.corners[2] = {x + w, y + h};
    q.corners[3] = {x, y + h};
    q.tint = tint;
    return q;
}

// Gives each test its own renderer, so upload counts and cached textures start from nothing and do
// not depend on the order of the tests.
struct Headless : ::testing::Test {
    std::unique_ptr<dapple::SdlRenderer> r;
    ViewTransform view = ViewTransform::forScreen(W, H, H);
    void SetUp() override {
        auto made = dapple::SdlRenderer::headless(W, H);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can use r
        // without checking it.
        ASSERT_TRUE(made.ok()) << made.error();
        r = std::move(*made);
    }
    // Draws, presents and only then reads back, so the tests look at the picture as it stands
    // after a whole frame has been finished.
    TexturePtr frame(const DrawList& l, Colour clear = Colour::black()) {
        r->drawFrame(l, view, clear);
        r->present();
        return r->readFrame();
    }
};

TEST_F(Headless, TexturesAndFramesKeepRowZeroAtTheBottom) {
    // Bottom half red, top half green, point-filtered so the edge is exact.
    auto tex = Texture::create(2, 2);
    tex->filter = FilterMode::Point;
    tex->setPixel32(0, 0, {255, 0, 0, 255});
    tex->setPixel32(1, 0, {255, 0, 0, 255});
    tex->setPixel32(0, 1, {0, 255, 0, 255});
    tex->setPixel32(1, 1, {0, 255, 0, 255});
    tex->apply();
    DrawList l;
    // Covers the frame exactly: world x from -32 to 32 and y from -16 to 16 become pixels 0 to 63
    // and 0 to 31.
    l.quads.push_back(quad(-W / 2.f, -H / 2.f, W, H, tex));
    auto f = frame(l);
    ASSERT_EQ(f->width(), W);
    ASSERT_EQ(f->height(), H);
    // Rows 2 and 29 lie well away from both the frame's border and the colour edge at row 16, so
    // rounding at an edge cannot decide the result.
    EXPECT_EQ(f->getPixel32(W / 2, 2), Colour32(255, 0, 0, 255));
    EXPECT_EQ(f->getPixel32(W / 2, H - 3), Colour32(0, 255, 0, 255));

    // Turned by 180 degrees (the copy path, flipped both ways): red on top.
    DrawList turned;
    auto t = quad(-W / 2.f, -H / 2.f, W, H, tex);
    // Exchanging opposite corners is a half turn: the texture's bottom-left corner now sits at the
    // top right of the frame, which brings the red rows to the top.
    std::swap(t.corners[0], t.corners[2]);
    std::swap(t.corners[1], t.corners[3]);
    turned.quads.push_back(t);
    auto u = frame(turned);
    EXPECT_EQ(u->getPixel32(W / 2, H - 3), Colour32(255, 0, 0, 255));
    EXPECT_EQ(u->getPixel32(W / 2, 2), Colour32(0, 255, 0, 255));

    // Turned by 90 degrees (the geometry path): the texture's bottom edge is on the right.
    auto big = Texture::create(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) big->setPixel32(x, y, y < 32 ? Colour32(255, 0, 0, 255) : Colour32(0, 255, 0, 255));
    big->apply();
    DrawList rotated;
    auto rq = quad(0, 0, 0, 0, big);
    // Corners 0 and 1 carry the texture's bottom edge and both have x = 16, so red fills world x
    // from 0 to 16. The probe at pixel 42 is world x = 10, in the red half; pixel 22 is x = -10,
    // in the green one.
    rq.corners[0] = {16, -16};
    rq.corners[1] = {16, 16};
    rq.corners[2] = {-16, 16};
    rq.corners[3] = {-16, -16};
    rotated.quads.push_back(rq);
    auto v = frame(rotated);
    EXPECT_EQ(v->getPixel32(W / 2 + 10, H / 2), Colour32(255, 0, 0, 255));
    EXPECT_EQ(v->getPixel32(W / 2 - 10, H / 2), Colour32(0, 255, 0, 255));

    // A world point above the centre lands in the upper half of the frame.
    DrawList small;
    // Spans world y from 8 to 12, which is pixel rows 24 to 27. Row 26 must be blue, while its
    // mirror image, row 6, must keep the clear colour; a flipped y axis would exchange the two.
    small.quads.push_back(quad(-2, 8, 4, 4, nullptr, {0, 0, 1, 1}));
    auto g = frame(small);
    EXPECT_EQ(g->getPixel32(W / 2, H / 2 + 10), Colour32(0, 0, 255, 255));
    EXPECT_EQ(g->getPixel32(W / 2, H / 2 - 10), Colour32(0, 0, 0, 255));
}

TEST_F(Headless, SolidQuadsBlendWithTheirTintAlpha) {
    DrawList l;
    l.quads.push_back(quad(-W / 2.f, -H / 2.f, W, H, nullptr, {1, 1, 1, 0.5f}));
    auto f = frame(l, Colour::black());
    const Colour32 p = f->getPixel32(5, 5);
    // Half of 255 is 127.5, and the tint's alpha may be rounded before blending as well, so a
    // difference of 2 is allowed.
    EXPECT_NEAR(p.r, 128, 2);
    EXPECT_NEAR(p.g, 128, 2);
    EXPECT_EQ(p.a, 255) << "the window has no transparency";
}

TEST_F(Headless, ClipRectCutsQuads) {
    DrawList l;
    auto q = quad(-W / 2.f, -H / 2.f, W, H, nullptr, {1, 0, 0, 1});
    // In pixels the clip keeps x from 32 to 63 and y from 16 to 31. The probe at (60, 28) is
    // inside; (4, 28) fails on x alone and (60, 4) on y alone, so each axis is tested separately.
    q.clip = Rect{0, 0, W / 2.f, H / 2.f};  // the top-right quarter in world space
    l.quads.push_back(q);
    auto f = frame(l);
    EXPECT_EQ(f->getPixel32(W - 4, H - 4), Colour32(255, 0, 0, 255));
    EXPECT_EQ(f->getPixel32(4, H - 4), Colour32(0, 0, 0, 255));
    EXPECT_EQ(f->getPixel32(W - 4, 4), Colour32(0, 0, 0, 255));
}

TEST_F(Headless, ChangedTexturesUploadAgainAndDeadOnesAreDropped) {
    auto tex = Texture::create(1, 1);
    tex->setPixel32(0, 0, {255, 0, 0, 255});
    tex->apply();
    DrawList l;
    l.quads.push_back(quad(-W / 2.f, -H / 2.f, W, H, tex));
    EXPECT_EQ(frame(l)->getPixel32(3, 3), Colour32(255, 0, 0, 255));
    // Taken after the first frame, so the upload that frame needed is already counted and the next
    // frame must add nothing.
    const auto uploads = r->target().uploads();
    frame(l);
    EXPECT_EQ(r->target().uploads(), uploads) << "unchanged texture is not uploaded again";

    // The same texture object gets new content. After apply() the next frame must show blue, and
    // the cache must still hold one entry rather than a second copy beside the old one.
    tex->setPixel32(0, 0, {0, 0, 255, 255});
    tex->apply();
    EXPECT_EQ(frame(l)->getPixel32(3, 3), Colour32(0, 0, 255, 255));
    EXPECT_EQ(r->target().cachedTextures(), 1u);

    l.clear();
    // Both references have to go, the quad's by clearing the list and this one, before the texture
    // counts as dead.
    tex.reset();
    // The cache need not drop a dead texture at once; the test gives it 40 empty frames to do so.
    for (int i = 0; i < 40; ++i) frame(l);
    EXPECT_EQ(r->target().cachedTextures(), 0u);
}

TEST_F(Headless, RenderToTextureUsesTheViewSize) {
    DrawList l;
    l.quads.push_back(quad(-5, -5, 10, 10, nullptr, {0, 1, 0, 1}));
    // A size unlike the renderer's own 64 by 32 proves that the result takes its size from the
    // view.
    auto view2 = ViewTransform::forScreen(20, 10, 10);
    auto t = r->renderToTexture(l, view2, {0, 0, 0, 0});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 20);
    EXPECT_EQ(t->height(), 10);
    // The green square covers pixels 5 to 14 across the full height, so (10, 5) is inside it and
    // (1, 5) is not. There the clear colour's zero alpha must survive, whereas a window frame
    // reads back as opaque.
    EXPECT_EQ(t->getPixel32(10, 5), Colour32(0, 255, 0, 255));
    EXPECT_EQ(t->getPixel32(1, 5).a, 0);
}

// Feeds hand-made SDL events to a mapper and checks the input events it appends. SDL counts window
// points from the top and the engine pixels from the bottom, so with two pixels per point (10, 5)
// becomes x = 10 * 2 = 20 and y = 100 - 5 * 2 = 90.
TEST(InputMapper, MapsSdlEventsToBottomUpPixels) {
    dapple::SdlInputMapper m;
    m.setGeometry({100, 50}, {200, 100});  // high-DPI: two pixels per point
    std::vector<InputEvent> out;

    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 10;
    e.button.y = 5;
    ASSERT_TRUE(m.map(e, out));
    EXPECT_EQ(out.back().type, InputType::PointerDown);
    EXPECT_EQ(out.back().pointerId, 1);
    EXPECT_EQ(out.back().position, Vec2(20, 90));

    e = {};
    e.type = SDL_MOUSEMOTION;
    // A motion event names no button of its own; the state mask tells which one is down. The left
    // button maps to pointer 0, and the right one above to pointer 1.
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = 50;
    e.motion.y = 50;
    ASSERT_TRUE(m.map(e, out));
    EXPECT_TRUE(out.back().buttonHeld);
    EXPECT_EQ(out.back().pointerId, 0);
    EXPECT_EQ(out.back().position, Vec2(100, 0));

    // Two fingers get ids 10 and 11; a lifted finger's id is given again.
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
        // SDL gives finger positions as fractions of the window, from the top left: (0.5, 0.25) of
        // 200 by 100 pixels is x = 100 and y = 100 - 25 = 75.
        SDL_Event f{};
        f.type = type;
        f.tfinger.fingerId = id;
        f.tfinger.x = x;
        f.tfinger.y = y;
        EXPECT_TRUE(m.map(f, out));
        // Returned by value, so the result stays valid when later events make the vector grow.
        return out.back();
    };
    EXPECT_EQ(finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f).pointerId, 10);
    EXPECT_EQ(out.back().position, Vec2(100, 75));
    EXPECT_EQ(finger(SDL_FINGERDOWN, 78, 0, 0).pointerId, 11);
    // The lifting event itself must still carry id 10, so that the release reaches the pointer
    // that was pressed. After it the id is free, and finger 79 takes 10 while finger 78 goes on
    // holding 11.
    EXPECT_EQ(finger(SDL_FINGERUP, 77, 0, 0).pointerId, 10);
    EXPECT_EQ(finger(SDL_FINGERDOWN, 79, 0, 0).pointerId, 10);

    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_LSHIFT;
    ASSERT_TRUE(m.map(e, out));
    EXPECT_EQ(out.back().key, "Left Shift");
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.repeat = 1;
    EXPECT_FALSE(m.map(e, out)) << "a held Escape must not close several pop-ups";

    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    // SDL can report a touch a second time as a mouse event. Mapping both would deliver one tap as
    // two pointers.
    e.button.which = SDL_TOUCH_MOUSEID;  // SDL's copy of a finger
    EXPECT_FALSE(m.map(e, out));
}

// The real start screen through the headless SDL renderer.
struct StartScreenHeadless : ::testing::Test {
    // Holds the app's data for one test. The directory is new each time, so nothing an earlier run
    // stored can affect what the screen shows.
    std::filesystem::path dir;
    std::unique_ptr<dapple::AppContext> app;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/dapple-start-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        dapple::AppSetup setup;
        setup.dataDir = dir.string();
        setup.readEnvironment = false;
        setup.firstScreen = dapple::kStartScreen;
        auto made = dapple::AppContext::create(std::move(setup));
        ASSERT_TRUE(made.ok()) << made.error();
        app = std::move(*made);
        // Fixes the starting language; the language test counts its cycle from English.
        app->localisation().setLanguage("en");
        // The tests look up nodes and read the frame straight after SetUp, so the start screen
        // must have been loaded and drawn by then.
        app->runFrames(3);
    }
    void TearDown() override {
        // The app goes first, because its data directory is removed next.
        app.reset();
        (void)removeTree(dir);
    }
    // Null when the node or its component is missing, so callers check it before use.
    LiveryView* view() {
        Node* n = app->runtime().findNode("planeSprite");
        return n ? n->getComponent<LiveryView>() : nullptr;
    }
    // Screen pixel of the centre of canvas pixel (x, y).
    Vec2 screenOf(LiveryView* v, int x, int y) {
        // One canvas pixel is one local unit, counted from the rectangle's corner; adding 0.5 aims
        // at the pixel's centre. The point then goes from local to world to screen coordinates.
        const Rect r = v->localRect();
        const Vec2 world = v->node()->transformPoint({r.x + x + 0.5f, r.y + y + 0.5f});
        return UIRoot::find(app->runtime())->worldToScreen(world);
    }
};

TEST_F(StartScreenHeadless, ShowsTheShadedAircraftOverTheBackdrop) {
    auto* v = view();
    ASSERT_NE(v, nullptr);
    // The material's alpha map says where the aircraft is: alpha 0 must show the backdrop, and
    // alpha 255 must show the colour of the composite.
    auto mask = v->material ? v->material->texture("_AlphaMap") : nullptr;
    ASSERT_TRUE(mask) << "the first built-in aircraft was not loaded";
    auto composite = v->composite();
    auto frame = app->renderer().readFrame();
    ASSERT_EQ(frame->width(), 1365);
    ASSERT_EQ(frame->height(), 768);
    const Colour32 backdrop{18, 32, 46, 255};

    int inside = 0, outside = 0;
    std::set<std::uint32_t> insideColours;
    // Starting at 4 and ending 4 short keeps the neighbourhood of 2 pixels each way inside the
    // mask. Steps of 7 keep the number of probes moderate.
    for (int y = 4; y < mask->height() - 4; y += 7)
        for (int x = 4; x < mask->width() - 4; x += 7) {
            // Skip anti-aliased edges: the whole neighbourhood must agree.
            const int a = mask->getPixel32(x, y).a;
            bool uniform = true;
            for (int dy = -2; dy <= 2 && uniform; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (mask->getPixel32(x + dx, y + dy).a != a) uniform = false;
            // Pixels that are partly covered mix aircraft and backdrop, so neither expectation
            // would hold for them.
            if (!uniform || (a != 0 && a != 255)) continue;
            const Vec2 s = screenOf(v, x, y);
            const Colour32 shown = frame->getPixel32(static_cast<int>(s.x), static_cast<int>(s.y));
            if (a == 0) {
                EXPECT_EQ(shown, backdrop) << "outside the aircraft at " << x << "," << y;
                ++outside;
            } else {
                EXPECT_NE(shown, backdrop) << "inside the aircraft at " << x << "," << y;
                const Colour32 c = composite->getPixel32(x, y);
                EXPECT_NEAR(shown.r, c.r, 2);
                EXPECT_NEAR(shown.g, c.g, 2);
                EXPECT_NEAR(shown.b, c.b, 2);
                // Packs the colour into one number so the set counts distinct ones: (18, 32, 46)
                // becomes 0x12202E.
                insideColours.insert(std::uint32_t{shown.r} << 16 | std::uint32_t{shown.g} << 8 | shown.b);
                ++inside;
            }
        }
    // Without these lower limits a blank or wrong mask could skip the checks above and still pass.
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 100);
    EXPECT_GT(insideColours.size(), 20u) << "shading and paint, not one flat colour";
}

TEST_F(StartScreenHeadless, LanguageButtonCyclesAndRelocalises) {
    Node* button = app->runtime().findNode("LanguageButton");
    ASSERT_NE(button, nullptr);
    auto* label = button->find("Label")->getComponent<Label>();
    auto* title = app->runtime().findNode("Tagline")->getComponent<Label>();
    auto& loc = app->localisation();
    // Pointer events carry screen pixels, while a node's position is in world units.
    const Vec2 at = UIRoot::find(app->runtime())->worldToScreen(button->position().xy());
    auto post = [&](InputType type) {
        InputEvent e;
        e.type = type;
        e.position = at;
        app->runtime().postInput(e);
    };
    auto click = [&] {
        // Press and release are posted in separate frames, as a real click would arrive, and the
        // two frames after the release let the new language reach the labels.
        post(InputType::PointerDown);
        app->runFrames(1);
        post(InputType::PointerUp);
        app->runFrames(2);
    };
    // Starts with the English text, and the cycle ends on English again, so three languages give
    // exactly three entries; if two of them shared a text there would be fewer.
    std::set<std::string> seen{label->text};
    for (const std::string lang : {"fr", "es", "en"}) {
        click();
        EXPECT_EQ(loc.language(), lang);
        EXPECT_EQ(label->text, loc.get("App/SwitchLanguage"));
        EXPECT_EQ(title->text, loc.get("App/Tagline"));
        seen.insert(label->text);
    }
    EXPECT_EQ(seen.size(), 3u) << "each language shows its own text";
}

}  // namespace

// A target that keeps its pixels redraws only what changed; the picture must be the one a full
// redraw gives, for moved and removed quads and for textures changed in part.
TEST(PartialRedraw, SameAsAFullRedraw) {
    constexpr int PW = 320, PH = 200;
    // This one renderer lives through all the pictures below, so what it keeps from one is the
    // starting point of the next.
    auto kept = dapple::SdlRenderer::headless(PW, PH);
    ASSERT_TRUE(kept.ok()) << kept.error();
    const ViewTransform view = ViewTransform::forScreen(PW, PH, 130);  // 1.54 px per unit: scaled blits
    // A painted canvas scaled up, a panel over part of it, a moving dot.
    auto canvas = Texture::create(90, 26);
    // The colours change along both axes, so a scaled copy that lands one source pixel off in a
    // partial redraw differs from the reference.
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 90; ++x)
            canvas->setPixel32(x, y, {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 9), 120, 255});
    canvas->apply();
    auto dotTex = Texture::create(4, 4);
    dotTex->fill({250, 250, 250, 200});
    dotTex->apply();
    auto scene = [&](float dotX, bool withPanel) {
        DrawList l;
        // List order is drawing order. The panel is translucent and covers the canvas from x = 20
        // to 45 and y = -13 to 0, so a region blended twice, or without the canvas under it, shows
        // as a wrong colour.
        l.quads.push_back(quad(-45, -13, 90, 26, canvas));
        if (withPanel) l.quads.push_back(quad(20, -30, 40, 30, nullptr, {0.2f, 0.3f, 0.4f, 0.7f}));
        l.quads.push_back(quad(dotX, 10, 6, 6, dotTex));
        return l;
    };
    auto fullPicture = [&](const DrawList& l) {
        // A new renderer has no earlier picture to keep, so it has to draw the whole list; that
        // makes it the reference.
        auto fresh = dapple::SdlRenderer::headless(PW, PH);
        (*fresh)->drawFrame(l, view, Colour::black());
        return (*fresh)->readFrame();
    };
    auto expectSame = [&](const DrawList& l, const char* what) {
        (*kept)->drawFrame(l, view, Colour::black());
        const auto got = (*kept)->readFrame(), want = fullPicture(l);
        int differ = 0;
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x)
                if (!(got->getPixel32(x, y) == want->getPixel32(x, y))) ++differ;
        EXPECT_EQ(differ, 0) << what;
    };
    expectSame(scene(-30, true), "first picture");
    expectSame(scene(-10, true), "the dot moved");
    // The limit is 16000 of 64000 pixels. The dot is about 9 pixels wide, so clearing its old
    // place and drawing its new one stays far below that.
    EXPECT_LT((*kept)->target().lastRedrawnPixels(), static_cast<std::uint64_t>(PW * PH / 4));
    expectSame(scene(-10, false), "the panel went");
    // A dab in the middle of the canvas, told as a rectangle.
    for (int y = 10; y < 15; ++y)
        for (int x = 40; x < 47; ++x) canvas->setPixel32(x, y, {255, 0, 0, 255});
    // Names exactly the pixels written above, x from 40 to 46 and y from 10 to 14.
    canvas->applyRect({40, 10, 7, 5});
    expectSame(scene(-10, false), "part of the canvas changed");
    EXPECT_LT((*kept)->target().lastRedrawnPixels(), static_cast<std::uint64_t>(PW * PH / 4));
    // Nothing changed: nothing redrawn.
    (*kept)->drawFrame(scene(-10, false), view, Colour::black());
    // The scene was built anew as another list, so the renderer has to recognise equal content and
    // not the same object.
    EXPECT_EQ((*kept)->target().lastRedrawnPixels(), 0u);
}

// The canvas turned, zoomed and panned over the canvas area is drawn from its composite blended
// once over the area's colour; the frame must be the one SDL's own blending gives from a fresh
// (uncached) picture of the layers, also where the area does not reach and over the clear colour.
TEST(TurnedCanvas, BlendedCopyDrawsTheSameFrame) {
    constexpr int PW = 320, PH = 200;
    const ViewTransform view = ViewTransform::forScreen(PW, PH, PH);
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    Node* viewNode = rt.createNode("planeSprite");
    auto* livery = viewNode->addComponent<LiveryView>();
    // A template whose silhouette leaves transparent and half-transparent pixels around it.
    auto templ = Texture::create(900, 260);
    // The left 700 columns are opaque. In the rest the alpha runs through the values 0 to 255; at
    // (700, 0), for example, it is 4900 % 256 = 36. This puts many different blends into the
    // comparison.
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 900; ++x)
            templ->setPixel32(x, y, {180, 190, 200, static_cast<std::uint8_t>(x < 700 ? 255 : (x * 7 + y) % 256)});
    templ->apply();
    livery->material = std::make_shared<Material>();
    livery->material->textures["_BlendTex"] = templ;
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255), col(0, 899), row(0, 259);
    std::vector<TexturePtr> layers;
    for (int i = 0; i < 10; ++i) {
        auto* l = rt.createNode("layer", viewNode)->addComponent<CanvasLayer>();
        l->depth = i;
        l->texture = Texture::create(900, 260);
        for (int k = 0; k < 4000; ++k)
            l->texture->setPixel32(col(rng), row(rng), Colour32(byte(rng), byte(rng), byte(rng), byte(rng)));
        l->texture->apply();
        layers.push_back(l->texture);
    }
    livery->composite();  // cached from here on

    // Two renderers draw each case: flat may use the blended copy, and plain has it switched off
    // and serves as the reference.
    auto flat = dapple::SdlRenderer::headless(PW, PH);
    auto plain = dapple::SdlRenderer::headless(PW, PH);
    ASSERT_TRUE(flat.ok() && plain.ok());
    (*plain)->target().setFlattening(false);
    ASSERT_TRUE((*flat)->target().flattening());

    struct Case {
        float degrees, zoom, panX, panY;
        bool area;        // the canvas area under the view
        float areaInset;  // how far the area stops short of the view's clip (units)
        const char* what;
    };
    const Case cases[] = {
        {17, 0.3f, 0, 0, true, 0, "turned"},
        {33, 0.55f, 25, -12, true, 0.4f, "zoomed and panned, the area a fraction short of the clip"},
        {90, 0.8f, -10, 5, true, 6, "a quarter turn, the area well inside the clip"},
        {200, 1.1f, 40, 30, true, 0, "turned past a half, zoomed past the clip"},
        {-8, 0.25f, 0, 0, false, 0, "over the clear colour"},
    };
    // The view spans x from -160 to 160 and y from -100 to 100, so a border of 20 units outside
    // the clip keeps the clear colour.
    const Rect clip{-140, -80, 280, 160};
    for (const auto& c : cases) {
        viewNode->localRotation = c.degrees;
        viewNode->localScale = {c.zoom, c.zoom, 1};
        viewNode->localPosition = {c.panX, c.panY, 0};
        auto scene = [&](TexturePtr picture) {
            DrawList l;
            if (c.area) {
                // With an inset of 6 the area ends at x = 134 and y = 74 while the clip goes on to
                // 140 and 80, so the picture crosses from the area's colour to the clear colour.
                DrawQuad a = quad(clip.x + c.areaInset, clip.y + c.areaInset, clip.w - 2 * c.areaInset,
                                  clip.h - 2 * c.areaInset, nullptr, {206 / 255.f, 216 / 255.f, 226 / 255.f, 1});
                l.quads.push_back(a);
            }
            livery->collect(l, 1);
            // The view's quad was collected after the area, so it is the last one. Its picture and
            // clip are replaced, which lets both renderers draw the same geometry.
            l.quads.back().texture = std::move(picture);
            l.quads.back().clip = clip;
            return l;
        };
        const Colour clear{18 / 255.f, 32 / 255.f, 46 / 255.f, 1};
        (*flat)->invalidate();
        (*flat)->drawFrame(scene(livery->composite()), view, clear);
        (*plain)->invalidate();
        (*plain)->drawFrame(scene(livery->capture()), view, clear);
        // Shows that the copy was used. Had both renderers blended in the ordinary way, equal
        // frames would prove nothing.
        EXPECT_EQ((*flat)->target().lastFlattened(), 1) << c.what;
        const auto got = (*flat)->readFrame(), want = (*plain)->readFrame();
        int differ = 0;
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x)
                if (!(got->getPixel32(x, y) == want->getPixel32(x, y))) ++differ;
        EXPECT_EQ(differ, 0) << c.what;
    }

    // A picture under the view: its colours are not one, so the view is blended as it is.
    DrawList l;
    // The fill is a single colour, yet a textured quad under the view is enough to rule the copy
    // out. The view still has the last case's transform, which was flattened over the plain clear
    // colour.
    auto under = Texture::create(4, 4);
    under->fill({10, 200, 10, 255});
    under->apply();
    l.quads.push_back(quad(-150, -90, 300, 180, under));
    livery->collect(l, 1);
    (*flat)->drawFrame(l, view, Colour::black());
    EXPECT_EQ((*flat)->target().lastFlattened(), 0);
}
