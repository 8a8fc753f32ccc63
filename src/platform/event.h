#pragma once
// Multicast events. Handlers may be anonymous (removed by id) or keyed by an owner and a name,
// so a component can register "its" handler any number of times and still have it once.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {

struct EventKey {
    const void* owner = nullptr;
    std::string name;
    bool operator==(const EventKey&) const = default;
};

using EventId = std::uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    // Copying an event would duplicate subscriptions that their owners cannot remove.
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    EventId add(Handler fn) { return insert(false, EventKey{}, std::move(fn)); }
    // Replaces the handler already registered under this key (it keeps its place in the order).
    EventId add(EventKey key, Handler fn) { return insert(true, std::move(key), std::move(fn)); }
    EventId add(const void* owner, std::string name, Handler fn) {
        return insert(true, EventKey{owner, std::move(name)}, std::move(fn));
    }

    bool remove(EventId id) {
        return eraseIf([&](const Entry& e) { return e.id == id; });
    }
    bool remove(const EventKey& key) {
        return eraseIf([&](const Entry& e) { return e.keyed && e.key == key; });
    }
    bool remove(const void* owner, const std::string& name) { return remove(EventKey{owner, name}); }
    // Every handler of one owner, whatever its name.
    bool removeAll(const void* owner) {
        return eraseIf([&](const Entry& e) { return e.keyed && e.key.owner == owner; });
    }
    bool contains(const EventKey& key) const {
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.keyed && e.key == key; });
    }
    bool contains(const void* owner, const std::string& name) const { return contains(EventKey{owner, name}); }
    bool contains(EventId id) const {
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    }
    size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    // Calls the handlers present when the call starts, in order. A handler removed by an earlier
    // one is skipped; one added meanwhile waits for the next call.
    void invoke(Args... args) {
        std::vector<std::pair<EventId, std::shared_ptr<Handler>>> snapshot;
        snapshot.reserve(entries_.size());
        for (auto& e : entries_) snapshot.emplace_back(e.id, e.fn);
        for (auto& [id, fn] : snapshot) {
            auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
            if (it == entries_.end()) continue;
            auto current = it->fn;  // a replacement under the same key runs in place of the old one
            if (current && *current) (*current)(args...);
        }
    }
    void operator()(Args... args) { invoke(args...); }

private:
    struct Entry {
        EventId id;
        bool keyed = false;
        EventKey key;
        std::shared_ptr<Handler> fn;
    };

    EventId insert(bool keyed, EventKey key, Handler fn) {
        if (keyed) {
            for (auto& e : entries_)
                if (e.keyed && e.key == key) {
                    e.fn = std::make_shared<Handler>(std::move(fn));
                    return e.id;
                }
        }
        const EventId id = nextId_++;
        entries_.push_back(Entry{id, keyed, std::move(key), std::make_shared<Handler>(std::move(fn))});
        return id;
    }

    template <class Pred>
    bool eraseIf(Pred pred) {
        const auto before = entries_.size();
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), pred), entries_.end());
        return entries_.size() != before;
    }

    std::vector<Entry> entries_;
    EventId nextId_ = 1;
};

}  // namespace eng
