/*
 * Switches the editor between its tools and keeps buttons, cursor, panels and tool objects in
 * step. There are two ways in: selectNewTool() for the tool bar and newSelectTool() for the tool
 * list. A bar switch releases the view tools, and choosing a view tool releases the bar's tools;
 * the sign of barButton in the tool table tells the two groups apart. start() records the view's
 * placement, and reset() puts back the part of it that belongs to currentTool.
 */
#include "tools/ToolManager.h"

#include "platform/collate.h"
#include "platform/debug.h"
#include "platform/localisation.h"

#include <algorithm>
#include <cctype>

#include "platform/debug.h"
#include "platform/runtime.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/root.h"
#include "platform/ui/tween.h"
#include "tools/BrushSize.h"
#include "tools/Painter.h"
#include "tools/ToolsUI.h"

namespace {
// current() returns a reference, so its answer before the first selection must be an object that
// outlives the call.
const std::string kNone;
void hide(eng::Node* n) {
    if (n) n->setActive(false);
}
}  // namespace

const std::string& ToolManager::current() const { return currentTool ? *currentTool : kNone; }

void ToolManager::start() {
    if (planeTransform) {
        startPlanePos = planeTransform->localPosition;
        startPlaneScale = planeTransform->localScale;
        startPlaneRotation = {0, 0, planeTransform->localRotation};
    }
    for (auto& e : toolInfoList) e.isEnabled = false;
    recordButtonColours();
    // The listener captures this, so onDestroy() has to remove it; the id stays -1 when there is
    // no localisation service.
    if (auto* loc = runtime().platform().get<eng::Localisation>())
        languageListener_ = loc->addListener([this] { showToolName(namedTool_); });
}

void ToolManager::onDestroy() {
    if (auto* loc = runtime().platform().get<eng::Localisation>(); loc && languageListener_ >= 0)
        loc->removeListener(languageListener_);
}

// The tool's name as the user reads it, in upper case (again after a change of language).
void ToolManager::showToolName(const std::string& toolName) {
    // Stored before the label is checked, because the language listener calls again with
    // namedTool_.
    namedTool_ = toolName;
    if (!toolText) return;
    if (toolName.empty()) {
        toolText->setText("");
        return;
    }
    // A name without a table row, such as "Form", is shown untranslated in upper case.
    const ToolEntry* entry = toolEntry(toolName);
    std::string name = toolName, language;
    if (auto* loc = runtime().platform().get<eng::Localisation>(); loc && entry) {
        name = loc->get(entry->term);
        language = loc->language();
    }
    toolText->setText(eng::toUpperCase(name, language));
}

// Keeps the first default colour seen for each button. Later calls add just the buttons not yet
// recorded, so highlighting a recorded button does not change its stored colour.
void ToolManager::recordButtonColours() {
    for (eng::Button* b : toolButtonList) {
        if (!b) continue;
        const bool known = std::any_of(startColours_.begin(), startColours_.end(),
                                       [b](const auto& entry) { return entry.first == b; });
        if (!known) startColours_.emplace_back(b, b->defaultColor);
    }
}

// ---- tool bar ----

const std::vector<ToolEntry>& ToolManager::tools() {
    // barButton must match the button's place in newButtons. barToolsOff() and toolFor() compare
    // names literally, so a renamed row must be renamed there too. The table is built once, which
    // keeps pointers from toolEntry() valid.
    static const std::vector<ToolEntry> table = {
        {"Brush", 0, "B", ToolCursor::Brush, CursorHide::Keep, "Editor/Tool/Brush"},
        {"Eraser", 1, "E", ToolCursor::Brush, CursorHide::Keep, "Editor/Tool/Eraser"},
        {"Sticker", 2, "S", ToolCursor::Arrow, CursorHide::After, "Editor/Tool/Sticker"},
        {"Fill", 3, "F", ToolCursor::Arrow, CursorHide::After, "Editor/Tool/Fill"},
        {"Line", 4, "L", ToolCursor::Arrow, CursorHide::Before, "Editor/Tool/Line"},
        {"Edit", 5, "T", ToolCursor::Arrow, CursorHide::Before, "Editor/Tool/Edit"},
        {"Move", -1, "M", ToolCursor::Hand, CursorHide::Keep, "Editor/Tool/Move"},
        {"Rotate", -1, "R", ToolCursor::Hand, CursorHide::Keep, "Editor/Tool/Rotate"},
        {"Zoom", -1, "Z", ToolCursor::Hand, CursorHide::Keep, "Editor/Tool/Zoom"},
    };
    return table;
}

const ToolEntry* ToolManager::toolEntry(const std::string& name) {
    for (const ToolEntry& t : tools())
        if (name == t.name) return &t;
    return nullptr;
}

// ---- tool bar ----

void ToolManager::selectNewTool(const std::string& name) {
    // Starts before the name is checked: an unknown name or a view tool's name still brings the
    // input pause but changes nothing else.
    startTask(waitForAnimation());
    const ToolEntry* chosen = toolEntry(name);
    if (!chosen || chosen->barButton < 0) return;
    currentTool = name;
    for (size_t i = 0; i < newButtons.size(); ++i) {
        if (!newButtons[i]) continue;
        // For "Line" barButton is 4, so newButtons[4] is pressed and the others are reset. ToolsUI
        // ignores repeats, so choosing the same tool again moves no button.
        if (static_cast<int>(i) == chosen->barButton) newButtons[i]->setPressedButton();
        else newButtons[i]->resetButton();
    }
    releaseViewTools();
    if (chosen->hide == CursorHide::Before) hide(brushCursor);
    barToolsOff(name);
    if (chosen->hide == CursorHide::After) hide(brushCursor);
}

// Switches the tool bar's tools in the order painter, stickers, fill, line, edit: `chosen` on at
// its place (none for a view tool), the others off.
void ToolManager::barToolsOff(const std::string& chosen) {
    // Painter serves two names, so switching one on also switches the other off.
    if (painter) {
        if (chosen == "Brush" || chosen == "Eraser") {
            painter->EnableTool(chosen, true);
            painter->DisableForOtherTools(chosen == "Brush" ? "Eraser" : "Brush");
        } else {
            painter->DisableForOtherTools("Brush");
            painter->DisableForOtherTools("Eraser");
        }
    }
    const std::pair<const char*, Tools*> parts[] = {
        {"Sticker", stickerPaint}, {"Fill", filler}, {"Line", drawLine}, {"Edit", editBehavior}};
    for (const auto& [partName, tool] : parts) {
        // Fill is told which tool replaces it, for example "Line"; the others get an empty name.
        if (!tool) continue;
        if (chosen == partName) tool->EnableTool(true);
        else tool->DisableForOtherTools(tool == filler ? chosen : std::string());
    }
}

// A tool bar switch ends the view tool that was on: off, its button back to its colour.
void ToolManager::releaseViewTools() {
    bool any = false;
    for (auto& entry : toolInfoList) {
        const ToolEntry* t = toolEntry(entry.toolName);
        // Rows of bar tools and names missing from the table are left alone.
        if (!entry.isEnabled || !t || t->barButton >= 0) continue;
        entry.isEnabled = false;
        switchOffByName(entry.toolName);
        any = true;
    }
    if (!any) return;
    // The view tools' DisableForOtherTools() leaves this panel showing, so it is hidden here.
    hide(resetPanel);
    parkToolSelector();
    recordButtonColours();
    for (auto& [b, colour] : startColours_)
        if (b) b->defaultColor = colour;
}

eng::Task ToolManager::waitForAnimation() {
    if (blockUI) blockUI->setActive(true);
    co_await eng::seconds(0.25);
    if (blockUI) blockUI->setActive(false);
    // By the end of the pause selectNewTool() has set currentTool, so the line names the new tool.
    logReady();
}

// Scripts driving the window wait for this line instead of guessing the pause.
void ToolManager::logReady() const { eng::Debug::Log("Tools ready: " + currentTool.value_or("none")); }

void ToolManager::setStartTool(const std::string& name) { startTask(waitForTool(name)); }

// The name is taken by value because the task outlives the call to setStartTool(), when a
// reference could dangle. Input is blocked for 0.5 s before the switch and 0.25 s after it; the
// second wait runs alongside the one selectNewTool() starts.
eng::Task ToolManager::waitForTool(std::string name) {
    if (blockUI) blockUI->setActive(true);
    co_await eng::seconds(0.5);
    selectNewTool(name);
    co_await eng::seconds(0.25);
    if (blockUI) blockUI->setActive(false);
}

// ---- tool list ----

Tools* ToolManager::toolFor(const std::string& name) const {
    if (name == "Fill") return filler;
    if (name == "Zoom") return zoom;
    if (name == "Brush" || name == "Eraser") return painter;
    if (name == "Move") return move;
    if (name == "Line") return drawLine;
    if (name == "Form") return stickerPaint;
    if (name == "Edit") return editBehavior;
    if (name == "Rotate") return rotate;
    return nullptr;
}

void ToolManager::switchOffByName(const std::string& name) {
    Tools* t = toolFor(name);
    if (!t) return;  // names without a tool, and tools not built yet
    // Fill gets the current tool's name and Painter the name being ended. In the Brush and Eraser
    // branch t is painter itself, so painter cannot be null there.
    if (name == "Fill") t->DisableForOtherTools(current());
    else if (name == "Brush" || name == "Eraser") painter->DisableForOtherTools(name);
    else t->DisableForOtherTools(std::string());
}

void ToolManager::switchOnByName(const std::string& name, Tools* fallback) {
    // Without a painter, toolFor() gives null for these two names and the list entry's own script
    // is used instead.
    if ((name == "Brush" || name == "Eraser") && painter) {
        painter->EnableTool(name, true);
        return;
    }
    if (Tools* t = toolFor(name)) t->EnableTool(true);
    else if (fallback) fallback->EnableTool(true);
}

void ToolManager::newSelectTool(const std::string& toolName, eng::Button* button, eng::Vec3 localPos) {
    recordButtonColours();  // before the pressed one takes its hover colour
    // The highlight slides to a fixed offset from the button: for one at (0, -100) it ends at (35,
    // 125).
    if (toolSelector) eng::TweenPosition::Begin(toolSelector, 0.5f, {localPos.x + 35, localPos.y + 225, 0});
    showToolName(toolName);
    for (auto& entry : toolInfoList) {
        // A name missing from toolInfoList switches every entry off and leaves currentTool as it
        // was.
        if (entry.toolName != toolName) {
            entry.isEnabled = false;
            switchOffByName(entry.toolName);
            continue;
        }
        currentTool = toolName;
        entry.isEnabled = true;
        switchOnByName(toolName, entry.toolScript);
        // The view tools show their reset panel in EnableTool(), so their branch hides just the
        // cursor.
        if (toolName == "Fill" || toolName == "Line" || toolName == "Form" || toolName == "Edit") {
            hide(brushCursor);
            hide(resetPanel);
        } else if (toolName == "Zoom" || toolName == "Move" || toolName == "Rotate") {
            hide(brushCursor);
        } else if (toolName == "Brush" || toolName == "Eraser") {
            hide(resetPanel);
        }
        if (button) button->defaultColor = button->hoverColor;
        if (toolName != "Brush" && toolName != "Eraser" && bs) bs->DesactivateCursor();
    }
    recordButtonColours();
    // The chosen button is recognised by its node's name, which therefore has to equal the tool's
    // name; otherwise the highlight set above is taken back here.
    for (auto& [b, colour] : startColours_)
        if (b && b->node()->name != toolName) b->defaultColor = colour;
    // A view tool takes the pointer from the tool bar's tools: they go off, their buttons
    // released, so that pressing one again brings it back.
    const ToolEntry* chosen = toolEntry(toolName);
    if (chosen && chosen->barButton < 0) {
        for (ToolsUI* b : newButtons)
            if (b) b->resetButton();
        barToolsOff(toolName);
    }
}

// ---- switching everything off ----

void ToolManager::deselectNewTool() {
    for (ToolsUI* b : newButtons) {
        if (!b) continue;
        b->resetButton();
        if (eng::Node* parent = b->node()->parent())
            if (auto* t = parent->getComponent<eng::TweenPosition>()) t->ResetToBeginning();
    }
    for (eng::Tweener* t : {quitTween, importTween, saveTween})
        if (t) t->ResetToBeginning();
    if (painter) {
        painter->DisableForOtherTools("Brush");
        painter->DisableForOtherTools("Eraser");
    }
    if (stickerPaint) stickerPaint->DisableForOtherTools(std::string());
    if (drawLine) drawLine->DisableForOtherTools(std::string());
    if (filler) filler->DisableForOtherTools(std::string());
}

// currentTool is not cleared, so the closing reset() still puts back the part of the view that
// belongs to the last tool.
void ToolManager::deselectTool() {
    for (auto& entry : toolInfoList) switchOffByName(entry.toolName);
    for (eng::Tweener* t : {leftInsidePanel, rightInsidePanel, leftPanel, rightPanel}) {
        if (!t) continue;
        t->Sample(0, false);
        t->ResetToBeginning();
    }
    hide(brushCursor);
    hide(resetPanel);
    parkToolSelector();
    reset();
}

// No view tool chosen: the highlight waits above the list, under its clip, and nothing is named.
void ToolManager::parkToolSelector() {
    if (toolSelector) {
        // A slide begun by newSelectTool() may still be running and would pull the highlight away
        // from its parked place.
        if (auto* tp = toolSelector->getComponent<eng::TweenPosition>()) tp->setEnabled(false);
        toolSelector->localPosition = {35, 306, 0};
    }
    showToolName("");
}

// ---- view ----

void ToolManager::reset() {
    // With "Move" current the position returns while scale and rotation stay; the other two view
    // tools work likewise.
    if (planeTransform) {
        if (current() == "Move") {
            planeTransform->localPosition = startPlanePos;
        } else if (current() == "Rotate") {
            planeTransform->localRotation = startPlaneRotation.z;
        } else if (current() == "Zoom") {
            planeTransform->localScale = startPlaneScale;
            // Comes after the scale is set: it clamps that scale, refreshes the position limits
            // and brings the slider into line.
            if (zoom) zoom->resetView();
        }
    }
    if (editBehavior) editBehavior->resetView();
}

void ToolManager::createParent() {
    eng::UIRoot* root = eng::UIRoot::find(runtime());
    eng::Node* under = root ? root->node() : nullptr;
    eng::Node* p = runtime().createNode("PlaneMoveAndZoomParent", under);
    p->localPosition = {0, 0, 0};
    p->localScale = {1, 1, 1};
    // These replace any values recorded by start(): from here on reset() aims at position 0, scale
    // 1 and the new node's rotation.
    startPlanePos = p->localPosition;
    startPlaneScale = p->localScale;
    startPlaneRotation = {0, 0, p->localRotation};
    parentTransform = p;
    if (planeTransform) planeTransform->setParent(p, false);
}

void ToolManager::setParent() {
    if (planeTransform && parentTransform && planeTransform->parent() != parentTransform)
        planeTransform->setParent(parentTransform, false);
}
