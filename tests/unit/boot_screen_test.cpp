// Screen 0's own behaviour: its controls, the game-missing pop-up, its language and its look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "app/sdl_renderer.h"
#include "boot_fixture.h"
#include "platform/image_codec.h"
#include "server/ApplocalizationManager.h"
#include "server/PlayerprefsManager.h"

namespace {

using BootScreenTest = BootFixture;

// Without a "Boot" node the result is an empty list, not an error, so a caller has to check the
// count before looping, or its checks would pass without having looked at a label.
std::vector<eng::Label*> labelsOf(eng::Runtime& rt) {
    eng::Node* root = rt.findNode("Boot");
    return root ? root->getComponentsInChildren<eng::Label>(true) : std::vector<eng::Label*>{};
}

}  // namespace

TEST_F(BootScreenTest, ConnectButtonFollowsConnectivity) {
    boot();
    frames(2);
    ASSERT_TRUE(signInShown());
    auto* s = screen();
    EXPECT_EQ(s->connectLabel->term, "Boot/Connect/SignIn");
    EXPECT_EQ(s->tipsLabel->term, BootScreen::tipTerms()[0]);
    // This counts 60 frames to a second, and the two extra frames carry the run past the moment of
    // change. A tip lasting 5 seconds would take 302 frames.
    frames(static_cast<int>(BootScreen::tipSeconds * 60) + 2);
    EXPECT_EQ(s->tipsLabel->term, BootScreen::tipTerms()[1]);

    // The terms notice speaks of signing in only while the button signs in.
    auto* notice = s->node()->find("Content/BootPanel/disclaimer/Text")->getComponent<eng::Label>();
    EXPECT_EQ(notice->term, "Boot/Disclaimer/Text");
    system->connected = false;  // the connection drops while the controls show
    // The labels are read after 70 frames, a little over a second, so the screen has that long to
    // notice the flag and the test demands no instant reaction.
    frames(70);
    EXPECT_EQ(s->connectLabel->term, "Boot/Connect/Offline");
    EXPECT_EQ(s->tipsLabel->term, "Boot/Tips/Offline");
    EXPECT_EQ(notice->term, "Boot/Disclaimer/TextOffline");
    system->connected = true;
    frames(70);
    EXPECT_EQ(s->connectLabel->term, "Boot/Connect/SignIn");
    EXPECT_EQ(notice->term, "Boot/Disclaimer/Text");

    click(s->connectButton->node());
    // Comparing the whole list also proves that one click opened one address and nothing else.
    EXPECT_EQ(system->opened, (std::vector<std::string>{"corvane2://dappleLogin"}));
    EXPECT_EQ(s->tipsLabel->term, "Boot/Tips/WaitingForGame");
    EXPECT_EQ(rt.currentScreen(), 0);

    system->connected = false;
    frames(70);
    click(s->connectButton->node());
    frames(1);
    EXPECT_EQ(rt.currentScreen(), 1);  // offline start
    // The count is still 1 from the sign-in click, so the offline click changed screens without
    // opening the game again.
    EXPECT_EQ(system->opened.size(), 1u);
}

TEST_F(BootScreenTest, EnterPressesTheConnectButtonOnlyWhenItShows) {
    // The screen is loaded directly here, so that a key can be pressed while startup is still
    // running.
    rt.loadScreen(0);
    frames(2);
    // The event is queued by postInput, so a frame has to run before its effect can be checked.
    auto press = [&] {
        eng::InputEvent e;
        e.type = eng::InputType::KeyDown;
        e.key = "Return";
        rt.postInput(e);
        rt.frame();
    };
    press();  // still loading
    EXPECT_TRUE(system->opened.empty());
    ASSERT_TRUE(runFramesUntil(rt, [&] { return manager()->startupFinished(); }));
    press();
    // A single entry shows that the press made during loading was not kept and acted on once the
    // button appeared.
    EXPECT_EQ(system->opened, (std::vector<std::string>{"corvane2://dappleLogin"}));
}

TEST_F(BootScreenTest, GameMissingPopupScalesInBlocksThePanelAndOffersStoreAndOffline) {
    system->installed = false;
    boot();
    auto* s = screen();
    ASSERT_TRUE(s->gameMissing->activeInHierarchy());
    EXPECT_FALSE(BootManager::Instance->startLoading->activeSelf());
    eng::Node* card = s->gameMissing->find("Card");
    // This has to be read before more frames run: 30 frames later the scale is expected to be
    // exactly 1.
    EXPECT_LT(card->localScale.x, 1.f);  // the opening tween has just begun
    frames(30);
    EXPECT_FLOAT_EQ(card->localScale.x, 1.f);

    // Under the pop-up nothing is reachable, even where the connect button would be.
    BootManager::Instance->connectButton->setActive(true);
    click(BootManager::Instance->connectButton);
    EXPECT_TRUE(system->opened.empty());
    BootManager::Instance->connectButton->setActive(false);

    click(s->storeButton->node());
    EXPECT_EQ(system->storePages, (std::vector<std::string>{"market://details?id=com.Brightwake.Corvane2"}));
    // Opening the store page leaves screen 0 in place, so the offline button can still be clicked
    // next.
    EXPECT_EQ(rt.currentScreen(), 0);
    click(s->offlineButton->node());
    frames(1);
    EXPECT_EQ(rt.currentScreen(), 1);
    EXPECT_EQ(screen1Loads, 1);
}

TEST_F(BootScreenTest, LanguageComesFromTheStoredSessionElseTheSystem) {
    struct Case {
        std::string systemLanguage, storedLocale;  // "" stored: nothing stored
        std::string before, expected;
    };
    // In the first three cases "before" differs from "expected", so a screen that did nothing
    // would fail. In the last they match: the stored "de" must leave "fr" alone, and falling back
    // to the Spanish system language would give "es".
    const Case cases[] = {
        {"French", "", "en", "fr"},
        {"German", "", "fr", "en"},
        {"French", "es", "en", "es"},
        {"Spanish", "de", "fr", "fr"},  // an unknown locale keeps the language
    };
    for (const auto& c : cases) {
        // The cases share one fixture, so the manager and the stored values are cleared before
        // each boot. Otherwise a session stored by one case could decide the language of a later
        // one.
        NewDeepLinkingManager::Discard();
        store->DeleteAll();
        device->systemLanguage = c.systemLanguage;
        loc->setLanguage(c.before);
        // Offline, so the decision stays on screen 0 and only the screen chooses.
        system->connected = false;
        if (!c.storedLocale.empty())
            store->SetString("authUser", sessionText("2024-05-10 11:59:00.000000", "\"r\"", 3600, c.storedLocale));
        boot();
        EXPECT_EQ(loc->language(), c.expected) << c.systemLanguage << " / " << c.storedLocale;
        // The label's text is checked as well as the setting, since a language chosen without
        // refreshing the labels would pass the line above.
        EXPECT_EQ(screen()->connectLabel->text, loc->get("Boot/Connect/Offline"));
    }
}

TEST_F(BootScreenTest, EveryTextIsATermWithAllThreeLanguages) {
    boot();
    auto labels = labelsOf(rt);
    // Guards the loops below, which would pass on an empty list.
    ASSERT_GT(labels.size(), 10u);
    for (const std::string language : {"en", "fr", "es"}) {
        loc->setLanguage(language);
        for (auto* l : labels) {
            if (l->node()->name == "Version") continue;  // a number, the same in every language
            ASSERT_FALSE(l->term.empty()) << l->node()->path();
            EXPECT_TRUE(loc->hasTerm(l->term)) << l->term;
            // The labels were filled in under an earlier language, so each is localised again
            // before its text is read.
            l->localize();
            EXPECT_FALSE(l->text.empty());
            // A text equal to its term means that the key itself is on show instead of a
            // translation.
            EXPECT_NE(l->text, l->term) << language << ": " << l->term;
        }
    }
    // The terms the screen swaps in later.
    for (const std::string term : {"Boot/Connect/Offline", "Boot/Tips/Offline", "Boot/Tips/WaitingForGame"})
        for (const std::string language : {"en", "fr", "es"}) {
            // No label need hold these terms just after startup, so they are looked up directly.
            loc->setLanguage(language);
            EXPECT_NE(loc->get(term), term) << language;
        }
}

// The screen through the SDL software renderer, as the app draws it.
struct BootScreenPicture : ::testing::Test {
    std::filesystem::path dir;
    std::unique_ptr<dapple::AppContext> app;
    std::shared_ptr<FakeSystem> fake = std::make_shared<FakeSystem>();

    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/dapple-boot-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        dapple::AppSetup setup;
        setup.dataDir = dir.string();
        setup.readEnvironment = false;
        setup.registerScreens = false;
        auto made = dapple::AppContext::create(std::move(setup));
        ASSERT_TRUE(made.ok()) << made.error();
        app = std::move(*made);
        // Registered under the interface type, while the test keeps its own pointer to change the
        // flags. This comes before start() loads the screen.
        app->runtime().platform().set<eng::SystemServices>(std::static_pointer_cast<eng::SystemServices>(fake));
        app->runtime().registerScreen(0, buildBootScreen);
        app->runtime().registerScreen(1, [](eng::Runtime&) {});
    }
    // The frame runs while the app still exists, and the folder goes after the app that uses it.
    // The app is null if SetUp stopped early, as TearDown runs even then.
    void TearDown() override {
        NewDeepLinkingManager::Discard();
        if (app) app->runFrames(1);
        app.reset();
        std::filesystem::remove_all(dir);
    }
    void start(const std::string& systemLanguage) {
        app->runtime().platform().get<eng::DeviceInfo>()->systemLanguage = systemLanguage;
        app->runtime().loadScreen(0);
        app->runFrames(2);
    }
    // The drawn pixel at a node, `offset` UI units away (to miss a button's label).
    eng::Colour32 pixelAt(eng::Node* n, eng::Vec2 offset = {}) {
        auto frame = app->renderer().readFrame();
        // The offset is added before the conversion, so it scales with the UI.
        const eng::Vec2 p = eng::UIRoot::find(app->runtime())->worldToScreen(n->position().xy() + offset);
        return frame->getPixel32(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    void save(const std::string& name) {
        // Pictures are written when the variable names a folder, and a failed write does not fail
        // the test.
        if (const char* out = std::getenv("DAPPLE_TEST_SCREENSHOTS"))
            (void)eng::savePngFile(*app->renderer().readFrame(), std::filesystem::path(out) / name);
    }
};

const eng::Colour32 kBackdrop{18, 32, 46, 255};

TEST_F(BootScreenPicture, LoadingThenSignInControlsAreDrawn) {
    fake->connected = false;
    start("English");
    auto* boot = BootManager::Instance;
    ASSERT_NE(boot, nullptr);
    save("boot-loading.png");
    const eng::Vec2 besideLabel{-200, 0};
    // The shown button must have a green of at least 135 (165 less 30), so a value under 100
    // cannot be the button.
    EXPECT_LT(pixelAt(boot->connectButton, besideLabel).g, 100);  // hidden while loading
    eng::Node* dot = boot->startLoading->findDeep("Dot11");
    ASSERT_NE(dot, nullptr);
    const eng::Colour32 dotPixel = pixelAt(dot);
    // The bare backdrop has 46 blue against 18 red, a gap of 28, so it could not pass for a dot.
    EXPECT_GT(dotPixel.b, dotPixel.r + 60);  // a blue dot of the indicator

    app->runFrames(4 * 60);
    ASSERT_TRUE(NewDeepLinkingManager::Instance->startupFinished());
    save("boot-signin.png");
    const eng::Colour32 buttonPixel = pixelAt(boot->connectButton, besideLabel);
    EXPECT_NEAR(buttonPixel.r, 54, 30);
    EXPECT_NEAR(buttonPixel.g, 165, 30);
    EXPECT_NEAR(buttonPixel.b, 235, 30);
    EXPECT_EQ(app->renderer().readFrame()->getPixel32(2, 2), kBackdrop);
}

TEST_F(BootScreenPicture, GameMissingPopupDimsTheScreenUnderItsCard) {
    fake->installed = false;
    start("French");  // the longest texts
    app->runFrames(4 * 60);
    auto* screen = BootScreen::find(app->runtime());
    ASSERT_TRUE(screen && screen->gameMissing->activeInHierarchy());
    save("boot-gamemissing-fr.png");
    const eng::Colour32 corner = app->renderer().readFrame()->getPixel32(2, 2);
    EXPECT_LT(corner.b, kBackdrop.b);  // dimmed
    const eng::Colour32 store = pixelAt(screen->storeButton->node(), {-115, 0});
    EXPECT_GT(store.b, 180);
    const eng::Colour32 card = pixelAt(screen->gameMissing->find("Card"), {-300, -60});
    // Measured against the dimmed corner, not the backdrop: with a corner blue of 20, the card
    // would need more than 30.
    EXPECT_GT(card.b, corner.b + 10);  // the card stands out of the dimmed screen
}
