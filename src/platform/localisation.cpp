/*
 * Merges JSON term tables into one map keyed by term and then language, and looks texts up in it
 * for the current language. Loading passes each text through addTerm, and both addTerm and
 * setLanguage normalise language names through codeFor, so "French" and "fr" meet at one key.
 * Changing the language runs the listeners, but loading or adding terms does not; after a late
 * load, localizeAll must be called to refresh them.
 */
#include "localisation.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "files.h"
#include "strings.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    // std::tolower is undefined for negative values, which bytes of UTF-8 letters can be where
    // char is signed; hence the unsigned cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

Status Localisation::loadFile(const fs::path& file) {
    auto text = readTextFile(file);
    if (!text) return Error{text.error()};
    // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded()) return Error{file.string() + " is not valid JSON"};
    if (!doc.is_object()) return Error{file.string() + " does not hold a JSON object"};
    // A term may be named "", so whether one was bad is kept apart from its name.
    std::optional<std::string> bad;
    for (auto& [term, texts] : doc.items()) {
        if (!texts.is_object()) {
            if (!bad) bad = term;
            continue;
        }
        for (auto& [lang, value] : texts.items()) {
            if (value.is_string()) addTerm(term, lang, value.get<std::string>());
            else if (!bad) bad = term + "/" + lang;
        }
    }
    // The good entries stay loaded; the first bad one is named.
    if (bad) return Error{file.string() + ": \"" + *bad + "\" is not a text"};
    return {};
}

Status Localisation::loadDirectory(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> files;
    // The error_code forms end the loop on failure instead of throwing; the check after it then
    // returns before any file is loaded.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json" && it->is_regular_file()) files.push_back(it->path());
    }
    if (ec) return Error{"cannot read localisation folder " + dir.string() + ": " + ec.message()};
    // Directory order is unspecified. Sorting makes merging repeatable: where two files give the
    // same term and language, the later name wins.
    std::sort(files.begin(), files.end());
    Status first;
    for (const auto& f : files) {
        auto s = loadFile(f);
        // Later files still load after a failure; only the first error is returned.
        if (!s && first) first = s;
    }
    return first;
}

void Localisation::addTerm(const std::string& term, const std::string& language, const std::string& text) {
    std::string code = codeFor(language);
    // An unrecognised language keeps its own spelling as key, so "de" is stored though setLanguage
    // cannot select it.
    terms_[term][code.empty() ? language : code] = text;
}

void Localisation::setLanguage(const std::string& code) {
    std::string c = codeFor(code);
    language_ = c.empty() ? "en" : c;
    localizeAll();
}

bool Localisation::hasLanguage(const std::string& languageOrCode) const {
    return !codeFor(languageOrCode).empty();
}

std::string Localisation::codeFor(const std::string& languageOrLocale) {
    std::string s = lower(trim(languageOrLocale));
    if (s == "english" || s == "anglais" || s == "inglés" || s == "ingles") return "en";
    if (s == "french" || s == "français" || s == "francais" || s == "francés" || s == "frances") return "fr";
    if (s == "spanish" || s == "español" || s == "espanol" || s == "espagnol") return "es";
    // A locale: language, then optionally "_" or "-" and a region, ".codeset", "@modifier".
    std::string lang = s.substr(0, s.find_first_of("_-.@"));
    if (lang == "en" || lang == "fr" || lang == "es") return lang;
    return "";
}

std::string Localisation::nameFor(const std::string& code) {
    std::string c = codeFor(code);
    if (c == "fr") return "French";
    if (c == "es") return "Spanish";
    if (c == "en") return "English";
    return "";
}

std::string Localisation::get(const std::string& term) const {
    auto it = terms_.find(term);
    if (it == terms_.end()) return term;
    auto t = it->second.find(language_);
    if (t == it->second.end() || t->second.empty()) return term;
    return t->second;
}

std::string Localisation::get(const std::string& term, const std::string& value) const {
    std::string text = get(term);
    // Only the first "{0}" is replaced, and one inside `value` stays as typed.
    if (const auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
    return text;
}

bool Localisation::hasTerm(const std::string& term) const { return terms_.count(term) != 0; }

int Localisation::addListener(std::function<void()> fn) {
    // Ids only count up, so a removed listener's id is not handed out again.
    int id = nextId_++;
    listeners_.emplace(id, std::move(fn));
    return id;
}

void Localisation::removeListener(int id) {
    listeners_.erase(id);
}

void Localisation::localizeAll() {
    // A label may remove itself or others (or add new ones) while being re-localised: walk a
    // snapshot of ids and skip any that are gone by the time their turn comes.
    std::vector<int> ids;
    ids.reserve(listeners_.size());
    for (const auto& l : listeners_) ids.push_back(l.first);
    for (int id : ids) {
        auto it = listeners_.find(id);
        if (it == listeners_.end()) continue;
        // Called through a copy, since a listener that removes itself would otherwise destroy the
        // function while it runs.
        auto fn = it->second;
        if (fn) fn();
    }
}

}  // namespace eng
