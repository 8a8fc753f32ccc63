#pragma once
// Small text helpers shared by the platform layer.
#include <string>
#include <string_view>

namespace eng {

// `s` without leading and trailing blanks (space, tab, CR, LF, VT, FF).
inline std::string trim(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\v\f";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return "";
    return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

// The value of one hexadecimal digit, or -1.
inline int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace eng
