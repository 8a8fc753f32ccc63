#pragma once
// A one-line text input: pressing it gives it the keyboard focus; typed text (the platform's
// text-input events, UTF-8) goes in at the caret, which Left, Right, Home and End move; Backspace
// and Delete remove the character before or after it; Return or Escape (or a press elsewhere)
// ends the entry. The label shows the value, or the placeholder term when the value is empty.
// Gaining the focus selects the whole value, as desktop fields do: typing then replaces it and
// Backspace or Delete clears it. Ctrl+A selects all again; the caret keys and a press in the
// focused field drop the selection.
#include <string>

#include "camera.h"
#include "label.h"
#include "platform/event.h"

namespace eng {

class InputField : public Component, public PointerHandler {
public:
    Label* label = nullptr;         // shows the value (or the placeholder)
    std::string placeholderTerm;    // localisation term shown while empty
    int characterLimit = 64;        // in characters (code points); 0: no limit
    Colour textColour = Colour::black();
    Colour placeholderColour{0.5f, 0.5f, 0.5f, 1};

    Event<const std::string&> onChange;  // after every change of the value
    Event<const std::string&> onSubmit;  // Return

    const std::string& value() const { return value_; }
    // Sets the value (as typed text would) and fires onChange when it differs; the caret goes to its end.
    void setValue(const std::string& v);
    bool focused() const;
    void focus();
    void blur();
    // The whole value is selected (only while focused and not empty).
    bool allSelected() const { return selected_ && focused() && !value_.empty(); }
    void selectAll();
    size_t caret() const { return caret_; }
    // Whether some input field of the runtime has the focus (keyboard shortcuts stand aside).
    static bool anyFocused(Runtime& rt);

    void awake() override;
    void start() override { show(); }
    void onDestroy() override;
    void onDisable() override { blur(); }
    void handlePress(bool pressed) override;

private:
    void type(const std::string& text);
    void key(const std::string& name);
    void show();
    void showSelection(bool on);
    void edit(std::string v, size_t caret);
    std::string value_;
    size_t caret_ = 0;  // byte offset, on a code point boundary
    bool selected_ = false;
    int textListener_ = 0, keyListener_ = 0;
    static InputField* focused_;
};

// Drops the last UTF-8 code point of a text.
void popCodePoint(std::string& text);
// Number of UTF-8 code points.
size_t codePointCount(const std::string& text);

}  // namespace eng
