// Reading the stored settings file. A bad file must be kept aside byte for byte (never lost), and
// whatever was read must come back unchanged after a save and a fresh load.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "platform/debug.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::Debug::setSink([](const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One folder for the run: the file is written anew for every input, and a file set aside is
    // replaced by the next one set aside.
    static const auto file = [] {
        const auto f = fuzz::Scratch::get().fresh() / "prefs" / "settings.json";
        fuzz::fs::create_directories(f.parent_path());
        return f;
    }();
    static const auto aside = [] {
        auto f = file;
        f += ".bad";
        return f;
    }();
    fuzz::writeFile(file, data, size);

    eng::Settings loaded(file);
    if (!fuzz::fs::exists(file)) {
        // Set aside, not dropped.
        FUZZ_CHECK(fuzz::fileHolds(aside, data, size));
        FUZZ_CHECK(!loaded.loadProblem().empty());
        return 0;
    }
    FUZZ_CHECK(fuzz::fileHolds(file, data, size));  // loading never rewrites the file

    const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    FUZZ_CHECK(doc.is_object());
    FUZZ_CHECK(loaded.Save());
    FUZZ_CHECK((fuzz::fs::status(file).permissions() & fuzz::fs::perms::all) ==
               (fuzz::fs::perms::owner_read | fuzz::fs::perms::owner_write));
    eng::Settings reread(file);
    FUZZ_CHECK(reread.loadProblem().empty());
    for (const auto& [key, value] : doc.items()) {
        FUZZ_CHECK(reread.HasKey(key) == loaded.HasKey(key));
        FUZZ_CHECK(reread.GetString(key, "\x01") == loaded.GetString(key, "\x01"));
        FUZZ_CHECK(reread.GetInt(key, -7) == loaded.GetInt(key, -7));
        if (value.is_string()) FUZZ_CHECK(loaded.GetString(key) == value.get<std::string>());
    }
    return 0;
}
