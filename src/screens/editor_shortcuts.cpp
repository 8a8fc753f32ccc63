#include "screens/editor_shortcuts.h"

#include <algorithm>
#include <cctype>

#include "canvas/NewLayerManager.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "screens/editor_screen.h"
#include "tools/BrushSize.h"
#include "tools/ToolManager.h"

namespace {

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
    for (eng::Button* b : tm->toolButtonList)
        if (b && b->node()->name == tool.name) b->onClick.invoke();
}

void stepBrushSize(EditorScreen& ed, int delta) {
    BrushSize* bs = ed.brushSize;
    if (!bs) return;
    bs->brushSize = std::clamp(bs->brushSize + delta, BrushSize::min, BrushSize::max);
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
    for (const ToolEntry& tool : ToolManager::tools())
        t.push_back({tool.key, false, false, tool.key, tool.term, [&tool](EditorScreen& ed) { chooseTool(ed, tool); }});
    return t;
}

}  // namespace

const std::vector<Shortcut>& editorShortcuts() {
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
        if (upper(s.key) != k || s.ctrl != ctrl) continue;
        // Shift matters for letters and the like; "?" is typed with Shift on most layouts.
        if (s.shift != shift && !(s.key == "?")) continue;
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
    };
    return table;
}

std::string shortcutLabel(const std::string& term) {
    for (const Shortcut& s : editorShortcuts())
        if (s.term == term && s.listed) return s.label;
    return {};
}
