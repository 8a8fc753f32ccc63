#include "input_field.h"

#include "platform/runtime.h"

namespace eng {

InputField* InputField::focused_ = nullptr;

void popCodePoint(std::string& text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80) break;  // stop after the lead byte
    }
}

size_t codePointCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void InputField::awake() {
    auto& cam = UICamera::ensure(runtime());
    textListener_ = static_cast<int>(cam.onText.add([this](const std::string& t) {
        if (focused()) type(t);
    }));
    keyListener_ = static_cast<int>(cam.onKey.add([this](const std::string& k) {
        if (focused()) key(k);
    }));
    show();
}

void InputField::onDestroy() {
    if (focused_ == this) focused_ = nullptr;
    if (auto* cam = UICamera::get(runtime())) {
        cam->onText.remove(static_cast<EventId>(textListener_));
        cam->onKey.remove(static_cast<EventId>(keyListener_));
    }
}

bool InputField::focused() const {
    if (focused_ != this) return false;
    // A press on something else takes the focus away.
    auto* cam = UICamera::get(runtime());
    return !cam || cam->selectedObject == node();
}

bool InputField::anyFocused(Runtime& rt) {
    return focused_ && &focused_->runtime() == &rt && focused_->focused();
}

void InputField::focus() {
    focused_ = this;
    if (auto* cam = UICamera::get(runtime())) cam->selectedObject = node();
    show();
}

void InputField::blur() {
    if (focused_ != this) return;
    focused_ = nullptr;
    if (auto* cam = UICamera::get(runtime()); cam && cam->selectedObject == node()) cam->selectedObject = nullptr;
    show();
}

void InputField::handlePress(bool pressed) {
    if (pressed) focus();
}

void InputField::setValue(const std::string& v) {
    if (v == value_) return;
    value_ = v;
    show();
    onChange.invoke(value_);
}

void InputField::type(const std::string& text) {
    std::string next = value_;
    for (size_t i = 0; i < text.size();) {
        // One code point at a time, so the limit never splits a character; control bytes are dropped.
        const auto c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > text.size()) break;
        if (characterLimit > 0 && codePointCount(next) >= static_cast<size_t>(characterLimit)) break;
        if (c >= 0x20 && c != 0x7F) next.append(text, i, len);
        i += len;
    }
    setValue(next);
}

void InputField::key(const std::string& name) {
    if (name == "Backspace") {
        std::string next = value_;
        popCodePoint(next);
        setValue(next);
    } else if (name == "Return" || name == "Keypad Enter") {
        onSubmit.invoke(value_);
        blur();
    } else if (name == "Escape") {
        blur();
    }
}

void InputField::show() {
    if (!label) return;
    if (value_.empty() && !placeholderTerm.empty() && focused_ != this) {
        label->setTerm(placeholderTerm);
        label->colour = placeholderColour;
    } else {
        label->setText(value_ + (focused_ == this ? "|" : ""));
        label->colour = textColour;
    }
}

}  // namespace eng
