/*
 * Places a node's active children in rows of equal cells and keeps the resulting row count.
 * reposition() does the placing and records the width it worked with; update() places again when
 * that width has changed or markDirty() was called. A child added, removed or switched off changes
 * neither, so the caller has to ask for a layout. contentHeight() uses the row count of the last
 * placing.
 */
#include "grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace eng {

float UIGrid::resolvedWidth() const {
    if (width > 0) return width;
    if (auto* w = getComponent<Widget>()) return w->size.x;
    return cellSize.x;
}

int UIGrid::columns() const {
    const float usable = resolvedWidth() - 2 * padding;
    // n cells need n widths and n - 1 gaps, so one gap is added before dividing: 1000 units with
    // cells of 240 and gaps of 16 give 1016 / 256 = 3.97, hence 3.
    int n = static_cast<int>(std::floor((usable + spacing.x) / (cellSize.x + spacing.x)));
    // At least one column, since reposition() divides by this number.
    n = std::max(n, 1);
    if (maxPerLine > 0) n = std::min(n, maxPerLine);
    return n;
}

float UIGrid::contentHeight() const {
    if (rows_ == 0) return 0;
    return 2 * padding + rows_ * cellSize.y + (rows_ - 1) * spacing.y;
}

void UIGrid::reposition() {
    dirty_ = false;
    ++layouts_;
    laidOutWidth_ = resolvedWidth();
    std::vector<Node*> cells;
    cells.reserve(node()->childCount());
    for (const auto& c : node()->children())
        if (c->activeSelf() && !c->destroyPending()) cells.push_back(c.get());
    // std::sort is not stable: children that compare as 0 may lose their tree order.
    if (onCustomSort)
        std::sort(cells.begin(), cells.end(), [this](Node* a, Node* b) { return onCustomSort(a, b) < 0; });

    // The grid's rect: the widget's when there is one, else one centred on the node.
    Rect r{-laidOutWidth_ * 0.5f, 0, laidOutWidth_, 0};
    if (auto* w = getComponent<Widget>()) {
        const Rect wr = w->localRect();
        r.x = wr.x;
        r.y = wr.y;
        r.h = wr.h;
    }
    const float top = r.y + r.h;
    const int cols = columns();
    // Rows are centred in the width left over after the whole columns, or start at the padding.
    const float used = cols * cellSize.x + (cols - 1) * spacing.x;
    const float left = r.x + (centreRows ? std::max(padding, (r.w - used) * 0.5f) : padding);
    for (size_t i = 0; i < cells.size(); ++i) {
        const int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
        Node* n = cells[i];
        n->localPosition.x = left + col * (cellSize.x + spacing.x) + cellSize.x * 0.5f;
        n->localPosition.y = top - padding - row * (cellSize.y + spacing.y) - cellSize.y * 0.5f;
    }
    // Rounds up so a part-filled row counts: 7 cells in 3 columns give 9 / 3 = 3.
    rows_ = cells.empty() ? 0 : static_cast<int>((cells.size() + cols - 1) / cols);
}

void UIGrid::update() {
    if (dirty_ || resolvedWidth() != laidOutWidth_) reposition();
}

}  // namespace eng
