#pragma once
// The sticker tool: a half-transparent preview floats over the canvas; one finger (left drag)
// moves it, a pinch (Ctrl + wheel) scales it, a twist (Shift + wheel, right drag) turns it, the
// mirror button flips it, and a double tap (double click) or the stamp button writes it into the
// selected layer, turned, resampled to its size on screen and tinted with the current colour.
#include <memory>

#include "platform/math.h"
#include "platform/texture.h"
#include "tools/CanvasTool.h"
#include "tools/ToolGestures.h"

namespace eng {
class TextureView;
class GestureHost;
}  // namespace eng

class StickersPaint : public CanvasTool {
public:
    eng::TextureView* tmpSticker = nullptr;  // the preview, a sibling of the canvas view
    eng::TexturePtr stickerToApply;          // as chosen, mirrored while flipTexture is set
    eng::GestureHost* gestures = nullptr;
    eng::Node* canvasObject = nullptr;       // pans act only when they began over the canvas
    eng::Node* stickerPanel = nullptr;       // the tool's controls, shown while it is on
    float scaleFactor = 1;
    bool flipTexture = false;
    bool isEnabled = false;
    bool canPlaceStickers = false;
    static bool canMove;  // cleared while the colour picker or the sticker library is open

    void start() override;
    void onDestroy() override;
    void EnableTool(bool isEnabled) override;
    void DisableTool() override;
    void DisableForOtherTools(const std::string& toolName) override;

    void placeStickerWithButton();
    void setStickerSize(float value);
    void setStickerRotation(float value);
    void flipOrNot();
    void setTmpTextureColor(const eng::Colour& c);
    void setSticker(eng::TexturePtr sticker);

    // Gesture effects, also callable directly: screen-pixel movement, scale ratio, degrees.
    void panBy(eng::Vec2 screenDelta);
    void scaleBy(float m);
    void rotateBy(float degrees);

    // The canvas pixel under the preview's centre.
    eng::Vec2 stampPosition() const;

private:
    void createForGesture();
    void registerGestures(bool on) { gestures_.registerOn(gestures, on); }
    void parkPreview();
    eng::Task flash();
    ToolGestures gestures_;
};
