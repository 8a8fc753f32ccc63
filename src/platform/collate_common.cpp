// The part of text comparison and case mapping that is the same on every platform.
#include "platform/collate.h"
#include "platform/collate_detail.h"

namespace eng {

const Collator& collatorFor(const std::string& language) {
    static std::unique_ptr<Collator> cached;
    if (!cached || cached->language() != language) cached = std::make_unique<Collator>(language);
    return *cached;
}

namespace {

// ASCII text takes the short way; the rest the platform's full mapping.
std::string changeCase(std::string_view text, const std::string& language, bool upper) {
    for (unsigned char c : text)
        if (c >= 0x80) return collate_detail::changeCaseUnicode(text, language, upper);
    std::string out(text);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string toLowerCase(std::string_view text, const std::string& language) { return changeCase(text, language, false); }
std::string toUpperCase(std::string_view text, const std::string& language) { return changeCase(text, language, true); }

}  // namespace eng
