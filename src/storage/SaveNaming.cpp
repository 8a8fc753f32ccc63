/*
 * Turns a typed livery name into one fit for a folder, compares names with the server's templates
 * and starts a local save. Cleaning runs a PCRE2 substitution, with a hand-written loop as
 * fallback for when the expression or the substitution fails. saveToLocalFolder ties the steps
 * together: it cleans the name, adds the local suffix, lists the folder and hands the layers to
 * writeLivery. The cleaned name without the suffix becomes the upload name.
 */
#include "storage/SaveNaming.h"

// Must come before pcre2.h: it maps the generic names to the 8-bit functions, which work on the
// bytes of a std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/debug.h"
#include "platform/ui/input_field.h"
#include "storage/SaveHandler.h"

namespace {

// Anything but ASCII letters, digits, "_", "-" and blanks; and an s right after an apostrophe
// or a double quote (so "Bob's" loses the whole possessive).
constexpr const char* kPattern = R"([^a-zA-Z0-9_\- ]|(?<=['"])s)";

struct Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

// Compiled on the first call and kept until the program ends, so callers must not free it. Null
// when compilation failed.
const pcre2_code* compiled() {
    static const Code c = [] {
        int err = 0;
        PCRE2_SIZE at = 0;
        Code out;
        // Caseless makes the apostrophe rule take "S" as well as "s". With invalid UTF allowed,
        // malformed bytes do not stop the substitution; they are passed over, and the ASCII filter
        // at the end of RemoveSpecialCharacters drops them.
        out.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                                 PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &at, nullptr);
        return out;
    }();
    return c.code;
}

// Without the expression (it cannot fail to compile, but a name must never pass uncleaned) the
// same rule by hand.
std::string cleanByHand(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        // Looks at the input, not at the output, because the apostrophe itself has already been
        // dropped: "Bob's" gives "Bob".
        if ((c == 's' || c == 'S') && i > 0 && (in[i - 1] == '\'' || in[i - 1] == '"')) continue;
        // Bytes of 0x80 and above fall in none of these ranges, so a multi-byte character
        // disappears whole.
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == ' ';
        if (kept) out.push_back(static_cast<char>(c));
    }
    return out;
}

}  // namespace

std::string SaveHandler::RemoveSpecialCharacters(const std::string& input) {
    const pcre2_code* re = compiled();
    if (!re) return cleanByHand(input);
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(re, nullptr), &pcre2_match_data_free);
    // One more than the input for the closing zero, enough because the replacement is empty and
    // the text can only shrink. On success outLen becomes the length without that zero: for
    // "Bob's" it goes from 6 to 3.
    PCRE2_SIZE outLen = input.size() + 1;
    std::string out(outLen, '\0');
    const int rc = pcre2_substitute(re, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), 0,
                                    PCRE2_SUBSTITUTE_GLOBAL, md.get(), nullptr, reinterpret_cast<PCRE2_SPTR>(""), 0,
                                    reinterpret_cast<PCRE2_UCHAR*>(out.data()), &outLen);
    // Only a negative result is an error; 0 means nothing matched and the output is the input
    // unchanged.
    if (rc < 0) return cleanByHand(input);
    out.resize(outLen);
    // Caseless matching keeps characters whose case folds to an ASCII letter (the Kelvin sign is
    // a "k"); only ASCII may stay.
    std::erase_if(out, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return out;
}

namespace storage {

std::string cleanLiveryName(const std::string& typed) {
    std::string cleaned = SaveHandler::RemoveSpecialCharacters(typed);
    return cleaned.empty() ? std::string(kUntitled) : cleaned;
}

// withoutLocalSuffix spells the same suffix and skips its 6 characters, so the two must change
// together.
std::string localFolderName(const std::string& cleaned) { return cleaned + "_local"; }

std::string withoutLocalSuffix(std::string folderName) {
    std::string out;
    // Copies the stretches between matches: "Red_local_local" matches at 3 and 9, and only "Red"
    // is left.
    std::size_t from = 0;
    for (std::size_t at; (at = folderName.find("_local", from)) != std::string::npos; from = at + 6)
        out.append(folderName, from, at - from);
    out.append(folderName, from);
    return out;
}

// Without an underscore find returns npos, which substr takes as the whole string.
std::string templateBaseName(const std::string& templateName) { return templateName.substr(0, templateName.find('_')); }

// The result points into the given vector, so it holds only while that vector lives and is not
// changed. The comparison is exact, including case.
const TemplateRef* matchTemplate(const std::vector<TemplateRef>& templates, const std::string& name, bool last) {
    const TemplateRef* found = nullptr;
    for (const auto& t : templates) {
        if (templateBaseName(t.name) != name) continue;
        found = &t;
        // With `last` set the loop runs on and later matches replace earlier ones: of ids 4 and 9
        // under one name, it returns 9 instead of 4.
        if (!last) break;
    }
    return found;
}

}  // namespace storage

// ---- the save flow's side of the store ----

void SaveHandler::setLiveryUploadName(const std::string& name) {
    // Stored even without an input field, as UploadFinalImage takes the name from here.
    uploadLiveryName = name;
    if (uploadLiveryInput) uploadLiveryInput->setValue(name);
}

eng::Status SaveHandler::saveToLocalFolder(const std::string& saveName,
                                           const std::vector<PainterCodeBase::Item>& layers) {
    eng::Debug::Log("LocalSaveFunction");
    const std::string cleaned = storage::cleanLiveryName(saveName);
    const std::string folder = storage::localFolderName(cleaned);
    // Listed once, so saving again under the same name adds no second entry.
    if (std::find(liveryNames.begin(), liveryNames.end(), folder) == liveryNames.end()) liveryNames.push_back(folder);
    setLiveryUploadName(cleaned);
    std::error_code ec;
    // The check only picks the log text; an existing folder does not stop the save.
    eng::Debug::Log(std::filesystem::exists(liveryFolder(folder), ec) ? "Save as" : "Save new livery");
    return writeLivery(folder, layers, false);
}
