/*
 * Turns a key press into an editor action and supplies the labels that tooltips and the help panel
 * show for it. One table, built on first use from a fixed list plus a row per tool, feeds the
 * lookup, the label search and the help rows, so a shortcut added there reaches all three. The
 * lookup takes the first row that fits, which makes the order of rows matter. Actions receive the
 * screen as an argument, so the table holds no editor state.
 */
#include "screens/editor_shortcuts.h"

#include <algorithm>
#include <cctype>

#include "canvas/NewLayerManager.h"
#include "platform/localisation.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "screens/editor_screen.h"
#include "tools/BrushSize.h"
#include "tools/ToolManager.h"

namespace {

// std::toupper is undefined for negative values, so each byte goes through unsigned char first.
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void chooseTool(EditorScreen& ed, const ToolEntry& tool) {
    ToolManager* tm = ed.toolManager;
    if (!tm) return;
    if (tool.barButton >= 0) {
        tm->selectNewTool(tool.name);
        return;
    }
    // A tool with a negative barButton is not selected by name: the button whose node carries its
    // name is clicked in code, so the key runs the same handlers as the mouse.
    for (eng::Button* b : tm->toolButtonList)
        if (b && b->node()->name == tool.name) b->onClick.invoke();
}

void stepBrushSize(EditorScreen& ed, int delta) {
    BrushSize* bs = ed.brushSize;
    if (!bs) return;
    // A step that would pass a bound stops at it, so repeated presses at the limit change nothing.
    bs->brushSize = std::clamp(bs->brushSize + delta, BrushSize::min, BrushSize::max);
    // The slider has its own scale, so the clamped size is converted before the slider is moved to
    // match.
    if (ed.sizeSlider) ed.sizeSlider->setValue(BrushSize::valueForSize(bs->brushSize));
}

std::vector<Shortcut> buildTable() {
    std::vector<Shortcut> t = {
        {"Z", true, false, "Ctrl+Z", "Shortcut/Undo", [](EditorScreen& ed) { ed.undoStep(); }},
        {"Z", true, true, "Ctrl+Shift+Z", "Shortcut/Redo", [](EditorScreen& ed) { ed.redoStep(); }},
        {"Y", true, false, "Ctrl+Y", "Shortcut/Redo", [](EditorScreen& ed) { ed.redoStep(); }, false, false},
        {"S", true, false, "Ctrl+S", "Shortcut/Save", [](EditorScreen& ed) { ed.openSaveDialog(); }},
        {"O", true, false, "Ctrl+O", "Shortcut/Import", [](EditorScreen& ed) { ed.openImport(); }},
        {"W", true, false, "Ctrl+W", "Shortcut/BackToMain", [](EditorScreen& ed) { ed.backToMain(); }},
        // The side panels of a narrow window, as their toggles do.
        {"T", true, false, "Ctrl+T", "Shortcut/ToolsPanel", [](EditorScreen& ed) { ed.toggleSidePanel(true); }},
        {"L", true, false, "Ctrl+L", "Shortcut/LayersPanel", [](EditorScreen& ed) { ed.toggleSidePanel(false); }},
        {"[", false, false, "[", "Shortcut/BrushSmaller", [](EditorScreen& ed) { stepBrushSize(ed, -5); }},
        {"]", false, false, "]", "Shortcut/BrushLarger", [](EditorScreen& ed) { stepBrushSize(ed, 5); }},
        {"Delete", false, false, "Delete", "Shortcut/DeleteLayer",
         [](EditorScreen& ed) {
             if (ed.layerManager) ed.layerManager->showWarning();
         }},
        {"F1", false, false, "F1", "Shortcut/Help", [](EditorScreen& ed) { ed.toggleHelp(); }, true},
        {"/", false, true, "?", "Shortcut/Help", [](EditorScreen& ed) { ed.toggleHelp(); }, true, false},
        {"?", false, true, "?", "Shortcut/Help", [](EditorScreen& ed) { ed.toggleHelp(); }, true, false},
        {"Escape", false, false, "Escape", "Shortcut/ClosePopUp", [](EditorScreen& ed) { ed.closeTopPopUp(); },
         true},
    };
    // Each action keeps a reference to its tool entry, so the list behind tools() must live as
    // long as the table, that is, until the program ends.
    for (const ToolEntry& tool : ToolManager::tools())
        t.push_back({tool.key, false, false, tool.key, tool.term, [&tool](EditorScreen& ed) { chooseTool(ed, tool); }});
    return t;
}

}  // namespace

const std::vector<Shortcut>& editorShortcuts() {
    // Built once and never changed afterwards, which keeps the pointers findShortcut returns
    // valid.
    static const std::vector<Shortcut> table = buildTable();
    return table;
}

const Shortcut* findShortcut(const std::string& key, bool ctrl, bool shift, bool popUpOpen, bool textFocused,
                             bool panelOpen) {
    const std::string k = upper(key);
    // Typed text belongs to the field, but Escape in a dialog's (or a panel's) field closes it,
    // as on every desktop: leaving the field first would take a second Escape.
    if (textFocused && !((popUpOpen || panelOpen) && k == "ESCAPE")) return nullptr;
    for (const Shortcut& s : editorShortcuts()) {
        // Ctrl must match exactly. Ctrl+Shift+Z passes over the first Z row on the shift test
        // below and stops at the second, redo.
        if (upper(s.key) != k || s.ctrl != ctrl) continue;
        // Shift matters for letters and the like; "?" is typed with Shift on most layouts.
        if (s.shift != shift && !(s.key == "?")) continue;
        // The first matching row decides: under a pop-up Ctrl+S ends here with null, while F1 and
        // Escape are marked to go on.
        if (popUpOpen && !s.overPopUp) return nullptr;
        return &s;
    }
    return nullptr;
}

const std::vector<Gesture>& editorGestures() {
    static const std::vector<Gesture> table = {
        {"Gesture/LeftDrag", "Gesture/LeftDragDoes"},       {"Gesture/Wheel", "Gesture/WheelDoes"},
        {"Gesture/CtrlWheel", "Gesture/CtrlWheelDoes"},     {"Gesture/Twist", "Gesture/TwistDoes"},
        {"Gesture/DoubleClick", "Gesture/DoubleClickDoes"}, {"Gesture/Pan", "Gesture/PanDoes"},
        {"Gesture/AltClick", "Gesture/AltClickDoes"},
    };
    return table;
}

std::string shortcutLabel(const std::string& term) {
    // Unlisted rows are passed over, so redo answers "Ctrl+Shift+Z" and never "Ctrl+Y".
    for (const Shortcut& s : editorShortcuts())
        if (s.term == term && s.listed) return s.label;
    return {};
}

std::string localKeys(const std::string& label, const eng::Localisation* loc) {
    if (!loc) return label;
    std::string out, token;
    // Ends the current key name: translated when the tables have "Key/" plus the name, otherwise
    // copied as it is. An empty token adds nothing.
    auto flush = [&] {
        const std::string term = "Key/" + token;
        out += !token.empty() && loc->hasTerm(term) ? loc->get(term) : token;
        token.clear();
    };
    for (size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        // "+" joins keys, ", " separates shortcuts; a lone "+" or "," would be a key of its own.
        if ((c == '+' || c == ',') && !token.empty()) {
            flush();
            out += c;
        } else if (c == ' ' && token.empty()) {
            out += c;
        } else {
            token += c;
        }
    }
    // The last key has no separator after it, so it is still waiting in the token.
    flush();
    return out;
}

std::vector<HelpRow> helpRows() {
    std::vector<HelpRow> rows;
    for (const Shortcut& s : editorShortcuts()) {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const HelpRow& r) { return r.term == s.term; });
        if (row == rows.end()) {
            rows.push_back({s.label, s.term});
            continue;
        }
        // "/" and "?" with Shift are the same key on two layouts: it is listed once.
        const std::string joined = ", " + row->keys + ",";
        // Both sides are wrapped in separators so that whole labels are compared. For help, "F1"
        // becomes "F1, ?" at the "/" row, and the "?" row then finds ", ?," and adds nothing.
        if (joined.find(", " + s.label + ",") == std::string::npos) row->keys += ", " + s.label;
    }
    return rows;
}
