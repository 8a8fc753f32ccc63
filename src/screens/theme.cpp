/*
 * Builds the sliced-plate button on a node the caller supplies, and recolours an existing button
 * by the role of its action.
 */
#include "screens/theme.h"

#include "platform/node.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/sprite.h"

namespace theme {

eng::Button* roundedButton(eng::Node* n, eng::Vec2 size, eng::Colour colour, eng::Colour hover, int depth) {
    auto* bg = n->addComponent<eng::Sprite>();
    bg->spriteName = "bt_blc";
    bg->type = eng::SpriteType::Sliced;
    bg->size = size;
    bg->colour = colour;
    bg->depth = depth;
    n->addComponent<eng::BoxCollider>();
    auto* b = n->addComponent<eng::Button>();
    b->hoverColor = hover;
    b->pressedColor = kPressed;
    b->pressedSprite = "bt_blc_appuye";
    return b;
}

// Leaves pressedColor alone, so a button from roundedButton keeps the shared pressed look in every
// role.
void setRole(eng::Button* button, Role role) {
    if (!button) return;
    const eng::Colour normal = role == Role::Primary ? kBlue : role == Role::Secondary ? kSecondary : kDanger;
    const eng::Colour hover = role == Role::Primary ? kHover : role == Role::Secondary ? kSecondaryHover : kDangerHover;
    button->defaultColor = normal;
    button->hoverColor = hover;
    // The sprite is repainted here as well as the stored colours; a button without a target only
    // gets the stored ones.
    if (auto* w = button->resolvedTarget()) w->colour = normal;
    button->refresh();
}

}  // namespace theme
