/*
 * Turns saved livery folders into cards in stages: scanning lists the pictures, decoding loads
 * small copies of them on a few threads, and Init matches a folder name and stored aircraft name
 * against the catalogue to fill a card. A caller that wants the pictures cut to the aircraft sets
 * `shape` between scanning and decoding; otherwise Init or a finished download makes the cut
 * later. `shapedBy` records which template has been applied, so Init can skip a picture that the
 * decoder has already cut. A tap on a card either passes its aircraft on for editing or first
 * fetches the template images and then repeats the selection.
 */
#include "storage/SaveDataPreview.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "catalogue/AircraftDataPreview.h"
#include "catalogue/AircraftToEdit.h"
#include "catalogue/PictureDownload.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/image_codec.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "storage/LiveryFiles.h"

namespace fs = std::filesystem;
using eng::Debug;

namespace storage {

namespace {

// Empty pieces are kept and the result has at least one part: "Blue_local" gives "Blue" and
// "local", "_local" gives "" and "local", and an empty string gives one empty part. Callers rely
// on this when they use back() or pop_back() without a check.
std::vector<std::string> splitAt(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1) parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    return parts;
}

std::string lower(std::string s) {
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for bytes of non-ASCII names.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A preview is the aircraft picture of the save: never larger than a render target.
constexpr eng::ImageLimits kPreviewLimits{4096, 4096ull * 4096 * 4};

}  // namespace

// Folders are gathered before any is opened, so `localNames` also receives local folders that hold
// no picture. File system errors do not throw: a listing that fails just ends early, and what was
// found until then is returned.
std::vector<SavedPreview> scanSavedLiveries(const fs::path& savesDir, std::vector<std::string>* localNames) {
    std::vector<SavedPreview> out;
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(savesDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == kWorkFolder || !it->is_directory(ec)) continue;
        folders.push_back(it->path());
    }
    if (localNames)
        for (const auto& f : folders)
            if (contains(f.filename().string(), "_local")) localNames->push_back(f.filename().string());
    for (const auto& f : folders) {
        const std::string folderName = f.filename().string();
        for (fs::directory_iterator it(f, ec), end; !ec && it != end; it.increment(ec)) {
            if (!contains(it->path().string(), ".png") || !it->is_regular_file(ec)) continue;
            SavedPreview p;
            p.folderName = folderName;
            p.folder = f;
            const std::string base = it->path().stem().string();
            p.pictureFile = f / (base + ".png");
            // A template folder carries the aircraft in its second last part, so
            // "Blue_cloud_B737-800_17" gives "B737-800". Other folders take it from the picture's
            // file name without the extension.
            if (contains(folderName, "_cloud")) {
                const auto parts = splitAt(folderName, '_');
                p.planeName = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
            } else {
                p.planeName = base;
            }
            out.push_back(std::move(p));
        }
    }
    return out;
}

namespace {
// Alpha of one template image at one picture size, kept so that further pictures of the same
// aircraft and size need no new sampling.
struct Shape {
    std::uint64_t id;
    int w, h;
    std::vector<std::uint8_t> alpha;
};

// Handles entries from, from + step, from + 2 * step and so on. The `shapes` cache is local to the
// call, so parallel calls need no lock as long as their index sets do not overlap.
void decodeRange(std::vector<SavedPreview>& list, std::size_t from, std::size_t step, int minWidth, int minHeight) {
    std::vector<Shape> shapes;
    for (std::size_t i = from; i < list.size(); i += step) {
        SavedPreview& p = list[i];
        const fs::path& file = p.pictureFile;
        // Both results are cleared first, so an entry whose file cannot be read or decoded ends
        // with null pointers rather than those of an earlier run.
        p.shapedBy = nullptr;
        p.plane = nullptr;
        auto bytes = eng::readFileBytes(file);
        if (!bytes) continue;
        // The card and the selection panel show it a fraction of its size: a small copy, made
        // while it is read, keeps the list light to decode, upload and draw.
        auto tex = eng::decodePngReduced(*bytes, minWidth, minHeight, kPreviewLimits);
        if (!tex) {
            Debug::Log("The preview " + file.string() + " cannot be read: " + tex.error());
            continue;
        }
        p.plane = *tex;
        if (p.shape && !p.shape->empty()) {
            // Pictures of one aircraft share its alpha at their size.
            const eng::Texture& t = *p.shape;
            const int w = p.plane->width(), h = p.plane->height();
            auto it = std::find_if(shapes.begin(), shapes.end(),
                                   [&](const Shape& s) { return s.id == t.id() && s.w == w && s.h == h; });
            // Sampling uses the decoded size, not the requested minimum, so the alpha has one
            // value for each pixel of the picture. `it` is reassigned from insert because growing
            // the vector invalidates older iterators.
            if (it == shapes.end()) it = shapes.insert(shapes.end(), {t.id(), w, h, alphaAtSize(t, w, h)});
            auto& px = p.plane->mutablePixels32();
            for (std::size_t k = 0; k < px.size(); ++k) px[k].a = it->alpha[k];
            p.shapedBy = p.shape;
        }
    }
}
}  // namespace

// Returns only when every picture has been handled. The list must not be resized or read elsewhere
// meanwhile, since the helpers hold a reference to it.
void decodeSavedPreviews(std::vector<SavedPreview>& list, int minWidth, int minHeight) {
    // A few threads share the pictures (each takes every n-th); each writes only its own entries.
    const std::size_t n = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    // Short lists are decoded on the calling thread, without starting helpers.
    if (list.size() < 8 || n == 1) return decodeRange(list, 0, 1, minWidth, minHeight);
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < n; ++k)
        helpers.emplace_back([&list, k, n, minWidth, minHeight] { decodeRange(list, k, n, minWidth, minHeight); });
    decodeRange(list, 0, n, minWidth, minHeight);
    for (auto& t : helpers) t.join();
}

// Averages boxes of source pixels. A width or height of zero or less gives an empty result, while
// an empty image gives zeros, fully transparent, at the requested size.
std::vector<std::uint8_t> alphaAtSize(const eng::Texture& image, int width, int height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)));
    const int tw = image.width(), th = image.height();
    if (out.empty() || image.empty()) return out;
    const auto& px = image.pixels32();
    // The columns each output column covers, found once.
    std::vector<int> x0(static_cast<std::size_t>(width) + 1);
    // Has width + 1 edges, so column x covers x0[x] up to but not including x0[x + 1]. A 10 pixel
    // wide image at width 4 gives edges 0, 2, 5, 7, 10. The product is taken in 64 bits to avoid
    // overflow.
    for (int x = 0; x <= width; ++x) x0[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<long long>(x) * tw / width);
    for (int y = 0; y < height; ++y) {
        const int sy0 = static_cast<int>(static_cast<long long>(y) * th / height);
        const int sy1 = std::max(sy0 + 1, static_cast<int>(static_cast<long long>(y + 1) * th / height));
        for (int x = 0; x < width; ++x) {
            // When the image is narrower than the output, neighbouring edges can coincide; the max
            // then still takes one source column, so the divisor below is never zero. The rows are
            // treated the same way.
            const int sx0 = x0[static_cast<std::size_t>(x)], sx1 = std::max(sx0 + 1, x0[static_cast<std::size_t>(x) + 1]);
            unsigned sum = 0;
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) sum += px[static_cast<std::size_t>(sy) * tw + sx].a;
            const unsigned n = static_cast<unsigned>((sy1 - sy0) * (sx1 - sx0));
            // Adding half the count rounds to nearest: four pixels summing to 510 give (510 + 2) /
            // 4 = 128.
            out[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>((sum + n / 2) / n);
        }
    }
    return out;
}

// Works on its arguments alone. When `keep` stays false, `why` says what was missing and the
// remaining fields may be only partly filled.
SavedCard resolveSavedCard(const std::string& folderName, const std::string& storedPlaneName,
                           const std::vector<CatalogueModel>& catalogue) {
    SavedCard c;
    // Old names are translated before the search, because the catalogue is compared with the
    // current ones: "B737-800" is looked up as "737-800".
    c.planeName = SaveDataPreview::AircraftNameChecker(storedPlaneName);
    c.isLocal = !contains(folderName, "_cloud");
    int builtIn = -1, server = -1;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const auto& m = catalogue[i];
        // Built-in names must match exactly, server names regardless of case. There is no early
        // exit, so the last match of each kind wins.
        if (!m.server && m.name == c.planeName) builtIn = static_cast<int>(i);
        if (m.server && lower(m.name) == lower(c.planeName)) server = static_cast<int>(i);
    }
    // An aircraft in both lists is the server's (its catalogue is the one in use).
    c.onlineData = server >= 0;
    c.offlineData = server < 0 && builtIn >= 0;
    c.model = c.onlineData ? server : builtIn;

    auto parts = splitAt(folderName, '_');
    if (c.isLocal) {
        c.cloudID = "0";
        // Drops the "local" suffix, so "Blue_Sky_local" leaves "Blue" and "Sky". A folder without
        // an underscore leaves nothing and gets the default name below.
        parts.pop_back();
    } else {
        c.cloudID = parts.back();
        if (parts.size() < 3) {
            c.why = "a template folder needs a name, an aircraft and an id";
            return c;
        }
        // Removes the cloud marker, aircraft and id from the end: "Blue_cloud_B737-800_17" leaves
        // "Blue". The size check above keeps the subtraction from wrapping around.
        parts.resize(parts.size() - 3);
    }
    // Puts back the underscores that belonged to the livery name itself, giving "Blue_Sky" again.
    for (std::size_t i = 0; i < parts.size(); ++i) c.liveryName += (i ? "_" : "") + parts[i];
    if (c.liveryName.empty()) c.liveryName = "Custom Livery";
    if (c.model >= 0) c.brand = catalogue[static_cast<std::size_t>(c.model)].brand;
    if (c.planeName.empty()) {
        c.why = "no aircraft name";
        return c;
    }
    // Done after the search, since the exact built-in comparison would otherwise see a changed
    // name. The empty check above makes index 0 valid.
    c.planeName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(c.planeName[0])));
    if (!c.isLocal && !c.onlineData) {
        c.why = "a template needs the server's catalogue";
        return c;
    }
    // Covers both an aircraft with no matching model and a matched model that has no brand.
    if (c.brand.empty()) {
        c.why = "the aircraft " + c.planeName + " is not in the catalogue";
        return c;
    }
    c.keep = true;
    return c;
}

}  // namespace storage

// The table is built on the first call and then only read. Lookup is case-sensitive and unknown
// names come back unchanged. No replacement is itself a key, so translating a name twice gives the
// same result as once.
std::string SaveDataPreview::AircraftNameChecker(const std::string& aircraftName) {
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> t;
        // Boeing names lose their "B", ATR names their "ATR".
        for (const char* b : {"B707-320C", "B717-200",   "B737-300",   "B737-300SF", "B737-400",   "B737-500",
                              "B737-600",  "B737-700",   "B737-700ER", "B737-800",   "B737-800BCF", "B737-900ER",
                              "B747-100B", "B747-200B",  "B747-200F",  "B747-300",   "B747-400",   "B747-8F",
                              "B757-200",  "B757-200PF", "B757-300",   "B767-200ER", "B767-200F",  "B767-300ER",
                              "B767-300F", "B767-400ER", "B777-200",   "B777-200ER", "B777-200F",  "B777-200LR",
                              "B777-300",  "B777-300ER", "B787-10",    "B787-8",     "B787-9"})
            t[b] = std::string(b).substr(1);
        for (const char* a : {"ATR42-500", "ATR42-500F", "ATR42-600", "ATR72-500", "ATR72-500F", "ATR72-600"})
            t[a] = std::string(a).substr(3);
        const std::pair<const char*, const char*> others[] = {
            {"B737-8MAX", "737-MAX8"},     {"B737-9MAX", "737-MAX9"},   {"B747-8i", "747-8I"},
            {"A300-600F", "A300-600RF"},   {"A320NEO", "A320neo"},      {"A321-200NEO", "A321neo"},
            {"A350-900", "A350-900XWB"},   {"BAE-RJ-85", "RJ-85"},      {"BAE-jetstream-41", "Jetstream-41"},
            {"CS100", "A220-100"},         {"CS100R", "A220-100-R"},    {"CS300", "A220-300"},
            {"Caravelle", "Caravelle 12"}, {"DC3", "DC-3"},             {"DC8-55F", "DC8-55CF"},
            {"DC8-73F", "DC8-73AF"},       {"Fokker-100", "F-100"},     {"MD83", "MD-83"},
            {"MD90-30", "MD-90-30"},       {"Q-400PF", "Q400PF"},       {"S-340F", "S-340BF"},
            {"TU-214-220", "T-214-220"}};
        for (const auto& [k, v] : others) t[k] = v;
        return t;
    }();
    auto it = table.find(aircraftName);
    return it == table.end() ? aircraftName : it->second;
}

// Expects the folder name in `liveryName` and replaces it with the displayed name, so a second
// call without restoring it would parse the wrong text. On failure only `folderName` and the shown
// picture have been touched.
bool SaveDataPreview::Init(const std::vector<storage::CatalogueModel>& catalogue) {
    folderName = liveryName;
    if (picture) picture->texture = plane;
    const storage::SavedCard c = storage::resolveSavedCard(folderName, planeName, catalogue);
    Debug::Log("PlaneName : " + c.planeName);
    if (!c.keep) {
        Debug::Log("Something went wrong with the livery : " + folderName + " (" + c.why + ")");
        return false;
    }
    liveryName = c.liveryName;
    planeName = c.planeName;
    brand = c.brand;
    cloudID = c.cloudID;
    isLocal = c.isLocal;
    onlineData = c.onlineData;
    offlineData = c.offlineData;
    if (c.model >= 0) {
        const storage::CatalogueModel& m = catalogue[static_cast<std::size_t>(c.model)];
        aircraftId = m.id;
        // A server match ignores case, so the server's own spelling is kept here while `planeName`
        // holds the form shown on the card.
        aircraftName = onlineData ? m.name : planeName;
        imagePath = m.imagePath;
        maskPath = m.maskPath;
        _aircraftImage = m.image;
        _aircraftMask = m.mask;
    }
    if (localCloud) localCloud->setActive(!isLocal);
    if (liveryNameLabel) liveryNameLabel->setText(liveryName);
    if (planeNameLabel) planeNameLabel->setText(planeName);
    Debug::Log("Plane name : " + planeName + " Livery name : " + liveryName);
    // Skips the cut when decoding has already applied this very template image.
    if (_aircraftMask && shapedBy != _aircraftImage) FixPreviewImage();
    return true;
}

// Without the template image of a server aircraft this only starts the download and returns; the
// finished download calls it again, and `onSelected` runs on that pass. Taps during a running
// download do nothing.
void SaveDataPreview::Selected() {
    if (onlineData && !_aircraftImage) {
        if (!downloading_) startTask(DownloadAircraftImages(imagePath, maskPath));
        return;
    }
    if (auto* toEdit = AircraftToEdit::instance)
        toEdit->InitializeTemplate(aircraftId, aircraftName, plane, _aircraftImage, _aircraftMask);
    if (onSelected) onSelected(this);
}

// The paths are taken by value because the coroutine can outlive the caller's strings. A failed
// download leaves the image pointers as they were, so another tap can try again.
eng::Task SaveDataPreview::DownloadAircraftImages(std::string imagePath, std::string maskPath) {
    // Cleared however the task ends, also when it is stopped with its card hidden.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    };
    auto images = std::make_shared<catalogue::TemplateImages>();
    {
        // The inner scope clears the flag before Selected is called below. The guard refers to a
        // member, so the component must outlive the task.
        Running running(downloading_);
        co_await catalogue::downloadTemplateImages(runtime(), _cloudFrontUrl, std::move(imagePath),
                                                   std::move(maskPath), planeName, images);
    }
    if (!images->ok) co_return;
    _aircraftImage = images->image;
    _aircraftMask = images->mask;
    aircraftDownloaded = true;
    FixPreviewImage();  // the mask is known now
    Selected();
}

void SaveDataPreview::SetAlphaFromGrayScale(eng::Texture& mask) { alphaFromColourMean(mask); }

// Overwrites the alpha of `plane` in place and leaves its colours alone. Does nothing until both
// the picture and the template image are present and non-empty.
void SaveDataPreview::FixPreviewImage() {
    if (!plane || plane->empty() || !_aircraftImage || _aircraftImage->empty()) return;
    // Cards of one aircraft share the template's alpha at the list's picture size.
    struct Kept {
        // The version is part of the key, so a template whose version has changed is sampled again
        // instead of reusing old alpha.
        std::uint64_t id, version;
        int w, h;
        std::vector<std::uint8_t> alpha;
    };
    // Shared by all cards and used without a lock, so calls must not overlap on different threads.
    static std::deque<Kept> kept;
    const eng::Texture& t = *_aircraftImage;
    const int w = plane->width(), h = plane->height();
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
        return k.id == t.id() && k.version == t.version() && k.w == w && k.h == h;
    });
    if (it == kept.end()) {
        // Holds at most 16 entries; the one added first goes first, however recently it was used.
        if (kept.size() >= 16) kept.pop_front();
        kept.push_back({t.id(), t.version(), w, h, storage::alphaAtSize(t, w, h)});
        it = std::prev(kept.end());
    }
    auto& px = plane->mutablePixels32();
    for (std::size_t i = 0; i < px.size(); ++i) px[i].a = it->alpha[i];
    plane->apply();
    shapedBy = _aircraftImage;
}
