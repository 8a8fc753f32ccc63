/*
 * Expands numbered placeholders for Debug::Format in one pass from left to right, so braces inside
 * an argument's text are copied and not expanded again.
 */
#include "Debug.h"

#include <cctype>

std::string Debug::substitute(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c == '{') {
            size_t close = format.find('}', i);
            if (close != std::string::npos && close > i + 1) {
                std::string index = format.substr(i + 1, close - i - 1);
                bool digits = true;
                for (char d : index) digits = digits && std::isdigit(static_cast<unsigned char>(d));
                // Fewer than four digits keeps stoul in range. An index past the arguments yields
                // nothing, while {name} stays as written.
                if (digits && index.size() < 4) {
                    size_t n = std::stoul(index);
                    if (n < args.size()) out += args[n];
                    i = close;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}
