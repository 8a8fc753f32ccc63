#include "catalogue/CataloguePictures.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "catalogue/AircraftDataPreview.h"
#include "catalogue/PictureDownload.h"
#include "catalogue/SaveAircraftDataManager.h"
#include "platform/config.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/scroll_view.h"
#include "server/Debug.h"

namespace fs = std::filesystem;
using Outcome = eng::PictureResult::Outcome;

struct CataloguePictures::Item {
    AircraftDataPreview* card = nullptr;  // null once the card has gone
    std::string url, origin;
    fs::path cacheFile;     // empty: the picture is not cached
    fs::path legacyFile;    // where earlier builds cached it
    bool tryCache = false;  // read the cache before downloading
    bool inCache = false;   // the cache holds the picture shown (read from it, or stored)
    bool started = false;   // taken off the waiting list
    std::size_t order = 0;
    eng::Bytes body;  // once downloaded
    // Where the card lies against the view, as last worked out.
    bool hidden = false;
    float distance = 0, y = 0, x = 0;
};

// What one worker does: read pictures from the cache, or decode downloaded ones and store them
// in the cache. Only the job's own fields are used on the worker.
struct CataloguePictures::Job {
    struct Entry {
        std::shared_ptr<Item> item;  // held, never looked at on the worker
        bool read = false;           // a cache read (else a decode of `body`)
        fs::path cacheFile, legacyFile;
        eng::Bytes body;
        eng::PictureResult result;
        bool hit = false;     // a read found the picture
        std::string unread;   // the cache file could not be read
        eng::Status stored;   // the store of a downloaded picture
    };
    std::vector<Entry> entries;
    std::string key;
    eng::PictureBounds bounds;

    void run() {
        for (auto& e : entries) {
            if (e.read) {
                auto picture = SaveAircraftDataManager::readPreviewFile(e.cacheFile, e.legacyFile, key);
                if (!picture) e.unread = picture.error();
                else if (*picture) {
                    e.hit = true;
                    e.result.picture = *picture;
                    e.result.outcome = Outcome::Ok;
                }
                continue;
            }
            e.result = eng::checkAndDecodePicture(e.body, bounds);
            if (e.result.outcome != Outcome::Ok || e.cacheFile.empty()) continue;
            // A PNG is stored as it came (it decoded, so it is one); anything else as a PNG made of it.
            const bool png = e.body.size() > 8 && e.body[0] == 0x89 && e.body[1] == 'P';
            e.stored = SaveAircraftDataManager::writePreviewFile(e.cacheFile, key, *e.result.picture, png ? &e.body : nullptr);
        }
    }
};

CataloguePictures::~CataloguePictures() = default;

void CataloguePictures::awake() {
    maxWorkers = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
    bounds_ = {catalogue::kMaxDownloadBytes, catalogue::kMaxPictureSide, catalogue::kMaxPictureDecodedBytes,
               eng::HttpClient::downloadTimeout(runtime().platform().get<eng::Config>(), "catalogue",
                                                catalogue::kDownloadSeconds)};
}

void CataloguePictures::add(AircraftDataPreview* card, std::string url, std::string origin, bool tryCache) {
    if (!card) return;
    auto item = std::make_shared<Item>();
    item->card = card;
    item->url = std::move(url);
    item->origin = std::move(origin);
    if (auto* cache = SaveAircraftDataManager::Instance) {
        item->cacheFile = cache->cacheFile(card->_aircraftData.name);
        item->legacyFile = cache->legacyCacheFile(card->_aircraftData.name);
        key_ = cache->StringKey;
    }
    item->tryCache = tryCache && !item->cacheFile.empty();
    item->order = added_++;
    card->pictures_ = this;
    items_[card] = item;
    waiting_.push_back(std::move(item));
    unordered_ = true;
}

void CataloguePictures::forget(AircraftDataPreview* card) {
    // A screen's cards go together: each is marked here, and the lists are pruned once after.
    auto it = items_.find(card);
    if (it == items_.end()) return;
    if (auto item = it->second.lock()) item->card = nullptr;
    items_.erase(it);
    ++forgotten_;
}

void CataloguePictures::prune() {
    if (forgotten_ == 0) return;
    forgotten_ = 0;
    // Running ones finish, and are dropped then.
    for (auto* list : {&waiting_, &decode_, &held_, &resting_})
        std::erase_if(*list, [](const auto& i) { return !i->card; });
}

void CataloguePictures::onDestroy() {
    // The workers touch nothing of the screen; their results are no longer wanted.
    for (auto& w : workers_) w.thread->join();
    workers_.clear();
    for (auto* list : {&waiting_, &decode_, &fetching_, &held_, &resting_}) {
        for (auto& i : *list)
            if (i->card) i->card->pictures_ = nullptr;
        list->clear();
    }
    items_.clear();
}

// ---- the view ----

CataloguePictures::Where CataloguePictures::where() const {
    Where w;
    if (!view || !view->grid) return w;
    eng::Node* grid = view->grid->node();
    w.grid = true;
    w.toView = view->node()->worldMatrix().inverse() * grid->worldMatrix();
    w.half = view->viewportHeight() / 2;
    w.layouts = view->grid->layouts();
    // Every card has the same frame: half its height in the viewport's units.
    float h = view->grid->cellSize.y;
    for (const auto& c : grid->children())
        if (auto* frame = c->getComponent<eng::Widget>()) {
            h = frame->size.y;
            break;
        }
    w.reach = std::abs(w.toView.vector({0, h / 2}).y);
    return w;
}

void CataloguePictures::place(Item& i, const Where& w) const {
    eng::Node* n = i.card->node();
    i.hidden = !n->activeSelf();
    if (!w.grid || !view || n->parent() != view->grid->node()) {
        i.distance = 0;
        i.x = i.y = 0;
        return;
    }
    // How far the card lies from the viewport (0: some of it shows).
    const eng::Vec2 p = w.toView.point(n->localPosition.xy());
    i.x = p.x;
    i.y = p.y;
    i.distance = std::max(0.f, std::abs(p.y) - w.half - w.reach);
}

bool CataloguePictures::near(const Item& i, const Where& w) const {
    return !w.grid || (!i.hidden && i.distance <= 4 * w.half);  // within two viewports
}

void CataloguePictures::order(const Where& w) {
    if (w == ordered_ && !unordered_) return;
    ordered_ = w;
    unordered_ = false;
    for (auto& i : waiting_) place(*i, w);
    std::sort(waiting_.begin(), waiting_.end(), [](const std::shared_ptr<Item>& a, const std::shared_ptr<Item>& b) {
        if (a->hidden != b->hidden) return !a->hidden;
        if (a->distance != b->distance) return a->distance < b->distance;
        if (a->y != b->y) return a->y > b->y;  // from the top of the view down
        if (a->x != b->x) return a->x < b->x;
        return a->order < b->order;
    });
}

void CataloguePictures::wake(const Where& w) {
    if (w == woken_ || resting_.empty()) return;
    woken_ = w;
    for (auto& i : resting_) place(*i, w);
    const auto come = std::stable_partition(resting_.begin(), resting_.end(), [&](const auto& i) { return !near(*i, w); });
    if (come == resting_.end()) return;
    for (auto it = come; it != resting_.end(); ++it) waiting_.push_back(*it);
    resting_.erase(come, resting_.end());
    unordered_ = true;
}

void CataloguePictures::rest(const Where& w) {
    if (held_.size() <= maxPictures) return;
    std::vector<Item*> far;
    for (auto& i : held_) {
        // A card chosen meanwhile shows its template image; one not in the cache keeps its picture.
        if (!i->inCache || i->card->_aircraftImage) continue;
        place(*i, w);
        if (!near(*i, w)) far.push_back(i.get());
    }
    if (far.empty()) return;
    auto farness = [](const Item* i) { return i->hidden ? std::numeric_limits<float>::infinity() : i->distance; };
    std::sort(far.begin(), far.end(), [&](const Item* a, const Item* b) { return farness(a) > farness(b); });
    far.resize(std::min(far.size(), held_.size() - maxPictures));
    const auto goes = std::stable_partition(held_.begin(), held_.end(), [&](const auto& i) {
        return std::find(far.begin(), far.end(), i.get()) == far.end();
    });
    for (auto it = goes; it != held_.end(); ++it) {
        (*it)->card->pictureEvicted();
        (*it)->tryCache = true;
        resting_.push_back(*it);
    }
    held_.erase(goes, held_.end());
}

// ---- the work ----

void CataloguePictures::update() {
    prune();
    collectWorkers();
    const Where w = where();
    wake(w);
    rest(w);
    startWork();
}

void CataloguePictures::collectWorkers() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->thread->isAlive()) {
            ++it;
            continue;
        }
        it->thread->join();
        auto job = std::move(it->job);
        it = workers_.erase(it);
        for (auto& e : job->entries) {
            if (!e.item->card) continue;
            if (e.read && !e.hit) {
                // Not in the cache (or not readable there): downloaded after all.
                if (!e.unread.empty()) Debug::LogWarning("Preview cache: " + e.unread);
                e.item->tryCache = e.item->started = false;
                waiting_.push_back(e.item);
                unordered_ = true;
                continue;
            }
            finish(e.item, std::move(e.result), e.read, e.stored);
        }
    }
}

void CataloguePictures::finish(const std::shared_ptr<Item>& item, eng::PictureResult result, bool fromCache,
                               const eng::Status& stored) {
    AircraftDataPreview* card = item->card;
    switch (result.outcome) {
        case Outcome::Ok:
            if (!stored) {
                // The card keeps its picture in memory; it is fetched again next time.
                Debug::LogWarning("Preview cache: " + stored.error());
                if (notStored) notStored(stored);
            }
            item->inCache = fromCache || (!item->cacheFile.empty() && stored);
            item->started = false;
            if (item->inCache && held_.size() >= maxPictures) {
                // Memory is full and the card is far: the picture waits in the cache for it to come near.
                const Where w = where();
                place(*item, w);
                if (!near(*item, w)) {
                    item->tryCache = true;
                    resting_.push_back(item);
                    return;
                }
            }
            result.picture->apply();
            card->pictureArrived(result.picture);
            held_.push_back(item);
            return;  // the card stays known here: its picture may go back to the cache
        case Outcome::Refused:
            card->showPlaceholder(result.reason);
            if (showError) showError("UI/MainMenu/Error/PictureRefused");
            break;
        default:
            Debug::Log("Preview download of " + card->planeName + " failed: " + result.reason);
            card->pictureMissing();
            card->pictures_ = nullptr;
            items_.erase(card);
            if (failed) failed();
            return;
    }
    card->pictures_ = nullptr;
    items_.erase(card);
}

void CataloguePictures::startWork() {
    if (starting_) return;  // a download that ended at once, from within this pass
    starting_ = true;
    startWorkNow();
    starting_ = false;
}

void CataloguePictures::startWorkNow() {
    prune();
    const int freeWorkers = maxWorkers - workersRunning();
    const int freeRequests = maxRequests - requestsInFlight();
    if (waiting_.empty() && decode_.empty()) return;
    if (freeWorkers <= 0 && freeRequests <= 0) return;

    std::vector<std::shared_ptr<Job>> jobs;
    auto workerRoom = [&] {
        return (!jobs.empty() && static_cast<int>(jobs.back()->entries.size()) < batchSize) ||
               static_cast<int>(jobs.size()) < freeWorkers;
    };
    auto jobWithRoom = [&]() -> Job* {
        if (!workerRoom()) return nullptr;
        if (jobs.empty() || static_cast<int>(jobs.back()->entries.size()) >= batchSize) {
            jobs.push_back(std::make_shared<Job>());
            jobs.back()->key = key_;
            jobs.back()->bounds = bounds_;
        }
        return jobs.back().get();
    };
    // Downloaded pictures first: they were chosen as the most wanted when they were asked for.
    while (!decode_.empty()) {
        Job* job = jobWithRoom();
        if (!job) break;
        auto item = std::move(decode_.front());
        decode_.erase(decode_.begin());
        Job::Entry e;
        e.cacheFile = item->cacheFile;
        e.body = std::move(item->body);
        e.item = std::move(item);
        job->entries.push_back(std::move(e));
    }
    // Then the waiting cards, best first: cache reads to the workers, downloads to the requests.
    // With the memory full, a far card already in the cache waits to come near instead.
    const Where w = where();
    order(w);
    int requests = std::max(0, freeRequests);
    bool any = false;
    for (std::size_t k = 0; k < waiting_.size() && (workerRoom() || requests > 0); ++k) {
        const auto& item = waiting_[k];
        if (item->tryCache && held_.size() >= maxPictures && !near(*item, w)) {
            resting_.push_back(item);
        } else if (item->tryCache) {
            Job* job = jobWithRoom();
            if (!job) continue;
            Job::Entry e;
            e.read = true;
            e.cacheFile = item->cacheFile;
            e.legacyFile = item->legacyFile;
            e.item = item;
            job->entries.push_back(std::move(e));
        } else {
            if (requests <= 0) continue;
            --requests;
            fetching_.push_back(item);
            startTask(fetch(item));
        }
        item->started = any = true;
    }
    if (any) std::erase_if(waiting_, [](const auto& i) { return i->started; });
    for (auto* list : {&resting_, &fetching_}) for (auto& i : *list) i->started = false;
    for (auto& job : jobs) {
        if (job->entries.empty()) continue;
        workers_.push_back({job, std::make_unique<storage::WorkerThread>([job] { job->run(); })});
    }
}

eng::Task CataloguePictures::fetch(std::shared_ptr<Item> item) {
    auto result = std::make_shared<eng::PictureResult>();
    auto body = std::make_shared<eng::Bytes>();
    std::vector<std::pair<std::string, std::string>> headers{{"Access-Control-Allow-Origin", item->origin}};
    co_await eng::fetchPicture(runtime(), item->url, std::move(headers), bounds_, result, body);
    std::erase(fetching_, item);
    if (item->card) {
        if (result->done()) {
            finish(item, std::move(*result), false, {});
        } else {
            item->body = std::move(*body);
            decode_.push_back(std::move(item));
        }
    }
    startWork();  // the freed request goes on with the next picture in this frame
}
