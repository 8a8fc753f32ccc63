// The stand-in's catalogue beyond the aircraft the build draws: enough models to browse (every haul
// type, many makers and years, some classics), each shown with the pictures of a drawn model of
// its kind; and, for trying the app at scale, as many more series of them as asked for.
#include <algorithm>
#include <string>

#include "store.h"

namespace {

// Rows point at string literals, so they stay valid for the whole run. looksLike has to equal a
// CatalogueModel name exactly; when nothing matches, addCatalogueModels falls back on the haul
// type and reports no error.
struct Extra {
    const char* name;
    const char* brand;
    const char* rangeType;
    int year;
    bool classic;
    const char* looksLike;  // a drawn model whose pictures it borrows
};

// Row order matters: ids are handed out in this order, so a row put in the middle shifts the ids
// of the rows after it. Adding at the end keeps them.
const Extra kExtras[] = {
    {"717-200", "Boeing", "CC", 1999, false, "E195-E2"},
    {"737-300", "Boeing", "MC", 1984, false, "737-800"},
    {"737-500", "Boeing", "MC", 1990, false, "737-800"},
    {"737-700", "Boeing", "MC", 1997, false, "737-800"},
    {"737-900ER", "Boeing", "MC", 2007, false, "737-800"},
    {"737-MAX8", "Boeing", "MC", 2017, false, "737-800"},
    {"737-MAX9", "Boeing", "MC", 2018, false, "737-800"},
    {"757-200", "Boeing", "MC", 1983, false, "A321neo"},
    {"757-300", "Boeing", "MC", 1999, false, "A321neo"},
    {"767-300ER", "Boeing", "LC", 1988, false, "787-9"},
    {"747-400", "Boeing", "LC", 1989, false, "777-300ER"},
    {"747-8I", "Boeing", "LC", 2012, false, "777-300ER"},
    {"787-8", "Boeing", "LC", 2011, false, "787-9"},
    {"787-10", "Boeing", "LC", 2018, false, "787-9"},
    {"777-200ER", "Boeing", "LC", 1997, false, "777-300ER"},
    {"767-300F", "Boeing", "CG", 1995, false, "777F"},
    {"757-200PF", "Boeing", "CG", 1987, false, "A330-200F"},
    {"A220-100", "Airbus", "CC", 2016, false, "A220-300"},
    {"A319neo", "Airbus", "MC", 2019, false, "A320neo"},
    {"A330-900", "Airbus", "LC", 2018, false, "A350-900XWB"},
    {"A380-800", "Airbus", "LC", 2007, false, "A350-900XWB"},
    {"A300-600RF", "Airbus", "CG", 1994, false, "A330-200F"},
    {"ATR 42-600", "ATR", "CC", 2012, false, "ATR 72-600"},
    {"72-500F", "ATR", "CG", 2002, false, "ATR 72-600"},
    {"E175", "Embraer", "CC", 2005, false, "E195-E2"},
    {"E190", "Embraer", "CC", 2005, false, "E195-E2"},
    {"Q400PF", "De Havilland Canada", "CG", 2018, false, "Q400"},
    {"Dash 8-300", "De Havilland Canada", "CC", 1989, false, "Q400"},
    {"RJ-85", "British Aerospace", "CC", 1993, false, "E195-E2"},
    {"Jetstream-41", "British Aerospace", "CC", 1992, false, "ATR 72-600"},
    {"F-100", "Fokker", "CC", 1988, false, "E195-E2"},
    {"MD-83", "McDonnell Douglas", "MC", 1985, false, "737-800"},
    {"MD-90-30", "McDonnell Douglas", "MC", 1995, false, "737-800"},
    {"S-340BF", "Saab", "CG", 1991, false, "Q400"},
    {"SSJ100", "Sukhoi", "CC", 2011, false, "E195-E2"},
    {"C919", "Comac", "MC", 2023, false, "A320neo"},
    {"T-214-220", "Tupolev", "MC", 2001, false, "A321neo"},
    {"DC8-73AF", "Douglas", "CG", 1982, true, "A330-200F"},
    {"L-1049 Super Constellation", "Lockheed", "LC", 1951, true, "DC-3"},
    {"Comet 4", "de Havilland", "MC", 1958, true, "Caravelle 12"},
    {"Concorde", "A\xC3\xA9rospatiale-BAC", "LC", 1976, true, "Caravelle 12"},
    {"Tu-154M", "Tupolev", "MC", 1984, true, "Caravelle 12"},
    {"707-320C", "Boeing", "CG", 1963, true, "Caravelle 12"},
};

}  // namespace

// Appends one model per row of kExtras to the models already in the seed, which have to be loaded
// first because the pictures come from them.
void addCatalogueModels(Seed& seed) {
    // New ids start at 1000 or just past the highest one in use: with a highest id of 12 the first
    // is 1000, with 1041 it is 1042.
    int nextId = 1000;
    for (const auto& m : seed.models) nextId = std::max(nextId, m.id + 1);
    for (const auto& e : kExtras) {
        const auto drawn = std::find_if(seed.models.begin(), seed.models.end(),
                                        [&](const CatalogueModel& m) { return m.name == e.looksLike; });
        // The fallback is the first model of the same haul type, which may be a row added earlier
        // in this loop.
        const auto sameKind = std::find_if(seed.models.begin(), seed.models.end(),
                                           [&](const CatalogueModel& m) { return m.rangeType == e.rangeType; });
        const auto picture = drawn != seed.models.end() ? drawn : sameKind;
        if (picture == seed.models.end()) continue;  // nothing drawn to show it with
        CatalogueModel m;
        m.id = nextId++;
        m.name = e.name;
        m.brand = e.brand;
        m.rangeType = e.rangeType;
        m.year = e.year;
        m.classic = e.classic;
        // Copies the source's own pictureOf, not its name, so borrowing from a model that itself
        // borrows still leads to the same pictures.
        m.pictureOf = picture->pictureOf;
        // Growing the vector can invalidate the iterators found above, so they are searched for
        // again on each pass and not used after this.
        seed.models.push_back(m);
    }
}

// Brings the catalogue to exactly `count` models. Zero or less leaves it as it is, and so does an
// empty catalogue, which has nothing to repeat and would make `i % base` divide by zero.
void seedModelCount(Seed& seed, int count) {
    if (count <= 0 || seed.models.empty()) return;
    if (static_cast<size_t>(count) <= seed.models.size()) {
        // Cuts from the end, so the models that were loaded first survive.
        seed.models.resize(static_cast<size_t>(count));
        return;
    }
    // Series of the models there are ("737-800 S2", "737-800 S3", ...): unique names, every kind.
    const size_t base = seed.models.size();
    int nextId = 1000;
    for (const auto& m : seed.models) nextId = std::max(nextId, m.id + 1);
    // With base 58 and a count of 120, i runs from 0 to 61: 0 to 57 make the S2 series, 58 to 61
    // the first four of S3. `base` stays fixed while the vector grows, so only the original models
    // are copied.
    for (size_t i = 0; seed.models.size() < static_cast<size_t>(count); ++i) {
        // A copy and not a reference, since push_back may move the elements.
        CatalogueModel m = seed.models[i % base];
        m.id = nextId++;
        m.name += " S" + std::to_string(2 + i / base);
        // Years run from 1936 to 2023. As 7 and 88 share no factor, 88 models in a row get 88
        // different years: 1936, 1943, 1950 and so on.
        m.year = 1936 + static_cast<int>((i * 7) % 88);
        seed.models.push_back(m);
    }
}
