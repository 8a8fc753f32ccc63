#pragma once
// The final picture of a livery: the aircraft view drawn at scale 1 and rotation 0 into a render
// target of the UI's virtual screen, cut from the centre to the size of the aircraft's template
// image. The same capture makes the preview of saves and the shop picture, and (with a line of
// text instead of the aircraft) the picture of a text sticker.
#include <functional>
#include <memory>
#include <string>

#include "platform/math.h"
#include "platform/node.h"
#include "platform/result.h"
#include "platform/texture.h"

namespace eng {
class LiveryView;
class UIRoot;
}  // namespace eng

class ExportImage : public eng::Component {
public:
    eng::UIRoot* RootUI = nullptr;                       // its manualHeight is the target's height
    eng::LiveryView* AircraftHierarchyToCopy = nullptr;  // the editor's aircraft view
    eng::Node* loadingPreview = nullptr;                 // shown while a preview renders
    eng::TexturePtr croppedTexture;                      // the last picture
    eng::Colour background = eng::Colour::clear();       // what the capture camera clears to
    std::string fontFamily;                              // text stickers; empty: the UI font
    // Receives each new preview (SaveHandler.setPreview).
    std::function<void(const eng::TexturePtr&)> setPreview;
    // Receives each text picture (the sticker library's createCustomText).
    std::function<void(const eng::TexturePtr&)> createCustomText;

    // Expires with the component: hooks held by longer-lived owners check it before calling.
    std::weak_ptr<void> lifeToken() const { return life_; }

    struct Size {
        int w = 0, h = 0;
        bool operator==(const Size&) const = default;
    };
    // H = manualHeight, W = the nearest integer to H x screen width / screen height (halves to even).
    static Size renderTargetSize(float manualHeight, int screenWidth, int screenHeight);
    // Bottom-left corner of the w x h cut in a W x H target: ((W - w) / 2, (H - h) / 2), integers.
    static eng::Vec2 cutOrigin(Size target, Size picture);

    // The aircraft view's layers over its template, drawn at scale 1 (900 x 260 target pixels)
    // in the middle of a W x H target cleared to `bg`, then the centre w x h kept. Fails when the
    // picture does not fit in the target.
    static eng::Result<eng::TexturePtr> render(const eng::LiveryView& view, Size target, Size picture,
                                               eng::Colour bg);
    // A line of text (font size 75, in a 900 x 260 box) drawn the same way.
    static eng::Result<eng::TexturePtr> renderText(const std::string& text, const std::string& family, Size target,
                                                   Size picture);

    // The target size for the running screen.
    Size targetSize() const;
    // The picture size: the aircraft's template image (900 x 260 without one).
    Size pictureSize() const;

    // Renders the preview, keeps it as croppedTexture and hands it to setPreview.
    eng::Status savePreview();
    // A fresh preview written as PNG to folder + "/" + aircraftName + ".png" (the folder made when
    // missing). The picture is also kept as croppedTexture.
    eng::Status saveTextures(const std::string& folder, const std::string& aircraftName);
    // An empty text does nothing; `size` and `inputToReset` are not used.
    eng::Status createText(const std::string& textToCreate, float size = 0, void* inputToReset = nullptr);

private:
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
