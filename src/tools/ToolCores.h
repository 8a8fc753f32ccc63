#pragma once
// The pixel work of the line, fill and content-edit tools, apart from their widgets and input:
// each takes a layer texture and plain numbers, writes only inside the layer and applies it.
#include <vector>

#include "platform/math.h"
#include "platform/texture.h"

namespace ToolCores {

// ---- Line ----

struct LineParams {
    float rad = 0;       // radius in layer pixels
    float hardness = 0;  // edge sharpness
};
// floor(brushSize / 2) / view scale, and view scale x floor(brushSize / 2).
LineParams lineParams(int brushSize, float viewScale);

// The end of a constrained line: horizontal when the drag went further across than up.
eng::Vec2 constrainedEnd(eng::Vec2 from, eng::Vec2 to);

// Soft-edged straight line from `from` to `to` (layer pixels) into `tex`; only the bounding block
// grown by the edge pad is read and written. With `pixelLock`, pixels that were not fully opaque
// keep their alpha. Returns the block written (empty when nothing could change).
eng::RectInt PaintLine(eng::Vec2 from, eng::Vec2 to, float rad, const eng::Colour& col, float hardness,
                       eng::Texture& tex, float viewScale = 1, bool pixelLock = false);

// ---- Fill ----

enum class FillKind { Behind, Recolour, None };
// What a tap on a pixel of this alpha does.
FillKind fillKind(std::uint8_t seedAlpha);
// Whole-layer recolour decided by the pixel (x, y); a pixel outside the layer does nothing
// (returns false and leaves the texture alone). Otherwise the texture is written and applied.
bool fill(eng::Texture& layer, int x, int y, const eng::Colour& colour);

// ---- Content edit write-back ----

struct EditPlacement {
    float copyRotation = 0;      // degrees, the lifted copy's z rotation
    float viewRotation = 0;      // degrees, the view's
    eng::Vec2 copyScale{1, 1};
    eng::Vec2 viewScale{1, 1};
    eng::Vec2 centre{450, 130};  // canvas pixel under the copy's centre (convertedPos)
};
// Replaces the layer's content by `content` turned, scaled and placed as the copy shows it;
// what falls outside the layer is lost, the rest of the layer becomes (0, 0, 0, 0).
void writeBackEdit(eng::Texture& layer, const eng::Texture& content, const EditPlacement& p);

}  // namespace ToolCores
