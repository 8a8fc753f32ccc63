/*
 * Turns a label's text into a texture and draws it as one quad inside the widget's rect. The text
 * comes from one of three sources, plain, a term or a composing function, and the setters drop the
 * other sources so that localize() cannot bring an old one back. While enabled, the label listens
 * for language changes, which only renew the text. The texture is made lazily: collect() and the
 * size and texture getters first call rebuildIfNeeded(), which compares the current inputs with
 * those of the last build.
 */
#include "label.h"

#include <cmath>
#include <vector>

#include "platform/debug.h"
#include "platform/runtime.h"
#include "root.h"

namespace eng {

void Label::setText(std::string newText) {
    term.clear();
    localizedTerm_.clear();
    compose_ = nullptr;
    text = std::move(newText);
}

void Label::setTerm(std::string newTerm) {
    // localize() tries the composer before the term, so one left here would hide the new term.
    compose_ = nullptr;
    term = std::move(newTerm);
    localize();
}

void Label::setComposed(std::function<std::string(const Localisation&)> compose) {
    term.clear();
    localizedTerm_.clear();
    compose_ = std::move(compose);
    localize();
}

void Label::localize() {
    // Without a node there is no runtime to ask; onEnable() localizes again later.
    if (!node()) return;
    if (compose_) {
        static const Localisation none;
        auto loc = runtime().platform().shared<Localisation>();
        text = compose_(loc ? *loc : none);
        return;
    }
    if (term.empty()) return;
    auto loc = runtime().platform().shared<Localisation>();
    text = loc ? loc->get(term) : term;
    // Noted even when no service was found and the term itself is shown, so rebuildIfNeeded() does
    // not repeat the lookup at each call.
    localizedTerm_ = term;
}

void Label::subscribe() {
    auto loc = runtime().platform().shared<Localisation>();
    if (!loc) return;
    listenerId_ = loc->addListener([this] { localize(); });
    listenedTo_ = loc;
}

void Label::unsubscribe() {
    // The service is held weakly and may be gone by now, in which case there is nothing to remove.
    // Resetting both fields lets onDisable() and onDestroy() each call this.
    if (auto loc = listenedTo_.lock(); loc && listenerId_) loc->removeListener(listenerId_);
    listenerId_ = 0;
    listenedTo_.reset();
}

void Label::onEnable() {
    subscribe();
    localize();  // the language may have changed while this label was off
}

void Label::onDisable() { unsubscribe(); }
void Label::onDestroy() { unsubscribe(); }

float Label::uiScale() const {
    const UIRoot* root = UIRoot::of(node());
    return root ? root->scale() : 1.f;
}

void Label::rebuildIfNeeded() {
    // Catches a term assigned straight to the public field, without setTerm().
    if (!term.empty() && term != localizedTerm_) localize();
    const float scale = uiScale();
    // The size counts as an input only for Shrink; for ResizeFreely it is a result of the build.
    Key k{text, font, term, fontSize, maxWidth, lineSpacing, scale, wrap,
          overflow == LabelOverflow::Shrink ? size : Vec2{}, alignment, overflow};
    if (built_ && *built_ == k) return;
    // Stored before rendering, so a text that fails to render is not tried again until one of its
    // inputs changes.
    built_ = k;
    usedFontSize_ = fontSize;
    if (text.empty()) {
        texture_.reset();
        printed_ = {};
        if (overflow == LabelOverflow::ResizeFreely) size = {0, 0};
        return;
    }
    auto& fonts = FontLibrary::ensure(runtime());
    TextStyle style;
    style.family = font;
    style.pixelSize = fontSize * scale;
    style.wrapWidth = maxWidth > 0 ? maxWidth * scale : 0;
    style.align = alignment;
    style.lineSpacing = lineSpacing;
    if (overflow == LabelOverflow::Shrink && size.x > 0 && size.y > 0) {
        const float boxW = size.x * scale, boxH = size.y * scale;
        style.wrapWidth = !wrap ? 0 : style.wrapWidth > 0 ? std::min(style.wrapWidth, boxW) : boxW;
        // Smaller until it fits; a word that fits no line at any size gives up at 4 px.
        std::vector<std::string> words;
        {
            std::string w;
            for (char c : text) {
                if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                    if (!w.empty()) words.push_back(std::move(w));
                    // A moved-from string has an unspecified value, so it is emptied before the
                    // next word.
                    w.clear();
                } else {
                    w.push_back(c);
                }
            }
            if (!w.empty()) words.push_back(std::move(w));
        }
        // Each step takes 8% off, so 24 px goes to 22.08, then 20.31. The whole layout must fit
        // the box, and so must each word measured without wrapping.
        for (int i = 0; i < 40 && style.pixelSize > 4; ++i) {
            auto l = fonts.layout(text, style);
            if (!l) break;
            bool fits = l->height <= boxH && l->width <= boxW;
            TextStyle one = style;
            one.wrapWidth = 0;
            for (size_t j = 0; fits && j < words.size(); ++j) {
                auto m = fonts.measure(words[j], one);
                fits = m && m->x <= boxW;
            }
            if (fits) break;
            style.pixelSize = std::max(4.f, style.pixelSize * 0.92f);
        }
        // Back from pixels to UI units, for effectiveFontSize().
        usedFontSize_ = style.pixelSize / scale;
    }
    auto tex = fonts.render(text, style);
    if (!tex) {
        Debug::LogWarning("label \"" + node()->name + "\": " + tex.error());
        texture_.reset();
        printed_ = {};
        return;
    }
    texture_ = *tex;
    texture_->filter = FilterMode::Bilinear;
    // The texture is in pixels: 300 px at scale 1.5 print 200 units wide.
    printed_ = {texture_->width() / scale, texture_->height() / scale};
    if (overflow == LabelOverflow::ResizeFreely) size = printed_;
    built_->size = overflow == LabelOverflow::Shrink ? size : Vec2{};
}

Vec2 Label::printedSize() {
    rebuildIfNeeded();
    return printed_;
}

TexturePtr Label::texture() {
    rebuildIfNeeded();
    return texture_;
}

float Label::effectiveFontSize() {
    rebuildIfNeeded();
    return usedFontSize_;
}

void Label::collect(DrawList& out, float parentAlpha) {
    rebuildIfNeeded();
    if (fill) Widget::collect(out, parentAlpha);
    if (!texture_) return;
    const Rect r = localRect();
    Rect q{r.x, r.y + (r.h - printed_.y) * 0.5f, printed_.x, printed_.y};
    if (alignment == TextAlign::Center) q.x = r.x + (r.w - printed_.x) * 0.5f;
    else if (alignment == TextAlign::Right) q.x = r.x + r.w - printed_.x;
    // Unrotated, unscaled text lands on whole screen pixels so it stays crisp.
    const Affine2 m = node()->worldMatrix();
    if (const UIRoot* root = UIRoot::of(node());
        root && m.b == 0 && m.c == 0 && std::abs(m.a - 1) < 1e-4f && std::abs(m.d - 1) < 1e-4f) {
        const Vec2 px = root->worldToScreen(m.point({q.x, q.y}));
        const float s = root->scale();
        // The shift is found in pixels and applied in units: at scale 1.5, a corner at pixel 100.4
        // moves by -0.4 / 1.5, about -0.27 units, to reach pixel 100.
        q.x += (std::nearbyint(px.x) - px.x) / s;
        q.y += (std::nearbyint(px.y) - px.y) / s;
    }
    addQuad(out, q, {0, 0, 1, 1}, texture_, parentAlpha);
}

}  // namespace eng
