/*
 * Edits a line of UTF-8 text from the camera's text and key events. Each field listens, but acts
 * only when focused() holds, which needs the shared focused_ pointer and, where there is a camera,
 * its selected object to name the field. Typing and deleting build a new string and pass it to
 * edit(), which moves the caret, redraws and then fires onChange. show() turns the value, caret
 * and selection into label text and a highlight node.
 */
#include "input_field.h"

#include <algorithm>

#include "platform/runtime.h"

namespace eng {

// One pointer for all fields, so focusing one takes the focus from another.
InputField* InputField::focused_ = nullptr;

// Bytes of the form 10xxxxxx continue a character, so they are removed until a byte of another
// form has gone too. For C3 A9 both bytes go; an empty text stays empty.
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
    // The listeners capture this, so their ids are kept for onDestroy() to remove them before the
    // field is gone.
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
    if (!focused()) {  // a kept value comes selected, so typing replaces it
        selected_ = true;
        caret_ = value_.size();
    }
    // Set before show(), which reads focused_ to decide on the caret and the highlight.
    focused_ = this;
    if (auto* cam = UICamera::get(runtime())) cam->selectedObject = node();
    show();
}

void InputField::selectAll() {
    selected_ = true;
    caret_ = value_.size();
    show();
}

void InputField::blur() {
    selected_ = false;
    if (focused_ != this) return;
    focused_ = nullptr;
    // The selection is released only if it is still this node; after a press elsewhere it already
    // belongs to another object.
    if (auto* cam = UICamera::get(runtime()); cam && cam->selectedObject == node()) cam->selectedObject = nullptr;
    show();
}

void InputField::handlePress(bool pressed) {
    if (!pressed) return;
    // A press inside the focused field drops the selection; the caret goes to the end.
    if (focused()) {
        selected_ = false;
        caret_ = value_.size();
        show();
    } else {
        focus();
    }
}

void InputField::setValue(const std::string& v) {
    // An equal value returns before the event, so an onChange handler that sets the same value
    // again does not loop.
    if (v == value_) return;
    value_ = v;
    caret_ = value_.size();
    show();
    onChange.invoke(value_);
}

// Replaces the value, the caret landing at `caret` (a code point boundary of `v`).
void InputField::edit(std::string v, size_t caret) {
    selected_ = false;
    // Compared before the move, which leaves v without its text. An edit that changes nothing,
    // such as Backspace at the start, still drops the selection but fires no onChange.
    const bool changed = v != value_;
    value_ = std::move(v);
    caret_ = std::min(caret, value_.size());
    show();
    if (changed) onChange.invoke(value_);
}

namespace {
// Byte offset just past the character at i, or the end of the text. In the bytes 61 C3 A9, offset
// 1 leads to 3, and previousCodePoint() leads from 3 back to 1.
size_t nextCodePoint(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}
size_t previousCodePoint(const std::string& s, size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}
}  // namespace

void InputField::type(const std::string& text) {
    const bool replace = allSelected();
    std::string before = replace ? std::string() : value_.substr(0, caret_);
    const std::string after = replace ? std::string() : value_.substr(caret_);
    // Selected text is left out of the count because it is about to be replaced, so a field at its
    // limit can still be typed over.
    size_t count = codePointCount(before) + codePointCount(after);
    const size_t typedFrom = before.size();
    for (size_t i = 0; i < text.size();) {
        // One code point at a time, so the limit never splits a character; control bytes are dropped.
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 110xxxxx starts 2 bytes, 1110xxxx 3 and 11110xxx 4. C3
        // >> 5 is 6, hence 2.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A character cut off at the end of the input is not inserted.
        if (i + len > text.size()) break;
        if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
        if (c >= 0x20 && c != 0x7F) {
            before.append(text, i, len);
            ++count;
        }
        i += len;
    }
    if (before.size() == typedFrom) return;  // nothing printable: the value and selection stay
    const size_t caret = before.size();
    edit(before + after, caret);
}

void InputField::key(const std::string& name) {
    auto* cam = UICamera::get(runtime());
    const bool ctrl = cam && (cam->isKeyHeld("Left Ctrl") || cam->isKeyHeld("Right Ctrl"));
    const bool all = allSelected();
    // A full selection is handled first, because the branches below remove just one character at
    // the caret.
    if ((name == "Backspace" || name == "Delete") && all) {
        edit({}, 0);
    } else if (name == "Backspace") {
        // With the caret at 0, from is 0 as well, and the two parts join to the unchanged value.
        const size_t from = previousCodePoint(value_, caret_);
        edit(value_.substr(0, from) + value_.substr(caret_), from);
    } else if (name == "Delete") {
        edit(value_.substr(0, caret_) + value_.substr(nextCodePoint(value_, caret_)), caret_);
    } else if (ctrl && (name == "A" || name == "a")) {
        selectAll();
    } else if (name == "Left" || name == "Right" || name == "Home" || name == "End" || name == "Up" ||
               name == "Down") {
        // With a selection, Left and Home go to its start and Right and End to its end.
        if (name == "Home" || (name == "Left" && all)) caret_ = 0;
        else if (name == "End" || (name == "Right" && all)) caret_ = value_.size();
        else if (name == "Left") caret_ = previousCodePoint(value_, caret_);
        else if (name == "Right") caret_ = nextCodePoint(value_, caret_);
        // Up and Down reach this point without moving the caret; they only drop the selection.
        selected_ = false;
        show();
    } else if (name == "Return" || name == "Keypad Enter") {
        // Submitted before blur(), so handlers run while the field still holds the focus.
        onSubmit.invoke(value_);
        blur();
    } else if (name == "Escape") {
        blur();
    }
}

void InputField::show() {
    if (!label) return;
    const bool selected = selected_ && focused_ == this && !value_.empty();
    if (value_.empty() && !placeholderTerm.empty() && focused_ != this) {
        label->setTerm(placeholderTerm);
        label->colour = placeholderColour;
    } else {
        // Selected text shows on its highlight, without the caret.
        std::string shown = value_;
        // The caret bar goes into the copy, never into value_: "ab" with the caret at 1 shows as
        // "a|b".
        if (focused_ == this && !selected) shown.insert(std::min(caret_, shown.size()), "|");
        label->setText(shown);
        label->colour = textColour;
    }
    // Comes after the label has its new text, since the highlight is sized from the printed text.
    showSelection(selected);
}

// The highlight behind the selected text: a child of the label, one step under it.
void InputField::showSelection(bool on) {
    Node* n = label->node()->find("Selection");
    if (!on) {
        if (n) n->setActive(false);
        return;
    }
    // Made on first use, then only switched on and off. The depth, pivot and size below are set at
    // each showing because the label may have changed.
    if (!n) {
        n = label->node()->addChild("Selection");
        auto* w = n->addComponent<Widget>();
        w->fill = true;
        w->colour = Colour{0.62f, 0.78f, 0.98f, 1};
    }
    n->setActive(true);
    auto* w = n->getComponent<Widget>();
    w->depth = label->depth - 1;
    w->pivot = label->pivot;
    w->size = label->printedSize() + Vec2{4, 2};
}

}  // namespace eng
