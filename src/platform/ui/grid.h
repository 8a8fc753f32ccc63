#pragma once
// A grid of equal cells: lays out the active children of its node in rows, left to right from
// the top, as many per row as the grid's width holds, in tree order or by a custom comparison.
// Lays out again by itself when its width changes (a window resize), so the cells reflow.
#include <functional>

#include "widget.h"

namespace eng {

class UIGrid : public Component {
public:
    Vec2 cellSize{240, 200};  // one cell, UI units (the child sits at the cell's centre)
    Vec2 spacing{16, 16};     // between cells
    float padding = 0;        // left and top margin inside the grid's rect
    int maxPerLine = 0;       // > 0 caps the number of cells per row
    bool centreRows = true;   // rows centred in the width left over; false: from the left padding
    // The grid's width; 0 takes the node's widget width.
    float width = 0;
    // Custom order: negative when x comes first. Null keeps the tree order.
    std::function<int(Node* x, Node* y)> onCustomSort;

    // Places the active children now.
    void reposition();
    // Asks for a layout at the next update.
    void markDirty() { dirty_ = true; }

    int columns() const;
    int rows() const { return rows_; }
    // How many times the cells were placed (so others can tell when they moved).
    int layouts() const { return layouts_; }
    // Height of the laid-out cells (0 with none), UI units.
    float contentHeight() const;
    float resolvedWidth() const;

    void start() override { reposition(); }
    void update() override;

private:
    bool dirty_ = false;
    int rows_ = 0;
    int layouts_ = 0;
    float laidOutWidth_ = -1;
};

}  // namespace eng
