#include "screens/main_screen.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "catalogue/AircraftFromServer.h"
#include "catalogue/AircraftToEdit.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/AuthFinder.h"
#include "catalogue/SaveAircraftDataManager.h"
#include "catalogue/TypeButton.h"
#include <nlohmann/json.hpp>

#include "platform/debug.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/localisation.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/input_field.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui.h"
#include "screens/LiveryStoreLink.h"
#include "screens/catalogue_card.h"
#include "screens/editor_build.h"
#include "screens/editor_screen.h"
#include "screens/main_saved_liveries.h"
#include "screens/theme.h"
#include "server/CGUManager.h"
#include "server/NewDeepLinkingManager.h"
#include "server/Reload.h"
#include "storage/SaveHandler.h"
#include "storage/TemplatesManager.h"

using theme::rgb;

namespace {

// Panel depths from back to front. The steps of ten leave room between layers: the error banner
// sits at kSelectionDepth + 1 = 21, above the selection panel and below an open drop-down list at
// 30.
constexpr int kContentDepth = 0, kHeaderDepth = 10, kSelectionDepth = 20, kDropDepth = 30, kNoticeDepth = 40,
              kLoadingDepth = 50;
// Sizes in the root's virtual units. kSelectionH also goes into coveredBottom(), and the offsets
// 230 and 460 used to place and slide the panel are tied to it, so change them together.
constexpr float kHeaderH = 64, kControlsH = 64, kSelectionW = 330, kSelectionH = 420;
const eng::Colour kText = eng::Colour::white();
const eng::Colour kSoft = rgb(170, 190, 208);

eng::Node* group(eng::Node* parent, const std::string& name, eng::Vec3 pos = {}) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    return n;
}

// An empty term leaves the label without one, for text that is filled in at run time.
eng::Label* text(eng::Node* parent, const std::string& name, const std::string& term, float size, eng::Vec3 pos,
                 int depth, eng::TextAlign align = eng::TextAlign::Center, eng::Colour colour = kText) {
    auto* l = group(parent, name, pos)->addComponent<eng::Label>();
    if (!term.empty()) l->setTerm(term);
    l->fontSize = size;
    l->alignment = align;
    // The pivot follows the alignment, so `pos` means the left end of left-aligned text, the right
    // end of right-aligned text and the middle of centred text. layout() counts on this when it
    // sets just the x of the airline name.
    l->pivot = {align == eng::TextAlign::Left ? 0.f : align == eng::TextAlign::Right ? 1.f : 0.5f, 0.5f};
    l->colour = colour;
    l->depth = depth;
    return l;
}

eng::Sprite* panel(eng::Node* n, eng::Vec2 size, eng::Colour colour, int depth) {
    auto* s = n->addComponent<eng::Sprite>();
    s->spriteName = "panel";
    s->type = eng::SpriteType::Sliced;
    s->size = size;
    s->colour = colour;
    s->depth = depth;
    return s;
}

// A blue button with a label (a term, or plain text when `term` is empty).
eng::Button* textButton(eng::Node* parent, const std::string& name, eng::Vec3 pos, eng::Vec2 size,
                        const std::string& term, std::function<void()> onClick, int depth = 2,
                        eng::Label** labelOut = nullptr) {
    eng::Node* n = group(parent, name, pos);
    auto* b = theme::roundedButton(n, size, theme::kBlue, theme::kHover, depth);
    b->disabledColor = rgb(60, 82, 102);
    auto* l = text(n, "Label", term, 16, {}, depth + 1);
    l->maxWidth = size.x - 16;
    l->overflow = eng::LabelOverflow::Shrink;
    l->wrap = false;  // a button's text keeps to one line
    l->size = {size.x - 16, size.y - 8};
    if (labelOut) *labelOut = l;
    if (onClick) b->onClick.add(std::move(onClick));
    return b;
}

// A drop-down: the button shows the chosen option; pressing it lists the options below it, the one
// in force lit with a check, and choosing one passes its text on.
struct DropDown {
    eng::Node* list = nullptr;
    eng::Label* label = nullptr;
};

DropDown dropDown(eng::Node* parent, const std::string& name, eng::Vec3 pos, float width, const std::string& term,
                  std::function<std::vector<std::string>()> options, std::function<int()> chosen,
                  std::function<void(const std::string&)> choose) {
    DropDown d;
    auto holder = std::make_shared<DropDown>();
    eng::Button* b = textButton(parent, name, pos, {width, 44}, term, nullptr, 2, &d.label);
    eng::Node* list = group(b->node(), "List");
    list->addComponent<eng::Panel>()->depth = kDropDepth;
    list->setActive(false);
    d.list = list;
    b->onClick.add([list, width, options, chosen, choose] {
        if (list->activeSelf()) {
            list->setActive(false);
            return;
        }
        for (const auto& c : list->children()) c->destroy();
        const auto items = options();
        const int current = chosen ? chosen() : -1;
        panel(group(list, "Background", {0, -26.f - 24.f * items.size(), 0}), {width + 8, 48.f * items.size() + 8},
              theme::kPanel, 0);
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string item = items[i];
            eng::Label* l = nullptr;
            eng::Button* option = textButton(list, "Option" + std::to_string(i), {0, -50.f - 48.f * i, 0}, {width, 44},
                                             "",
                                             [list, choose, item] {
                                                 list->setActive(false);
                                                 choose(item);
                                             },
                                             1, &l);
            l->setText(item);
            const bool inForce = static_cast<int>(i) == current;
            theme::setRole(option, inForce ? theme::Role::Primary : theme::Role::Secondary);
            if (inForce) {
                eng::addSprite(option->node(), "Check", "tick", {22, 22}, {-width / 2 + 18, 0, 0}, 3,
                               eng::Colour::white(), eng::SpriteType::Simple);
                // The text keeps clear of the check.
                l->node()->localPosition.x = 10;
                l->maxWidth = width - 56;
                l->size = {width - 56, 36};
            }
        }
        list->setActive(true);
    });
    return d;
}

}  // namespace

namespace screens {

// Nests the grid in a clipping viewport, with the scroll bar as the grid's sibling so that it
// neither scrolls nor scales with the cards. The sizes given here are only starting values:
// layoutScrollGrid() must run to set the clip rectangle, the column scale and the bar's place.
eng::ScrollView* scrollGrid(eng::Node* parent, const std::string& name) {
    eng::Node* viewport = group(parent, name);
    viewport->addComponent<eng::Widget>()->size = {1000, 560};
    viewport->addComponent<eng::Panel>()->depth = kContentDepth;
    viewport->addComponent<eng::BoxCollider>();
    eng::Node* content = group(viewport, "Grid");
    content->addComponent<eng::Widget>()->size = {1000, 560};
    auto* grid = content->addComponent<eng::UIGrid>();
    grid->cellSize = kCardSize;
    grid->spacing = {6, 6};
    grid->padding = 6;
    grid->centreRows = false;  // the cards start at the left edge; what is left over lies by the bar
    auto* scroll = viewport->addComponent<eng::ScrollView>();
    scroll->content = content;
    scroll->grid = grid;
    eng::Node* bar = group(viewport, "ScrollBar");
    scroll->scrollBar = bar->addComponent<eng::Widget>();
    auto* rail = group(bar, "Rail")->addComponent<eng::Widget>();
    rail->fill = true;
    rail->colour = rgb(40, 64, 86);
    rail->depth = 5;
    eng::Node* thumb = group(bar, "Thumb");
    auto* grip = thumb->addComponent<eng::Sprite>();
    grip->spriteName = "bt_blc";
    grip->type = eng::SpriteType::Sliced;
    grip->colour = theme::kBlue;
    grip->alpha = 0.9f;
    grip->depth = 6;
    scroll->thumb = grip;
    scroll->thumbWidth = 12;  // slim to look at, 44 wide to grab
    thumb->addComponent<eng::BoxCollider>();
    thumb->addComponent<eng::ScrollBarThumb>()->scrollView = scroll;
    return scroll;
}

// `centre` and `size` are in the space of the viewport's parent. It can be called again at any
// size, since each value is worked out from the arguments and the grid's unscaled cell size and
// not from the previous layout.
void layoutScrollGrid(eng::ScrollView* scroll, eng::Vec2 centre, eng::Vec2 size) {
    const float gridW = size.x, gridH = size.y;
    eng::Node* viewport = scroll->node();
    viewport->localPosition = {centre.x, centre.y, 0};
    viewport->getComponent<eng::Widget>()->size = {gridW, gridH};
    viewport->getComponent<eng::Panel>()->clipRect = eng::Rect{-gridW / 2, -gridH / 2, gridW, gridH};
    // The bar's thumb is touch-sized (44 wide); the cards keep clear of it. Whole columns fill the
    // rest: as many as it holds at the cards' nearest size, the grid scaled to make them fit.
    eng::UIGrid* grid = scroll->grid;
    const float cardsW = gridW - 56;
    // One spacing is added because n cards have only n - 1 gaps between them, which makes the
    // width they need exactly n times `pitch`.
    const float usable = cardsW - 2 * grid->padding + grid->spacing.x, pitch = grid->cellSize.x + grid->spacing.x;
    // Rounding to the nearest count lets cards shrink or grow. With cells 200 wide, say, spacing
    // and padding 6 and cardsW 955, usable is 949 and pitch 206: 4.6 rounds to 5 columns and the
    // scale comes to about 0.92. At least one column is kept, however narrow the window.
    const float columns = std::max(1.f, std::round(usable / pitch));
    // A hair under the exact fit, so the grid's own count of columns comes out the same.
    const float scale = usable > 0 ? usable / (columns * pitch) * 0.999f : 1.f;
    grid->node()->localScale = {scale, scale, 1};
    // The size is divided by the scale because the node itself is scaled; on screen the grid then
    // covers exactly cardsW by gridH.
    grid->getComponent<eng::Widget>()->size = {cardsW / scale, gridH / scale};
    // Half of the 56 units kept for the bar, which puts the cards' strip against the viewport's
    // left edge.
    grid->node()->localPosition = {-28, 0, 0};
    grid->markDirty();
    // The 44-wide bar spans from 46 to 2 units inside the right edge, so it stays 10 clear of the
    // cards' strip, which ends 56 inside.
    scroll->scrollBar->node()->localPosition = {gridW / 2 - 24, 0, 0};
    scroll->scrollBar->size = {44, gridH - 8};
    if (auto* rail = scroll->scrollBar->node()->find("Rail")) rail->getComponent<eng::Widget>()->size = {8, gridH - 8};
}

// The 44-wide button is centred 30 in from the top and right edges, which leaves a margin of 8. On
// the 330 by 420 selection panel that is (135, 180).
eng::Button* panelCloseButton(eng::Node* panel, eng::Vec2 size, std::function<void()> onClick) {
    return editorui::button(panel, "Close", {size.x / 2 - 30, size.y / 2 - 30, 0}, {44, 44}, "close", std::move(onClick), 3);
}

// Returns how far the panel's top edge reaches above the viewport's bottom, in the viewport's own
// units; `height` is the panel's full height around its centre. For a viewport 620 high centred at
// -62 and a panel 420 high resting at -154, the top edge is at 56, which is 118 in the viewport,
// so 118 + 310 = 428 is covered. A hidden panel covers nothing.
float coveredBottom(const eng::ScrollView& scroll, const eng::Node& panel, float height) {
    if (!panel.activeInHierarchy() || !panel.parent()) return 0;
    // Where it comes to rest: a slide running on it ends there.
    eng::Vec3 rest = panel.localPosition;
    if (auto* slide = panel.getComponent<eng::TweenPosition>(); slide && slide->isPlaying()) rest = slide->to;
    const eng::Node& viewport = *scroll.node();
    const float top = viewport.inverseTransformPoint(panel.parent()->transformPoint({rest.x, rest.y + height / 2})).y;
    // A panel that lies wholly below the viewport would give a negative value, hence the floor at
    // zero.
    return std::max(0.f, top + scroll.viewportHeight() / 2);
}

// Gives code outside this file access to the builder above, which the unnamed namespace keeps
// local.
eng::Button* mainButton(eng::Node* parent, const std::string& name, eng::Vec3 pos, eng::Vec2 size,
                        const std::string& term, std::function<void()> onClick, int depth, eng::Label** labelOut) {
    return textButton(parent, name, pos, size, term, std::move(onClick), depth, labelOut);
}

eng::Label* mainText(eng::Node* parent, const std::string& name, const std::string& term, float size, eng::Vec3 pos,
                     int depth, eng::TextAlign align, eng::Colour colour) {
    return text(parent, name, term, size, pos, depth, align, colour);
}

eng::Sprite* mainPanel(eng::Node* n, eng::Vec2 size, eng::Colour colour, int depth) { return panel(n, size, colour, depth); }

float oneLineWidth(eng::Label& l) {
    // Measured at the window's scale: small pixel sizes print a little wider.
    const eng::UIRoot* root = eng::UIRoot::of(l.node());
    const float scale = root ? root->scale() : 1.f;
    eng::TextStyle style;
    style.family = l.font;
    style.pixelSize = l.fontSize * scale;
    const auto size = eng::FontLibrary::ensure(l.runtime()).measure(l.text, style);
    return size ? size->x / scale : 0;
}

}  // namespace screens

// Returns the first match in the order of the roots, or null when none of them holds a main
// screen, so callers have to check the result.
MainScreen* MainScreen::find(eng::Runtime& rt) {
    for (const auto& r : rt.roots())
        if (auto* m = r->getComponentInChildren<MainScreen>(true)) return m;
    return nullptr;
}

// The label's parent is the banner's panel node, which carries the fade. Rewinding before playing
// makes a second error fade in again even if the banner is already showing. Without a banner the
// term is dropped.
void MainScreen::showBanner(const std::string& term) {
    if (!banner) return;
    banner->setTerm(term);
    banner->node()->parent()->setActive(true);
    if (auto* fade = banner->node()->parent()->getComponent<eng::TweenAlpha>()) {
        fade->ResetToBeginning();
        fade->PlayForward();
    }
}

bool MainScreen::fromLiveries_ = false;
int MainScreen::sortOnReturn_ = -1;
long long MainScreen::returnStartedUs_ = -1;

namespace {
// The steady clock is not moved by changes to the system time, so the difference of two readings
// is a true duration. A single reading has no meaning as a date.
long long steadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Has to be called before the next main screen starts, because start() looks at the stamp only
// once.
void MainScreen::leavingEditor() { returnStartedUs_ = steadyMicros(); }

void MainScreen::onDestroy() {
    NewDeepLinkingManager::linkRefused.remove(this, "main.linkRefused");
    if (auto* cam = eng::UICamera::get(runtime())) cam->onKey.remove(this, "main.keys");
}

void MainScreen::start() {
    // The camera outlives the screen: its key handler goes with it (onDestroy).
    if (auto* cam = eng::UICamera::get(runtime()); cam && !keysWired_) {
        keysWired_ = true;
        cam->onKey.add(this, "main.keys", [this](const std::string& key) {
            if (key == "Escape" && isActiveAndEnabled()) closeTopPopUp();
        });
    }
    if (returnStartedUs_ < 0) return;
    // The catalogue comes back in the order it was left in; the grid keeps the order for the cards
    // still to come.
    if (sortButton && sortOnReturn_ >= 0) sortButton->choose(sortOnReturn_);
    if (loader) loader->fullBarSeconds = 0;
    startTask(finishReturn());
}

// Coming back from the editor: the tab it was opened from once the catalogue is complete, and
// the time it took once it shows.
eng::Task MainScreen::finishReturn() {
    // isLoadingDone belongs to the class and not to one loader, so the Instance test comes first:
    // a value left by an earlier loader is not taken for this one's. The checks repeat once a
    // frame.
    while (!loader || AircraftsDataResumeLoader::Instance != loader || !AircraftsDataResumeLoader::isLoadingDone)
        co_await eng::endOfFrame();
    // The tab is switched before the wait for the loading panel to go, so the time logged below
    // includes that switch.
    if (fromLiveries_) loader->yourLivery();
    while (loader->panelLoading && loader->panelLoading->activeSelf()) co_await eng::endOfFrame();
    eng::Debug::Log("Back on the main screen in " + std::to_string((steadyMicros() - returnStartedUs_) / 1000) +
                    " ms");
    // Cleared only after it has been used for the log, so that a later start() is not treated as
    // another return.
    returnStartedUs_ = -1;
}

void MainScreen::openEditor() {
    if (editor || !AircraftToEdit::isLoadingDone()) return;
    fromLiveries_ = loader && !loader->_isNewPlane;
    sortOnReturn_ = sortButton ? sortButton->chosen() : -1;
    catalogue->setActive(false);
    eng::Debug::Log("Editor opened on aircraft " + aircraft->aircraftName + " (" + std::to_string(aircraft->aircraftId) +
                    ")");
    editor = buildEditorInto(runtime(), root->node());
}

void MainScreen::addPopUp(eng::Node* popUp, std::function<void()> close) {
    if (popUp) popUps_.emplace_back(popUp, std::move(close));
}

void MainScreen::closeTopPopUp() {
    if (editor && editor->activeInHierarchy()) return;  // the editor's own Escape closes its pop-ups
    for (auto it = popUps_.rbegin(); it != popUps_.rend(); ++it)
        if (it->first->activeInHierarchy()) {
            if (it->second) it->second();
            return;
        }
}

void MainScreen::update() {
    const eng::Vec2 v = root ? root->virtualSize() : eng::Vec2{1365, 768};
    if (v.x != laidOutW_ || v.y != laidOutH_ || textsKey() != laidOutTexts_) layout();
    const bool showSelection = (wide_ || (loader && loader->selectedPlane)) && (!loader || loader->_isNewPlane);
    if (selectionPanel && selectionPanel->activeSelf() != showSelection) {
        selectionPanel->setActive(showSelection);
        // On narrow windows the panel slides up from below the window to its place.
        if (showSelection && !wide_) {
            const eng::Vec3 place = selectionPanel->localPosition;
            selectionPanel->localPosition = place - eng::Vec3{0, 460, 0};
            auto* slide = eng::TweenPosition::Begin(selectionPanel, 0.3f, place);
            slide->easing = eng::Easing::EaseOut;
        }
    }
    // Where it lies over the grid, the last cards scroll up clear of its resting place.
    if (scroll && selectionPanel)
        scroll->bottomInset = wide_ ? 0 : screens::coveredBottom(*scroll, *selectionPanel, kSelectionH);
}

// The texts the layout is measured on: the notice's while it shows, and the labels of the
// controls' buttons (a sort chosen, "Show all planes"), in the current language.
std::string MainScreen::textsKey() const {
    std::string key;
    auto add = [&key](eng::Node* parent, const char* path) {
        if (eng::Node* n = parent ? parent->find(path) : nullptr)
            if (auto* l = n->getComponent<eng::Label>()) key += l->text + "|";
    };
    for (const char* path : {"Sort/Label", "Type/Label", "Show/Label"}) add(controls, path);
    if (!notice || !notice->activeSelf()) return key;
    key += "notice|";
    for (const char* path : {"Text", "Terms/Label", "Privacy/Label", "Accept/Label"}) add(notice, path);
    return key;
}

// The terms notice along the bottom edge under the grid (`width` wide at `centreX`), its text above
// its buttons, each button as wide as its label; returns its height (0 while it is hidden), which
// the grid leaves free.
float MainScreen::layoutNotice(eng::Vec2 v, float width, float centreX) {
    if (!notice || !notice->activeSelf()) return 0;
    const float w = std::min(900.f, width), inner = w - 40, gap = 12, buttonH = 44;
    float textH = 0;
    if (auto* t = notice->find("Text")) {
        auto* label = t->getComponent<eng::Label>();
        label->maxWidth = inner;
        textH = label->printedSize().y;
    }
    struct Item {
        eng::Node* node;
        eng::Label* label;
        float width;
    };
    std::vector<Item> items;
    for (const char* name : {"Terms", "Privacy", "Accept"}) {
        eng::Node* b = notice->find(name);
        eng::Node* l = b ? b->find("Label") : nullptr;
        if (!l) continue;
        auto* label = l->getComponent<eng::Label>();
        // Measured on one line: the label is then given the width it needs, never wrapped.
        label->maxWidth = 0;
        label->overflow = eng::LabelOverflow::ResizeFreely;
        const float natural = label->printedSize().x;
        items.push_back({b, label, std::clamp(natural + 32, 150.f, inner)});
    }
    // Rows of buttons, as many to a row as fit.
    std::vector<std::vector<Item>> rows;
    float rowW = 0;
    for (const Item& it : items) {
        if (rows.empty() || rowW + gap + it.width > inner) {
            rows.push_back({});
            rowW = -gap;
        }
        rows.back().push_back(it);
        rowW += gap + it.width;
    }
    const float h = 14 + textH + 12 + rows.size() * (buttonH + 8) + 6;
    notice->localPosition = {centreX, -v.y / 2 + 12 + h / 2, 0};
    notice->getComponent<eng::Sprite>()->size = {w, h};
    if (auto* t = notice->find("Text")) t->localPosition = {0, h / 2 - 14 - textH / 2, 0};
    float y = h / 2 - 14 - textH - 12 - buttonH / 2;
    for (const auto& row : rows) {
        float total = -gap;
        for (const Item& it : row) total += gap + it.width;
        float x = -total / 2;
        for (const Item& it : row) {
            it.node->localPosition = {x + it.width / 2, y, 0};
            it.node->getComponent<eng::Widget>()->size = {it.width, buttonH};
            it.label->overflow = eng::LabelOverflow::Shrink;
            it.label->maxWidth = it.width - 16;
            it.label->size = {it.width - 16, buttonH - 8};
            x += it.width + gap;
        }
        y -= buttonH + 8;
    }
    return h;
}

void MainScreen::layout() {
    const eng::Vec2 v = root->virtualSize();
    laidOutW_ = v.x;
    laidOutH_ = v.y;
    laidOutTexts_ = textsKey();
    const float top = v.y / 2, left = -v.x / 2, right = v.x / 2;
    // The selection panel takes the right side on wide windows and slides over the grid on narrow ones.
    const bool wide = v.x >= 1000;
    const float gridRight = wide ? right - kSelectionW - 16 : right - 8;
    // The notice keeps under the grid, beside the selection panel of a wide window.
    const float noticeH = wide ? layoutNotice(v, gridRight - (left + 8), (left + 8 + gridRight) / 2)
                               : layoutNotice(v, v.x - 24, 0);
    header->localPosition = {0, top - kHeaderH / 2, 0};
    if (auto* bg = header->find("Background")) bg->getComponent<eng::Sprite>()->size = {v.x, kHeaderH};
    // Only across: the session holder moves the name up for an offline start.
    // The badge, then the name, on the header's middle line (the offline start moves the name
    // up 15, which leaves it clear of the top edge).
    if (auto* n = header->find("Badge")) n->localPosition = {left + 16 + 12, 0, 0};
    if (auto* n = header->find("Airline")) n->localPosition.x = left + 16 + 24 + 10;
    if (auto* n = header->find("SignOut")) n->localPosition = {right - 90, 0, 0};
    controls->localPosition = {0, top - kHeaderH - kControlsH / 2, 0};
    // Each button as wide as its text on one line, at least an equal share of the row; the search
    // field takes what they leave. A row too short for them gives up the buttons' spare room
    // first, then makes their texts smaller alike.
    const float controlsLeft = left + 16, avail = gridRight - controlsLeft, gap = 12, pad = 24;
    const float share = std::clamp((avail - 220 - 3 * gap) / 3, 120.f, 180.f);
    const char* const buttons[] = {"Sort", "Type", "Show"};
    float natural[3], widths[3], total = 0, texts = 0;
    for (int i = 0; i < 3; ++i) {
        eng::Node* l = controls->find(std::string(buttons[i]) + "/Label");
        natural[i] = l ? screens::oneLineWidth(*l->getComponent<eng::Label>()) : 0;
        widths[i] = std::max(share, natural[i] + pad);
        total += widths[i];
        texts += natural[i];
    }
    const float minSearch = 150, room = avail - minSearch - 3 * gap, tight = texts + 3 * pad;
    if (total > room) {
        for (int i = 0; i < 3; ++i) {
            const float spare = widths[i] - natural[i] - pad;
            widths[i] = tight <= room ? natural[i] + pad + spare * (room - tight) / (total - tight)
                                      : natural[i] * (room - 3 * pad) / texts + pad;
        }
        total = room;
    }
    const float searchW = std::clamp(avail - total - 3 * gap, minSearch, 420.f);
    if (auto* n = controls->find("Search")) {
        n->localPosition = {controlsLeft + searchW / 2, 0, 0};
        n->getComponent<eng::Widget>()->size = {searchW, 44};
        if (auto* l = search->label) {
            l->overflow = eng::LabelOverflow::Shrink;
            l->size = {searchW - 20, 36};
            l->maxWidth = searchW - 20;
        }
    }
    float x = controlsLeft + searchW + gap;
    for (int i = 0; i < 3; ++i) {
        if (auto* n = controls->find(buttons[i])) {
            n->localPosition = {x + widths[i] / 2, 0, 0};
            n->getComponent<eng::Widget>()->size = {widths[i], 44};
            if (auto* l = n->find("Label")) {
                auto* label = l->getComponent<eng::Label>();
                label->size = {widths[i] - 12, 36};
                label->maxWidth = widths[i] - 12;
            }
        }
        x += widths[i] + gap;
    }
    // Clear of the notice while it shows, so it covers no card.
    const float gridTop = top - kHeaderH - kControlsH - 8, gridBottom = -top + 12 + (noticeH > 0 ? noticeH + 8 : 0);
    const float gridW = gridRight - (left + 8), gridH = gridTop - gridBottom;
    screens::layoutScrollGrid(scroll, {(left + 8 + gridRight) / 2, (gridTop + gridBottom) / 2}, {gridW, gridH});
    if (loader && loader->noPlaneMessage) loader->noPlaneMessage->maxWidth = std::min(600.f, gridW - 80);
    // Narrow windows: the panel comes up from the bottom once an aircraft is chosen.
    const float fullBottom = -top + 12;
    const eng::Vec3 place = wide ? eng::Vec3{right - kSelectionW / 2 - 8, (gridTop + fullBottom) / 2, 0}
                                 : eng::Vec3{0, gridBottom + 218, 0};
    if (auto* slide = selectionPanel->getComponent<eng::TweenPosition>(); slide && slide->isPlaying()) slide->to = place;
    else selectionPanel->localPosition = place;
    if (auto* close = selectionPanel->find("Close")) close->setActive(!wide);
    wide_ = wide;
    if (auto* n = catalogue->find("Loading")) {
        if (auto* s = n->find("Dim")) s->getComponent<eng::Widget>()->size = {v.x + 4, v.y + 4};
    }
}

void buildMainScreen(eng::Runtime& rt) {
    eng::Node* rootNode = rt.createNode("UI Root");
    auto* root = rootNode->addComponent<eng::UIRoot>();
    eng::Node* main = rootNode->addChild("Main");
    auto* screen = main->addComponent<MainScreen>();
    screen->root = root;
    eng::SceneDrawer::ensure(rt).background = theme::kBackdrop;

    // The components of screen 1 that the catalogue, the editor and the save flows share.
    screen->aircraft = main->addComponent<AircraftToEdit>();
    main->addComponent<SaveAircraftDataManager>();
    screen->cgu = main->addComponent<CGUManager>();
    screen->authFinder = main->addComponent<AuthFinder>();
    auto* fromServer = main->addComponent<AircraftFromServer>();
    auto* loader = main->addComponent<AircraftsDataResumeLoader>();
    screen->loader = loader;
    loader->authFinder = screen->authFinder;
    loader->aircraftFromServer = fromServer;
    screen->authFinder->ADRL = loader;
    // One store for the whole screen: the editor, the saved-livery list and the templates share it.
    SaveHandler* store = screenSaveHandler(main);
    if (store) loader->storeReady = [store, life = store->lifeToken()] { return !life.expired() && store->isReady(); };
    // The templates: fetched onto the device while the catalogue loads, which waits for them.
    auto* templatesManager = main->addComponent<TemplatesManager>();
    loader->handleTemplates = [templatesManager](bool online) { templatesManager->HandleTemplates(online); };
    loader->templateDownloaded = [templatesManager] { return templatesManager->templateDownloaded; };
    templatesManager->cloudFrontUrl = [loader] { return loader->GetCloudFrontUrl(); };
    // The list fetched at start is the save handler's first one (the save dialog checks names against it).
    if (store)
        templatesManager->listReceived = [store, life = store->lifeToken()](const TEMPLATE::LoadTemplatesResult& list) {
            if (life.expired()) return;
            store->template_ = list;
            store->onTemplatesChanged.invoke();
        };
    loader->assetDir = eng::AtlasLibrary::ensure(rt).assetRoot();
    if (auto index = eng::readTextFile(loader->assetDir / "AircraftFullData" / "index.json")) {
        auto j = nlohmann::json::parse(*index, nullptr, false);
        if (j.is_object() && j["ids"].is_array())
            for (const auto& id : j["ids"])
                if (id.is_number_integer()) loader->ids.push_back(id.get<int>());
    }
    loader->cardTemplate = [](eng::Node* parent) { return screens::makeCatalogueCard(parent); };

    screen->catalogue = main->addChild("Catalogue");
    eng::Node* cat = screen->catalogue;

    // Header: airline name and badge, the tabs, sign-out.
    screen->header = group(cat, "Header");
    screen->header->addComponent<eng::Panel>()->depth = kHeaderDepth;
    panel(group(screen->header, "Background"), {1365, kHeaderH}, theme::kPanel, 0);
    auto* airline = text(screen->header, "Airline", "", 20, {0, -4, 0}, 2, eng::TextAlign::Left);
    screen->authFinder->companyNameLabel = airline;
    auto* badge = group(screen->header, "Badge")->addComponent<eng::TextureView>();
    badge->size = {24, 24};
    badge->depth = 2;
    loader->accountTypeTexture = badge;
    eng::Label* tabLabel = nullptr;
    auto* tab = textButton(screen->header, "NewPlane", {-90, 0, 0}, {176, 44}, "UI/MainMenu/NewLivery", nullptr, 2,
                           &tabLabel);
    loader->newPlaneButton = tab;
    auto* liveriesTab =
        textButton(screen->header, "YourLiveries", {90, 0, 0}, {176, 44}, "UI/MainMenu/YourLiveries", nullptr, 2);
    theme::setRole(liveriesTab, theme::Role::Secondary);  // the catalogue's tab shows first
    loader->youLiveryButton = liveriesTab;
    auto* signOut = textButton(screen->header, "SignOut", {}, {160, 44}, "UI/MainMenu/SignOut", nullptr, 2);
    auto* reload = main->addComponent<Reload>();
    signOut->onClick.add([reload] { reload->disconnectFnc(); });
    screen->authFinder->disconnect = signOut->node();

    // Controls: search, sort, type, view toggle.
    screen->controls = group(cat, "Controls");
    screen->controls->addComponent<eng::Panel>()->depth = kHeaderDepth;
    eng::Node* searchNode = group(screen->controls, "Search");
    auto* searchBg = searchNode->addComponent<eng::Sprite>();
    searchBg->spriteName = "bt_blc";
    searchBg->type = eng::SpriteType::Sliced;
    searchBg->size = {320, 44};
    searchBg->colour = rgb(236, 242, 247);
    searchBg->depth = 1;
    searchNode->addComponent<eng::BoxCollider>();
    auto* field = searchNode->addComponent<eng::InputField>();
    field->placeholderTerm = "UI/MainMenu/Search";
    field->label = text(searchNode, "Label", "", 16, {0, 0, 0}, 2);
    field->characterLimit = 40;
    field->onChange.add([loader](const std::string& t) { loader->searchPlane(t); });
    screen->search = field;
    loader->searchLabel = nullptr;  // the field's label shows the text and its placeholder

    eng::Node* sortNode = group(screen->controls, "SortButton");
    auto* sort = sortNode->addComponent<SortButton>();
    sort->aircraftDataResumeLoader = loader;
    screen->sortButton = sort;
    auto sortDrop = dropDown(screen->controls, "Sort", {}, 180, "UI/MainMenu/SortBy",
                             [sort] { return sort->thisPopupList; }, [sort] { return sort->chosen(); },
                             [sort](const std::string& t) { sort->changeState(t); });
    screen->addPopUp(sortDrop.list, [list = sortDrop.list] { list->setActive(false); });
    sort->sortType = sortDrop.label;
    loader->AircraftSortButton = sortDrop.label->node()->parent();

    eng::Node* typeNode = group(screen->controls, "TypeButton");
    auto* type = typeNode->addComponent<TypeButton>();
    type->aircraftDataResumeLoader = loader;
    screen->typeButton = type;
    loader->typeButton = type;
    auto typeDrop = dropDown(screen->controls, "Type", {}, 180, "UI/MainMenu/AircraftType",
                             [type] { return type->thisPopupList; }, [type] { return type->chosen(); },
                             [type](const std::string& t) { type->changeState(t); });
    screen->addPopUp(typeDrop.list, [list = typeDrop.list] { list->setActive(false); });
    type->typeLabel = typeDrop.label;
    loader->AircraftTypeButton = typeDrop.label->node()->parent();

    auto* show = textButton(screen->controls, "Show", {}, {180, 44}, "UI/MainMenu/ShowMyPlanes",
                            [loader] { loader->showPremium(); });
    loader->showButton = show->node();

    // The grid in its scroll view.
    eng::ScrollView* scroll = screens::scrollGrid(cat, "Viewport");
    screen->grid = scroll->grid;
    loader->aircraftGrid = scroll->grid;
    screen->scroll = scroll;
    loader->aircraftScroll = scroll;
    // An empty grid says why (a search nothing matches, no aircraft of the airline's).
    loader->noPlaneMessage = text(scroll->node(), "NoPlane", "", 20, {}, 3, eng::TextAlign::Center, kSoft);
    loader->noPlaneMessage->maxWidth = 600;
    loader->noPlaneMessage->node()->setActive(false);

    // The confirmation panel of the chosen aircraft.
    eng::Node* selection = group(cat, "Selection");
    selection->addComponent<eng::Panel>()->depth = kSelectionDepth;
    panel(selection, {kSelectionW, kSelectionH}, theme::kPanel, 0);
    // Over the grid (narrow windows) the panel can be put away again.
    screens::panelCloseButton(selection, {kSelectionW, kSelectionH}, [loader] { loader->deactivateSelectedPanel(); });
    auto* picture = group(selection, "Picture", {0, 90, 0})->addComponent<eng::TextureView>();
    picture->size = {kSelectionW - 30, (kSelectionW - 30) * 260 / 900.f};
    picture->depth = 2;
    loader->selectedPlaneTexture = picture;
    screen->aircraft->textureDisplayed = nullptr;  // the card's picture is shown instead, at the panel's size
    loader->selectedPlaneLabel = text(selection, "Name", "UI/MainMenu/ChooseAircraft", 22, {0, 10, 0}, 2);
    loader->selectedPlaneLabel->maxWidth = kSelectionW - 30;
    loader->currentPlaneLabel = text(selection, "Current", "", 15, {0, -24, 0}, 2, eng::TextAlign::Center, kSoft);
    auto* accept = textButton(selection, "Accept", {0, -150, 0}, {kSelectionW - 60, 56}, "UI/MainMenu/Paint",
                              [screen] { screen->openEditor(); }, 2);
    accept->isEnabled = false;
    accept->setTouchArea(false);
    screen->acceptButton = accept;
    screen->aircraft->AcceptPlaneButton = accept;
    loader->processButton = accept;
    screen->selectionPanel = selection;

    // Errors of the catalogue: a banner that fades in over the grid.
    eng::Node* bannerNode = group(cat, "Banner", {0, -300, 0});
    bannerNode->addComponent<eng::Panel>()->depth = kSelectionDepth + 1;
    panel(bannerNode, {760, 48}, rgb(150, 40, 40), 0);
    screen->banner = text(bannerNode, "Label", "", 16, {}, 1);
    screen->banner->maxWidth = 740;
    auto* bannerFade = bannerNode->addComponent<eng::TweenAlpha>();
    bannerFade->from = 0;
    bannerFade->to = 1;
    bannerFade->duration = 0.3f;
    bannerNode->setActive(false);
    loader->showError = [screen](const std::string& term) { screen->showBanner(term); };
    NewDeepLinkingManager::linkRefused.add(screen, "main.linkRefused",
                                           [screen](const std::string& term) { screen->showBanner(term); });
    loader->onTabChanged = [](bool liveries) {
        eng::Debug::Log(liveries ? "Tab shown: your liveries" : "Tab shown: the catalogue");
    };
    templatesManager->showError = [screen](const std::string& term) { screen->showBanner(term); };

    // The terms notice, shown at the end of loading until accepted.
    eng::Node* notice = group(cat, "Notice");
    notice->addComponent<eng::Panel>()->depth = kNoticeDepth;
    panel(notice, {900, 120}, theme::kPanel, 0);
    eng::Label* noticeText = text(notice, "Text", "Boot/Disclaimer/Text", 14, {0, 24, 0}, 2);
    noticeText->maxWidth = 860;
    CGUManager* cgu = screen->cgu;
    // The pages are a way to read more, the acceptance the notice's one action.
    theme::setRole(textButton(notice, "Terms", {-260, -30, 0}, {200, 44}, "Boot/Disclaimer/Terms",
                              [cgu] { cgu->ShowWebview(cgu->legalPagesUrl + "/eula_dapple_english.html"); }),
                   theme::Role::Secondary);
    theme::setRole(textButton(notice, "Privacy", {-40, -30, 0}, {200, 44}, "Boot/Disclaimer/Privacy",
                              [cgu] { cgu->ShowWebview(cgu->legalPagesUrl + "/privacy-policy-english.html"); }),
                   theme::Role::Secondary);
    textButton(notice, "Accept", {260, -30, 0}, {200, 44}, "UI/MainMenu/AcceptTerms", [cgu, notice] {
        cgu->AcceptCgu();
        notice->setActive(false);
    });
    notice->setActive(false);
    screen->notice = notice;
    // Worded for how the catalogue was reached: nobody signs in on an offline start.
    cgu->playNoticeIn = [notice, noticeText] {
        const auto* session = NewDeepLinkingManager::Instance;
        noticeText->setTerm(session && session->AuthenticatedUser ? "Boot/Disclaimer/Text" : "Boot/Disclaimer/TextOffline");
        notice->setActive(true);
    };
    loader->disclaimerDisplay = [cgu] { cgu->DisclaimerDisplay(); };

    // The loading panel covers everything until the catalogue is complete.
    eng::Node* loading = group(cat, "Loading");
    loading->addComponent<eng::Panel>()->depth = kLoadingDepth;
    auto* dim = group(loading, "Dim")->addComponent<eng::Widget>();
    dim->fill = true;
    dim->colour = theme::kBackdrop;
    dim->size = {1400, 800};
    dim->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    text(loading, "Title", "App/Name", 28, {0, 80, 0}, 2);
    auto* track = group(loading, "Track", {0, 0, 0})->addComponent<eng::Widget>();
    track->fill = true;
    track->colour = rgb(40, 64, 86);
    track->size = {229, 16};
    track->depth = 1;
    eng::Node* barNode = group(loading, "Bar", {-112.5f, 0, 0});
    auto* barFill = barNode->addComponent<eng::Widget>();
    barFill->fill = true;
    barFill->colour = theme::kBlue;
    barFill->size = {1, 0.12f};  // scaled to (percent x 2.25, 100): 0..225 wide, 12 high
    barFill->pivot = {0, 0.5f};
    barFill->depth = 2;
    barNode->localScale = {0, 100, 100};
    loader->loadingTransform = barNode;
    loader->loadingText = text(loading, "Percent", "", 18, {0, -30, 0}, 2);
    loader->loadingText->setText("0%");
    loader->bottomText = text(loading, "Hint", "UI/MainMenu/Loading/Text1", 16, {0, -64, 0}, 2, eng::TextAlign::Center,
                              kSoft);
    loader->panelLoading = loading;
    // The saved liveries: their tab, list and selection panel (enables the tab button).
    addSavedLiveryList(screen);
    screen->layout();
}
