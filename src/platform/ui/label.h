#pragma once
// Text widgets. The text is rasterised at the UI scale (crisp on any window) and the texture is
// kept until the text, size, font, wrap width or scale change.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/localisation.h"
#include "platform/text.h"
#include "widget.h"

namespace eng {

enum class LabelOverflow {
    ResizeFreely,  // the widget's size follows the printed text
    Shrink,        // the size stays; the text wraps at size.x and shrinks until it fits
};

class Label : public Widget {
public:
    std::string text;
    // A localisation term; when set, `text` is its translation, renewed on language changes.
    std::string term;
    std::string font;  // family; empty: the FontLibrary's default
    float fontSize = 18;  // UI units
    TextAlign alignment = TextAlign::Center;
    float maxWidth = 0;   // UI units; > 0 wraps words at this width
    LabelOverflow overflow = LabelOverflow::ResizeFreely;
    // Shrink only: false keeps the text on one line (a button's), smaller until it fits.
    bool wrap = true;
    float lineSpacing = 1;

    // Sets plain text (forgets the term).
    void setText(std::string newText);
    // Shows a term's translation now and after every language change.
    void setTerm(std::string newTerm);
    // Shows a text made of terms (and anything else) by `compose`, made again after every
    // language change.
    void setComposed(std::function<std::string(const Localisation&)> compose);
    // Re-reads `term` from the localisation service, or composes the text again (nothing when
    // neither is set).
    void localize();

    // Size of the printed text in UI units (rasterising first when out of date).
    Vec2 printedSize();
    // The current text texture (rebuilt when out of date); null for empty text.
    TexturePtr texture();
    // The font size in use after shrinking.
    float effectiveFontSize();

    void collect(DrawList& out, float parentAlpha) override;
    // Printed text can overflow the rect, and collecting is what brings the text up to date.
    std::optional<Rect> localBounds() const override { return std::nullopt; }
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void rebuildIfNeeded();
    float uiScale() const;
    void subscribe();
    void unsubscribe();

    struct Key {
        std::string text, font, term;
        float fontSize = 0, maxWidth = 0, lineSpacing = 0, scale = 0;
        bool wrap = true;
        Vec2 size{};
        TextAlign alignment = TextAlign::Center;
        LabelOverflow overflow = LabelOverflow::ResizeFreely;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> built_;
    TexturePtr texture_;
    Vec2 printed_{};
    float usedFontSize_ = 0;
    std::string localizedTerm_;
    std::function<std::string(const Localisation&)> compose_;
    int listenerId_ = 0;
    std::weak_ptr<Localisation> listenedTo_;  // where the language listener was added
};

}  // namespace eng
