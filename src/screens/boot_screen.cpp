/*
 * Builds the start-up and sign-in screen as a tree of named nodes, then keeps it current while it
 * is shown. buildBootScreen creates the parts, fills in the pointers they share and opens either
 * on the loading ring or on the sign-in controls. From then on update() notices when the connect
 * button becomes visible, rotates the hints, polls the connection and calls layout() when the
 * window size or a text length changes. Much of this finds nodes by path, such as
 * "Content/Brand/Name", and a path that no longer matches is skipped silently, so a renamed node
 * has to be renamed in the lookups too.
 */
#include "screens/boot_screen.h"

#include <algorithm>
#include <cmath>

#include "platform/debug.h"
#include "platform/desktop.h"
#include "platform/device.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "platform/ui/ui.h"
#include "server/ApplocalizationManager.h"
#include "server/BootPanel.h"
#include "catalogue/AuthFinder.h"
#include "server/CGUManager.h"
#include "server/NewDeepLinkingManager.h"
#include "server/PlayerprefsManager.h"
#include "server/UserRecords.h"

#ifndef DAPPLE_VERSION
// Without a version from the build, the corner of the screen reads "v0".
#define DAPPLE_VERSION "0"
#endif

#include "screens/theme.h"

namespace {

using namespace theme;
const eng::Colour kSoftText = rgb(170, 196, 216);
const eng::Colour kSmallPrint = rgb(150, 174, 194);
const eng::Colour kReasonText = rgb(255, 150, 140);

// Panel depths, back to front.
constexpr int kBackdropDepth = -10, kContentDepth = 0, kPopupDepth = 40;

const char* const kSignInTerm = "Boot/Connect/SignIn";
const char* const kOfflineTerm = "Boot/Connect/Offline";
// This hint and the next are not in tipTerms(), so the rotation never picks them. They are set
// directly and stay until their six seconds are over, when update() moves on to the next ordinary
// hint.
const char* const kOfflineTip = "Boot/Tips/Offline";
const char* const kWaitingTip = "Boot/Tips/WaitingForGame";

eng::Node* group(eng::Node* parent, const std::string& name, eng::Vec3 pos) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    return n;
}

eng::Widget* fillRect(eng::Node* parent, const std::string& name, eng::Vec2 size, eng::Vec3 pos, eng::Colour colour,
                      int depth) {
    return eng::addFill(parent, name, size, pos, colour, depth);
}

eng::Sprite* sprite(eng::Node* parent, const std::string& name, const std::string& spriteName, eng::Vec2 size,
                    eng::Vec3 pos, int depth, eng::Colour colour, bool sliced) {
    return eng::addSprite(parent, name, spriteName, size, pos, depth, colour,
                          sliced ? eng::SpriteType::Sliced : eng::SpriteType::Simple);
}

// An empty `term` leaves the label without text, for callers that set it later: the version number
// through setText(), the reason label through setTerm().
eng::Label* label(eng::Node* parent, const std::string& name, const std::string& term, float fontSize, eng::Vec3 pos,
                  int depth, eng::Colour colour = eng::Colour::white(), float maxWidth = 0) {
    auto* l = group(parent, name, pos)->addComponent<eng::Label>();
    l->fontSize = fontSize;
    l->depth = depth;
    l->colour = colour;
    l->maxWidth = maxWidth;
    if (!term.empty()) l->setTerm(term);
    return l;
}

// A rounded button with a centred label.
eng::Button* button(eng::Node* parent, const std::string& name, eng::Vec3 pos, eng::Vec2 size, const std::string& term,
                    float fontSize, eng::Colour colour, eng::Colour hover, int depth, eng::Label** labelOut) {
    eng::Node* n = group(parent, name, pos);
    auto* b = roundedButton(n, size, colour, hover, depth);
    auto* l = label(n, "Label", term, fontSize, {}, depth + 1);
    // Leaves 12 units clear on each side: the 460 wide connect button gives its text 436.
    l->maxWidth = size.x - 24;
    if (labelOut) *labelOut = l;
    return b;
}

// A text link: a touch-sized area whose label changes colour on hover and press. `pivotX` 1 ends
// it at `pos`, 0 starts it there, so links of any length keep clear of what sits between them.
eng::Button* link(eng::Node* parent, const std::string& name, eng::Vec3 pos, float pivotX, const std::string& term,
                  int depth) {
    // The touch area and its label take the same pivot, so both grow from `pos` in the same
    // direction. In the notice, Terms ends at x -14 and covers -274 to -14, Privacy starts at 14
    // and covers 14 to 274, and the separator dot sits in the gap.
    eng::Node* n = group(parent, name, pos);
    auto* area = n->addComponent<eng::Widget>();
    area->size = {260, 44};
    area->pivot = {pivotX, 0.5f};
    area->depth = depth;
    n->addComponent<eng::BoxCollider>();
    auto* l = label(n, "Label", term, 16, {}, depth + 1, kHover);
    l->pivot = {pivotX, 0.5f};
    auto* b = n->addComponent<eng::Button>();
    b->target = l;
    b->defaultColor = kHover;
    b->hoverColor = eng::Colour::white();
    b->pressedColor = kBlue;
    b->refresh();
    return b;
}

// The loading indicator: a ring of dots fading round, turned by a LoadingSpinner.
void spinner(eng::Node* parent, eng::Vec3 pos, int depth) {
    eng::Node* ring = group(parent, "Spinner", pos);
    ring->addComponent<LoadingSpinner>();
    constexpr int kDots = 12;
    constexpr float kRadius = 26, kPi = 3.14159265f;
    for (int i = 0; i < kDots; ++i) {
        // The angle is divided by kDots but the fade below by kDots - 1. The dots therefore stand
        // 30 degrees apart with the last at 330, not on top of the first, while the fade still
        // reaches its full value at the last dot.
        const float a = 2 * kPi * static_cast<float>(i) / kDots;
        const float t = static_cast<float>(i) / (kDots - 1);
        // Size and opacity grow together, from 6 units at 0.12 for the first dot to 11 units at 1
        // for the last.
        const float side = 6 + 5 * t;
        auto* dot = sprite(ring, "Dot" + std::to_string(i), "circle", {side, side},
                           {kRadius * std::cos(a), kRadius * std::sin(a), 0}, depth, kBlue, false);
        dot->alpha = 0.12f + 0.88f * t;
    }
}

// The app's screens share one look; the boot screen adds an aircraft-like cheat line behind
// everything so the empty space reads as a livery, not as a void.
void backdrop(eng::Node* root) {
    eng::Node* n = root->addChild("Backdrop");
    n->addComponent<eng::Panel>()->depth = kBackdropDepth;
    n->localRotation = 8;
    fillRect(n, "Band", {3200, 56}, {0, -100, 0}, rgb(54, 165, 235, 20), 0);
    fillRect(n, "Line", {3200, 6}, {0, -140, 0}, rgb(26, 219, 19, 36), 0);
    fillRect(n, "Thin", {3200, 2}, {0, -152, 0}, rgb(255, 255, 255, 18), 0);
}

std::filesystem::path assetDirOf(eng::Runtime& rt) {
    // Paths registered with the platform win; the search for an asset folder is only the fallback.
    if (const auto* paths = rt.platform().get<eng::Paths>()) return paths->assetDir;
    return eng::Paths::findAssetDir();
}

}  // namespace

// ---- components ----

void LoadingSpinner::update() {
    // Scaling by the frame time keeps the speed the same at any frame rate.
    float r = node()->localRotation - degreesPerSecond * runtime().time().deltaTime;
    // Keeps the angle small however long loading lasts, so float precision is not lost. fmod keeps
    // the sign: at -350, a step of 27 degrees gives -377, which is stored as -17.
    node()->localRotation = std::fmod(r, 360.f);
}

BootScreen* BootScreen::find(eng::Runtime& rt) {
    // Relies on the node name given in buildBootScreen. The result is null when there is no such
    // node or it carries no BootScreen.
    eng::Node* n = rt.findNode("Boot");
    return n ? n->getComponent<BootScreen>() : nullptr;
}

const std::vector<std::string>& BootScreen::tipTerms() {
    static const std::vector<std::string> terms = {"Boot/Tips/NoPassword", "Boot/Tips/Layers", "Boot/Tips/Templates",
                                                   "Boot/Tips/Shop"};
    return terms;
}

void BootScreen::start() {
    chooseLanguage();
    if (auto* cam = eng::UICamera::get(runtime())) {
        // Registered under this object and a fixed name, the same pair onDestroy() uses to remove
        // it; the lambda holds `this` and must not outlive the screen.
        cam->onKey.add(this, "boot.keys", [this](const std::string& key) {
            // Enter acts only as a press of the visible connect button. It does nothing while the
            // button is hidden, as during loading, or while the game-missing pop-up covers it.
            if (!isActiveAndEnabled() || (key != "Return" && key != "Keypad Enter")) return;
            const bool popupOpen = gameMissing && gameMissing->activeInHierarchy();
            if (!popupOpen && connectButton && connectButton->node()->activeInHierarchy()) onConnect();
        });
    }
}

void BootScreen::onDestroy() {
    if (auto* cam = eng::UICamera::get(runtime())) cam->onKey.remove(this, "boot.keys");
    // buildBootScreen adds this listener with a raw pointer to the screen. linkRefused is static
    // and outlives the screen, so leaving the listener there would let a later refusal call into a
    // destroyed object.
    NewDeepLinkingManager::linkRefused.remove(this, "boot.linkRefused");
}

void BootScreen::showReason(const std::string& term) {
    // The label is created at the first reason and reused for later ones, so a new reason replaces
    // the old text. Its centre at y -44 lies above the connect button, whose top edge is at -110 +
    // 38 = -72. Without a boot panel to hold it, the reason is dropped.
    if (!failureLabel) {
        if (!boot) return;
        failureLabel = label(boot->node(), "Reason", "", 18, {0, -44, 0}, 4, kReasonText, 760);
    }
    failureLabel->setTerm(term);
}

// The session's locale when one is stored, else the system language; the start-up's sign-in
// decision chooses again once it has read the session.
void BootScreen::chooseLanguage() {
    auto* chooser = ApplocalizationManager::Instance;
    if (!chooser) return;
    auto* manager = NewDeepLinkingManager::Instance;
    // The user held in memory comes before the stored session, since it needs no parsing and is
    // the one signed in now.
    if (manager && manager->AuthenticatedUser) {
        chooser->SetAppLanguageFromInfos(manager->AuthenticatedUser->locale);
        return;
    }
    if (auto* prefs = PlayerprefsManager::Instance; prefs && prefs->HasAuthKey()) {
        // A stored session that cannot be parsed is not an error here: the code falls through to
        // the device's language.
        if (auto stored = USER::AuthenticatedUser::fromJson(prefs->GetAuthKey())) {
            chooser->SetAppLanguageFromInfos(stored->locale);
            return;
        }
    }
    chooser->SetAppLanguageFromDevice();
}

void BootScreen::onConnect() {
    auto* system = runtime().platform().get<eng::SystemServices>();
    // A missing system service counts as offline, here and in refreshConnectLabel().
    const bool online = system && system->isConnected();
    // The panel's manager handles the press when there is one; otherwise the long-lived manager is
    // called directly.
    if (boot) boot->ConnectProcess();
    else if (NewDeepLinkingManager::Instance) NewDeepLinkingManager::Instance->ConnectProcess();
    // Pressed while offline, the button leaves the current hint alone, because no game is about to
    // open. Restarting the hint's clock gives the waiting text its full time and makes it fade in.
    if (online && tipsLabel) {
        tipsLabel->setTerm(kWaitingTip);
        tipStarted_ = runtime().time().time;
    }
}

void BootScreen::playPopupIn(eng::Node* popup) {
    // The pop-up is a state of its own: nothing is loading behind it.
    if (boot && boot->startLoading) boot->startLoading->setActive(false);
    // Both tweens are rewound before they play, so a pop-up opened a second time animates again
    // instead of staying at its end state. A pop-up without them still works, only without the
    // animation.
    if (auto* fade = popup->getComponent<eng::TweenAlpha>()) {
        fade->ResetToBeginning();
        fade->PlayForward();
    }
    if (eng::Node* card = popup->find("Card"))
        if (auto* grow = card->getComponent<eng::TweenScale>()) {
            grow->ResetToBeginning();
            grow->PlayForward();
        }
}

void BootScreen::refreshConnectLabel() {
    auto* system = runtime().platform().get<eng::SystemServices>();
    const bool online = system && system->isConnected();
    // controlsShown_ is still false on the frame the controls appear, because update() sets it
    // after this call. That forces the texts to be set once even if the connection state equals
    // the initial value of connected_.
    const bool changed = online != connected_ || !controlsShown_;
    connected_ = online;
    if (!changed || !connectLabel) return;
    connectLabel->setTerm(online ? kSignInTerm : kOfflineTerm);
    // The notice speaks of signing in only where the button signs in.
    if (eng::Node* n = node()->find("Content/BootPanel/disclaimer/Text"))
        if (auto* notice = n->getComponent<eng::Label>())
            notice->setTerm(online ? "Boot/Disclaimer/Text" : "Boot/Disclaimer/TextOffline");
    // Reached only on a change, so the offline hint is not set again at every poll and the
    // rotation can go on. When the connection returns, the hint on screen simply runs out its
    // time.
    if (!online && tipsLabel) {
        tipsLabel->setTerm(kOfflineTip);
        tipStarted_ = runtime().time().time;
    }
}

void BootScreen::showTip(size_t index) {
    const auto& terms = tipTerms();
    // The index wraps round, so callers may pass tip_ + 1 without a check: with four hints, index
    // 4 shows the first again.
    tip_ = index % terms.size();
    if (tipsLabel) tipsLabel->setTerm(terms[tip_]);
    tipStarted_ = runtime().time().time;
}

void BootScreen::update() {
    const double now = runtime().time().time;
    const bool shown = connectButton && connectButton->node()->activeInHierarchy();
    // The controls have just appeared. The first hint is set before the connection check, so that
    // when offline the offline hint replaces it and not the other way round.
    if (shown && !controlsShown_) {
        showTip(0);
        refreshConnectLabel();
        nextPoll_ = now + connectivityPollSeconds;
    } else if (shown && now >= nextPoll_) {
        refreshConnectLabel();
        nextPoll_ = now + connectivityPollSeconds;
    }
    // Must stay after the block above, which compares it with the new state to detect the
    // appearance and, through refreshConnectLabel(), to force the first texts.
    controlsShown_ = shown;

    if (shown && tipsLabel) {
        double elapsed = now - tipStarted_;
        if (elapsed >= tipSeconds) {
            showTip(tip_ + 1);
            elapsed = 0;
        }
        // The smallest of three values: full opacity, the rise since the hint began and the fall
        // towards its end. With 6 seconds and a fade of 0.4, the alpha is 0.25 after 0.1 s, 1 at 3
        // s and 0.5 at 5.8 s. The clamp keeps it between 0 and 1.
        const double fade = std::min({1.0, elapsed / tipFadeSeconds, (tipSeconds - elapsed) / tipFadeSeconds});
        tipsLabel->alpha = static_cast<float>(std::clamp(fade, 0.0, 1.0));
    }

    if (root) {
        // A cheap fingerprint of what layout() depends on: the virtual window size and the lengths
        // of the three texts. Text is measured and nodes are moved only on frames where it differs
        // from the last one laid out.
        std::vector<float> key = {root->virtualSize().x, root->virtualSize().y};
        for (const char* path : {"Content/Brand/Name", "Content/Brand/Tagline", "Content/BootPanel/disclaimer/Text"})
            if (eng::Node* n = node()->find(path))
                if (auto* l = n->getComponent<eng::Label>()) key.push_back(static_cast<float>(l->text.size()));
        if (key != laidOut_) {
            layout();
            laidOut_ = key;
        }
    }
}

std::vector<float> BootScreen::layout() {
    std::vector<float> measured;
    if (!root) return measured;
    const eng::Vec2 v = root->virtualSize();
    const float W = v.x, H = v.y;
    auto labelAt = [&](const char* path) -> eng::Label* {
        eng::Node* n = node()->find(path);
        return n ? n->getComponent<eng::Label>() : nullptr;
    };
    // Small print in the bottom-right corner, wherever the window's edge is.
    if (eng::Node* version = node()->find("Version")) version->localPosition = {W / 2 - 18, -H / 2 + 16, 0};

    // The name under the logo, the tagline under the name, from their printed heights.
    eng::Node* brand = node()->find("Content/Brand");
    eng::Node* logo = node()->find("Content/Brand/Logo");
    float logoBottom = 0;  // in the content's space
    if (brand) {
        // `y` is the top edge of the next line in the brand's own space. The logo is 176 high, so
        // its lower edge is 88 below its centre: with the logo at 70, that is -18, and 6 units of
        // gap give -24. Adding the brand's 120 and taking the gap back puts logoBottom at 102.
        float y = (logo ? logo->localPosition.y - 88 : 0) - 6;
        logoBottom = brand->localPosition.y + y + 6;
        for (const char* path : {"Content/Brand/Name", "Content/Brand/Tagline"})
            if (eng::Label* l = labelAt(path)) {
                const float h = l->printedSize().y;
                measured.push_back(h);
                // Labels are placed by their centre, hence half the height. A name 60 high
                // starting at -24 is centred at -54, and the tagline then starts at -88, 4 units
                // below the name.
                l->node()->localPosition.y = y - h / 2;
                y -= h + 4;
            }
    }

    // The notice: as wide as the window allows, as high as its text, above the bottom edge.
    const float noticeW = std::min(880.f, W - 32);
    if (eng::Node* notice = node()->find("Content/BootPanel/disclaimer")) {
        float textH = 0;
        if (eng::Label* text = labelAt("Content/BootPanel/disclaimer/Text")) {
            // The width has to be set before the height is read, because the wrapping decides how
            // many lines there are. The 60 leaves 30 units on each side of the text.
            text->maxWidth = noticeW - 60;
            textH = text->printedSize().y;
            measured.push_back(textH);
        }
        // The 72 makes room for the padding and the row of links. Texts up to 32 high keep the
        // minimum of 104; one of 40 gives 112.
        const float noticeH = std::max(104.f, textH + 72);
        if (auto* bg = notice->find("Background") ? notice->find("Background")->getComponent<eng::Widget>() : nullptr)
            bg->size = {noticeW, noticeH};
        // Keeps the lower edge 24 above the window's bottom, so a longer text makes the notice
        // grow upwards. Inside it the text hangs 14 below the top edge, and the links are centred
        // 26 above the lower one.
        notice->localPosition.y = -H / 2 + 24 + noticeH / 2;
        if (eng::Node* text = notice->find("Text")) text->localPosition.y = noticeH / 2 - 14 - textH / 2;
        for (const char* name : {"Terms", "Separator", "Privacy"})
            if (eng::Node* n = notice->find(name)) n->localPosition.y = -noticeH / 2 + 26;
    }
    if (tipsLabel) tipsLabel->maxWidth = std::min(760.f, W - 48);

    // The pop-up's card sits under the logo, never over it.
    if (eng::Node* card = node()->find("Popups/Corvane2NotInstalled/Card")) {
        float cardH = 340;
        if (auto* bg = card->find("Background") ? card->find("Background")->getComponent<eng::Widget>() : nullptr)
            cardH = bg->size.y;
        // Puts the card's top edge 12 below the logo but never raises the card above the centre.
        // With logoBottom at 102 and a card 340 high, the centre goes to 102 - 12 - 170 = -80.
        card->localPosition.y = std::min(0.f, logoBottom - 12 - cardH / 2);
    }
    return measured;
}

// ---- the screen ----

void buildBootScreen(eng::Runtime& rt) {
    // Read before this function creates its own manager at the end, so true means that one was
    // already alive from an earlier visit.
    const bool returning = NewDeepLinkingManager::Instance != nullptr;
    // The long-lived components first; later copies remove themselves.
    rt.createNode("PlayerprefsManager")->addComponent<PlayerprefsManager>();
    rt.createNode("ApplocalizationManager")->addComponent<ApplocalizationManager>();

    eng::Node* rootNode = rt.createNode("Boot");
    auto* root = rootNode->addComponent<eng::UIRoot>();
    eng::SceneDrawer::ensure(rt).background = rgb(18, 32, 46);
    auto* screen = rootNode->addComponent<BootScreen>();
    screen->root = root;
    screen->cgu = rootNode->addComponent<CGUManager>();

    backdrop(rootNode);
    eng::Node* content = rootNode->addChild("Content");
    content->addComponent<eng::Panel>()->depth = kContentDepth;

    // The logo and the name.
    eng::Node* brand = group(content, "Brand", {0, 120, 0});
    if (auto logo = eng::loadImageFile(assetDirOf(rt) / "ui" / "logo.png")) {
        auto* v = group(brand, "Logo", {0, 70, 0})->addComponent<eng::TextureView>();
        v->texture = *logo;
        v->size = {176, 176};
        v->depth = 2;
    } else {
        eng::Debug::LogWarning("boot screen: no logo: " + logo.error());
    }
    label(brand, "Name", "Boot/Name", 60, {0, -58, 0}, 2);
    label(brand, "Tagline", "Boot/Tagline", 22, {0, -104, 0}, 2, kSoftText);

    // The boot panel's four elements.
    eng::Node* panelNode = content->addChild("BootPanel");
    // Its four node fields, startLoading, connectButton, tips and disclaimer, are all filled in
    // below before SetLoadingState is first called.
    auto* boot = panelNode->addComponent<BootManager>();
    screen->boot = boot;

    // The ring and the connect button share the same spot at y -110, so only one of them should be
    // active at a time.
    eng::Node* loading = group(panelNode, "startLoading", {0, -110, 0});
    spinner(loading, {0, 0, 0}, 4);
    label(loading, "Label", "Boot/Loading", 18, {0, -56, 0}, 4, kSoftText);
    boot->startLoading = loading;

    screen->connectButton = button(panelNode, "connectButton", {0, -110, 0}, {460, 76}, kSignInTerm, 24, kBlue,
                                   kHover, 4, &screen->connectLabel);
    screen->connectButton->onClick.add([screen] { screen->onConnect(); });
    boot->connectButton = screen->connectButton->node();

    eng::Node* tips = group(panelNode, "tips", {0, -186, 0});
    screen->tipsLabel = label(tips, "Label", BootScreen::tipTerms()[0], 18, {}, 4, kSoftText, 760);
    boot->tips = tips;

    eng::Node* notice = group(panelNode, "disclaimer", {0, -304, 0});
    sprite(notice, "Background", "panel", {880, 104}, {}, 1, kPanel, true);
    label(notice, "Text", "Boot/Disclaimer/Text", 14, {0, 20, 0}, 3, kSmallPrint, 820);
    CGUManager* cgu = screen->cgu;
    screen->termsLink = link(notice, "Terms", {-14, -24, 0}, 1, "Boot/Disclaimer/Terms", 3);
    // The address is put together at the click, so a legalPagesUrl changed after the build still
    // takes effect.
    screen->termsLink->onClick.add([cgu] { cgu->ShowWebview(cgu->legalPagesUrl + "/eula_dapple_english.html"); });
    sprite(notice, "Separator", "circle", {5, 5}, {0, -24, 0}, 3, kSmallPrint, false);
    screen->privacyLink = link(notice, "Privacy", {14, -24, 0}, 0, "Boot/Disclaimer/Privacy", 3);
    screen->privacyLink->onClick.add(
        [cgu] { cgu->ShowWebview(cgu->legalPagesUrl + "/privacy-policy-english.html"); });
    boot->disclaimer = notice;

    auto* version = label(rootNode, "Version", "", 14, {}, 1, kSmallPrint);
    // Plain text rather than a term, since a version number is not translated. The pivot below
    // pins the label's bottom-right corner, and layout() moves that corner to the window's.
    version->setText(std::string("v") + DAPPLE_VERSION);
    version->pivot = {1, 0};

    // The game-missing pop-up: a dimmed screen that takes every touch, and a centred card.
    eng::Node* popupsNode = rootNode->addChild("Popups");
    auto* popups = popupsNode->addComponent<PopupManager>();
    screen->popups = popups;
    eng::Node* popup = popupsNode->addChild("Corvane2NotInstalled");
    popup->addComponent<eng::Panel>()->depth = kPopupDepth;
    auto* fade = popup->addComponent<eng::TweenAlpha>();
    fade->from = 0;
    fade->to = 1;
    fade->duration = 0.2f;
    auto* dim = fillRect(popup, "Dim", {6000, 6000}, {}, rgb(6, 12, 18, 170), 0);
    // The blocker's collider keeps touches from reaching the sign-in controls behind the pop-up.
    dim->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    eng::Node* card = popup->addChild("Card");
    auto* grow = card->addComponent<eng::TweenScale>();
    grow->from = {0.8f, 0.8f, 1};
    grow->to = {1, 1, 1};
    grow->duration = 0.3f;
    grow->easing = eng::Easing::EaseOut;
    sprite(card, "Background", "panel", {680, 340}, {}, 1, kPanel, true);
    fillRect(card, "Accent", {96, 5}, {0, 136, 0}, kGreen, 2);
    label(card, "Title", "Boot/GameMissing/Title", 28, {0, 96, 0}, 2);
    label(card, "Text", "Boot/GameMissing/Text", 18, {0, 20, 0}, 2, kSoftText, 580);
    // The two buttons are 272 wide with centres 300 apart, which leaves 28 between them and 54 to
    // each edge of the 680 wide card.
    screen->storeButton = button(card, "Store", {-150, -96, 0}, {272, 68}, "Boot/GameMissing/Store", 20, kBlue,
                                 kHover, 3, nullptr);
    auto* store = screen->storeButton->node()->addComponent<OpenStore>();
    screen->storeButton->onClick.add([store] { store->openStore(); });
    screen->offlineButton = button(card, "Offline", {150, -96, 0}, {272, 68}, "Boot/GameMissing/Offline", 20,
                                   kSecondary, kSecondaryHover, 3, nullptr);
    auto* offline = screen->offlineButton->node()->addComponent<Offline>();
    screen->offlineButton->onClick.add([offline] { offline->startAppOffline(); });
    popups->Corvane2NotInstalled = popup;
    // Set before the pop-up can be opened further down, so that an opening during the build is
    // animated too.
    popups->playOpeningTween = [screen](eng::Node* p) { screen->playPopupIn(p); };
    screen->gameMissing = popup;
    popup->setActive(false);

    // Shown again while the long-lived manager lives, the screen does not run the start-up
    // again: it opens where that start-up ended.
    NewDeepLinkingManager* longLived = returning ? NewDeepLinkingManager::Instance : nullptr;
    if (longLived && longLived->startupFinished()) {
        // The start-up will not run again to end the loading state, so it is ended here. The
        // pop-up is opened only with a connection and the game missing; offline, the sign-in
        // controls stand alone.
        boot->SetLoadingState(false);
        if (NewDeepLinkingManager::IsConnectedToInternet && !longLived->IsCorvaneInstalled())
            popups->OpenCorvane2NotInstalled();
    } else {
        // Also the path for a living manager whose start-up is still running, not only for a first
        // launch.
        boot->SetLoadingState(true);
    }
    // Back from the main screen after a failure: say why, above the sign-in controls.
    if (!AuthFinder::lastFailureTerm.empty()) screen->showReason(AuthFinder::lastFailureTerm);
    // A refused sign-in link says so in the same place; a launch link is refused while the
    // manager below is created, so this listens first.
    NewDeepLinkingManager::linkRefused.add(screen, "boot.linkRefused",
                                           [screen](const std::string& term) { screen->showReason(term); });

    // Last: its creation may already decide (a launch link) and needs the panel in place.
    rt.createNode("NewDeepLinkingManager")->addComponent<NewDeepLinkingManager>();
}
