#pragma once
// The catalogue cards' pictures, once the cards are made: read from the preview cache or
// downloaded from the content server, a few requests at a time, the cards in view first. Pictures
// are decoded, and stored in the cache, on worker threads, so that frames stay short while they
// arrive. Each card shows its picture when it comes; one that cannot be had keeps its placeholder
// and the others go on. Only so many pictures stay in memory: those of cards far from the view go
// back to the cache and come again from it when their cards come near.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/node.h"
#include "platform/picture_download.h"
#include "platform/result.h"
#include "storage/WorkerThread.h"

namespace eng {
class ScrollView;
}
class AircraftDataPreview;

class CataloguePictures : public eng::Component {
public:
    // Downloads at a time.
    int maxRequests = 4;
    // Worker threads at a time, and the pictures each takes.
    int maxWorkers = 2;
    int batchSize = 8;
    // Pictures kept in memory at most (a card picture is about 230 KB). Cards within two
    // viewports of the view keep theirs whatever the count, and so do cards whose picture could
    // not be stored in the cache.
    std::size_t maxPictures = 400;
    // The grid's scroll view: cards in its viewport come first, then the nearest below and above,
    // then the cards the filters hide. Null: the order the cards were added in.
    eng::ScrollView* view = nullptr;
    // A picture refused by the bounds (its card keeps the placeholder; `term` for the banner).
    std::function<void(const std::string& term)> showError;
    // A picture whose download failed (the main screen goes back to screen 0). Unset: the card
    // keeps its placeholder and the others go on.
    std::function<void()> failed;
    // A picture that could not be stored in the cache (it stays on its card meanwhile).
    std::function<void(const eng::Status& why)> notStored;

    // The card's picture is wanted: from the preview cache first when `tryCache`, else (or when
    // the cache has none) from `url`, with "Access-Control-Allow-Origin": `origin`.
    void add(AircraftDataPreview* card, std::string url, std::string origin, bool tryCache);
    // The card goes away: its picture is no longer wanted.
    void forget(AircraftDataPreview* card);

    std::size_t waiting() const { return waiting_.size(); }
    int requestsInFlight() const { return static_cast<int>(fetching_.size()); }
    int workersRunning() const { return static_cast<int>(workers_.size()); }
    // Pictures shown now, and cards whose picture went back to the cache.
    std::size_t held() const { return held_.size(); }
    std::size_t resting() const { return resting_.size(); }
    // Nothing is waiting, downloading or decoding (resting cards wait for the view to come near).
    bool idle() const { return waiting_.empty() && fetching_.empty() && workers_.empty() && decode_.empty(); }

    void awake() override;
    void update() override;
    void onDestroy() override;
    ~CataloguePictures() override;

private:
    struct Item;
    struct Job;
    // The view as the cards are placed against it.
    struct Where {
        eng::Affine2 toView;  // grid-local to viewport-local
        float half = 0;       // half the viewport's height
        float reach = 0;      // half a card's height, viewport units
        int layouts = -1;
        bool grid = false;
        bool operator==(const Where& o) const {
            return toView == o.toView && half == o.half && reach == o.reach && layouts == o.layouts && grid == o.grid;
        }
    };
    Where where() const;
    void place(Item& item, const Where& w) const;
    bool near(const Item& item, const Where& w) const;

    eng::Task fetch(std::shared_ptr<Item> item);
    void collectWorkers();
    void startWork();
    void startWorkNow();
    // Sorts the waiting ones best first, when the view, the grid's layout or the list changed.
    void order(const Where& w);
    // Resting cards that came near wait again; the farthest shown ones rest while too many show.
    void wake(const Where& w);
    void rest(const Where& w);
    void finish(const std::shared_ptr<Item>& item, eng::PictureResult result, bool fromCache, const eng::Status& stored);

    std::vector<std::shared_ptr<Item>> waiting_;   // not started
    std::vector<std::shared_ptr<Item>> fetching_;  // being downloaded
    std::vector<std::shared_ptr<Item>> decode_;    // downloaded, to be decoded
    std::vector<std::shared_ptr<Item>> held_;      // shown
    std::vector<std::shared_ptr<Item>> resting_;   // shown once, now back in the cache only
    struct Running {
        std::shared_ptr<Job> job;
        std::unique_ptr<storage::WorkerThread> thread;
    };
    std::vector<Running> workers_;
    std::unordered_map<AircraftDataPreview*, std::weak_ptr<Item>> items_;  // the cards known
    int forgotten_ = 0;  // cards gone since the lists were last pruned
    void prune();
    std::size_t added_ = 0;
    bool saidDownloadFailed_ = false;
    bool unordered_ = false;
    bool starting_ = false;
    Where ordered_, woken_;
    std::string key_;  // the cache's pass phrase
    eng::PictureBounds bounds_;
};
