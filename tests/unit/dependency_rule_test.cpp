// The subsystems' include direction: storage sits under the catalogue and never includes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

TEST(DependencyRule, StorageIncludesNoCatalogueHeader) {
    const fs::path storage = fs::path(DAPPLE_SOURCE_ASSET_DIR).parent_path() / "src" / "storage";
    ASSERT_TRUE(fs::is_directory(storage)) << storage;
    // Saved-livery cards still share the catalogue card's picture download; they are to move up.
    const std::set<std::string> notYetMoved = {"SaveDataPreview.cpp", "TemplatesManager.cpp"};
    int files = 0;
    for (const auto& entry : fs::directory_iterator(storage)) {
        const std::string name = entry.path().filename().string();
        if (notYetMoved.count(name)) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            EXPECT_EQ(line.find("#include \"catalogue/"), std::string::npos) << name << ":" << n << ": " << line;
    }
    EXPECT_GT(files, 5);
}
