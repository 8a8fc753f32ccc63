#pragma once
// Pieces of the editor's dialog pop-ups (shop upload, cloud save): a card over a shade that fades
// in and hides once faded out, its buttons, picture and message.
#include <functional>
#include <string>

#include "screens/editor_build.h"

namespace editorui {

inline constexpr int kDialogDepth = kPopupDepth + 2;

struct PopUp {
    eng::Node* node = nullptr;
    eng::Node* card = nullptr;
    eng::TweenAlpha* fade = nullptr;
};

PopUp popUp(eng::Node* root, const std::string& name, eng::Vec2 cardSize, int depth = kDialogDepth);
// Plays a shown pop-up back (it hides at the end); a hidden one stays hidden.
void close(eng::Tweener* t);
eng::Button* textButton(eng::Node* parent, const std::string& name, eng::Vec3 pos, float width,
                        const std::string& term, std::function<void()> onClick);
// A livery-shaped picture (450 x 130) on a canvas-coloured back, centred at height y.
eng::TextureView* picture(eng::Node* parent, const std::string& name, float y);
eng::Label* message(eng::Node* card, const std::string& term, float y, float width);
// The outcome animations, placed by the save handler under its clip panel.
std::function<eng::Node*(eng::Node*)> outcomeAnimation(const std::string& icon, eng::Colour colour);

}  // namespace editorui
