/*
 * Builds one card of the aircraft catalogue: a tappable frame that passes drags on to the scroll
 * view, filled with background, picture, labels and a badge. makeCatalogueCard puts the parts on
 * the frame from addCardFrame and hands pointers to them to the card's AircraftDataPreview,
 * through which they are reached later. The labels start without text, and the placeholder and
 * badge start hidden, so a fresh card shows no aircraft until it is filled.
 */
#include "screens/catalogue_card.h"

#include "catalogue/AircraftDataPreview.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui.h"
#include "screens/theme.h"

namespace screens {

namespace {
eng::Label* addLabel(eng::Node* parent, const char* name, float size, eng::Vec2 at, eng::TextAlign align,
                     eng::Colour colour) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = {at.x, at.y, 0};
    auto* l = n->addComponent<eng::Label>();
    l->fontSize = size;
    l->alignment = align;
    l->colour = colour;
    // The pivot follows the alignment, so `at` is the edge the text starts from or ends at, and
    // longer texts grow away from it.
    l->pivot = {align == eng::TextAlign::Left ? 0.f : align == eng::TextAlign::Right ? 1.f : 0.5f, 0.5f};
    l->depth = 4;
    return l;
}
}  // namespace

eng::Node* addCardFrame(eng::Node* parent, const char* name) {
    eng::Node* card = parent->addChild(name);
    auto* frame = card->addComponent<eng::Widget>();
    // The frame is 10 units smaller than kCardSize both ways, so cards laid out at that pitch keep
    // a gap of 10 between them.
    frame->size = kCardSize - eng::Vec2{10, 10};
    frame->depth = 2;
    frame->holdsSubtree = true;  // a card scrolled out of the grid's view costs nothing to draw
    card->addComponent<eng::BoxCollider>();
    card->addComponent<eng::DragScrollForwarder>();
    auto* grow = card->addComponent<eng::TweenScale>();
    grow->from = {1, 1, 1};
    grow->to = {1.05f, 1.05f, 1};
    grow->duration = 0.15f;
    // Disabled at first, so the card rests at its normal size until the tween is switched on; it
    // then grows by 5 percent.
    grow->setEnabled(false);
    return card;
}

AircraftDataPreview* makeCatalogueCard(eng::Node* parent) {
    eng::Node* card = addCardFrame(parent, "Card");

    auto* view = card->addComponent<AircraftDataPreview>();
    // A tap chooses the card; a drag that starts on it scrolls instead and is no tap.
    eng::EventListener::Get(card)->onClick.add([view] { view->Selected(); });
    // Must match the frame's size in addCardFrame, since every position below is measured from
    // these edges.
    const eng::Vec2 inner = kCardSize - eng::Vec2{10, 10};

    eng::Node* border = card->addChild("Border");
    auto* borderSprite = border->addComponent<eng::Sprite>();
    borderSprite->spriteName = "bt_blc";
    borderSprite->type = eng::SpriteType::Sliced;
    borderSprite->size = inner;
    borderSprite->colour = eng::Colour::white();
    borderSprite->depth = 1;

    eng::Node* bg = card->addChild("BG");
    auto* bgSprite = bg->addComponent<eng::Sprite>();
    bgSprite->spriteName = "bt_blc";
    bgSprite->type = eng::SpriteType::Sliced;
    // Being 6 units smaller than the border sprite behind it, the background leaves a rim of 3
    // units visible on each side. The depths, 1 for the border and 2 here, keep that order.
    bgSprite->size = inner - eng::Vec2{6, 6};
    bgSprite->colour = eng::Colour::white();
    bgSprite->depth = 2;
    view->backgroundSprite = bgSprite;

    eng::Node* picture = card->addChild("Picture");
    picture->localPosition = {0, 30, 0};
    auto* tex = picture->addComponent<eng::TextureView>();
    // A 16:9 picture with 8 units free on either side: an inner width of 216 would give 200 by
    // 112.5.
    tex->size = {inner.x - 16, (inner.x - 16) * 9 / 16};
    tex->depth = 3;
    view->aircraftTexture = tex;
    // Where the picture goes until it comes (or when it cannot be had).
    eng::Node* waiting = card->addChild("PicturePlaceholder");
    waiting->localPosition = picture->localPosition;
    auto* waitingSprite = waiting->addComponent<eng::Sprite>();
    waitingSprite->spriteName = "bt_blc";
    waitingSprite->type = eng::SpriteType::Sliced;
    // Same place, size and depth as the picture, so the placeholder fills exactly its area.
    waitingSprite->size = tex->size;
    waitingSprite->colour = theme::rgb(222, 229, 236);
    waitingSprite->depth = 3;
    view->picturePlaceholder = waitingSprite;
    waiting->setActive(false);

    const float left = -inner.x / 2 + 10, right = inner.x / 2 - 10;
    const eng::Colour ink = theme::rgb(24, 38, 52), soft = theme::rgb(70, 92, 112);
    view->aircraftName = addLabel(card, "Name", 18, {left, -56}, eng::TextAlign::Left, ink);
    view->aircraftBrand = addLabel(card, "Brand", 14, {left, -78}, eng::TextAlign::Left, soft);
    view->aircraftRangeType = addLabel(card, "Range", 14, {right, -56}, eng::TextAlign::Right, soft);
    view->aircraftYear = addLabel(card, "Year", 14, {right, -78}, eng::TextAlign::Right, soft);
    // The name and the range start from opposite ends of the row at y -56, so this is the width
    // the two texts have to share: the inner width less 20.
    view->nameRowWidth = right - left;

    eng::Node* badge = card->addChild("Classic");
    // Measured from the top-right corner: a badge of 76 by 24 centred here ends 6 units from the
    // right edge and 8 below the top.
    badge->localPosition = {inner.x / 2 - 44, inner.y / 2 - 20, 0};
    auto* badgeBg = badge->addComponent<eng::Sprite>();
    badgeBg->spriteName = "bt_blc";
    badgeBg->type = eng::SpriteType::Sliced;
    badgeBg->size = {76, 24};
    badgeBg->colour = theme::rgb(150, 110, 40);
    badgeBg->depth = 4;
    auto* badgeText = addLabel(badge, "Label", 13, {0, 0}, eng::TextAlign::Center, eng::Colour::white());
    badgeText->setTerm("UI/MainMenu/Classic");
    // One above the depth addLabel gives, which equals the badge's own, so the text is drawn over
    // it.
    badgeText->depth = 5;
    view->classicSprite = badgeBg;
    // The whole node is switched off, which hides the label with the sprite. Showing the badge
    // therefore means activating the sprite's node.
    badge->setActive(false);
    return view;
}

}  // namespace screens
