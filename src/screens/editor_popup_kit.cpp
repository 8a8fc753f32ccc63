/*
 * Assembles dialog windows and the parts that go on their cards. popUp returns a hidden window
 * whose fade also controls its visibility: the node is switched off by the fade's finished
 * callback, not by close. A window being closed therefore stays active, shade and all, until its
 * fade has played back.
 */
#include "screens/editor_popup_kit.h"

#include "platform/debug.h"
#include "storage/SaveHandler.h"

namespace editorui {

PopUp popUp(eng::Node* root, const std::string& name, eng::Vec2 cardSize, int depth) {
    PopUp p;
    p.node = root->addChild(name);
    p.node->addComponent<eng::Panel>()->depth = depth;
    auto* shade = fillRect(p.node, "Shade", {100000, 100000}, {}, rgb(0, 0, 0, 140), 0);
    shade->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    p.card = p.node->addChild("Card");
    sprite(p.card, "Background", "panel", cardSize, {}, 1, rgb(36, 60, 82), true);
    p.fade = p.node->addComponent<eng::TweenAlpha>();
    p.fade->from = 0;
    p.fade->to = 1;
    p.fade->duration = 0.25f;
    // The callback copies these pointers because p is a local that is gone once popUp returns.
    eng::Node* n = p.node;
    eng::TweenAlpha* fade = p.fade;
    // Scripts driving the window wait on these before using or dismissing a pop-up: a click that
    // comes while one still fades in or out is taken by its shade.
    fade->onFinished.add([n, fade, name] {
        // A negative direction means the fade ran backwards, so the window is now transparent and
        // can be switched off.
        if (fade->direction() < 0) {
            n->setActive(false);
            eng::Debug::Log("Pop-up hidden: " + name);
        } else {
            eng::Debug::Log("Pop-up shown: " + name);
        }
    });
    p.node->setActive(false);
    return p;
}

void close(eng::Tweener* t) {
    // Null, a hidden window and one already fading out are left alone, so closing twice does not
    // toggle the fade a second time.
    if (t && t->node()->activeSelf() && !(t->direction() < 0 && t->isPlaying())) SaveHandler::togglePanel(t);
}

eng::Button* textButton(eng::Node* parent, const std::string& name, eng::Vec3 pos, float width,
                        const std::string& term, std::function<void()> onClick) {
    auto* b = button(parent, name, pos, {width, 52}, "", std::move(onClick), 3);
    label(b->node(), "Text", term, 18, {}, 4);
    return b;
}

eng::TextureView* picture(eng::Node* parent, const std::string& name, float y) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = {0, y, 0};
    // The back is 4 units larger each way than the 450 x 130 image, which leaves a rim of 2 on
    // every side.
    fillRect(n, "Back", {454, 134}, {}, kCanvas, 2);
    auto* view = n->addChild("Image")->addComponent<eng::TextureView>();
    view->size = {450, 130};
    view->depth = 3;
    return view;
}

eng::Label* message(eng::Node* card, const std::string& term, float y, float width) {
    auto* l = label(card, "Text", term, 18, {0, y, 0}, 2);
    l->maxWidth = width;
    return l;
}

std::function<eng::Node*(eng::Node*)> outcomeAnimation(const std::string& icon, eng::Colour colour) {
    // Icon and colour are captured by value: the function may be called long after the arguments
    // are gone, and each call builds a new node.
    return [icon, colour](eng::Node* parent) {
        eng::Node* a = parent->addChild("Animation");
        sprite(a, "Circle", "circle", {76, 76}, {}, 0, colour);
        sprite(a, "Icon", icon, {44, 44}, {}, 1);
        label(a, "Label", "", 14, {0, -52, 0}, 1);
        auto* pop = a->addComponent<eng::TweenScale>();
        pop->from = {0.3f, 0.3f, 1};
        pop->to = {1, 1, 1};
        pop->duration = 0.3f;
        pop->easing = eng::Easing::EaseOut;
        // Puts the node at its starting scale of 0.3 before playing, so it does not show at full
        // size first.
        pop->Sample(0, false);
        pop->PlayForward();
        return a;
    };
}

}  // namespace editorui
