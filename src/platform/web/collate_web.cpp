// Text comparison in the browser: its Intl.Collator (the browser's own ICU) stands in for the
// desktop's ICU collator, with the same tertiary strength (case and accents tell texts apart).
#include "platform/collate.h"
#include "platform/collate_detail.h"

#include <emscripten.h>

namespace eng {

// clang-format off
EM_JS(int, dapple_collate, (const char* language, const char* a, int aLength, const char* b, int bLength), {
    const lang = UTF8ToString(language);
    const cache = Module.dappleCollators || (Module.dappleCollators = {});
    let c = cache[lang];
    if (!c) {
        try { c = new Intl.Collator(lang || undefined, {sensitivity: 'variant'}); }
        catch (e) { c = new Intl.Collator(undefined, {sensitivity: 'variant'}); }
        cache[lang] = c;
    }
    const r = c.compare(UTF8ToString(a, aLength), UTF8ToString(b, bLength));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
});

EM_JS(char*, dapple_change_case, (const char* text, int length, const char* language, int upper), {
    const s = UTF8ToString(text, length);
    const lang = UTF8ToString(language);
    let out;
    try {
        out = upper ? (lang ? s.toLocaleUpperCase(lang) : s.toUpperCase())
                    : (lang ? s.toLocaleLowerCase(lang) : s.toLowerCase());
    } catch (e) { out = upper ? s.toUpperCase() : s.toLowerCase(); }
    const size = lengthBytesUTF8(out) + 1;
    const p = _malloc(size);
    stringToUTF8(out, p, size);
    return p;
});
// clang-format on

struct Collator::Impl {};

Collator::Collator(const std::string& language) : impl_(std::make_unique<Impl>()), language_(language) {}

Collator::~Collator() = default;

int Collator::compare(std::string_view a, std::string_view b) const {
    // Intl compares equal texts that differ only in invisible ways; bytes break the tie as ICU would.
    const std::string sa(a), sb(b);
    const int r = dapple_collate(language_.c_str(), sa.c_str(), static_cast<int>(sa.size()), sb.c_str(),
                                 static_cast<int>(sb.size()));
    if (r != 0 || a == b) return r;
    return a.compare(b) < 0 ? -1 : 1;
}

std::string collate_detail::changeCaseUnicode(std::string_view text, const std::string& language, bool upper) {
    const std::string in(text);
    char* changed = dapple_change_case(in.c_str(), static_cast<int>(in.size()), language.c_str(), upper ? 1 : 0);
    std::string result(changed);
    free(changed);
    return result;
}

}  // namespace eng
