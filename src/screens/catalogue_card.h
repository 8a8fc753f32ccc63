#pragma once
// The catalogue card prefab: picture, name, maker, haul-type label and year on a light card,
// classic models in their own colour with a badge; children "BG" and "Border" as the catalogue
// tab expects. Wheel turns and drags on a card scroll the grid it sits in.
#include "platform/math.h"

namespace eng {
class Node;
}
class AircraftDataPreview;

namespace screens {

inline constexpr eng::Vec2 kCardSize{236, 196};

// The part every card of the main screen's grids shares: a node named `name` under `parent` with the
// card's frame, its touch area, the scroll forwarding and the (switched off) grow-on-select tween.
eng::Node* addCardFrame(eng::Node* parent, const char* name);

// Builds a card under `parent` (the grid's node) and returns its component.
AircraftDataPreview* makeCatalogueCard(eng::Node* parent);

}  // namespace screens
