// The catalogue's controls as one table: each row runs a sequence of view toggles, type choices,
// searches and sorts over the same cards and lists the cards shown, in grid order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/AuthFinder.h"
#include "catalogue/TypeButton.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/label.h"
#include "platform/ui/ui.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// The place in kCards gives a card its id, counting from 1. A row inserted in the middle would
// shift the ids that the owned list in Catalogue refers to, and kAllNames must keep the same
// order.
struct CardSpec {
    const char* name;
    const char* brand;
    const char* code;
    int year;
    bool classic;
    bool ownedFlag;  // isOwnedinCorvane
};

// Listed as owned in planesModel: ids 3, 4, 6, 8 (the flags above say otherwise for 1, 7 and 8).
const CardSpec kCards[] = {
    {"A320neo", "Airbus", "MC", 2016, false, true},              // 1
    {"Air Tractor", "Air Tractor Inc", "CC", 1990, false, false},  // 2
    {"Fairchild 328", "Dornier", "CC", 1993, false, true},       // 3
    {"ATR 72", "ATR", "CC", 2011, false, true},                  // 4
    {"777F", "Boeing", "CG", 2009, false, false},                // 5
    {"DC-3", "Douglas", "CC", 1936, true, true},                 // 6
    {"Caravelle 12", "Sud Aviation", "CC", 1971, true, true},    // 7
    {"787-9", "Boeing Commercial", "LC", 2014, false, false},    // 8
    {"XX Mystery", "Nobody", "XX", 2000, false, false},          // 9
};

// Builds the screen by hand, with cards made straight from kCards instead of being loaded. Steps
// go in through run(), and the result is read back through shown().
struct Catalogue {
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    std::shared_ptr<Localisation> loc = std::make_shared<Localisation>();
    AircraftsDataResumeLoader* loader = nullptr;
    TypeButton* type = nullptr;
    SortButton* sort = nullptr;
    UIGrid* grid = nullptr;

    Catalogue() {
        EXPECT_TRUE(loc->loadDirectory(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "localisation"));
        rt.platform().set<Localisation>(loc);
        Node* root = rt.createNode("UI Root");
        root->addComponent<UIRoot>();
        Node* screen = root->addChild("Catalogue");
        loader = screen->addComponent<AircraftsDataResumeLoader>();
        auto* auth = screen->addComponent<AuthFinder>();
        auth->setEnabled(false);  // no requests: the owned models are set here
        // Ownership has two sources here that disagree: card 8 is listed but its flag is false,
        // while cards 1 and 7 are flagged but not listed. A row's result shows which of the two a
        // control reads.
        for (int id : {3, 4, 6, 8}) auth->planesModel.models.push_back(PLANES::models{id, "", 0, 0, 0});
        loader->authFinder = auth;

        Node* gridNode = screen->addChild("Grid");
        grid = gridNode->addComponent<UIGrid>();
        grid->width = 1000;
        grid->cellSize = {100, 100};
        grid->spacing = {0, 0};
        loader->aircraftGrid = grid;

        Node* typeNode = screen->addChild("Type");
        type = typeNode->addComponent<TypeButton>();
        type->typeLabel = typeNode->addChild("Label")->addComponent<Label>();
        type->aircraftDataResumeLoader = loader;
        type->loadOptions();
        type->typeLabel->setText(type->option1);
        loader->typeButton = type;
        Node* sortNode = screen->addChild("Sort");
        sort = sortNode->addComponent<SortButton>();
        sort->aircraftDataResumeLoader = loader;
        sort->loadOptions();

        int id = 1;
        for (const auto& c : kCards) {
            Node* n = gridNode->addChild(c.name);
            auto* card = n->addComponent<AircraftDataPreview>();
            card->planeName = c.name;
            card->brand = c.brand;
            // The label is text in the current language, while the term is a key that stays the
            // same when the language changes. The language test below therefore checks cards by
            // term: code CC gives UI/MainMenu/CC.
            card->rangeType = haulTypeLabel(c.code, loc.get());
            card->rangeTypeTerm = haulTypeTerm(c.code);
            card->year = c.year;
            card->classic = c.classic;
            card->aircraftId = id++;
            card->isOwnedinCorvane = c.ownedFlag;
            loader->planes.push_back(card);
        }
        // shown() orders cards by position, and the row without steps calls nothing that would lay
        // them out, so the grid is arranged here, after the last card is added.
        grid->reposition();
    }

    // Shown cards in grid order: rows from the top, then left to right.
    std::vector<std::string> shown() {
        std::vector<AircraftDataPreview*> v;
        for (auto* c : loader->planes)
            if (c->shown()) v.push_back(c);
        // Larger y is higher on the screen and comes first; within a row, smaller x does.
        // Positions (0, 0), (100, 0) and (0, -100) come out in that order. The y values of one row
        // must be exactly equal.
        std::sort(v.begin(), v.end(), [](auto* a, auto* b) {
            const Vec3 pa = a->node()->localPosition, pb = b->node()->localPosition;
            return pa.y != pb.y ? pa.y > pb.y : pa.x < pb.x;
        });
        std::vector<std::string> names;
        for (auto* c : v) names.push_back(c->planeName);
        return names;
    }

    // A step is an operation with an optional argument after the first colon, as in search:AIR.
    // The operations type and sort take a localisation key and pass on its text in the current
    // language; typeText and sortText pass the argument unchanged, so a row can send a text that
    // is no option.
    void run(const std::string& step) {
        const auto colon = step.find(':');
        // Without a colon find gives npos, and substr(0, npos) is the whole step. The argument
        // needs its own test, because npos + 1 wraps to 0 and would return the whole step again.
        const std::string op = step.substr(0, colon), arg = colon == std::string::npos ? "" : step.substr(colon + 1);
        if (op == "toggle") loader->showPremium();
        else if (op == "search") loader->searchPlane(arg);
        else if (op == "type") type->changeState(arg.empty() ? "" : loc->get(arg));
        else if (op == "typeText") type->changeState(arg);
        else if (op == "sort") sort->changeState(loc->get(arg));
        else if (op == "sortText") sort->changeState(arg);
        else ADD_FAILURE() << "unknown step " << step;
    }
};

struct Row {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> expected;
};

const std::string kAllNames[] = {"A320neo", "Air Tractor", "Fairchild 328", "ATR 72", "777F",
                                 "DC-3",    "Caravelle 12", "787-9", "XX Mystery"};

}  // namespace

// The order of steps matters, because each control works on what the earlier ones left. After
// search:AIR the A320neo is shown through its maker Airbus, and Fairchild 328 through the letters
// inside its name. The short-haul choice then drops the A320neo, whose code is MC. Coming back
// from my planes matches names with letter case counted: Air finds Air Tractor but not Fairchild
// 328.
TEST(Browsing, ControlsInteractAsTheCatalogueStatesThem) {
    // In my planes the plain view goes by the card's flag and keeps Caravelle 12, while the haul
    // choice goes by planesModel, which lacks id 7, and drops it. All types afterwards leaves that
    // classic hidden, but DC-3 stays because the haul choice had shown it. Years and makers are
    // all different, so those sorts have one right order. By name, Air Tractor stands before ATR
    // 72, where a byte comparison would put the capital T first.
    const std::vector<Row> rows = {
        {"nothing chosen shows every card in creation order", {}, {std::begin(kAllNames), std::end(kAllNames)}},
        {"the search ignores letter case, on name and maker", {"search:AIR"}, {"A320neo", "Air Tractor", "Fairchild 328"}},
        {"short haul after a search: lower-case 'air' in the name is shown, others stay as searched",
         {"search:air", "type:UI/MainMenu/AircraftType/ShortHaul"}, {"Air Tractor", "Fairchild 328"}},
        {"short haul after a search that matched none of them by name case-sensitively",
         {"search:AIR", "type:UI/MainMenu/AircraftType/ShortHaul"}, {"Air Tractor", "Fairchild 328"}},
        {"an unknown haul code is shown only by all types",
         {"type:UI/MainMenu/AircraftType/Cargo"}, {"777F"}},
        {"all types after a haul type adds the hidden cards back",
         {"type:UI/MainMenu/AircraftType/ShortHaul", "type:UI/MainMenu/AircraftType/All"},
         {std::begin(kAllNames), std::end(kAllNames)}},
        {"my planes hides the cards whose own flag is false",
         {"toggle"}, {"A320neo", "Fairchild 328", "ATR 72", "DC-3", "Caravelle 12"}},
        {"my planes + short haul shows the short-haul cards listed as owned, whatever their flag",
         {"toggle", "type:UI/MainMenu/AircraftType/ShortHaul"}, {"Fairchild 328", "ATR 72", "DC-3"}},
        {"my planes + short haul, then all types: what the haul pass showed stays, classics stay hidden",
         {"toggle", "type:UI/MainMenu/AircraftType/ShortHaul", "type:UI/MainMenu/AircraftType/All"},
         {"A320neo", "Air Tractor", "Fairchild 328", "ATR 72", "777F", "DC-3", "787-9", "XX Mystery"}},
        {"a classic card matching the search is hidden in my planes", {"toggle", "search:car"}, {}},
        {"a classic card matching the search is shown in all planes", {"search:car"}, {"Caravelle 12"}},
        {"back to all planes without a search shows every card",
         {"toggle", "toggle"}, {std::begin(kAllNames), std::end(kAllNames)}},
        {"back to all planes with a search keeps the case-sensitive name matches",
         {"search:Air", "toggle", "toggle"}, {"Air Tractor"}},
        {"newest first", {"sort:UI/MainMenu/SortBy/Year_Plus"},
         {"A320neo", "787-9", "ATR 72", "777F", "XX Mystery", "Fairchild 328", "Air Tractor", "Caravelle 12", "DC-3"}},
        {"oldest first", {"sort:UI/MainMenu/SortBy/Year_Minus"},
         {"DC-3", "Caravelle 12", "Air Tractor", "Fairchild 328", "XX Mystery", "777F", "ATR 72", "787-9", "A320neo"}},
        {"names A-Z compare as the language sorts, not byte by byte", {"sort:UI/MainMenu/SortBy/Alphabetical_A-Z"},
         {"777F", "787-9", "A320neo", "Air Tractor", "ATR 72", "Caravelle 12", "DC-3", "Fairchild 328", "XX Mystery"}},
        {"names Z-A", {"sort:UI/MainMenu/SortBy/Alphabetical_Z-A"},
         {"XX Mystery", "Fairchild 328", "DC-3", "Caravelle 12", "ATR 72", "Air Tractor", "A320neo", "787-9", "777F"}},
        {"makers A-Z", {"sort:UI/MainMenu/SortBy/Brand_A-Z"},
         {"Air Tractor", "A320neo", "ATR 72", "777F", "787-9", "Fairchild 328", "DC-3", "XX Mystery", "Caravelle 12"}},
        {"makers Z-A", {"sort:UI/MainMenu/SortBy/Brand_Z-A"},
         {"Caravelle 12", "XX Mystery", "DC-3", "Fairchild 328", "787-9", "777F", "ATR 72", "A320neo", "Air Tractor"}},
        {"a sort stays in force for the later searches",
         {"sort:UI/MainMenu/SortBy/Year_Minus", "search:b"}, {"XX Mystery", "777F", "787-9", "A320neo"}},
        {"my planes + short haul + a search + name order: the type pass shows a classic whose name has 'a'",
         {"toggle", "type:UI/MainMenu/AircraftType/ShortHaul", "search:a", "sort:UI/MainMenu/SortBy/Alphabetical_A-Z"},
         {"Air Tractor", "ATR 72", "Caravelle 12", "Fairchild 328"}},
        {"texts that are no option change nothing",
         {"type:UI/MainMenu/AircraftType/Cargo", "typeText:Bogus", "sortText:Bogus"}, {"777F"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new catalogue for each row keeps one row's search, sort and view out of the next. No
        // frame is run, so a step has to take effect within its own call.
        Catalogue c;
        for (const auto& s : row.steps) c.run(s);
        EXPECT_EQ(c.shown(), row.expected);
    }
}

TEST(Browsing, TypeLabelShowsTheChoiceAndPressingTheActiveTabChangesNothing) {
    Catalogue c;
    auto* type = c.type;
    auto* loader = c.loader;
    auto& loc = c.loc;
    type->changeState(loc->get("UI/MainMenu/AircraftType/LongHaul"));
    EXPECT_EQ(type->buttonState, 4);
    EXPECT_EQ(type->typeLabel->text, "Long haul");
    type->changeState("Long Haul");  // case differs: not an option
    EXPECT_EQ(type->buttonState, 4);

    // newPlane() changes nothing while _isNewPlane is set, so the flag is checked first. The scale
    // of 1.2 is a marker: it survives the call when nothing is done and goes back to 1 when the
    // view is really switched.
    ASSERT_TRUE(loader->_isNewPlane);
    loader->planes[0]->node()->localScale = {1.2f, 1.2f, 1};
    loader->newPlane();
    EXPECT_EQ(loader->planes[0]->node()->localScale.x, 1.2f);
    loader->_isNewPlane = false;
    loader->newPlane();
    EXPECT_EQ(loader->planes[0]->node()->localScale.x, 1.f);
    EXPECT_TRUE(loader->_isNewPlane);
}

TEST(Browsing, AfterALanguageChangeTheHaulTypesStillFilterAndSpeakTheNewLanguage) {
    Catalogue c;
    c.rt.frame();  // the buttons start and follow the language
    // No frame runs between the change and the checks, so the option lists must already be in
    // French when setLanguage returns.
    c.loc->setLanguage("fr");
    const std::string shortHaul = c.loc->get("UI/MainMenu/AircraftType/ShortHaul");
    // If the French text were the same as the English one, the checks below could pass without the
    // language having any effect, so the test stops here.
    ASSERT_NE(shortHaul, "Short haul");
    EXPECT_EQ(c.type->thisPopupList.at(1), shortHaul);
    c.type->changeState(shortHaul);
    // Whichever view the loader started in, the short-haul cards are what it shows.
    const auto shown = c.shown();
    // The loop below tests shown cards alone and would pass with none shown.
    EXPECT_FALSE(shown.empty());
    for (auto* card : c.loader->planes)
        if (card->shown()) EXPECT_EQ(card->rangeTypeTerm, "UI/MainMenu/CC") << card->planeName;
    EXPECT_EQ(c.type->labelText(), shortHaul);
    // No choice is made again after this second change, so the label has to follow from the
    // remembered option and not from the French text given to changeState.
    c.loc->setLanguage("es");
    EXPECT_EQ(c.type->labelText(), c.loc->get("UI/MainMenu/AircraftType/ShortHaul"));
    EXPECT_EQ(c.sort->thisPopupList.at(0), c.loc->get("UI/MainMenu/SortBy/Alphabetical_A-Z"));
}
