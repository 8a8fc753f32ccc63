#pragma once
// A one-line text input: pressing it gives it the keyboard focus; typed text (the platform's
// text-input events, UTF-8) is appended, Backspace removes the last character, Return or Escape
// (or a press elsewhere) ends the entry. The label shows the value, or the placeholder term
// when the value is empty.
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
    // Sets the value (as typed text would) and fires onChange when it differs.
    void setValue(const std::string& v);
    bool focused() const;
    void focus();
    void blur();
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
    std::string value_;
    int textListener_ = 0, keyListener_ = 0;
    static InputField* focused_;
};

// Drops the last UTF-8 code point of a text.
void popCodePoint(std::string& text);
// Number of UTF-8 code points.
size_t codePointCount(const std::string& text);

}  // namespace eng
