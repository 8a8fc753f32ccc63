#include "tools/ToolManager.h"

#include <algorithm>
#include <cctype>

#include "platform/runtime.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/root.h"
#include "platform/ui/tween.h"
#include "tools/BrushSize.h"
#include "tools/Painter.h"
#include "tools/ToolsUI.h"

namespace {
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
}

void ToolManager::recordButtonColours() {
    if (!startColours_.empty()) return;
    for (eng::Button* b : toolButtonList)
        if (b) startColours_.emplace_back(b, b->defaultColor);
}

// ---- tool bar ----

void ToolManager::selectNewTool(const std::string& name) {
    startTask(waitForAnimation());
    const auto known = std::find(toolBarNames.begin(), toolBarNames.end(), name);
    if (known == toolBarNames.end()) return;
    const size_t pressed = static_cast<size_t>(known - toolBarNames.begin());
    currentTool = name;
    for (size_t i = 0; i < newButtons.size(); ++i) {
        if (!newButtons[i]) continue;
        if (i == pressed) newButtons[i]->setPressedButton();
        else newButtons[i]->resetButton();
    }

    auto painterOn = [&](const char* half) {
        if (painter) painter->EnableTool(half, true);
    };
    auto painterOff = [&](const char* half) {
        if (painter) painter->DisableForOtherTools(half);
    };
    auto on = [](Tools* t) {
        if (t) t->EnableTool(true);
    };
    auto off = [](Tools* t, const std::string& arg = std::string()) {
        if (t) t->DisableForOtherTools(arg);
    };

    if (name == "Brush") {
        painterOn("Brush");
        painterOff("Eraser");
        off(stickerPaint);
        off(filler, name);
        off(drawLine);
        off(editBehavior);
    } else if (name == "Eraser") {
        painterOn("Eraser");
        painterOff("Brush");
        off(stickerPaint);
        off(filler, name);
        off(drawLine);
        off(editBehavior);
    } else if (name == "Sticker") {
        painterOff("Brush");
        painterOff("Eraser");
        on(stickerPaint);
        off(filler, name);
        off(drawLine);
        off(editBehavior);
        hide(brushCursor);
    } else if (name == "Fill") {
        painterOff("Brush");
        painterOff("Eraser");
        off(stickerPaint);
        on(filler);
        off(drawLine);
        off(editBehavior);
        hide(brushCursor);
    } else if (name == "Line") {
        hide(brushCursor);
        painterOff("Brush");
        painterOff("Eraser");
        off(stickerPaint);
        off(filler, name);
        on(drawLine);
        off(editBehavior);
    } else if (name == "Edit") {
        hide(brushCursor);
        painterOff("Brush");
        painterOff("Eraser");
        off(stickerPaint);
        off(filler, name);
        off(drawLine);
        on(editBehavior);
    }
}

eng::Task ToolManager::waitForAnimation() {
    if (blockUI) blockUI->setActive(true);
    co_await eng::seconds(0.25);
    if (blockUI) blockUI->setActive(false);
}

void ToolManager::setStartTool(const std::string& name) { startTask(waitForTool(name)); }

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
    if (name == "Fill") t->DisableForOtherTools(current());
    else if (name == "Brush" || name == "Eraser") painter->DisableForOtherTools(name);
    else t->DisableForOtherTools(std::string());
}

void ToolManager::switchOnByName(const std::string& name, Tools* fallback) {
    if ((name == "Brush" || name == "Eraser") && painter) {
        painter->EnableTool(name, true);
        return;
    }
    if (Tools* t = toolFor(name)) t->EnableTool(true);
    else if (fallback) fallback->EnableTool(true);
}

void ToolManager::newSelectTool(const std::string& toolName, eng::Button* button, eng::Vec3 localPos) {
    if (toolSelector) eng::TweenPosition::Begin(toolSelector, 0.5f, {localPos.x + 35, localPos.y + 225, 0});
    if (toolText) {
        std::string upper = toolName;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        toolText->setText(upper);
    }
    for (auto& entry : toolInfoList) {
        if (entry.toolName != toolName) {
            entry.isEnabled = false;
            switchOffByName(entry.toolName);
            continue;
        }
        currentTool = toolName;
        entry.isEnabled = true;
        switchOnByName(toolName, entry.toolScript);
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
    for (auto& [b, colour] : startColours_)
        if (b && b->node()->name != toolName) b->defaultColor = colour;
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

void ToolManager::deselectTool() {
    for (auto& entry : toolInfoList) switchOffByName(entry.toolName);
    for (eng::Tweener* t : {leftInsidePanel, rightInsidePanel, leftPanel, rightPanel}) {
        if (!t) continue;
        t->Sample(0, false);
        t->ResetToBeginning();
    }
    hide(brushCursor);
    hide(resetPanel);
    if (toolSelector) {
        if (auto* tp = toolSelector->getComponent<eng::TweenPosition>()) tp->setEnabled(false);
        toolSelector->localPosition = {35, 306, 0};
    }
    if (toolText) toolText->setText("");  // no view tool chosen: nothing to name
    reset();
}

// ---- view ----

void ToolManager::reset() {
    if (planeTransform) {
        if (current() == "Move") {
            planeTransform->localPosition = startPlanePos;
        } else if (current() == "Rotate") {
            planeTransform->localRotation = startPlaneRotation.z;
        } else if (current() == "Zoom") {
            planeTransform->localScale = startPlaneScale;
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
