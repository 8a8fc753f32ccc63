/*
 * Runs the file helpers against a real temporary folder and checks what is left on disk as well as
 * what they return. A fixture makes a fresh folder for each test and deletes it afterwards, so the
 * tests share no state. Failures are provoked with missing folders, a folder in place of a file
 * and a file in place of a folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

struct FilesTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the path is first turned into a writable
        // string.
        std::string tmpl = (fs::temp_directory_path() / "dapple-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Keeps the nine permission bits and drops the file type, so a regular file with mode 0100640
    // gives 0640. If stat fails, the zeroed struct makes the result 0.
    static unsigned modeOf(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
};

}  // namespace

TEST_F(FilesTest, AtomicWriteReplacesContentWithModeAndLeavesNoTemp) {
    const fs::path f = dir / "data.bin";
    ASSERT_TRUE(eng::writeFileAtomic(f, std::string_view("old")));
    // The zero, 255 and newline bytes would expose a write or read that stops at NUL or translates
    // text.
    const std::vector<std::uint8_t> bytes = {0, 1, 0, 255, 10};
    ASSERT_TRUE(eng::writeFileAtomic(f, bytes, fs::perms(0640)));

    auto back = eng::readTextFile(f);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(std::vector<std::uint8_t>(back->begin(), back->end()), bytes);
    EXPECT_EQ(modeOf(f), 0640u);
    // Exactly one entry shows that both writes, the first one and the replacement, left no
    // temporary file beside the target.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(FilesTest, AtomicWriteIntoMissingFolderFailsNamingThePath) {
    const fs::path f = dir / "missing" / "x.txt";
    auto s = eng::writeFileAtomic(f, std::string_view("x"));
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find(f.string()), std::string::npos) << s.error();
    EXPECT_FALSE(fs::exists(f));
}

TEST_F(FilesTest, ReadErrorsNameThePath) {
    auto missing = eng::readTextFile(dir / "nope.txt");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("nope.txt"), std::string::npos);
    EXPECT_FALSE(eng::readTextFile(dir));  // a folder is not a file
}

TEST_F(FilesTest, EnsureDirectoryCreatesParentsWithModeAndRefusesAFileInTheWay) {
    const fs::path nested = dir / "a" / "b" / "c";
    ASSERT_TRUE(eng::ensureDirectory(nested, fs::perms(0700)));
    EXPECT_TRUE(fs::is_directory(nested));
    // The mode must reach the parents created on the way, not just the last folder.
    EXPECT_EQ(modeOf(dir / "a"), 0700u);
    EXPECT_EQ(modeOf(nested), 0700u);
    EXPECT_TRUE(eng::ensureDirectory(nested));  // already there

    ASSERT_TRUE(eng::writeFileAtomic(dir / "file", std::string_view("x")));
    // A plain file blocks the call both as a parent of the wanted folder and as the folder itself.
    EXPECT_FALSE(eng::ensureDirectory(dir / "file" / "sub"));
    EXPECT_FALSE(eng::ensureDirectory(dir / "file"));
}

TEST_F(FilesTest, RemoveTreeDeletesEverythingBelowAndAcceptsMissing) {
    ASSERT_TRUE(eng::ensureDirectory(dir / "t" / "u"));
    ASSERT_TRUE(eng::writeFileAtomic(dir / "t" / "u" / "f", std::string_view("x")));
    ASSERT_TRUE(eng::removeTree(dir / "t"));
    EXPECT_FALSE(fs::exists(dir / "t"));
    // The second call finds nothing to delete and still succeeds, so callers need not check first.
    EXPECT_TRUE(eng::removeTree(dir / "t"));
}
