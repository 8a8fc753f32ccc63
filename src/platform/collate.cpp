/*
 * Compares and case-maps UTF-8 text through ICU. A Collator opens one ICU collator when built,
 * uses it for each comparison and closes it when destroyed; if none could be opened, or a
 * comparison fails, plain byte order decides. Case mapping keeps no state: it opens and closes its
 * own case map in one call and gives the text back unchanged on failure.
 */
#include "platform/collate.h"
#include "platform/collate_detail.h"

#include <unicode/ucasemap.h>
#include <unicode/ucol.h>

namespace eng {

struct Collator::Impl {
    UCollator* collator = nullptr;
};

Collator::Collator(const std::string& language) : impl_(std::make_unique<Impl>()), language_(language) {
    UErrorCode status = U_ZERO_ERROR;
    impl_->collator = ucol_open(language.c_str(), &status);
    if (U_FAILURE(status)) {
        // ICU calls do nothing when the status passed in already holds a failure, so it is cleared
        // before the root locale is tried.
        status = U_ZERO_ERROR;
        impl_->collator = ucol_open("", &status);
    }
    // Tertiary strength: letter case and accents both tell texts apart.
    if (impl_->collator) ucol_setStrength(impl_->collator, UCOL_TERTIARY);
}

Collator::~Collator() {
    if (impl_->collator) ucol_close(impl_->collator);
}

int Collator::compare(std::string_view a, std::string_view b) const {
    if (!impl_->collator) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(impl_->collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

std::string collate_detail::changeCaseUnicode(std::string_view text, const std::string& language, bool upper) {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open(language.c_str(), 0, &status);
    if (U_FAILURE(status)) return std::string(text);
    const auto convert = upper ? ucasemap_utf8ToUpper : ucasemap_utf8ToLower;
    // Mapping can change the byte count, so there are 8 spare bytes. On overflow ICU still reports
    // the full length in n, which sizes the second attempt exactly.
    std::string out(text.size() + 8, '\0');
    int32_t n = convert(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                        static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.assign(static_cast<size_t>(n), '\0');
        n = convert(map, out.data(), n, text.data(), static_cast<int32_t>(text.size()), &status);
    }
    ucasemap_close(map);
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace eng
