// The catalogue's costs: building 200 cards of a server list whose pictures are in the preview
// cache, from the list in memory to the last card laid out; and over 1,000 real card prefabs one
// search keystroke, a haul-type filter change and a sort, each with the grid laid out again.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/AuthFinder.h"
#include "catalogue/SaveAircraftDataManager.h"
#include "platform/config.h"
#include "platform/image_codec.h"
#include "catalogue/TypeButton.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui.h"
#include "screens/catalogue_card.h"

namespace {

// Picked with i % 12, so the literal 12 in both loops that use this table must match its length.
const char* kMakers[] = {"Airbus", "Boeing", "Embraer", "ATR", "De Havilland Canada", "Bombardier", "Douglas",
                         "Sud Aviation", "Fokker", "Sukhoi", "Comac", "Tupolev"};
const char* kCodes[] = {"CC", "MC", "LC", "CG"};

// Wires a loader, grid, scroll view and type filter by hand, without the real main screen. The raw
// pointers refer to components on nodes of rt, so they are good only as long as this object lives.
struct Catalogue {
    // A manual clock with a step of 1/60 s keeps frame time independent of how fast the machine
    // runs.
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    std::shared_ptr<eng::Localisation> loc = std::make_shared<eng::Localisation>();
    AircraftsDataResumeLoader* loader = nullptr;
    TypeButton* type = nullptr;

    // With 0 cards the grid starts empty, for the benchmark that adds its own through the loader.
    explicit Catalogue(int cards) {
        (void)loc->loadDirectory(std::filesystem::path(DAPPLE_SOURCE_ASSET_DIR) / "localisation");
        rt.platform().set<eng::Localisation>(loc);
        rt.setScreenSize({1920, 1080});
        eng::Node* root = rt.createNode("UI Root");
        root->addComponent<eng::UIRoot>();
        eng::Node* screen = root->addChild("Main");
        loader = screen->addComponent<AircraftsDataResumeLoader>();
        auto* auth = screen->addComponent<AuthFinder>();
        auth->setEnabled(false);
        loader->authFinder = auth;
        eng::Node* viewport = screen->addChild("Viewport");
        viewport->addComponent<eng::Widget>()->size = {1300, 560};
        eng::Node* content = viewport->addChild("Grid");
        content->addComponent<eng::Widget>()->size = {1300, 560};
        loader->aircraftGrid = content->addComponent<eng::UIGrid>();
        loader->aircraftGrid->cellSize = screens::kCardSize;
        loader->aircraftScroll = viewport->addComponent<eng::ScrollView>();
        loader->aircraftScroll->content = content;
        loader->aircraftScroll->grid = loader->aircraftGrid;
        eng::Node* typeNode = screen->addChild("Type");
        type = typeNode->addComponent<TypeButton>();
        type->typeLabel = typeNode->addComponent<eng::Label>();
        type->aircraftDataResumeLoader = loader;
        type->loadOptions();
        loader->typeButton = type;
        for (int i = 0; i < cards; ++i) {
            auto* card = screens::makeCatalogueCard(content);
            // The number differs per card, so names are unique: i = 0 gives B300-Air, 1 gives
            // A301neo, 5 gives A305-Air.
            card->planeName = std::string(i % 3 ? "A" : "B") + std::to_string(300 + i) + (i % 5 ? "neo" : "-Air");
            card->brand = kMakers[i % 12];
            // A card holds the localised label, not the code. As 12 is a multiple of 4, each maker
            // is tied to one code: maker index 5 always gets index 1, MC.
            card->rangeType = haulTypeLabel(kCodes[i % 4], loc.get());
            // 7 divides 70, so there are just ten years, 1950, 1957 and so on to 2013. With 1,000
            // cards each year is shared by 100, which gives the year sort many ties.
            card->year = 1950 + (i * 7) % 70;
            card->classic = i % 11 == 0;
            card->aircraftId = i + 1;
            card->isOwnedinCorvane = i % 2 == 0;
            card->showData();
            // These cards were not made by the loader, so they are added to its list here.
            loader->planes.push_back(card);
        }
        rt.frame();
    }
};

// The fixture is built before the timed loop, so creating the 1,000 cards is not in the result.
// The library may call this function several times while it settles the iteration count, and each
// call builds a new catalogue.
void BM_SearchKeystroke1000(benchmark::State& state) {
    Catalogue c(1000);
    // Typing two more letters, then deleting one. No text follows itself, even on the wrap from
    // the last to the first, so each call gets a changed search.
    const std::string texts[] = {"a", "ai", "air", "ai"};
    size_t i = 0;
    for (auto _ : state) c.loader->searchPlane(texts[i++ % 4]);
}
BENCHMARK(BM_SearchKeystroke1000)->Unit(benchmark::kMillisecond);

void BM_TypeFilterChange1000(benchmark::State& state) {
    Catalogue c(1000);
    // Option 1 comes back between the others, so no call repeats the option set just before it.
    const std::string types[] = {c.type->option2, c.type->option1, c.type->option4, c.type->option1};
    size_t i = 0;
    for (auto _ : state) c.type->changeState(types[i++ % 4]);
}
BENCHMARK(BM_TypeFilterChange1000)->Unit(benchmark::kMillisecond);

void BM_Sort1000(benchmark::State& state) {
    Catalogue c(1000);
    size_t i = 0;
    for (auto _ : state) {
        // Rotating the three orders means each sort starts from the order another key left behind.
        // The reported time is a mean over the three.
        switch (i++ % 3) {
            case 0: c.loader->SortAlphabetical(); break;
            case 1: c.loader->SortBrandMinus(); break;
            default: c.loader->SortYear(); break;
        }
    }
}
BENCHMARK(BM_Sort1000)->Unit(benchmark::kMillisecond);

void BM_BuildCatalogue200Cached(benchmark::State& state) {
    namespace fs = std::filesystem;
    Catalogue c(0);
    auto config = eng::Config::load(fs::path(DAPPLE_BUILD_ASSET_DIR) / "config.json", {}, false);
    if (!config) {
        state.SkipWithError(config.error().c_str());
        return;
    }
    c.rt.platform().set<eng::Config>(std::make_shared<eng::Config>(*config));
    const fs::path dir = fs::temp_directory_path() / ("dapple-catalogue-bench-" + std::to_string(::getpid()));
    eng::Node* host = c.rt.createNode("Cache");
    auto* cache = host->addComponent<SaveAircraftDataManager>();
    cache->persistentDataPath = dir.string();
    c.rt.frame();  // the cache becomes the instance
    AircraftList list;
    for (int i = 0; i < 200; ++i) {
        // Fifteen pictures serve 200 models: i = 0 and i = 15 both use folder 1. Decoding them is
        // setup and stays untimed.
        auto picture = eng::loadImageFile(fs::path(DAPPLE_BUILD_ASSET_DIR) / "AircraftFullData" /
                                          std::to_string(i % 15 + 1) / "card.png");
        Aircraft a;
        a.name = "Model " + std::to_string(i);
        a.brand = kMakers[i % 12];
        a.rangeType = kCodes[i % 4];
        a.year = 1950 + i % 70;
        a.aircraftId = i + 1;
        a.isPossessed = i % 3 == 0;
        // Previews are stored under the model's name, so the names must be unique. A picture that
        // fails to load is skipped and the run goes on without that preview.
        if (picture) (void)cache->SaveAircraftPreviews(**picture, a.name);
        list.modelList.push_back(a);
    }
    c.loader->cardTemplate = [](eng::Node* parent) { return screens::makeCatalogueCard(parent); };
    for (auto _ : state) {
        // Loading the previews is inside the timed part, and its result is passed on to every
        // card.
        const bool cached = cache->LoadAircraftPreviews();
        for (int j = 0; j < 200; ++j) c.loader->addServerCard(list.modelList[j], cached, j, 200);
        c.loader->showPremium();  // the completion's view switch lays the grid out
        // Teardown is kept out of the time. No frame runs inside this loop, so the cards are
        // destroyed at once instead of being left for a later frame.
        state.PauseTiming();
        for (auto* card : c.loader->planes) c.rt.destroyImmediate(card->node());
        // The list still holds pointers to the destroyed cards, so it is emptied before the next
        // pass adds 200 new ones.
        c.loader->planes.clear();
        // Gives each later pass the same starting value for the view switch.
        c.loader->_onOff = true;
        state.ResumeTiming();
    }
    // The early return above comes before this folder is named or filled, so that path has nothing
    // to remove.
    fs::remove_all(dir);
}
BENCHMARK(BM_BuildCatalogue200Cached)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
