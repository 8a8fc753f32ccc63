// A localisation table file. Good entries load even when others are bad, a bad entry is always
// reported, and a lookup shows either one of the term's texts or the term itself.
#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "platform/localisation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFile terms(fuzz::Scratch::get().root() / "terms.json");
    terms.write(data, size);
    const auto& file = terms.path();

    eng::Localisation loc;
    const auto status = loc.loadFile(file);
    const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        FUZZ_CHECK(!status.ok());
        return 0;
    }
    bool allGood = true;
    for (const auto& [term, texts] : doc.items()) {
        if (!texts.is_object()) {
            allGood = false;
            continue;
        }
        std::set<std::string> choices{term};
        bool any = false;
        for (const auto& [lang, text] : texts.items()) {
            if (!text.is_string()) {
                allGood = false;
                continue;
            }
            any = true;
            choices.insert(text.get<std::string>());
        }
        if (any) FUZZ_CHECK(loc.hasTerm(term));
        for (const char* code : {"en", "fr", "es"}) {
            loc.setLanguage(code);
            FUZZ_CHECK(choices.count(loc.get(term)) == 1);
        }
    }
    FUZZ_CHECK(status.ok() == allGood);
    return 0;
}
