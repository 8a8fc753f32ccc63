#pragma once
// The haul-type filter's drop-down (all, short, medium, long haul, cargo) and the sort order's
// drop-down (name, year, manufacturer, each both ways). The lists hold the translated option texts;
// choosing one passes its text to changeState.
#include <array>
#include <string>
#include <vector>

#include "platform/node.h"

namespace eng {
class Label;
}
class AircraftsDataResumeLoader;

class TypeButton : public eng::Component {
public:
    static constexpr std::array<const char*, 5> OptionTerms = {
        "UI/MainMenu/AircraftType/All", "UI/MainMenu/AircraftType/ShortHaul", "UI/MainMenu/AircraftType/MediumHaul",
        "UI/MainMenu/AircraftType/LongHaul", "UI/MainMenu/AircraftType/Cargo"};

    int buttonState = 1;  // 1 all, 2 short, 3 medium, 4 long haul, 5 cargo
    eng::Label* typeLabel = nullptr;
    std::string option1, option2, option3, option4, option5;
    AircraftsDataResumeLoader* aircraftDataResumeLoader = nullptr;
    std::vector<std::string> thisPopupList;  // the drop-down's items

    void start() override;
    void onDestroy() override;
    // Reads the five option texts in the current language and refills the list.
    void loadOptions();
    void changeState(const std::string& type);
    void refreshType();
    // The text shown on typeLabel ("" without a label).
    std::string labelText() const;
    // The option in force, 0 to 4 (all types first), as the list marks it.
    int chosen() const { return buttonState - 1; }

private:
    std::string option(int state) const;
    void runPass(bool refreshing);
    int languageListener_ = -1;
};

class SortButton : public eng::Component {
public:
    static constexpr std::array<const char*, 6> OptionTerms = {
        "UI/MainMenu/SortBy/Alphabetical_A-Z", "UI/MainMenu/SortBy/Alphabetical_Z-A", "UI/MainMenu/SortBy/Year_Plus",
        "UI/MainMenu/SortBy/Year_Minus",       "UI/MainMenu/SortBy/Brand_A-Z",        "UI/MainMenu/SortBy/Brand_Z-A"};

    eng::Label* sortType = nullptr;
    std::string option1, option2, option3, option4, option5, option6;
    AircraftsDataResumeLoader* aircraftDataResumeLoader = nullptr;
    std::vector<std::string> thisPopupList;

    void start() override;
    void onDestroy() override;
    void loadOptions();
    void changeState(const std::string& sort);
    // Sorts by option `index` (0 to 5, as OptionTerms) and names it on the label.
    void choose(int index);
    // The sort in force, -1 before any was chosen (the catalogue's own order).
    int chosen() const { return chosen_; }

private:
    int chosen_ = -1;
    int languageListener_ = -1;
};
