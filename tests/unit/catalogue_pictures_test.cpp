// The catalogue cards' pictures once the cards are made: a few requests at a time, the cards in
// view first, each card showing its picture when it comes, a picture that cannot be had leaving
// its card's placeholder, and only so many pictures held in memory. Against a local server that
// holds every answer until the test lets it go.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "catalogue/AircraftDataPreview.h"
#include "catalogue/CataloguePictures.h"
#include "catalogue/SaveAircraftDataManager.h"
#include "http_fixture_server.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/image_codec.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/grid.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui.h"
#include "screens/catalogue_card.h"
#include "screens/main_screen.h"

using namespace eng;

namespace {

// Answers GET /p/<i>.png with a picture i pixels wide (/p/bad.png and /p/missing.png with a body
// that is no picture and a 404), each connection on its own thread, each answer held until let go.
class GatedServer {
public:
    GatedServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 64);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        accepter_ = std::thread([this] { accept(); });
    }
    ~GatedServer() {
        {
            std::lock_guard l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        accepter_.join();
        for (auto& t : answering_) t.join();
        ::close(fd_);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Lets `n` more of the held answers go (the longest held first).
    void letGo(int n = 1) {
        std::lock_guard l(m_);
        allowed_ += n;
        cv_.notify_all();
    }
    void letAllGo() { letGo(1 << 20); }
    // Paths asked for, in order; how many are held now; the most ever held at once.
    std::vector<std::string> asked() {
        std::lock_guard l(m_);
        return asked_;
    }
    int held() {
        std::lock_guard l(m_);
        return held_;
    }
    int mostHeld() {
        std::lock_guard l(m_);
        return mostHeld_;
    }

private:
    void accept() {
        for (;;) {
            {
                std::lock_guard l(m_);
                if (stop_) return;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c >= 0) answering_.emplace_back([this, c] { answer(c); });
        }
    }
    void answer(int c) {
        for (;;) {
            std::string raw = readRequest(c);
            if (raw.empty()) break;
            const std::string path = raw.substr(4, raw.find(' ', 4) - 4);
            std::unique_lock l(m_);
            asked_.push_back(path);
            const std::size_t turn = asked_.size();
            ++held_;
            mostHeld_ = std::max(mostHeld_, held_);
            cv_.wait(l, [&] { return stop_ || static_cast<std::size_t>(allowed_) >= turn; });
            --held_;
            l.unlock();
            const std::string reply = replyFor(path);
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        ::close(c);
    }
    static std::string replyFor(const std::string& path) {
        auto keepAlive = [](int status, const std::string& body) {
            return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body;
        };
        if (path == "/p/missing.png") return keepAlive(404, "missing");
        if (path == "/p/bad.png") return keepAlive(200, "not a picture at all");
        const int w = std::atoi(path.c_str() + 3);
        auto t = Texture::create(std::max(w, 1), 2);
        t->fill({20, 90, 160, 255});
        auto png = encodePng(*t);
        return keepAlive(200, std::string(png->begin(), png->end()));
    }
    // One request of a kept-alive connection ("" once it closes).
    static std::string readRequest(int c) {
        std::string raw;
        char ch;
        while (raw.find("\r\n\r\n") == std::string::npos) {
            if (::recv(c, &ch, 1, 0) != 1) return "";
            raw.push_back(ch);
        }
        return raw;
    }

    int fd_ = -1, port_ = 0;
    std::thread accepter_;
    std::vector<std::thread> answering_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    int allowed_ = 0, held_ = 0, mostHeld_ = 0;
    std::vector<std::string> asked_;
};

// A grid of `n` server cards in a scroll view as the main screen makes it, their pictures asked of
// `base` ("p/<i>.png" for card i, i + 1 pixels wide, unless `path` says otherwise).
struct PictureGrid {
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    ScrollView* scroll = nullptr;
    CataloguePictures* pictures = nullptr;
    std::vector<AircraftDataPreview*> cards;

    PictureGrid(int n, const std::string& base, int maxRequests,
                const std::function<std::string(int)>& path = [](int i) { return "p/" + std::to_string(i + 1) + ".png"; },
                const std::function<void(Runtime&)>& before = {}) {
        HttpClient::install(rt);
        rt.platform().set<Localisation>(std::make_shared<Localisation>());
        rt.setScreenSize({1365, 768});
        if (before) before(rt);
        Node* root = rt.createNode("UI Root");
        root->addComponent<UIRoot>();
        Node* screen = root->addChild("Main");
        scroll = screens::scrollGrid(screen, "Viewport");
        screens::layoutScrollGrid(scroll, {0, 0}, {1000, 420});  // two rows of four cards in view
        pictures = screen->addComponent<CataloguePictures>();
        pictures->view = scroll;
        pictures->maxRequests = maxRequests;
        for (int i = 0; i < n; ++i) {
            auto* card = screens::makeCatalogueCard(scroll->grid->node());
            Aircraft a;
            a.name = "Model " + std::to_string(i);
            a.preview = path(i);
            card->InitFromServer(a, false, base, pictures);
            cards.push_back(card);
        }
        scroll->grid->reposition();
    }
    int index(const std::string& askedPath) const {
        for (size_t i = 0; i < cards.size(); ++i)
            if ("/" + cards[i]->_aircraftData.preview == askedPath) return static_cast<int>(i);
        return -1;
    }
    // Whether any of the card shows in the viewport.
    bool inView(int i) {
        Node* card = cards[i]->node();
        const float half = card->getComponent<Widget>()->size.y / 2;
        const Vec2 top = scroll->node()->inverseTransformPoint(card->transformPoint({0, half}));
        const Vec2 bottom = scroll->node()->inverseTransformPoint(card->transformPoint({0, -half}));
        const float edge = scroll->viewportHeight() / 2;
        return bottom.y < edge && top.y > -edge;
    }
};

}  // namespace

TEST(CatalogueStreaming, AFewRequestsAtATimeTheCardsInViewFirst) {
    GatedServer server;
    PictureGrid g(40, server.base(), 3);
    auto* client = g.rt.platform().get<HttpClient>();
    // Scrolled to the middle: rows 4 and 5 are in view.
    g.scroll->setOffset(4 * (screens::kCardSize.y + 6) * g.scroll->grid->node()->localScale.y);
    std::vector<int> inView;
    for (int i = 0; i < 40; ++i)
        if (g.inView(i)) inView.push_back(i);
    ASSERT_GE(inView.size(), 4u);
    ASSERT_LT(inView.size(), 20u);

    // The first requests: three at once, no more, all for cards in view.
    ASSERT_TRUE(runFramesUntil(g.rt, [&] { return server.held() == 3; }));
    for (int i = 0; i < 30; ++i) g.rt.frame();
    EXPECT_EQ(server.held(), 3);
    EXPECT_EQ(client->running(), 3u);
    for (const auto& p : server.asked()) EXPECT_TRUE(g.inView(g.index(p))) << p;
    for (auto* c : g.cards) {
        EXPECT_FALSE(c->AircraftPreview());
        EXPECT_TRUE(c->picturePlaceholder->node()->activeSelf());
    }

    // One answer at a time: each card shows its picture as it comes, and the next request goes.
    int shown = 0;
    while (shown < 40) {
        server.letGo(1);
        ASSERT_TRUE(runFramesUntil(g.rt, [&] {
            return std::count_if(g.cards.begin(), g.cards.end(), [](auto* c) { return c->AircraftPreview() != nullptr; }) > shown;
        })) << shown;
        ++shown;
        EXPECT_LE(client->running(), 3u);
    }
    EXPECT_EQ(server.mostHeld(), 3);
    EXPECT_TRUE(g.pictures->idle());
    // Every card in view was asked for before any other.
    const auto asked = server.asked();
    ASSERT_EQ(asked.size(), 40u);
    for (size_t k = 0; k < inView.size(); ++k) EXPECT_TRUE(g.inView(g.index(asked[k]))) << asked[k];
    for (int i = 0; i < 40; ++i) {
        auto* c = g.cards[i];
        ASSERT_TRUE(c->AircraftPreview());
        EXPECT_EQ(c->AircraftPreview()->width(), i + 1);  // its own picture
        EXPECT_TRUE(c->previewDownloaded);
        EXPECT_FALSE(c->picturePlaceholder->node()->activeSelf());
    }
}

// A refused picture leaves its card's placeholder and the banner says so; a failed download is
// said too (the main screen then goes back to screen 0); the other cards get theirs.
TEST(CatalogueStreaming, APictureThatCannotBeHadLeavesItsPlaceholderAndIsSaid) {
    GatedServer server;
    server.letAllGo();
    PictureGrid g(12, server.base(), 4, [](int i) {
        return i == 2 ? std::string("p/missing.png") : i == 5 ? std::string("p/bad.png") : "p/" + std::to_string(i + 1) + ".png";
    });
    std::multiset<std::string> said;
    int failed = 0;
    g.pictures->showError = [&](const std::string& term) { said.insert(term); };
    g.pictures->failed = [&] { ++failed; };
    ASSERT_TRUE(runFramesUntil(g.rt, [&] { return g.pictures->idle(); }));
    for (int i = 0; i < 12; ++i) {
        auto* c = g.cards[i];
        const bool lost = i == 2 || i == 5;
        EXPECT_TRUE(c->previewDownloaded) << i;
        EXPECT_EQ(c->previewFailed, lost) << i;
        EXPECT_EQ(c->AircraftPreview() != nullptr, !lost) << i;
        EXPECT_EQ(c->picturePlaceholder->node()->activeSelf(), lost) << i;
    }
    EXPECT_EQ(said, (std::multiset<std::string>{"UI/MainMenu/Error/PictureRefused"}));
    EXPECT_EQ(failed, 1);
}

// Only so many pictures stay in memory: once they are all fetched (and cached), the cards far from
// the view have given theirs back; scrolled there, those cards get them again from the cache, not
// the server, and the cards the view left give theirs back in turn.
TEST(CatalogueStreaming, PicturesFarFromTheViewWaitInTheCache) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("dapple_pictures_" + std::to_string(::getpid()));
    fs::remove_all(root);
    GatedServer server;
    server.letAllGo();
    SaveAircraftDataManager* cache = nullptr;
    PictureGrid g(80, server.base(), 4, [](int i) { return "p/" + std::to_string(i + 1) + ".png"; }, [&](Runtime& rt) {
        auto config = Config::load(fs::path(DAPPLE_SOURCE_ASSET_DIR) / "config.json", {}, false);
        ASSERT_TRUE(config.ok());
        rt.platform().set(std::make_shared<Config>(*config));
        Paths paths;
        paths.dataDir = root;
        rt.platform().set(std::make_shared<Paths>(paths));
        cache = rt.createNode("Cache")->addComponent<SaveAircraftDataManager>();
        rt.frame();  // the cache becomes the instance
    });
    ASSERT_EQ(SaveAircraftDataManager::Instance, cache);
    g.pictures->maxPictures = 8;
    // Far: more than three viewports from the view's centre (the cards near it keep theirs).
    auto far = [&](int i) {
        Node* card = g.cards[i]->node();
        const Vec2 c = g.scroll->node()->inverseTransformPoint(card->transformPoint({0, 0}));
        return std::abs(c.y) > 3 * g.scroll->viewportHeight();
    };
    auto settled = [&] { return g.pictures->idle() && g.pictures->held() + g.pictures->resting() == g.cards.size(); };
    auto check = [&](const char* where) {
        SCOPED_TRACE(where);
        int farCards = 0, shownInView = 0, inView = 0;
        for (int i = 0; i < 80; ++i) {
            if (far(i)) {
                ++farCards;
                EXPECT_FALSE(g.cards[i]->AircraftPreview()) << i;
                EXPECT_TRUE(g.cards[i]->picturePlaceholder->node()->activeSelf()) << i;
            }
            if (g.inView(i)) {
                ++inView;
                shownInView += g.cards[i]->AircraftPreview() && g.cards[i]->AircraftPreview()->width() == i + 1;
            }
            EXPECT_TRUE(fs::exists(cache->cacheFile(g.cards[i]->_aircraftData.name))) << i;
        }
        EXPECT_GT(farCards, 20);
        EXPECT_GT(inView, 0);
        EXPECT_EQ(shownInView, inView);
        EXPECT_LT(g.pictures->held(), 80u - farCards + 1);
    };
    ASSERT_TRUE(runFramesUntil(g.rt, settled));
    check("at the top");
    g.scroll->setOffset(g.scroll->maxOffset());
    g.rt.frame();
    ASSERT_TRUE(runFramesUntil(g.rt, [&] {
        if (!settled()) return false;
        for (int i = 0; i < 80; ++i)
            if (g.inView(i) && !g.cards[i]->AircraftPreview()) return false;
        return true;
    }));
    check("at the bottom");
    EXPECT_EQ(server.asked().size(), 80u);  // each picture downloaded once
    g.pictures->node()->destroy();
    g.rt.frame();
    fs::remove_all(root);
}
