#pragma once
// Terms tables with English, French and Spanish text: every assets/localisation/*.json holds
// { "Feedbacks/CreateLayer": { "en": "...", "fr": "...", "es": "..." }, ... }; files are merged.
// An unknown term, or one without text in the current language, shows the term itself.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "result.h"

namespace eng {

class Localisation {
public:
    Localisation() = default;
    Status loadFile(const std::filesystem::path& file);
    Status loadDirectory(const std::filesystem::path& dir);  // every *.json, in name order
    void addTerm(const std::string& term, const std::string& language, const std::string& text);

    // "en", "fr", "es" (or a name or locale codeFor understands); anything else falls back to
    // "en". Re-localises every listener.
    void setLanguage(const std::string& code);
    // Whether `languageOrCode` ("French", "fr", "fr_FR.UTF-8") is one of languages().
    bool hasLanguage(const std::string& languageOrCode) const;
    const std::string& language() const { return language_; }
    std::vector<std::string> languages() const { return {"en", "fr", "es"}; }
    // Maps "French", "fr_FR.UTF-8", "fr-CA", "es" ... to a supported code, or "" when none.
    static std::string codeFor(const std::string& languageOrLocale);
    // "en" -> "English", "fr" -> "French", "es" -> "Spanish"; "" for others.
    static std::string nameFor(const std::string& code);

    std::string get(const std::string& term) const;
    // The term's text with its "{0}" replaced by `value` (a name, a typed search).
    std::string get(const std::string& term, const std::string& value) const;
    bool hasTerm(const std::string& term) const;

    // Labels subscribe to be re-localised when the language changes.
    int addListener(std::function<void()> fn);
    void removeListener(int id);
    void localizeAll();

private:
    std::map<std::string, std::map<std::string, std::string>> terms_;
    std::string language_ = "en";
    // By id, which is also the order of adding: thousands of labels come and go as cards are
    // shown and hidden, so removal must not walk them all.
    std::map<int, std::function<void()>> listeners_;
    int nextId_ = 1;
};

}  // namespace eng
