// devserver's catalogue at scale (--seed-models N): as many models as asked, every name its own,
// each series shown with the pictures of the model it repeats.
#include <gtest/gtest.h>

#include <set>

#include "store.h"

namespace {

Seed usual() {
    Seed s;
    const char* kinds[] = {"CC", "MC", "LC", "CG"};
    for (int i = 0; i < 6; ++i)
        s.models.push_back({i + 1, "Model " + std::to_string(i), "Maker", kinds[i % 4], 2000 + i, i == 5, i + 1});
    return s;
}

}  // namespace

TEST(DevserverSeed, TheCatalogueHasTheModelsAskedFor) {
    for (int count : {0, 4, 6, 7, 25}) {
        SCOPED_TRACE(count);
        const Seed base = usual();
        Seed s = base;
        seedModelCount(s, count);
        const size_t want = count == 0 ? base.models.size() : static_cast<size_t>(count);
        ASSERT_EQ(s.models.size(), want);
        std::set<std::string> names;
        std::set<int> ids;
        for (size_t i = 0; i < s.models.size(); ++i) {
            const CatalogueModel& m = s.models[i];
            names.insert(m.name);
            ids.insert(m.id);
            // Each one is a model of the usual catalogue, or a series of it with its pictures and kind.
            const CatalogueModel& of = base.models[i % base.models.size()];
            EXPECT_EQ(m.pictureOf, of.pictureOf) << m.name;
            EXPECT_EQ(m.rangeType, of.rangeType) << m.name;
            if (i < base.models.size()) EXPECT_EQ(m.name, of.name);
            else EXPECT_EQ(m.name, of.name + " S" + std::to_string(2 + (i - base.models.size()) / base.models.size()));
        }
        EXPECT_EQ(names.size(), want);
        EXPECT_EQ(ids.size(), want);
    }
}
