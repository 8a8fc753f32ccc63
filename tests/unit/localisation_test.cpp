/*
 * Exercises eng::Localisation from loading JSON terms to telling listeners that the language
 * changed. The directory tests write their input into a temporary folder made anew for each test,
 * while the last test reads the shipped base terms. Several checks lean on one rule: get() hands
 * back the term itself when the current language has no text for it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/localisation.h"

namespace fs = std::filesystem;
using eng::Localisation;

namespace {

struct LocalisationTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the template must be a writable string, and
        // dir takes it only afterwards.
        std::string tmpl = (fs::temp_directory_path() / "dapple-l10n-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path write(const std::string& name, const std::string& text) {
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(eng::writeFileAtomic(dir / name, text));
        return dir / name;
    }
};

}  // namespace

TEST_F(LocalisationTest, FilesMergeInNameOrderAndUnknownTermsShowThemselves) {
    // b.json is written first, so creation order cannot explain the result: a.json loads before it
    // by name, and its "Ancien" gives way to "Calque créé". The merge goes language by language,
    // so a.json's English and Spanish texts survive.
    write("b.json", R"({"Feedbacks/CreateLayer": {"fr": "Calque créé"}, "UI/Only": {"en": "Only"}})");
    write("a.json", R"({"Feedbacks/CreateLayer": {"en": "Layer created", "fr": "Ancien", "es": "Capa creada"}})");
    write("ignored.txt", R"({"UI/Only": {"en": "wrong"}})");
    Localisation l;
    ASSERT_TRUE(l.loadDirectory(dir));

    EXPECT_EQ(l.get("Feedbacks/CreateLayer"), "Layer created");
    l.setLanguage("fr");
    EXPECT_EQ(l.get("Feedbacks/CreateLayer"), "Calque créé");
    EXPECT_EQ(l.get("UI/Only"), "UI/Only");  // no French text
    l.setLanguage("es");
    EXPECT_EQ(l.get("Feedbacks/CreateLayer"), "Capa creada");
    EXPECT_EQ(l.get("No/Such/Term"), "No/Such/Term");
    // Spanish is current and this term has only English, so hasTerm() does not depend on the
    // language.
    EXPECT_TRUE(l.hasTerm("UI/Only"));
    EXPECT_FALSE(l.hasTerm("No/Such/Term"));
    l.setLanguage("de");
    EXPECT_EQ(l.language(), "en");
}

TEST_F(LocalisationTest, BadFilesAreNamedAndTheRestStillLoads) {
    write("a.json", "{ not json");
    // One sound term, one whose value is no object, and one with a number for English but usable
    // French, which must still load.
    write("b.json", R"({"Good/Term": {"en": "Good"}, "Bad/Term": "flat text", "Half/Term": {"en": 3, "fr": "Demi"}})");
    Localisation l;
    auto s = l.loadDirectory(dir);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find("a.json"), std::string::npos) << s.error();
    EXPECT_EQ(l.get("Good/Term"), "Good");
    l.setLanguage("fr");
    EXPECT_EQ(l.get("Half/Term"), "Demi");

    auto one = l.loadFile(dir / "b.json");
    ASSERT_FALSE(one);
    EXPECT_NE(one.error().find("Bad/Term"), std::string::npos) << one.error();
    EXPECT_FALSE(Localisation().loadDirectory(dir / "missing"));
}

TEST(Localisation, ListenersAreReLocalisedAndMayUnsubscribeWhileCalled) {
    Localisation l;
    l.addTerm("App/Name", "en", "Dapple");
    l.addTerm("App/Name", "French", "Dapple FR");
    std::vector<std::string> seen;
    int second = 0;
    // second is captured by reference because its id exists only after the next call. The removed
    // listener must be skipped in the round already running, and the third still reached.
    l.addListener([&] { seen.push_back("first:" + l.get("App/Name")); l.removeListener(second); });
    second = l.addListener([&] { seen.push_back("second"); });
    const int third = l.addListener([&] { seen.push_back("third"); });

    l.setLanguage("fr");
    EXPECT_EQ(seen, (std::vector<std::string>{"first:Dapple FR", "third"}));
    seen.clear();
    l.removeListener(third);
    l.localizeAll();
    EXPECT_EQ(seen, (std::vector<std::string>{"first:Dapple FR"}));
}

TEST(Localisation, CodeForNamesAndLocales) {
    // A known code must end the text or meet a separator: "fr_CA@euro" gives "fr", "frx" gives
    // nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"English", "en"}, {"French", "fr"}, {"Spanish", "es"}, {"spanish", "es"},
        {"fr_FR.UTF-8", "fr"}, {"es-MX", "es"}, {"en", "en"}, {"fr_CA@euro", "fr"}, {"EN_us", "en"},
        {"de_DE.UTF-8", ""}, {"German", ""}, {"C", ""}, {"", ""}, {"frx", ""}, {"e", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(Localisation::codeFor(in), want) << in;
    Localisation l;
    EXPECT_TRUE(l.hasLanguage("French"));
    EXPECT_FALSE(l.hasLanguage("German"));
    EXPECT_EQ(Localisation::nameFor("es"), "Spanish");
}

TEST(LocalisationShipped, BaseTermsHaveTextInEveryLanguage) {
    const fs::path base = fs::path(DAPPLE_SOURCE_ASSET_DIR) / "localisation" / "base.json";
    Localisation l;
    ASSERT_TRUE(l.loadFile(base));
    auto doc = nlohmann::json::parse(*eng::readTextFile(base));
    for (const char* term : {"App/Name", "App/Tagline", "App/SwitchLanguage", "Common/OK", "Common/Cancel",
                             "Common/Yes", "Common/No", "Common/Close", "Common/Loading"})
        EXPECT_TRUE(doc.contains(term)) << term;
    // A text identical to its term would fail here too, as get() returns the same string in both
    // cases.
    for (auto& [term, texts] : doc.items()) {
        for (const char* code : {"en", "fr", "es"}) {
            l.setLanguage(code);
            EXPECT_NE(l.get(term), term) << term << " has no " << code << " text";
        }
    }
    l.setLanguage("fr");
    EXPECT_EQ(l.get("App/SwitchLanguage"), "Langue : français");
}
