#pragma once
// Culture-aware text comparison (ICU collator) in a given language: accents and letter case
// count, in the order the language sorts them.
#include <memory>
#include <string>
#include <string_view>

namespace eng {

class Collator {
public:
    // `language`: "en", "fr", "es" or any ICU locale name; an unknown one sorts as the root locale.
    explicit Collator(const std::string& language);
    ~Collator();
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    const std::string& language() const { return language_; }
    // Negative when a sorts before b, 0 when equal, positive after.
    int compare(std::string_view a, std::string_view b) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string language_;
};

// A collator for the language, kept while the language stays the same (main thread only).
const Collator& collatorFor(const std::string& language);

}  // namespace eng

namespace eng {
// Lower-cased text (full Unicode case mapping in the language's rules).
std::string toLowerCase(std::string_view text, const std::string& language = "");
std::string toUpperCase(std::string_view text, const std::string& language = "");
}  // namespace eng
