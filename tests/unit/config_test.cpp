/*
 * Checks how Config layers its values from files and environment variables, and what its typed
 * reads return or report. The ConfigTest cases write JSON into a temporary directory, pass
 * Config::load the defaults path, a list of override files and a flag for environment overrides,
 * then read values or search the error text. ScopedEnv keeps changes to the environment inside one
 * scope. ConfigValues works on parsed JSON alone, and ConfigShipped loads the defaults from the
 * source asset directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "platform/config.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using eng::Config;

namespace {

// Sets an environment variable for one scope. The environment belongs to the whole process, so a
// value left behind would reach later tests that load with the flag on.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may become
        // invalid once the variable changes.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    // A variable that was unset before is removed again, since an empty value would still count as
    // set.
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

struct ConfigTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and tmpl
        // holds the real path only after the call.
        std::string tmpl = (fs::temp_directory_path() / "dapple-config-XXXXXX").string();
        // A fatal failure in SetUp makes gtest skip the test body, so no case runs without its
        // directory.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // Tests rely on these numbers: 10 and 768 are what remains when no later layer sets the
        // key.
        write("assets/config.json", R"({"layout": {"maxActiveLayers": 10, "manualHeight": 768},
                                       "ui": {"font": "DejaVu Sans", "scale": 1.0},
                                       "app": {"developmentMode": false}})");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Creates the parent directories, replaces a file of the same name and returns the full path.
    // The checks are EXPECT because gtest's ASSERT macros need a function returning void.
    fs::path write(const std::string& rel, const std::string& text) {
        fs::path p = dir / rel;
        EXPECT_TRUE(eng::ensureDirectory(p.parent_path()));
        EXPECT_TRUE(eng::writeFileAtomic(p, text));
        return p;
    }
    fs::path defaults() const { return dir / "assets" / "config.json"; }
};

}  // namespace

// Fragments from config.d beside the defaults come first, by file name, then the override list
// from front to back. For example, maxActiveLayers goes from 10 to 12 (user) to 14 (option), and
// server.port from 2 to 3.
TEST_F(ConfigTest, LayersMergeKeyByKeyInOrder) {
    // Written before 10-a.json, so host "b" in the result shows that names, not creation order,
    // decide.
    write("assets/config.d/20-b.json", R"({"server": {"host": "b", "port": 2}})");
    write("assets/config.d/10-a.json", R"({"server": {"host": "a", "path": "/api"}, "layout": {"manualHeight": 900}})");
    // This text is not JSON, so the load can succeed only if files like it are passed over.
    write("assets/config.d/notes.txt", "not a fragment");
    const fs::path user = write("user/config.json", R"({"layout": {"maxActiveLayers": 12}, "server": {"port": 3}})");
    const fs::path option = write("option.json", R"({"layout": {"maxActiveLayers": 14}})");

    // An override that does not exist is skipped without an error; missing.json is never written.
    auto c = Config::load(defaults(), {user, dir / "missing.json", option}, false);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->integer("layout.maxActiveLayers"), 14);
    EXPECT_EQ(c->integer("layout.manualHeight"), 900);
    EXPECT_EQ(c->string("server.host"), "b");
    // Only 10-a.json has this key, so it survives the merge of 20-b.json into the same object.
    EXPECT_EQ(c->string("server.path"), "/api");
    EXPECT_EQ(c->integer("server.port"), 3);
    EXPECT_EQ(c->string("ui.font"), "DejaVu Sans");
}

TEST_F(ConfigTest, EnvironmentOverridesExistingKeysOnly) {
    // The name is DAPPLE_ plus the key path in upper case, with each dot turned into an
    // underscore.
    ScopedEnv a("DAPPLE_LAYOUT_MAXACTIVELAYERS", "12");
    ScopedEnv b("DAPPLE_UI_FONT", "123");  // a text setting keeps the text
    ScopedEnv c("DAPPLE_APP_DEVELOPMENTMODE", "true");
    ScopedEnv d("DAPPLE_UI_SCALE", "2");  // an integer where a number is expected
    ScopedEnv e("DAPPLE_NOT_A_KEY", "1");

    auto cfg = Config::load(defaults(), {}, true);
    ASSERT_TRUE(cfg) << cfg.error();
    EXPECT_EQ(cfg->integer("layout.maxActiveLayers"), 12);
    EXPECT_EQ(cfg->string("ui.font"), "123");
    EXPECT_TRUE(cfg->boolean("app.developmentMode"));
    EXPECT_DOUBLE_EQ(cfg->number("ui.scale"), 2.0);
    EXPECT_FALSE(cfg->has("not.a.key"));

    // The variables are still set here; the false flag alone brings back the default of 10.
    auto plain = Config::load(defaults(), {}, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->integer("layout.maxActiveLayers"), 10);
}

TEST_F(ConfigTest, WrongTypesAreErrorsNamingTheKey) {
    const fs::path user = write("user.json", R"({"layout": {"maxActiveLayers": "ten"}})");
    auto fromFile = Config::load(defaults(), {user}, false);
    ASSERT_FALSE(fromFile);
    EXPECT_NE(fromFile.error().find("layout.maxActiveLayers: expected an integer, found a string"), std::string::npos)
        << fromFile.error();
    // For a value from a file, the message holds the file's path as well as the key.
    EXPECT_NE(fromFile.error().find(user.string()), std::string::npos);

    {
        ScopedEnv env("DAPPLE_LAYOUT_MAXACTIVELAYERS", "many");
        auto fromEnv = Config::load(defaults(), {}, true);
        ASSERT_FALSE(fromEnv);
        EXPECT_NE(fromEnv.error().find("layout.maxActiveLayers: expected an integer, found a string"),
                  std::string::npos) << fromEnv.error();
    }

    // A scalar may not replace a whole object, which would drop every key below layout.
    const fs::path nested = write("nested.json", R"({"layout": 5})");
    auto replaced = Config::load(defaults(), {nested}, false);
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().find("layout: expected an object, found an integer"), std::string::npos);
}

// Every key keeps the promise of an error naming it: a null default ("ask the system") takes only
// the kinds its key declares, a key that ships without a default too, and numbers stay in range.
TEST_F(ConfigTest, EveryKeyIsCheckedIncludingNullDefaultsAndRanges) {
    // As a fragment this extends the defaults, so its values set the expected types: 10.0 lets
    // connectTimeout take 2.5, while 20 makes lowSpeedTime refuse it.
    write("assets/config.d/20-server.json", R"({"platform": {"online": null, "gameInstalled": null},
        "http": {"maxRedirects": 5, "connectTimeout": 10.0, "lowSpeedTime": 20},
        "server": {"allowedGameServers": []}, "misc": {"later": null}})");
    struct Case {
        const char* over;
        const char* error;  // nullptr: accepted
    };
    // The twenty-digit integer does not fit in 64 bits, so the JSON parser stores it as floating
    // point and the message says "a number", as for 1e20.
    const Case cases[] = {
        {R"({"platform": {"online": "false"}})", "platform.online: expected a boolean or null, found a string"},
        {R"({"platform": {"gameInstalled": 1}})", "platform.gameInstalled: expected a boolean or null, found an integer"},
        {R"({"platform": {"online": {}}})", "platform.online: expected a boolean or null, found an object"},
        {R"({"platform": {"online": false, "gameInstalled": true}})", nullptr},
        {R"({"platform": {"online": null}})", nullptr},
        {R"({"http": {"maxRedirects": 1e20}})", "http.maxRedirects: expected an integer, found a number"},
        {R"({"http": {"maxRedirects": 100000000000000000000}})", "http.maxRedirects: expected an integer, found a number"},
        {R"({"http": {"maxRedirects": 101}})", "http.maxRedirects: 101 is out of range (0 to 100)"},
        {R"({"http": {"maxRedirects": -1}})", "http.maxRedirects: -1 is out of range"},
        {R"({"http": {"maxRedirects": 0}})", nullptr},
        {R"({"http": {"lowSpeedTime": 2.5}})", "http.lowSpeedTime: expected an integer, found a number"},
        {R"({"http": {"connectTimeout": 2.5}})", nullptr},
        {R"({"http": {"connectTimeout": 0}})", "http.connectTimeout: 0 is out of range"},
        {R"({"http": {"connectTimeout": 1e300}})", "http.connectTimeout: 1e+300 is out of range"},
        {R"({"http": {"downloadTimeout": {"sticker": "60"}}})", "http.downloadTimeout.sticker: expected a number"},
        {R"({"server": {"allowedGameServers": ["dev.example", 7]}})", "server.allowedGameServers: expected a list of strings"},
        {R"({"server": {"allowedGameServers": "dev.example"}})", "server.allowedGameServers: expected a list of strings"},
        {R"({"server": {"allowedGameServers": ["dev.example"]}})", nullptr},
        {R"({"server": {"requestTimeout": -3}})", "server.requestTimeout: -3 is out of range"},
        {R"({"dev": {"authenticationsInfos": 7}})", "dev.authenticationsInfos: expected a string, found an integer"},
        {R"({"layout": {"manualHeight": 1e39}})", "layout.manualHeight: 1e+39 is out of range"},
        {R"({"misc": {"later": 3}})", "misc.later: expected null, found an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over);
        // Each case overwrites the same file, so no earlier override carries over.
        const fs::path user = write("user.json", c.over);
        auto r = Config::load(defaults(), {user}, false);
        if (!c.error) {
            EXPECT_TRUE(r) << r.error();
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
    struct EnvCase {
        const char* name;
        const char* value;
        const char* error;
    };
    // Values are read as JSON where they parse: false becomes a boolean and "false" in quotes a
    // string. The bare word yes is refused for a boolean key.
    const EnvCase env[] = {
        {"DAPPLE_PLATFORM_ONLINE", "yes", "DAPPLE_PLATFORM_ONLINE: platform.online: expected a boolean or null"},
        {"DAPPLE_PLATFORM_ONLINE", "\"false\"", "platform.online: expected a boolean or null, found a string"},
        {"DAPPLE_HTTP_MAXREDIRECTS", "1e20", "http.maxRedirects: expected an integer"},
        {"DAPPLE_PLATFORM_GAMEINSTALLED", "false", nullptr},
    };
    for (const EnvCase& e : env) {
        SCOPED_TRACE(e.name + std::string("=") + e.value);
        ScopedEnv scoped(e.name, e.value);
        auto r = Config::load(defaults(), {}, true);
        if (!e.error) {
            ASSERT_TRUE(r) << r.error();
            // The fallback is true, so false can only come from the variable.
            EXPECT_FALSE(r->boolean("platform.gameInstalled", true));
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find(e.error), std::string::npos) << r.error();
    }
}

TEST_F(ConfigTest, FileThatIsNotJsonFailsNamingTheFile) {
    struct Case { std::string rel; std::string text; bool asOverride; };
    const std::vector<Case> cases = {
        {"assets/config.d/30-broken.json", "{\"a\": ", false},
        {"user/config.json", "layout = 3", true},
        {"user/array.json", "[1, 2]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const fs::path f = write(c.rel, c.text);
        // The broken fragment is found through config.d and needs no override entry; the other
        // files must be passed in.
        auto r = Config::load(defaults(), c.asOverride ? std::vector<fs::path>{f} : std::vector<fs::path>{}, false);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find(f.string()), std::string::npos) << r.error();
        // Without this the broken fragment would stay in config.d and make the following loads
        // fail under its name.
        fs::remove(f);
    }
    // Unlike an absent override, an absent defaults file is an error.
    auto missing = Config::load(dir / "none.json", {}, false);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("none.json"), std::string::npos);
}

TEST(ConfigValues, TypedReadsAndFallbacks) {
    // 5000000000 is above the 32-bit maximum of 2147483647, so getInt refuses "big" below.
    Config c(nlohmann::json::parse(R"({"a": {"i": 3, "f": 2.5, "s": "x", "b": true, "big": 5000000000}})"));
    EXPECT_EQ(*c.getInt("a.i"), 3);
    EXPECT_DOUBLE_EQ(*c.getNumber("a.i"), 3.0);
    EXPECT_DOUBLE_EQ(*c.getNumber("a.f"), 2.5);
    EXPECT_EQ(c.getInt("a.f").error(), "a.f: expected an integer, found a number");
    EXPECT_EQ(c.getString("a.i").error(), "a.i: expected a string, found an integer");
    EXPECT_EQ(c.getBool("a.s").error(), "a.s: expected a boolean, found a string");
    EXPECT_FALSE(c.getInt("a.big"));
    EXPECT_FALSE(c.getString("a.missing"));
    EXPECT_FALSE(c.has("a.i.deeper"));

    // A fallback covers a missing key, even with missing parents; a wrong type throws instead, as
    // a.s shows.
    EXPECT_EQ(c.integer("a.missing", 7), 7);
    EXPECT_EQ(c.string("nowhere.at.all", "fb"), "fb");
    try {
        c.integer("a.s");
        FAIL() << "a wrong type must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("a.s"), std::string::npos);
    }

    c.set("a.i.deeper", 1);  // replaces the scalar by an object
    c.set("new.key", "v");
    EXPECT_EQ(c.integer("a.i.deeper"), 1);
    EXPECT_EQ(c.string("new.key"), "v");
    // Replacing a.i leaves its siblings in place.
    EXPECT_EQ(c.string("a.s"), "x");
}

TEST(ConfigShipped, DefaultsLoadWithTheLayoutValues) {
    auto c = Config::load(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "config.json", {}, false);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->integer("layout.maxActiveLayers"), 10);
    EXPECT_EQ(c->integer("layout.manualHeight"), 768);
    EXPECT_EQ(c->string("ui.font"), "DejaVu Sans");
    // The fallback true makes this fail if the key is absent from the shipped file.
    EXPECT_FALSE(c->boolean("app.developmentMode", true));
}
