#pragma once
// The editor's keyboard shortcuts, one table: key and modifiers to an action. The focus rule:
// none fires into a text field, and only those marked for it fire while a pop-up is open.
#include <functional>
#include <string>
#include <vector>

class EditorScreen;

struct Shortcut {
    std::string key;  // key name as the window reports it ("Z", "[", "Delete", "F1")
    bool ctrl = false;
    bool shift = false;
    std::string label;  // as the help panel and the tooltips show it ("Ctrl+Shift+Z")
    std::string term;   // what it does
    std::function<void(EditorScreen&)> act;
    bool overPopUp = false;  // also while a pop-up is open (closing it, the help)
    bool listed = true;      // the key tooltips name (a second key for the same action is not)
};

const std::vector<Shortcut>& editorShortcuts();
// The shortcut of a key with the modifiers held, under the focus rule; null when none applies.
// `panelOpen`: a panel that Escape closes is open (Escape then leaves a text field of it at once).
const Shortcut* findShortcut(const std::string& key, bool ctrl, bool shift, bool popUpOpen, bool textFocused,
                             bool panelOpen = false);
// The mouse and touch gestures, as the help panel lists them: what to do and what it does.
struct Gesture {
    const char* term;
    const char* doesTerm;
};
const std::vector<Gesture>& editorGestures();
// The label of the shortcut that runs `term`, or "".
std::string shortcutLabel(const std::string& term);

namespace eng {
class Localisation;
}
// A shortcut label with its key names in the current language ("Ctrl+Shift+Z" is "Ctrl+Maj+Z" in
// French, "Delete" is "Suppr"); labels joined by ", " keep their separators.
std::string localKeys(const std::string& label, const eng::Localisation* loc);
// The help panel's rows: every action once, in the table's order, with every key that runs it
// ("Ctrl+Shift+Z, Ctrl+Y").
struct HelpRow {
    std::string keys;
    std::string term;
};
std::vector<HelpRow> helpRows();
