#pragma once
// The system clipboard's text. The SDL back end implements it; headless runs have none.
#include <string>

namespace eng {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::string text() = 0;  // "" when empty or not text
    virtual void setText(const std::string& text) = 0;
};

}  // namespace eng
