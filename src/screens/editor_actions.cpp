// What the editor's buttons and shortcuts do: undo and redo, the save dialog, the help
// panel, closing pop-ups, and the question before unsaved work is dropped.
#include <algorithm>

#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "catalogue/AircraftToEdit.h"
#include "platform/livery_view.h"
#include "platform/debug.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ui.h"
#include "screens/editor_import.h"
#include "screens/editor_save_dialog.h"
#include "screens/editor_build.h"
#include "screens/editor_shortcuts.h"
#include "storage/SaveHandler.h"
#include "tools/ToolManager.h"

void EditorScreen::bindAircraft() {
    if (!aircraft) return;
    if (planeSprite)
        if (auto* view = planeSprite->getComponent<eng::LiveryView>(); view && view->material) {
            view->material->textures["_BlendTex"] = aircraft->GetAircraftImage();
            view->material->textures["_AlphaMap"] = aircraft->GetAircraftMask();
        }
    if (layerManager && aircraft->GetAircraftImage())
        layerManager->setTemplate(aircraft->GetAircraftImage(), aircraft->GetAircraftMask());
}

void EditorScreen::undoStep() {
    if (!layerManager) return;
    layerManager->undoCurrentLayer();
    layerManager->StartFeedback("UndoArrow");
}

void EditorScreen::redoStep() {
    if (!layerManager || !undo || !undo->canRedo()) return;
    layerManager->redoCurrentLayer();
    layerManager->StartFeedback("Feedbacks/Redo");
}

void EditorScreen::openSaveDialog() {
    if (saveDialog && !popUpOpen()) saveDialog->open();
}

void EditorScreen::openImport() {
    if (importPanel && !popUpOpen()) importPanel->LoadLiverys();
}

bool EditorScreen::popUpOpen() const {
    for (const eng::Node* p : {deletePopup_, unsavedPopup_, helpPanel_})
        if (p && p->activeSelf()) return true;
    for (const auto& [p, close] : morePopUps_)
        if (p->activeSelf()) return true;
    return (saveDialog && saveDialog->shown()) || (importPanel && importPanel->shown());
}

void EditorScreen::addPopUp(eng::Node* popUp, std::function<void()> close) {
    if (popUp) morePopUps_.emplace_back(popUp, std::move(close));
}

bool EditorScreen::unsavedPromptShown() const { return unsavedPopup_ && unsavedPopup_->activeSelf(); }

void EditorScreen::toggleHelp() {
    if (!helpPanel_) return;
    if (!helpPanel_->activeSelf() && popUpOpen()) return;  // never over another question
    helpPanel_->setActive(!helpPanel_->activeSelf());
}

void EditorScreen::closeTopPopUp() {
    if (unsavedPromptShown()) answerUnsaved("cancel");
    else if (saveDialog && saveDialog->shown()) saveDialog->close();
    else if (importPanel && importPanel->shown()) importPanel->close();
    else if (helpPanel_ && helpPanel_->activeSelf()) helpPanel_->setActive(false);
    else if (deletePopup_ && deletePopup_->activeSelf() && layerManager) layerManager->closeWarning();
    else
        for (auto it = morePopUps_.rbegin(); it != morePopUps_.rend(); ++it)
            if (it->first->activeSelf()) {
                if (it->second) it->second();
                break;
            }
}

void EditorScreen::onKey(const std::string& key) {
    if (!isActiveAndEnabled()) return;
    auto* cam = eng::UICamera::get(runtime());
    if (!cam) return;
    const bool ctrl = cam->isKeyHeld("Left Ctrl") || cam->isKeyHeld("Right Ctrl");
    const bool shift = cam->isKeyHeld("Left Shift") || cam->isKeyHeld("Right Shift");
    if (const Shortcut* s = findShortcut(key, ctrl, shift, popUpOpen(), eng::InputField::anyFocused(runtime())))
        s->act(*this);
}

void EditorScreen::askBeforeDiscarding(std::function<void()> proceed) {
    if (!layerManager || !layerManager->unsavedChanges || !unsavedPopup_) {
        if (proceed) proceed();
        return;
    }
    if (deletePopup_ && deletePopup_->activeSelf() && layerManager) layerManager->closeWarning();
    if (helpPanel_) helpPanel_->setActive(false);
    afterPrompt_ = std::move(proceed);
    unsavedPopup_->setActive(true);
}

void EditorScreen::answerUnsaved(const std::string& answer) {
    if (!unsavedPromptShown()) return;
    unsavedPopup_->setActive(false);
    auto proceed = std::move(afterPrompt_);
    afterPrompt_ = nullptr;
    if (answer == "discard") {
        if (proceed) proceed();
    } else if (answer == "save") {
        // What comes next waits for the save to be on the disk, and never follows a failure or
        // a dialog closed without saving.
        if (saveDialog) saveDialog->open(std::move(proceed));
    }
}

// The tooltip of the hovered tool button: its name and its key.
void EditorScreen::refreshTooltip() {
    if (!tooltip_ || !tooltipText_) return;
    auto* cam = eng::UICamera::get(runtime());
    const eng::Node* over = cam ? cam->hoveredObject : nullptr;
    auto it = over ? tooltips_.find(over) : tooltips_.end();
    if (it == tooltips_.end() || popUpOpen()) {
        tooltip_->setActive(false);
        return;
    }
    auto* loc = runtime().platform().get<eng::Localisation>();
    std::string text = loc ? loc->get(it->second) : it->second;
    const std::string key = shortcutLabel(it->second);
    if (!key.empty()) text += " (" + key + ")";
    tooltipText_->setText(text);
    const eng::Vec2 at = root->node()->inverseTransformPoint(over->transformPoint({0, 0}));
    // Wholly inside the window: the tool bar's buttons sit at its left edge.
    float half = 100;
    if (eng::Node* bg = tooltip_->find("Background"))
        if (auto* w = bg->getComponent<eng::Widget>()) half = w->size.x / 2;
    const float edge = root->virtualSize().x / 2 - half - 4;
    tooltip_->localPosition = {std::max(-edge, std::min(at.x, edge)), at.y + 62, 0};
    tooltip_->setActive(true);
}
