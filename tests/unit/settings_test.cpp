/*
 * Checks that eng::Settings keeps its values in a JSON file and copes with a damaged one. Most
 * tests write through one Settings object and read through another opened on the same path, so
 * what they see has been through the file. The fixture gives each test a fresh temporary folder
 * and collects warning lines through the sink of eng::Debug. That sink and the enabled flag
 * outlive a test, so TearDown has to put both back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "platform/debug.h"
#include "platform/files.h"
#include "platform/settings.h"

namespace fs = std::filesystem;
using eng::Settings;

namespace {

struct SettingsTest : ::testing::Test {
    fs::path dir;
    fs::path file;
    std::vector<std::string> warnings;
    // Read while the fixture is constructed, before SetUp switches debugging on, so TearDown can
    // restore the earlier state.
    bool wasEnabled = eng::Debug::enabled();

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "dapple-settings-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X, so it needs the string's own writable
        // buffer.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // The "config" folder is not created here: a test that starts by setting a value relies on
        // Settings to make it.
        file = dir / "config" / "settings.json";
        eng::Debug::setEnabled(true);
        // The sink captures this fixture, so it must be reset before the fixture is destroyed, or
        // later log lines would reach a dead vector.
        eng::Debug::setSink([this](const std::string& level, const std::string& line) {
            if (level == "warning") warnings.push_back(line);
        });
    }
    void TearDown() override {
        eng::Debug::resetSink();
        eng::Debug::setEnabled(wasEnabled);
        fs::remove_all(dir);
    }
    static unsigned modeOf(const fs::path& p) {
        // Zeroed first, so a failed stat gives mode 0, which matches neither 0600 nor 0700.
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
    std::string read(const fs::path& p) {
        auto t = eng::readTextFile(p);
        return t ? *t : "<unreadable>";
    }
};

}  // namespace

TEST_F(SettingsTest, ValuesPersistAcrossReopenAndKeepTheirType) {
    {
        Settings s(file);
        s.SetString("authUser", "{\"access_token\":\"abc\"}");
        // Zero is stored on purpose: read back with fallback 1 it must still give 0, which tells a
        // stored zero from an absent key.
        s.SetInt("dontshow", 0);
        s.SetInt("CGUv1", -7);
    }
    Settings s(file);
    EXPECT_TRUE(s.loadProblem().empty()) << s.loadProblem();
    EXPECT_EQ(s.GetString("authUser"), "{\"access_token\":\"abc\"}");
    EXPECT_TRUE(s.HasKey("dontshow"));
    EXPECT_EQ(s.GetInt("dontshow", 1), 0);
    EXPECT_EQ(s.GetInt("CGUv1"), -7);
    // A value read as the other type gives the fallback.
    EXPECT_EQ(s.GetInt("authUser", 42), 42);
    EXPECT_EQ(s.GetString("dontshow", "fb"), "fb");
    EXPECT_EQ(s.GetString("absent", "fb"), "fb");
}

TEST_F(SettingsTest, DeleteKeyAndDeleteAllReachTheFile) {
    {
        Settings s(file);
        s.SetString("a", "1");
        s.SetString("b", "2");
        s.DeleteKey("a");
        s.DeleteKey("never-there");
    }
    {
        Settings s(file);
        EXPECT_FALSE(s.HasKey("a"));
        EXPECT_EQ(s.GetString("b"), "2");
        s.DeleteAll();
    }
    Settings s(file);
    EXPECT_FALSE(s.HasKey("b"));
}

TEST_F(SettingsTest, FileAndFolderArePrivate) {
    Settings s(file);
    s.SetString("authUser", "secret");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);

    // An older, readable file is replaced by a private one on the next change.
    ::chmod(file.c_str(), 0644);
    s.SetInt("x", 1);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(SettingsTest, UnusableFileIsKeptAsideAndSettingsStartEmpty) {
    // An object cut short, two valid JSON texts that are not objects, and an empty file.
    const std::vector<std::string> cases = {"{\"authUser\": \"abc\"", "[1, 2, 3]", "\"just text\"", ""};
    for (const auto& content : cases) {
        SCOPED_TRACE(content);
        warnings.clear();
        // Removes the previous round's settings and ".bad" copy, so each case is judged on its own
        // files.
        fs::remove_all(dir / "config");
        ASSERT_TRUE(eng::ensureDirectory(file.parent_path()));
        ASSERT_TRUE(eng::writeFileAtomic(file, content));

        Settings s(file);
        EXPECT_FALSE(s.HasKey("authUser"));
        EXPECT_FALSE(s.loadProblem().empty());
        EXPECT_EQ(warnings.size(), 1u);
        fs::path bad = file;
        // += appends to the file name, giving "settings.json.bad"; / would name a child of the
        // file.
        bad += ".bad";
        EXPECT_EQ(read(bad), content);

        s.SetInt("fresh", 3);
        EXPECT_EQ(Settings(file).GetInt("fresh"), 3);
        EXPECT_EQ(read(bad), content);
    }
}

TEST_F(SettingsTest, InterruptedWriteLeavesThePreviousContent) {
    {
        Settings s(file);
        s.SetString("authUser", "previous");
    }
    const std::string before = read(file);
    // What a crash leaves behind: a complete temp file that was never renamed, and a truncated one.
    const std::string prefix = eng::atomicTempPrefix(file);
    ASSERT_TRUE(eng::writeFileAtomic(file.parent_path() / (prefix + "Ab12Cd"), std::string("{\"authUser\": \"next\"}")));
    ASSERT_TRUE(eng::writeFileAtomic(file.parent_path() / (prefix + "Zz99Yy"), std::string("{\"authUser\": \"ne")));

    Settings s(file);
    EXPECT_TRUE(s.loadProblem().empty()) << s.loadProblem();
    EXPECT_EQ(s.GetString("authUser"), "previous");
    EXPECT_EQ(read(file), before);
    s.SetString("other", "x");
    EXPECT_EQ(Settings(file).GetString("authUser"), "previous");
    // rfind with position 0 matches only at the start of the name, so this demands that both
    // leftovers are gone by now.
    for (auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().filename().string().rfind(prefix, 0), std::string::npos) << e.path();
}

TEST_F(SettingsTest, ValuesOfOtherTypesAreDroppedWithAReason) {
    ASSERT_TRUE(eng::ensureDirectory(file.parent_path()));
    // 1.5 has a fraction, 99999999999 exceeds the 32-bit maximum of 2147483647, and true is no
    // number.
    ASSERT_TRUE(eng::writeFileAtomic(file, std::string(R"({"s": "t", "i": 5, "f": 1.5, "big": 99999999999, "b": true})")));
    Settings s(file);
    EXPECT_EQ(s.GetString("s"), "t");
    EXPECT_EQ(s.GetInt("i"), 5);
    for (const char* k : {"f", "big", "b"}) {
        EXPECT_FALSE(s.HasKey(k)) << k;
        EXPECT_NE(s.loadProblem().find(k), std::string::npos) << s.loadProblem();
    }
}

TEST(SettingsMemory, InMemorySettingsWorkWithoutAFile) {
    Settings s;
    s.SetInt("n", 4);
    EXPECT_EQ(s.GetInt("n"), 4);
    EXPECT_TRUE(s.Save());
    s.DeleteKey("n");
    EXPECT_FALSE(s.HasKey("n"));
}

TEST_F(SettingsTest, TextThatIsNotUtf8IsStoredWithReplacementsInsteadOfFailing) {
    {
        Settings s(file);
        // The bytes 0xff and 0xfe never occur in UTF-8, while JSON text has to be UTF-8.
        s.SetString("name", std::string("ok\xff\xfe", 4));
        s.SetInt("after", 3);
    }
    Settings s(file);
    EXPECT_TRUE(s.loadProblem().empty()) << s.loadProblem();
    EXPECT_EQ(s.GetInt("after"), 3);
    EXPECT_EQ(s.GetString("name").rfind("ok", 0), 0u);
}
