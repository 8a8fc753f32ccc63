/*
 * Turns the text picked in a drop-down into a filter or sort call on the catalogue loader. On
 * start the option texts are filled in the current language and a listener refills them when it
 * changes. These texts are both the list shown and the keys a pick is matched against, so the two
 * must be filled together. Labels are given the term rather than the translated text.
 */
#include "catalogue/TypeButton.h"

#include "catalogue/AircraftsDataResumeLoader.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/label.h"

namespace {
// Without a localisation service the term itself serves as the text, so the options can still be
// shown and matched.
std::string translate(eng::Runtime& rt, const char* term) {
    if (auto* loc = rt.platform().get<eng::Localisation>()) return loc->get(term);
    return term;
}

// The option texts are compared with what the drop-down hands back, so they follow the language.
template <class Button>
void followLanguage(Button& button, int& listener) {
    // Filled once at once, since the listener only acts on later changes. It holds the button by
    // reference, so it must be removed before the button goes away.
    button.loadOptions();
    if (auto* loc = button.runtime().platform().template get<eng::Localisation>())
        listener = loc->addListener([&button] { button.loadOptions(); });
}

template <class Button>
void stopFollowingLanguage(Button& button, int& listener) {
    if (auto* loc = button.runtime().platform().template get<eng::Localisation>(); loc && listener >= 0)
        loc->removeListener(listener);
    // A negative number means no listener, so a repeated call removes nothing.
    listener = -1;
}
}  // namespace

void TypeButton::start() { followLanguage(*this, languageListener_); }
void TypeButton::onDestroy() { stopFollowingLanguage(*this, languageListener_); }

void TypeButton::loadOptions() {
    // In the order of OptionTerms, whose size drives the loop: a term added there needs an entry
    // here, or the loop runs past the array.
    std::string* options[] = {&option1, &option2, &option3, &option4, &option5};
    thisPopupList.clear();
    for (size_t i = 0; i < OptionTerms.size(); ++i) {
        *options[i] = translate(runtime(), OptionTerms[i]);
        thisPopupList.push_back(*options[i]);
    }
}

std::string TypeButton::option(int state) const {
    switch (state) {
        case 1: return option1;
        case 2: return option2;
        case 3: return option3;
        case 4: return option4;
        case 5: return option5;
        default: return "";
    }
}

std::string TypeButton::labelText() const { return typeLabel ? typeLabel->text : ""; }

// States count from 1 but terms from 0: picking the text of option3 sets state 3, runs showMC and
// labels the button with OptionTerms[2]. The first match wins, and a text that matches no option
// changes nothing.
void TypeButton::changeState(const std::string& type) {
    for (int state = 1; state <= 5; ++state) {
        if (type != option(state)) continue;
        buttonState = state;
        runPass(false);
        if (typeLabel) typeLabel->setTerm(OptionTerms[state - 1]);
        return;
    }
}

// Applies the current state's filter again, leaving state and label as they are.
void TypeButton::refreshType() { runPass(true); }

void TypeButton::runPass(bool refreshing) {
    auto* l = aircraftDataResumeLoader;
    if (!l) return;
    switch (buttonState) {
        // Choosing "all types" runs showAllCategory; a refresh runs showAll, which without a search
        // shows every hidden card, classics of the my-planes view included.
        case 1: refreshing ? l->showAll() : l->showAllCategory(); break;
        case 2: l->showCC(); break;
        case 3: l->showMC(); break;
        case 4: l->showLC(); break;
        case 5: l->showCG(); break;
    }
}

void SortButton::start() { followLanguage(*this, languageListener_); }
void SortButton::onDestroy() { stopFollowingLanguage(*this, languageListener_); }

void SortButton::loadOptions() {
    std::string* options[] = {&option1, &option2, &option3, &option4, &option5, &option6};
    thisPopupList.clear();
    for (size_t i = 0; i < OptionTerms.size(); ++i) {
        *options[i] = translate(runtime(), OptionTerms[i]);
        thisPopupList.push_back(*options[i]);
    }
}

void SortButton::changeState(const std::string& sort) {
    const std::string* options[] = {&option1, &option2, &option3, &option4, &option5, &option6};
    for (int i = 0; i < 6; ++i)
        if (sort == *options[i]) return choose(i);
}

// The index counts from 0, so 2 sorts by year and shows OptionTerms[2]. An index out of range is
// ignored. The choice and the label are updated even when no loader is set.
void SortButton::choose(int i) {
    if (i < 0 || i >= static_cast<int>(OptionTerms.size())) return;
    chosen_ = i;
    if (auto* l = aircraftDataResumeLoader) {
        switch (i) {
            case 0: l->SortAlphabetical(); break;
            case 1: l->SortAlphabeticalMinus(); break;
            case 2: l->SortYear(); break;
            case 3: l->SortYearMinus(); break;
            case 4: l->SortBrand(); break;
            default: l->SortBrandMinus(); break;
        }
    }
    if (sortType) sortType->setTerm(OptionTerms[static_cast<size_t>(i)]);
}
