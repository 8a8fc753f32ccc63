/*
 * Checks how DeviceInfo and Paths turn environment variables, a model file and caller strings into
 * a language name, a model text and directories. The results depend on the process environment, so
 * tests fix the variables that matter through ScopedEnv before they call detect, resolve or
 * findAssetDir. Inner scopes end one setting before the next is tried, and the destructors bring
 * back what was there before. Files are written only below the system's temporary directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/device.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using eng::DeviceInfo;
using eng::Paths;

namespace {

// Sets (or with nullptr, unsets) a variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied before the change below, which may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(DeviceInfo, LanguageFromLocale) {
    // The part before the first separator decides, whether that is an underscore, hyphen, dot or
    // at sign: "de_DE@euro" is read as de. C and POSIX count as English, also with a character set
    // appended, while an unlisted code such as qq gives Unknown.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fr_FR.UTF-8", "French"}, {"es-MX", "Spanish"}, {"en", "English"}, {"en_GB.UTF-8", "English"},
        {"C", "English"}, {"POSIX", "English"}, {"C.UTF-8", "English"}, {"de_DE@euro", "German"},
        {"pt_BR", "Portuguese"}, {"qq_ZZ", "Unknown"}, {"", "Unknown"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(DeviceInfo::languageFromLocale(in), want) << in;
}

TEST(DeviceInfo, LocaleVariablesInPrecedenceOrder) {
    struct Case { const char* all; const char* messages; const char* lang; std::string locale, language; };
    const std::vector<Case> cases = {
        {"es_ES.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "es_ES.UTF-8", "Spanish"},
        {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "French"},
        {"", "", "de_DE.UTF-8", "de_DE.UTF-8", "German"},  // empty counts as unset
        {nullptr, nullptr, "POSIX", "POSIX", "English"},
        {nullptr, nullptr, nullptr, "", "English"},
    };
    for (const auto& c : cases) {
        // All three are set or unset for each case, because a value left over from the machine
        // running the test could take precedence over the one under test.
        ScopedEnv a("LC_ALL", c.all), m("LC_MESSAGES", c.messages), l("LANG", c.lang);
        const DeviceInfo info = DeviceInfo::detect();
        EXPECT_EQ(info.locale, c.locale);
        EXPECT_EQ(info.systemLanguage, c.language) << c.locale;
    }
}

TEST(DeviceInfo, ModelFromDmiIsTrimmedAndEmptyWhenUnreadable) {
    const fs::path f = fs::temp_directory_path() / ("dapple-dmi-" + std::to_string(::getpid()));
    ASSERT_TRUE(eng::writeFileAtomic(f, std::string_view("  ThinkPad X1 Carbon \n")));
    // Blanks and the newline go at both ends, while those between the words stay.
    EXPECT_EQ(DeviceInfo::modelFromDmi(f), "ThinkPad X1 Carbon");
    fs::remove(f);
    EXPECT_EQ(DeviceInfo::modelFromDmi(f), "");
}

TEST(Paths, DataDirOptionOrVariableMovesDataAndConfig) {
    {
        ScopedEnv env("DAPPLE_DATA_DIR", "/tmp/from-env");
        // The argument wins over the variable, which is set at this point. The trailing slash has
        // to go, since "/srv/profile1/" and "/srv/profile1" compare as different paths.
        const Paths opt = Paths::resolve("/srv/profile1/");
        EXPECT_EQ(opt.dataDir, fs::path("/srv/profile1"));
        EXPECT_EQ(opt.configDir, fs::path("/srv/profile1/config"));
        const Paths fromEnv = Paths::resolve();
        EXPECT_EQ(fromEnv.dataDir, fs::path("/tmp/from-env"));
        EXPECT_EQ(fromEnv.configDir, fs::path("/tmp/from-env/config"));
    }
    ScopedEnv env("DAPPLE_DATA_DIR", nullptr);
    const Paths rel = Paths::resolve("profile");
    EXPECT_TRUE(rel.dataDir.is_absolute());
    // A relative option is resolved against the current directory at the time of the call.
    EXPECT_EQ(rel.dataDir, fs::current_path() / "profile");
}

TEST(Paths, XdgRules) {
    // A data directory variable from outside would move both paths and hide the XDG rules, so it
    // is unset. HOME is fixed because the defaults in the last two checks are built from it.
    ScopedEnv data("DAPPLE_DATA_DIR", nullptr), home("HOME", "/home/pat");
    {
        ScopedEnv d("XDG_DATA_HOME", "/x/data"), c("XDG_CONFIG_HOME", "/x/conf");
        const Paths p = Paths::resolve();
        // The XDG directories are shared between programs, so "dapple" is appended, unlike with
        // DAPPLE_DATA_DIR, which is used as it stands.
        EXPECT_EQ(p.dataDir, fs::path("/x/data/dapple"));
        EXPECT_EQ(p.configDir, fs::path("/x/conf/dapple"));
    }
    ScopedEnv d("XDG_DATA_HOME", nullptr), c("XDG_CONFIG_HOME", "relative/conf");  // relative: ignored
    const Paths p = Paths::resolve();
    EXPECT_EQ(p.dataDir, fs::path("/home/pat/.local/share/dapple"));
    EXPECT_EQ(p.configDir, fs::path("/home/pat/.config/dapple"));
}

TEST(Paths, AssetDirFromVariableOrBuild) {
    {
        ScopedEnv env("DAPPLE_ASSET_DIR", "/opt/dapple-assets");
        EXPECT_EQ(Paths::findAssetDir(), fs::path("/opt/dapple-assets"));
    }
    ScopedEnv env("DAPPLE_ASSET_DIR", nullptr);
    // The build's asset folder may not exist where the test runs; then it is enough that some path
    // comes back.
    if (fs::is_directory(DAPPLE_BUILD_ASSET_DIR)) EXPECT_EQ(Paths::findAssetDir(), fs::path(DAPPLE_BUILD_ASSET_DIR));
    else EXPECT_FALSE(Paths::findAssetDir().empty());
}

TEST(Paths, SafeJoinStaysInsideBase) {
    const fs::path base = "/data/Saves";
    // An empty result means refusal. Whole components count, so "..a" is accepted while ".." is
    // not, and "a/.." is refused although it would not leave the base. Backslashes are refused
    // too, even though Linux allows them in names. The last entry needs its explicit length, or
    // the string would end at the zero byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Blue", "/data/Saves/Blue"},
        {"Blue/layer0.dat", "/data/Saves/Blue/layer0.dat"},
        {"..a/b..", "/data/Saves/..a/b.."},
        {"Blue Livery (2)", "/data/Saves/Blue Livery (2)"},
        {"", ""}, {"/etc/passwd", ""}, {"..", ""}, {"a/../../x", ""}, {"a/..", ""}, {".", ""}, {"./a", ""},
        {"a//b", ""}, {"a/", ""}, {"a\\..\\b", ""}, {"a\\b", ""}, {std::string("a\0b", 3), ""},
    };
    for (const auto& [rel, want] : cases) EXPECT_EQ(Paths::safeJoin(base, rel), fs::path(want)) << rel;
}

TEST(Paths, CreateDirectoriesMakesBoth) {
    const fs::path root = fs::temp_directory_path() / ("dapple-paths-" + std::to_string(::getpid()));
    const Paths p = Paths::resolve(root.string());
    ASSERT_TRUE(p.createDirectories());
    EXPECT_TRUE(fs::is_directory(p.dataDir));
    EXPECT_TRUE(fs::is_directory(p.configDir));
    // The config directory lies inside the data directory here, so removing the root clears both.
    fs::remove_all(root);
}
