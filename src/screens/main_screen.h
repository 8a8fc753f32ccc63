#pragma once
// Screen 1, the main screen: the aircraft catalogue behind its loading panel, with the airline's
// name and account badge, the search field, the sort and type drop-downs, the view toggle, the
// scrolling grid of cards and the confirmation panel of the chosen aircraft; accepting it opens
// the editor on that aircraft in the same screen.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/text.h"

#include "platform/node.h"
#include "platform/task.h"

namespace eng {
class Runtime;
class Label;
class Button;
class InputField;
class ScrollView;
class UIGrid;
class UIRoot;
class Widget;
class Sprite;
}  // namespace eng
class AircraftsDataResumeLoader;
class AuthFinder;
class AircraftToEdit;
class CGUManager;
class TypeButton;
class SortButton;

void buildMainScreen(eng::Runtime& rt);

namespace screens {
// The main screen's widgets, for the panels in files of their own: a scrolling card grid (its
// "Grid" child holds the cards), its layout, a blue text button, a label and a rounded panel.
eng::ScrollView* scrollGrid(eng::Node* parent, const std::string& name);
// Puts the grid's viewport at `centre`, `size` large, its bar along the right edge.
void layoutScrollGrid(eng::ScrollView* scroll, eng::Vec2 centre, eng::Vec2 size);
eng::Button* mainButton(eng::Node* parent, const std::string& name, eng::Vec3 pos, eng::Vec2 size,
                        const std::string& term, std::function<void()> onClick, int depth = 2,
                        eng::Label** labelOut = nullptr);
eng::Label* mainText(eng::Node* parent, const std::string& name, const std::string& term, float size, eng::Vec3 pos,
                     int depth, eng::TextAlign align, eng::Colour colour);
eng::Sprite* mainPanel(eng::Node* n, eng::Vec2 size, eng::Colour colour, int depth);
// How wide the label's text prints on one line at its own font size, in UI units.
float oneLineWidth(eng::Label& label);
// The close control at the top right of a selection panel `size` large.
eng::Button* panelCloseButton(eng::Node* panel, eng::Vec2 size, std::function<void()> onClick);
// How far `panel` (a node `height` tall, centred on its origin), at rest, reaches up into the
// scroll view's viewport from its bottom edge, in the viewport's units; 0 when it is off.
float coveredBottom(const eng::ScrollView& scroll, const eng::Node& panel, float height);
}  // namespace screens

class MainScreen : public eng::Component {
public:
    eng::UIRoot* root = nullptr;
    eng::Node* catalogue = nullptr;  // everything of the catalogue view
    AircraftsDataResumeLoader* loader = nullptr;
    AuthFinder* authFinder = nullptr;
    AircraftToEdit* aircraft = nullptr;
    CGUManager* cgu = nullptr;
    TypeButton* typeButton = nullptr;
    SortButton* sortButton = nullptr;
    eng::InputField* search = nullptr;
    eng::ScrollView* scroll = nullptr;
    eng::UIGrid* grid = nullptr;
    eng::Button* acceptButton = nullptr;
    eng::Node* selectionPanel = nullptr;
    eng::Node* header = nullptr;
    eng::Node* controls = nullptr;
    eng::Node* notice = nullptr;   // the terms notice
    eng::Label* banner = nullptr;  // errors of the catalogue
    eng::Node* editor = nullptr;   // set once the editor is open

    static MainScreen* find(eng::Runtime& rt);

    // Accept on the confirmation panel: the editor opens on the chosen aircraft.
    void openEditor();
    // The editor is left for screen 1, which loads again (its lists built anew) and shows the tab
    // the editor was opened from; the time it takes is logged once the catalogue shows.
    static void leavingEditor();
    // Which tab the last editor was opened from ("Your liveries": true).
    static bool editorOpenedFromLiveries() { return fromLiveries_; }
    void showBanner(const std::string& term);

    void start() override;
    void update() override;  // keeps the layout fitted to the window
    void onDestroy() override;
    void layout();

    // A pop-up of the main screen (a question, a drop-down list): open while its node shows;
    // Escape runs `close` on the last one added that is open, unless the editor is in front.
    void addPopUp(eng::Node* popUp, std::function<void()> close);
    void closeTopPopUp();

private:
    std::vector<std::pair<eng::Node*, std::function<void()>>> popUps_;
    bool keysWired_ = false;
    eng::Task finishReturn();
    std::string textsKey() const;
    float layoutNotice(eng::Vec2 window, float width, float centreX);
    float laidOutW_ = 0, laidOutH_ = 0;
    std::string laidOutTexts_;
    bool wide_ = true;
    static bool fromLiveries_;
    static int sortOnReturn_;  // the sort in force when the editor was opened, -1 for none
    // Set by backFromEditor until the main screen it loads shows (microseconds of the steady clock).
    static long long returnStartedUs_;
};
