/*
 * Sends pan, pinch and rotate gestures to the canvas view or, while an edit is open, to a
 * half-transparent copy of the selected layer. editContentCheck acts as a toggle: one call binds
 * the layer and lays the copy exactly over the view, the next lets setEdit write the copy's offset
 * from the view into the layer and then closes the edit. endEdit also runs on a tool switch and
 * before the layers change, which discards whatever was pending.
 */
#include "tools/EditBehavior.h"

#include <algorithm>
#include <cmath>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "platform/debug.h"
#include "platform/ui/camera.h"
#include "platform/ui/gestures.h"
#include "platform/ui/label.h"
#include "platform/ui/root.h"
#include "platform/ui/sprite.h"
#include "storage/SaveHandler.h"
#include "tools/DappleTool.h"
#include "tools/ToolCores.h"

void EditBehavior::start() {
    if (reference) {
        startPlanePos = reference->localPosition;
        startPlaneScale = reference->localScale;
    }
    if (layerManager) layerManager->onLayersChanging.add(this, "EditBehavior.drop", [this] { endEdit(); });
}

void EditBehavior::onDestroy() {
    registerGestures(false);
    if (layerManager) layerManager->onLayersChanging.remove(this, "EditBehavior.drop");
}

void EditBehavior::createForGesture() {
    gestures_.camera = eng::UICamera::get(runtime());
    gestures_.canvas = canvasObject;
    gestures_.onPan = [this](eng::Vec2 d) { panBy(d); };
    gestures_.onScale = [this](float m) { scaleBy(m); };
    gestures_.onRotate = [this](float deg) { rotateBy(deg); };
    gestures_.create();
    created = true;
}

void EditBehavior::EnableTool(bool /*isEnabled*/) {
    canEdit = true;
    if (!created) createForGesture();
    registerGestures(true);
    if (editPanel) editPanel->setActive(true);
}

void EditBehavior::DisableForOtherTools(const std::string& /*toolName*/) {
    // A pending edit is dropped without being written.
    endEdit();
    canEdit = false;
    registerGestures(false);
    if (editPanel) editPanel->setActive(false);
}

void EditBehavior::resetView() {
    if (!reference) return;
    reference->localPosition = startPlanePos;
    // start() records only position and scale, so the rotation goes back to zero.
    reference->localRotation = 0;
    reference->localScale = startPlaneScale;
    eng::Debug::Log("reset");
}

// Clears the copy's transform and texToEdit, both of which setEdit reads, so an edit that is to be
// kept must be written before this runs.
void EditBehavior::endEdit() {
    isEditing = false;
    if (buttonText) buttonText->setTerm("UI/ToolsMenu/Edit");
    if (copiedLayerToEdit) {
        copiedLayerToEdit->texture = nullptr;
        copiedLayerToEdit->colour = eng::Colour::white();
        eng::Node* n = copiedLayerToEdit->node();
        n->setActive(false);
        n->localPosition = {};
        n->localScale = {1, 1, 1};
        n->localRotation = 0;
    }
    if (editBackground) editBackground->setActive(false);
    texToEdit.reset();
    unbind();
}

void EditBehavior::editContentCheck() {
    if (!canEdit || !copiedLayerToEdit || !reference) return;
    if (!isEditing) {
        DragDropItem* row = paintableLayer();
        if (!row) return;
        bind(row);
        texToEdit = boundTexture();
        isEditing = true;
        if (buttonText) buttonText->setTerm("UI/MainMenu/Accept");
        zoomFactor = 1;
        eng::Node* n = copiedLayerToEdit->node();
        n->setActive(true);
        // Starting from the view's own transform makes the copy cover the layer exactly, and lets
        // setEdit detect an untouched copy by plain equality.
        n->localPosition = reference->localPosition;
        n->localScale = reference->localScale;
        n->localRotation = reference->localRotation;
        copiedLayerToEdit->texture = texToEdit;
        copiedLayerToEdit->size = {static_cast<float>(texToEdit->width()), static_cast<float>(texToEdit->height())};
        copiedLayerToEdit->colour = {1, 1, 1, 0.5f};
        if (editBackground) editBackground->setActive(true);
        return;
    }
    // The result is ignored: the edit closes whether or not anything was written.
    setEdit();
    endEdit();
}

bool EditBehavior::setEdit() {
    if (!isEditing || !boundAlive() || !copiedLayerToEdit || !reference) return false;
    eng::Node* copy = copiedLayerToEdit->node();
    // An unmoved copy counts as unchanged: nothing is written, no undo step.
    if (copy->localPosition == reference->localPosition && copy->localScale == reference->localScale &&
        copy->localRotation == reference->localRotation)
        return false;
    storeUndo();
    // texToEdit is the bound layer's own texture, so the pixels are duplicated first; otherwise
    // the write below would read from what it is overwriting.
    const auto content = eng::Texture::create(texToEdit->width(), texToEdit->height(), texToEdit->pixels32());
    ToolCores::EditPlacement p;
    p.copyRotation = copy->localRotation;
    p.viewRotation = reference->localRotation;
    p.copyScale = {copy->localScale.x, copy->localScale.y};
    p.viewScale = {reference->localScale.x, reference->localScale.y};
    // Takes the copy's position into the view's own space, then moves the origin from the centre
    // to the corner. With an unrotated view at x = 100 and scale 2, a copy at x = 300 lands (300 -
    // 100) / 2 = 100 units right of the mask's centre.
    p.centre = reference->localMatrix().inverse().point(copy->localPosition.xy()) + DappleTool::aircraftMaskSize() * 0.5f;
    ToolCores::writeBackEdit(*boundTexture(), *content, p);
    SaveHandler::needNewPreview = true;
    changed();
    return true;
}

void EditBehavior::panBy(eng::Vec2 screenDelta) {
    if (!canEdit || !reference) return;
    eng::Node* parent = reference->parent();
    const eng::UIRoot* root = eng::UIRoot::of(reference);
    if (!parent || !root) return;
    // Subtracting the image of the screen's origin leaves a pure displacement, without the root's
    // offset.
    const eng::Vec2 world = root->screenToWorld(screenDelta) - root->screenToWorld({0, 0});
    const eng::Vec2 d = parent->worldMatrix().inverse().vector(world);
    if (isEditing && copiedLayerToEdit) {
        copiedLayerToEdit->node()->localPosition += eng::Vec3{d.x, d.y, 0};
        return;
    }
    eng::Vec3& p = reference->localPosition;
    p += eng::Vec3{d.x, d.y, 0};
    const eng::Vec3 s = reference->localScale;
    // The pan range grows with the square of the zoom, up to fixed caps. At scale 1 both axes
    // allow ±144; at 2, x allows ±576 and y runs from -200 to 576; at 4, x runs from -2304 to 1850
    // and y from -200 to 435.
    const float bx = 144 * s.x * s.x, by = 144 * s.y * s.y;
    p.x = std::clamp(p.x, -bx, std::min(bx, 1850.f));
    p.y = std::clamp(p.y, std::max(-by, -200.f), std::min(bx > 1850 ? 435.f : by, 600.f));
    p.z = 0;
}

void EditBehavior::scaleBy(float m) {
    if (!canEdit || !reference || !std::isfinite(m) || m <= 0) return;
    if (isEditing && copiedLayerToEdit) {
        eng::Vec3& s = copiedLayerToEdit->node()->localScale;
        s = {std::clamp(s.x * m, 0.1f, maxZoom), std::clamp(s.y * m, 0.1f, maxZoom), std::clamp(s.z * m, 0.1f, maxZoom)};
        // The copy's zoom relative to the view: a copy at 3 over a view at 2 gives 1.5.
        zoomFactor = s.x / reference->localScale.x;
        eng::Debug::Log("Zoom Factor : " + std::to_string(zoomFactor));
        return;
    }
    eng::Vec3& s = reference->localScale;
    // Unlike the copy, which may shrink to 0.1, the view stops at 1.
    s = {std::clamp(s.x * m, 1.f, maxZoom), std::clamp(s.y * m, 1.f, maxZoom), std::clamp(s.z * m, 1.f, maxZoom)};
}

void EditBehavior::rotateBy(float degrees) {
    if (!canEdit || !reference || !std::isfinite(degrees)) return;
    eng::Node* target = isEditing && copiedLayerToEdit ? copiedLayerToEdit->node() : reference;
    // fmod keeps the sign, so the angle stays strictly between -360 and 360: 350 + 20 gives 10,
    // -350 - 20 gives -10.
    target->localRotation = std::fmod(target->localRotation + degrees, 360.f);
}
