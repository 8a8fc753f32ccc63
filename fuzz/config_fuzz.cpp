// Reading the configuration: the shipped defaults, a user override and DAPPLE_* variables. The
// same file laid over itself must always be accepted, and typed reads must agree with each other.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "platform/config.h"

namespace {

void leaves(const nlohmann::json& node, const std::string& prefix, std::vector<std::string>& out) {
    if (!node.is_object()) return;
    for (auto it = node.begin(); it != node.end(); ++it) {
        const std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
        out.push_back(key);
        leaves(*it, key, out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A few variables for the overrides to meet; the fuzzer finds the matching keys.
    ::setenv("DAPPLE_A", "1", 1);
    ::setenv("DAPPLE_A_B", "text", 1);
    ::setenv("DAPPLE_", "{}", 1);
    ::setenv("DAPPLE_X_Y_Z", "2.5", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The user file is the same file under a second name (a hard link): one write gives both.
    const auto& root = fuzz::Scratch::get().root();
    static const fuzz::ScratchFile file(root / "config.json");
    static const auto user = [&] {
        auto link = root / "user.json";
        fuzz::fs::create_hard_link(file.path(), link);
        return link;
    }();
    const auto& defaults = file.path();
    file.write(data, size);

    auto plain = eng::Config::load(defaults, {}, false);
    // A defaults file that does not read as a JSON object stops every load at its first step, and
    // the same way: the other two loads would only repeat it (if the words change, they run again).
    static const std::string unreadable = "config file " + defaults.string() + " ";
    if (!plain && plain.error().rfind(unreadable, 0) == 0) return 0;
    auto layered = eng::Config::load(defaults, {user, root / "missing.json"}, false);
    FUZZ_CHECK(plain.ok() == layered.ok());
    // Only must not crash: the variables may legitimately clash with the file.
    (void)eng::Config::load(defaults, {user}, true);
    if (!plain) return 0;
    FUZZ_CHECK(plain->json() == layered->json());

    std::vector<std::string> keys;
    leaves(plain->json(), "", keys);
    for (const auto& key : keys) {
        const eng::Config& c = *plain;
        if (!c.has(key)) continue;
        auto i = c.getInt(key);
        auto n = c.getNumber(key);
        auto s = c.getString(key);
        auto b = c.getBool(key);
        FUZZ_CHECK(!i.ok() || (n.ok() && *n == static_cast<double>(*i)));
        FUZZ_CHECK(int(i.ok() || n.ok()) + int(s.ok()) + int(b.ok()) <= 1);
        try {
            if (s) FUZZ_CHECK(c.string(key, "") == *s);
            if (i) FUZZ_CHECK(c.integer(key, 0) == *i);
            if (b) FUZZ_CHECK(c.boolean(key, !*b) == *b);
        } catch (const std::runtime_error&) {
            FUZZ_CHECK(false);  // the typed read said the value fits
        }
    }
    return 0;
}
