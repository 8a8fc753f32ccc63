// What the editor's buttons and shortcuts do: undo and redo, the save dialog, the help
// panel, closing pop-ups, and the question before unsaved work is dropped.
#include <algorithm>
#include <cmath>
#include <vector>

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
#include "tools/ToolsUI.h"

// Carries out the editor's actions on the layer stack, the dialogs and the pop-ups, checking first
// that the parts it needs exist. popUpOpen is the shared gate: it stops the save dialog, the
// import and the help from opening over another pop-up, feeds the shortcut lookup in onKey and
// hides the tooltip. Dropping unsaved work takes two steps: askBeforeDiscarding parks the
// continuation in afterPrompt_, and answerUnsaved runs it, hands it to the save dialog or drops
// it. The tooltip part measures widgets in the root's space and lets placeBeside find a free spot.
void EditorScreen::bindAircraft() {
    if (!aircraft) return;
    if (planeSprite)
        if (auto* view = planeSprite->getComponent<eng::LiveryView>(); view && view->material) {
            view->material->textures["_BlendTex"] = aircraft->GetAircraftImage();
            view->material->textures["_AlphaMap"] = aircraft->GetAircraftMask();
        }
    // The built-in aircraft may have failed to load, which components() only logs, so the layers
    // get a template only when there is a picture.
    if (layerManager && aircraft->GetAircraftImage())
        layerManager->setTemplate(aircraft->GetAircraftImage(), aircraft->GetAircraftMask());
}

void EditorScreen::undoStep() {
    if (!layerManager) return;
    layerManager->undoCurrentLayer();
    layerManager->StartFeedback("UndoArrow");
}

void EditorScreen::redoStep() {
    // With nothing to redo, neither the layer stack nor the redo feedback is touched.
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

// Panels added with addPanel do not count here: an open colour panel leaves the save dialog and
// the import available. The fixed pop-ups may be null, but entries of morePopUps_ cannot, because
// addPopUp turns null away.
bool EditorScreen::popUpOpen() const {
    for (const eng::Node* p : {deletePopup_, unsavedPopup_, helpPanel_})
        if (p && p->activeSelf()) return true;
    for (const auto& [p, close] : morePopUps_)
        if (p->activeSelf()) return true;
    return (saveDialog && saveDialog->shown()) || (importPanel && importPanel->shown());
}

// The order of registration matters: closeTopPopUp tries the entry added last first.
void EditorScreen::addPopUp(eng::Node* popUp, std::function<void()> close) {
    if (popUp) morePopUps_.emplace_back(popUp, std::move(close));
}

void EditorScreen::addPanel(eng::Node* panel, std::function<void()> close) {
    if (panel) panels_.emplace_back(panel, std::move(close));
}

// Unlike popUpOpen this asks activeInHierarchy, so a panel whose parent is hidden does not count
// even if its own flag is still on.
bool EditorScreen::panelOpen() const {
    return std::any_of(panels_.begin(), panels_.end(), [](const auto& p) { return p.first->activeInHierarchy(); });
}

bool EditorScreen::unsavedPromptShown() const { return unsavedPopup_ && unsavedPopup_->activeSelf(); }

// The pop-up check applies only to opening. popUpOpen counts the help panel itself, so checking it
// on closing too would keep the help open for good.
void EditorScreen::toggleHelp() {
    if (!helpPanel_) return;
    if (!helpPanel_->activeSelf() && popUpOpen()) return;  // never over another question
    helpPanel_->setActive(!helpPanel_->activeSelf());
}

// Closes at most one thing per call: the fixed pop-ups in this order, then the added pop-ups, then
// the panels, which may lie open beneath a pop-up.
void EditorScreen::closeTopPopUp() {
    // Cancelling goes through answerUnsaved so that the parked continuation is dropped as well;
    // merely hiding the pop-up would leave it in afterPrompt_.
    if (unsavedPromptShown()) answerUnsaved("cancel");
    else if (saveDialog && saveDialog->shown()) saveDialog->close();
    else if (importPanel && importPanel->shown()) importPanel->close();
    else if (helpPanel_ && helpPanel_->activeSelf()) helpPanel_->setActive(false);
    else if (deletePopup_ && deletePopup_->activeSelf() && layerManager) layerManager->closeWarning();
    else {
        for (auto it = morePopUps_.rbegin(); it != morePopUps_.rend(); ++it)
            if (it->first->activeSelf()) {
                // An entry without a close function still ends the search, so nothing beneath it
                // is closed in its place.
                if (it->second) it->second();
                return;
            }
        for (auto it = panels_.rbegin(); it != panels_.rend(); ++it)
            if (it->first->activeInHierarchy()) {
                if (it->second) it->second();
                return;
            }
    }
}

void EditorScreen::onKey(const std::string& key) {
    if (!isActiveAndEnabled()) return;
    auto* cam = eng::UICamera::get(runtime());
    if (!cam) return;
    const bool ctrl = cam->isKeyHeld("Left Ctrl") || cam->isKeyHeld("Right Ctrl");
    const bool shift = cam->isKeyHeld("Left Shift") || cam->isKeyHeld("Right Shift");
    // The surroundings (modifiers, open pop-up, focused text field, open panel) are passed to the
    // lookup, so whether a key counts is decided there; null means the key does nothing.
    if (const Shortcut* s =
            findShortcut(key, ctrl, shift, popUpOpen(), eng::InputField::anyFocused(runtime()), panelOpen()))
        s->act(*this);
}

// Runs proceed at once when there is nothing to ask or no pop-up to ask with. Otherwise it returns
// with the question open and proceed runs later or never, so callers must put whatever depends on
// the answer inside it. A second call while the question is open replaces the first continuation.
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
    // The member is emptied before the continuation runs, because that may call
    // askBeforeDiscarding again and park a new one, which clearing afterwards would wipe out. The
    // explicit nullptr is needed since a moved-from std::function has no specified content.
    auto proceed = std::move(afterPrompt_);
    afterPrompt_ = nullptr;
    // Any answer other than these two, such as "cancel", lets the continuation go unused.
    if (answer == "discard") {
        if (proceed) proceed();
    } else if (answer == "save") {
        // What comes next waits for the save to be on the disk, and never follows a failure or
        // a dialog closed without saving.
        if (saveDialog) saveDialog->open(std::move(proceed));
    }
}

namespace {

// A widget's box in `space`'s local units.
eng::Rect boxIn(const eng::Node& space, const eng::Widget& w) {
    // The limits start inside out so that the first corner replaces them. Taking the extremes of
    // the converted corners gives an upright box even for a turned widget.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const eng::Vec2 c : w.worldCorners()) {
        const eng::Vec2 p = space.inverseTransformPoint(c);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The comparisons are strict, so boxes that only touch do not overlap: spans 0 to 10 and 10 to 20
// are free of each other.
bool overlap(const eng::Rect& a, const eng::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

// Where a plate of `size` goes beside `anchor` (boxes centred on the origin of a `window`-sized
// space): right of it, else left, below, above, each pushed on past whatever it would cover; the
// first that stays inside the window and covers none of `avoid` wins. None does: right, clamped.
eng::Vec2 EditorScreen::placeBeside(const eng::Rect& anchor, eng::Vec2 size, eng::Vec2 window,
                                    const std::vector<eng::Rect>& avoid) {
    constexpr float gap = 6, margin = 4;
    const eng::Vec2 half{window.x / 2 - margin, window.y / 2 - margin};
    const auto inside = [&](const eng::Rect& r) {
        return r.x >= -half.x && r.y >= -half.y && r.x + r.w <= half.x && r.y + r.h <= half.y;
    };
    const float midY = anchor.y + (anchor.h - size.y) / 2, midX = anchor.x + (anchor.w - size.x) / 2;
    // Rects hold their lower left corner and y grows upwards. For an anchor {0, 0, 40, 40} and a
    // 100 x 32 plate the starts are x 46 on the right, x -106 on the left, y -38 below and y 46
    // above.
    const eng::Rect starts[] = {{anchor.x + anchor.w + gap, midY, size.x, size.y},
                                {anchor.x - gap - size.x, midY, size.x, size.y},
                                {midX, anchor.y - gap - size.y, size.x, size.y},
                                {midX, anchor.y + anchor.h + gap, size.x, size.y}};
    for (int side = 0; side < 4; ++side) {
        eng::Rect r = starts[side];
        // A push moves r only away from the anchor and past the box it hit, so no box is hit twice
        // and avoid.size() + 1 rounds suffice. With r.x at 46 and a hit spanning 50 to 90, r.x
        // becomes 96. Leaving the window ends this side.
        for (size_t tries = 0; tries <= avoid.size() && inside(r); ++tries) {
            const auto hit = std::find_if(avoid.begin(), avoid.end(), [&](const eng::Rect& a) { return overlap(r, a); });
            if (hit == avoid.end()) return {r.x + r.w / 2, r.y + r.h / 2};
            if (side == 0) r.x = hit->x + hit->w + gap;
            else if (side == 1) r.x = hit->x - gap - r.w;
            else if (side == 2) r.y = hit->y - gap - r.h;
            else r.y = hit->y + hit->h + gap;
        }
    }
    const eng::Rect r = starts[0];
    // std::clamp needs its upper bound not below the lower one, which the max ensures for a plate
    // larger than the window. With half.x 396 a 100 wide plate keeps its centre within -346 to
    // 346; an 800 wide one gets 4 for both bounds, so its left edge stays at the margin.
    return {std::clamp(r.x + r.w / 2, -half.x + r.w / 2, std::max(-half.x + r.w / 2, half.x - r.w / 2)),
            std::clamp(r.y + r.h / 2, -half.y + r.h / 2, std::max(-half.y + r.h / 2, half.y - r.h / 2))};
}

// The tooltip of the hovered button: its name and its key, on a plate sized to them beside the
// button, covering no other button (nor the pressed tool's name).
void EditorScreen::refreshTooltip() {
    if (!tooltip_ || !tooltipText_) return;
    auto* cam = eng::UICamera::get(runtime());
    const eng::Node* over = cam ? cam->hoveredObject : nullptr;
    auto it = over ? tooltips_.find(over) : tooltips_.end();
    const auto* overWidget = over ? over->getComponent<eng::Widget>() : nullptr;
    if (it == tooltips_.end() || !overWidget || popUpOpen()) {
        tooltip_->setActive(false);
        return;
    }
    auto* loc = runtime().platform().get<eng::Localisation>();
    std::string text = loc ? loc->get(it->second) : it->second;
    // The term does double duty: it is the localisation key of the name and the key by which the
    // shortcut is found.
    const std::string key = localKeys(shortcutLabel(it->second), loc);
    if (!key.empty()) text += " (" + key + ")";
    tooltipText_->setText(text);
    const eng::Node& space = *root->node();
    // Measured after setText, since the plate must fit the new text. A printed width of 83.2 gives
    // 84 + 20 = 104.
    const eng::Vec2 size{std::ceil(tooltipText_->printedSize().x) + 20, 32};
    if (eng::Node* bg = tooltip_->find("Background"))
        if (auto* w = bg->getComponent<eng::Widget>()) w->size = size;
    std::vector<eng::Rect> avoid;
    // The hovered button is left out because it is the anchor, and hidden ones because they cover
    // nothing.
    for (const auto& [node, term] : tooltips_)
        if (node != over && node->activeInHierarchy())
            if (const auto* w = node->getComponent<eng::Widget>()) avoid.push_back(boxIn(space, *w));
    if (toolManager)
        for (ToolsUI* ui : toolManager->newButtons)
            if (ui && ui->isPressed && ui->toolNameLabel)
                if (eng::Node* plate = ui->toolNameLabel->node()->find("Plate"))
                    if (const auto* w = plate->getComponent<eng::Widget>()) avoid.push_back(boxIn(space, *w));
    const eng::Vec2 at = placeBeside(boxIn(space, *overWidget), size, root->virtualSize(), avoid);
    // placeBeside returns the plate's centre, not its corner. The move comes before the activation
    // so that the tooltip does not show at its previous place.
    tooltip_->localPosition = {at.x, at.y, 0};
    tooltip_->setActive(true);
}
