/*
 * Composes livery pictures on the CPU in a buffer the size of the UI's virtual screen and cuts the
 * wanted rectangle from its middle. The size helpers feed both renderers, and drawing and cutting
 * halve the leftover space in the same integer way, so their centres agree. The preview path draws
 * the captured aircraft view over a background colour, while the text path draws a printed line
 * over transparency. Both keep their result as the component's last picture and then pass it to an
 * optional hook. Saving to disk runs the preview path first and writes what it left behind.
 */
#include "storage/ExportImage.h"

#include <cmath>
#include <filesystem>

#include "platform/debug.h"
#include "platform/image_codec.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/ui/label.h"
#include "platform/ui/root.h"

namespace {

// A w x h picture drawn with its pixels centred in the target, sampled at the same normalised
// position when its size differs from the box it fills (drawW x drawH target pixels).
void drawCentred(std::vector<eng::Colour32>& target, ExportImage::Size t, const eng::Texture& picture, int drawW,
                 int drawH) {
    // Either offset is negative when the picture is larger than the target, and the range checks
    // in the loops then clip it evenly. In a 1365 x 768 target a 900 x 260 box starts at column
    // 232, row 254.
    const int left = (t.w - drawW) / 2, bottom = (t.h - drawH) / 2;
    const auto& src = picture.pixels32();
    for (int y = 0; y < drawH; ++y) {
        const int ty = bottom + y;
        if (ty < 0 || ty >= t.h) continue;
        // Multiplying before dividing keeps the fraction, in 64 bits so that large sizes do not
        // overflow. As y stays below drawH, the row stays inside the picture: 130 rows drawn 260
        // high give row 129 for y = 259.
        const int sy = static_cast<int>(static_cast<long long>(y) * picture.height() / drawH);
        for (int x = 0; x < drawW; ++x) {
            const int tx = left + x;
            if (tx < 0 || tx >= t.w) continue;
            const int sx = static_cast<int>(static_cast<long long>(x) * picture.width() / drawW);
            auto& d = target[static_cast<size_t>(ty) * t.w + tx];
            d = eng::blendOver(d, src[static_cast<size_t>(sy) * picture.width() + sx]);
        }
    }
}

eng::Result<eng::TexturePtr> cut(const std::vector<eng::Colour32>& target, ExportImage::Size t, ExportImage::Size p) {
    // This must come before the cut origin is used: a picture larger than the target would give a
    // negative origin, and the row copies would read outside the buffer.
    if (p.w <= 0 || p.h <= 0 || p.w > t.w || p.h > t.h)
        return eng::Error{"picture of " + std::to_string(p.w) + " x " + std::to_string(p.h) +
                          " does not fit the render target of " + std::to_string(t.w) + " x " + std::to_string(t.h)};
    const eng::Vec2 o = ExportImage::cutOrigin(t, p);
    const int ox = static_cast<int>(o.x), oy = static_cast<int>(o.y);
    std::vector<eng::Colour32> out(static_cast<size_t>(p.w) * p.h);
    // Rows are copied whole and in the same vertical order as the target, so nothing is flipped or
    // resampled here.
    for (int y = 0; y < p.h; ++y)
        std::copy_n(target.begin() + static_cast<std::ptrdiff_t>(oy + y) * t.w + ox, p.w,
                    out.begin() + static_cast<std::ptrdiff_t>(y) * p.w);
    auto tex = eng::Texture::create(p.w, p.h, std::move(out));
    tex->apply();
    return tex;
}

}  // namespace

ExportImage::Size ExportImage::renderTargetSize(float manualHeight, int screenWidth, int screenHeight) {
    // The height drops its fraction, but the width is computed from the unrounded manualHeight. A
    // height of 768 on a 1920 x 1080 screen gives 1365.33, hence 1365 x 768. Without a usable
    // screen size the target is a square, which also avoids dividing by zero.
    const int h = static_cast<int>(manualHeight);
    if (screenWidth <= 0 || screenHeight <= 0) return {h, h};
    return {static_cast<int>(std::nearbyint(static_cast<double>(manualHeight) * screenWidth / screenHeight)), h};
}

eng::Vec2 ExportImage::cutOrigin(Size target, Size picture) {
    return {static_cast<float>((target.w - picture.w) / 2), static_cast<float>((target.h - picture.h) / 2)};
}

eng::Result<eng::TexturePtr> ExportImage::render(const eng::LiveryView& view, Size target, Size picture,
                                                 eng::Colour bg) {
    // Checked before the buffer is allocated, because a negative side converted to size_t would
    // ask for an enormous vector.
    if (target.w <= 0 || target.h <= 0) return eng::Error{"empty render target"};
    std::vector<eng::Colour32> px(static_cast<size_t>(target.w) * target.h, bg.to32());
    // The copy of the view at scale 1 and rotation 0: its 900 x 260 units are target pixels.
    const eng::TexturePtr composite = view.capture();
    // The capture is stretched to the fixed livery box whatever its own size, so the aircraft
    // keeps its scale in the target.
    drawCentred(px, target, *composite, eng::kLiveryWidth, eng::kLiveryHeight);
    return cut(px, target, picture);
}

// Draws in two passes: the text into a livery-sized box that clips it, then that box into the
// target. Going straight to the target would let tall text spill past the box and into a larger
// cut.
eng::Result<eng::TexturePtr> ExportImage::renderText(const std::string& text, const std::string& family, Size target,
                                                     Size picture) {
    if (target.w <= 0 || target.h <= 0) return eng::Error{"empty render target"};
    eng::FontLibrary fonts;
    eng::TextStyle style;
    style.family = family;
    style.pixelSize = 75;
    style.wrapWidth = eng::kLiveryWidth;
    style.align = eng::TextAlign::Center;
    auto printed = fonts.render(text, style);
    if (!printed) return eng::Error{printed.error()};
    std::vector<eng::Colour32> px(static_cast<size_t>(target.w) * target.h, eng::Colour32{0, 0, 0, 0});
    // The label's 900 x 260 box clips the text; the text sits in its middle.
    std::vector<eng::Colour32> box(static_cast<size_t>(eng::kLiveryWidth) * eng::kLiveryHeight, eng::Colour32{0, 0, 0, 0});
    const eng::Texture& t = **printed;
    // The text keeps its own size here. A text 300 rows high starts at row -20 of the 260-row box,
    // so 20 rows are lost at each end.
    drawCentred(box, {eng::kLiveryWidth, eng::kLiveryHeight}, t, t.width(), t.height());
    drawCentred(px, target, eng::Texture(eng::kLiveryWidth, eng::kLiveryHeight, std::move(box)), eng::kLiveryWidth,
                eng::kLiveryHeight);
    return cut(px, target, picture);
}

ExportImage::Size ExportImage::targetSize() const {
    const float manual = RootUI ? RootUI->manualHeight : 768.f;
    const eng::Vec2 s = runtime().screenSize();
    return renderTargetSize(manual, static_cast<int>(s.x), static_cast<int>(s.y));
}

ExportImage::Size ExportImage::pictureSize() const {
    // Both a missing view and a view without a template image fall through to the default size.
    if (AircraftHierarchyToCopy)
        if (const eng::Texture* t = AircraftHierarchyToCopy->templateImage()) return {t->width(), t->height()};
    return {eng::kLiveryWidth, eng::kLiveryHeight};
}

eng::Status ExportImage::savePreview() {
    eng::Debug::Log("savePrevew fnc");
    if (!AircraftHierarchyToCopy) return eng::Error{"no aircraft view to capture"};
    if (loadingPreview) loadingPreview->setActive(true);
    auto picture = render(*AircraftHierarchyToCopy, targetSize(), pictureSize(), background);
    // Hidden before the result is examined, so a failed render does not leave the loading sign
    // showing.
    if (loadingPreview) loadingPreview->setActive(false);
    if (!picture) {
        eng::Debug::LogWarning("preview: " + picture.error());
        return eng::Error{picture.error()};
    }
    // Reached only on success; after a failure the earlier picture stays in place and the hook is
    // not called.
    croppedTexture = *picture;
    if (setPreview) setPreview(croppedTexture);
    return {};
}

eng::Status ExportImage::saveTextures(const std::string& folder, const std::string& aircraftName) {
    // The aircraft name comes from the server: it must stay one file name inside the folder.
    if (aircraftName.empty() || aircraftName == "." || aircraftName == ".." ||
        aircraftName.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return eng::Error{"the aircraft name cannot name a preview file"};
    // The preview is rendered and handed to its hook before the disk is touched, so a later folder
    // or write error still leaves the new picture in croppedTexture.
    if (auto st = savePreview(); !st) return st;
    eng::Debug::Log("saveName : " + aircraftName);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return eng::Error{"cannot make " + folder + ": " + ec.message()};
    return eng::savePngFile(*croppedTexture, std::filesystem::path(folder) / (aircraftName + ".png"));
}

eng::Status ExportImage::createText(const std::string& textToCreate, float, void*) {
    // Counts as success, but the last picture is kept and the hook is not called.
    if (textToCreate.empty()) return {};
    auto picture = renderText(textToCreate, fontFamily, targetSize(), pictureSize());
    if (!picture) return eng::Error{picture.error()};
    croppedTexture = *picture;
    if (createCustomText) createCustomText(croppedTexture);
    return {};
}
