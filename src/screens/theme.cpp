/*
 * Adds a plate, its collider and a button to a node the caller has made; size, colours and depth
 * vary by call, and the caller attaches the click action to the returned button.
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

}  // namespace theme
