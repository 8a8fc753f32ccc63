// The grid, the scroll view and the input field, driven headless through real input events.
#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/input_field.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui.h"

using namespace eng;

namespace {

struct Ui : ::testing::Test {
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    Node* root = nullptr;
    void SetUp() override {
        rt.setScreenSize({1024, 768});  // one pixel per UI unit
        root = rt.createNode("UI Root");
        root->addComponent<UIRoot>();
    }
    void post(InputType type, Vec2 world, int id = 0) {
        InputEvent e;
        e.type = type;
        e.pointerId = id;
        e.position = world + Vec2{512, 384};
        e.buttonHeld = type == InputType::PointerMove;
        rt.postInput(e);
    }
    void wheel(Vec2 world, float steps) {
        InputEvent e;
        e.type = InputType::Scroll;
        e.position = world + Vec2{512, 384};
        e.scroll = {0, steps};
        rt.postInput(e);
    }
    void key(InputType type, const std::string& k, const std::string& text = "") {
        InputEvent e;
        e.type = type;
        e.key = k;
        e.text = text;
        rt.postInput(e);
    }
};

// A 600 x 400 viewport over a grid of 100 x 100 cells with 20 cards.
struct ScrollingGrid {
    Node* viewport;
    ScrollView* scroll;
    UIGrid* grid;
    std::vector<Node*> cards;
    explicit ScrollingGrid(Node* root) {
        viewport = root->addChild("Viewport");
        auto* w = viewport->addComponent<Widget>();
        w->size = {600, 400};
        viewport->addComponent<BoxCollider>();
        Node* content = viewport->addChild("Content");
        auto* gw = content->addComponent<Widget>();
        gw->size = {600, 400};
        grid = content->addComponent<UIGrid>();
        grid->cellSize = {100, 100};
        grid->spacing = {0, 0};
        for (int i = 0; i < 20; ++i) {
            Node* c = content->addChild("Card " + std::to_string(i));
            c->addComponent<Widget>()->size = {100, 100};
            c->addComponent<BoxCollider>();
            c->addComponent<DragScrollForwarder>();
            cards.push_back(c);
        }
        scroll = viewport->addComponent<ScrollView>();
        scroll->content = content;
        scroll->grid = grid;
        Node* bar = viewport->addChild("Bar");
        bar->localPosition = {290, 0, 0};
        scroll->scrollBar = bar->addComponent<Widget>();
        scroll->scrollBar->size = {20, 400};
        Node* thumbNode = bar->addChild("Thumb");
        scroll->thumb = thumbNode->addComponent<Widget>();
        thumbNode->addComponent<BoxCollider>();
        thumbNode->addComponent<ScrollBarThumb>()->scrollView = scroll;
    }
};

}  // namespace

TEST_F(Ui, GridReflowsWhenItsWidthChanges) {
    ScrollingGrid g(root);
    rt.frame();
    EXPECT_EQ(g.grid->columns(), 6);
    EXPECT_EQ(g.grid->rows(), 4);  // 20 cards, 6 per row
    EXPECT_FLOAT_EQ(g.grid->contentHeight(), 400);
    // First cell at the top left, the seventh starts the second row.
    EXPECT_FLOAT_EQ(g.cards[0]->localPosition.x, -250);
    EXPECT_FLOAT_EQ(g.cards[0]->localPosition.y, 150);
    EXPECT_FLOAT_EQ(g.cards[6]->localPosition.x, -250);
    EXPECT_FLOAT_EQ(g.cards[6]->localPosition.y, 50);

    // The window narrows: 4 per row, 5 rows, without anyone asking for a layout.
    g.grid->getComponent<Widget>()->size.x = 400;
    rt.frame();
    EXPECT_EQ(g.grid->columns(), 4);
    EXPECT_EQ(g.grid->rows(), 5);
    EXPECT_FLOAT_EQ(g.cards[4]->localPosition.y, 50);
    // Hidden cells leave no hole.
    g.cards[0]->setActive(false);
    g.grid->reposition();
    EXPECT_FLOAT_EQ(g.cards[1]->localPosition.x, -150);
    EXPECT_FLOAT_EQ(g.cards[1]->localPosition.y, 150);
}

TEST_F(Ui, ScrollViewMovesByWheelDragAndBarWithinTheContent) {
    ScrollingGrid g(root);
    g.grid->getComponent<Widget>()->size.x = 400;  // 5 rows: 500 high in a 400 viewport
    rt.frame();
    EXPECT_FLOAT_EQ(g.scroll->maxOffset(), 100);

    wheel({0, 0}, -1);  // wheel towards the user: further down the list
    rt.frame();
    EXPECT_FLOAT_EQ(g.scroll->offset(), 80);
    wheel({0, 0}, -1);
    rt.frame();
    EXPECT_FLOAT_EQ(g.scroll->offset(), 100);  // held at the end
    EXPECT_FLOAT_EQ(g.scroll->content->localPosition.y, 100);

    // A drag that starts on a card scrolls, and the card takes no click.
    int clicks = 0;
    EventListener::Get(g.cards[5])->onClick.add([&] { ++clicks; });
    const Vec2 onCard = g.cards[5]->position().xy();
    post(InputType::PointerDown, onCard);
    post(InputType::PointerMove, onCard + Vec2{0, -30});
    post(InputType::PointerMove, onCard + Vec2{0, -60});
    post(InputType::PointerUp, onCard + Vec2{0, -60});
    rt.frame();
    EXPECT_FLOAT_EQ(g.scroll->offset(), 40);
    EXPECT_EQ(clicks, 0);

    // The thumb: dragged to the bottom of the track, the view reaches the end.
    ASSERT_TRUE(g.scroll->thumb->node()->activeSelf());
    const Vec2 thumb = g.scroll->thumb->node()->position().xy();
    post(InputType::PointerDown, thumb);
    post(InputType::PointerMove, thumb + Vec2{0, -300});
    post(InputType::PointerUp, thumb + Vec2{0, -300});
    rt.frame();
    EXPECT_FLOAT_EQ(g.scroll->offset(), 100);

    g.scroll->resetPosition();
    EXPECT_FLOAT_EQ(g.scroll->offset(), 0);
    // Content that fits shows no bar.
    g.grid->getComponent<Widget>()->size.x = 600;
    rt.frame();
    EXPECT_FALSE(g.scroll->thumb->node()->activeSelf());
}

TEST_F(Ui, InputFieldTakesTypedTextOnlyWhileFocused) {
    Node* n = root->addChild("Search");
    n->addComponent<Widget>()->size = {300, 50};
    n->addComponent<BoxCollider>();
    auto* field = n->addComponent<InputField>();
    field->label = n->addChild("Label")->addComponent<Label>();
    field->characterLimit = 5;
    std::vector<std::string> changes;
    field->onChange.add([&](const std::string& v) { changes.push_back(v); });

    key(InputType::Text, "", "ignored");  // not focused yet
    rt.frame();
    EXPECT_EQ(field->value(), "");

    post(InputType::PointerDown, {0, 0});
    post(InputType::PointerUp, {0, 0});
    rt.frame();
    EXPECT_TRUE(field->focused());
    EXPECT_TRUE(InputField::anyFocused(rt));
    key(InputType::Text, "", "Ai");
    key(InputType::Text, "", "r\xC3\xA9");  // "ré": two code points
    key(InputType::Text, "", "xyz");       // over the limit of 5
    rt.frame();
    EXPECT_EQ(field->value(), "Air\xC3\xA9x");
    key(InputType::KeyDown, "Backspace");
    key(InputType::KeyDown, "Backspace");
    rt.frame();
    EXPECT_EQ(field->value(), "Air");  // the two-byte character goes whole
    EXPECT_EQ(changes, (std::vector<std::string>{"Ai", "Air\xC3\xA9", "Air\xC3\xA9x", "Air\xC3\xA9", "Air"}));

    // A press elsewhere ends the entry.
    post(InputType::PointerDown, {400, 300});
    post(InputType::PointerUp, {400, 300});
    key(InputType::Text, "", "!");
    rt.frame();
    EXPECT_FALSE(field->focused());
    EXPECT_EQ(field->value(), "Air");
}

// A value the field already holds comes selected when the field gets the focus, as in desktop
// dialogs: typing replaces it; the caret keys and a press in the field keep it and move the caret.
TEST_F(Ui, InputFieldSelectsItsValueOnFocus) {
    Node* n = root->addChild("Name");
    n->addComponent<Widget>()->size = {300, 50};
    n->addComponent<BoxCollider>();
    auto* field = n->addComponent<InputField>();
    field->label = n->addChild("Label")->addComponent<Label>();
    // Steps: "t:TEXT" typed, "k:KEY" pressed, "ctrl:KEY" pressed with Ctrl held, "press" in the field.
    struct Case {
        const char* what;
        std::string start;
        std::vector<std::string> steps;
        std::string value;
        bool selected;
    };
    const std::vector<Case> cases = {
        {"typing replaces the kept name", "Essai un", {"t:Essai un"}, "Essai un", false},
        {"Backspace clears it", "Essai un", {"k:Backspace"}, "", false},
        {"Delete clears it", "Essai un", {"k:Delete"}, "", false},
        {"End keeps it, typing goes on at the end", "Essai un", {"k:End", "t:x"}, "Essai unx", false},
        {"Home keeps it, typing goes in at the start", "Essai un", {"k:Home", "t:x"}, "xEssai un", false},
        {"Left goes to the start of the selection", "Essai un", {"k:Left", "t:>"}, ">Essai un", false},
        {"Right, Left, Backspace takes the letter before the caret", "Essai un", {"k:Right", "k:Left", "k:Backspace"},
         "Essai n", false},
        {"Home, Delete takes the first letter", "Essai un", {"k:Home", "k:Delete"}, "ssai un", false},
        {"the caret steps over a whole accented letter", "\xC3\xA9t\xC3\xA9", {"k:Home", "k:Right", "t:-"},
         "\xC3\xA9-t\xC3\xA9", false},
        {"a press in the field keeps it", "Essai un", {"press", "t:!"}, "Essai un!", false},
        {"Ctrl+A selects all again", "Essai un", {"k:Right", "ctrl:A"}, "Essai un", true},
        {"Ctrl+A, then typing replaces", "Essai un", {"t:s", "ctrl:A", "t:B"}, "B", false},
        {"nothing to select in an empty field", "", {"t:A"}, "A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field->blur();
        field->setValue(c.start);
        field->focus();
        EXPECT_EQ(field->allSelected(), !c.start.empty());
        for (const std::string& s : c.steps) {
            if (s.rfind("t:", 0) == 0) key(InputType::Text, "", s.substr(2));
            else if (s.rfind("k:", 0) == 0) key(InputType::KeyDown, s.substr(2));
            else if (s == "press") {
                post(InputType::PointerDown, {0, 0});
                post(InputType::PointerUp, {0, 0});
            } else if (s.rfind("ctrl:", 0) == 0) {
                key(InputType::KeyDown, "Left Ctrl");
                key(InputType::KeyDown, s.substr(5));
                key(InputType::KeyUp, s.substr(5));
                key(InputType::KeyUp, "Left Ctrl");
            }
            rt.frame();
        }
        EXPECT_EQ(field->value(), c.value);
        EXPECT_EQ(field->allSelected(), c.selected);
        EXPECT_TRUE(field->focused());
    }
    // Focus lost and found again: the value comes selected again.
    field->blur();
    EXPECT_FALSE(field->allSelected());
    field->focus();
    key(InputType::Text, "", "Z");
    rt.frame();
    EXPECT_EQ(field->value(), "Z");
}
