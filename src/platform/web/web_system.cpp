/*
 * Answers the app's questions about connectivity, links and saved data through small JavaScript
 * functions in the page. Strings come back from the page as malloc'ed UTF-8 buffers, which the C++
 * side copies and frees. The page's address is polled in the input phase and compared with the
 * last one seen. A storage change runs from beginChange to endChange, which files its callback
 * under a fresh id; the page queues that id with the outcome, and deliver matches it to the
 * callback in a later input phase.
 */
#include "platform/web/web_system.h"

#include <emscripten.h>

#include <cstdlib>

#include "platform/config.h"
#include "platform/debug.h"
#include "platform/runtime.h"

namespace eng {

namespace {

// A key that is missing and a key whose value does not read as a boolean both give nullopt, so a
// bad setting falls back like an absent one.
std::optional<bool> overrideFrom(const Config& config, const std::string& key) {
    if (!config.has(key)) return std::nullopt;
    auto b = config.getBool(key);
    if (b) return *b;
    return std::nullopt;  // null: ask the browser
}

// Takes ownership of p: the page allocated it with _malloc, so it is released with free here. Null
// gives "".
std::string takeJsString(char* p) {
    std::string out(p ? p : "");
    std::free(p);
    return out;
}

// clang-format off
EM_JS(int, dapple_online, (), { return navigator.onLine ? 1 : 0; });

// With noopener, window.open returns null even when the tab opens, so its result cannot tell
// success from a blocked pop-up and is not passed on.
EM_JS(int, dapple_open_url, (const char* url), {
    const w = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    return 1;
});

// The link carried by the page's address: the fragment, or the "link" query parameter.
EM_JS(char*, dapple_page_link, (), {
    let link = "";
    try {
        // decodeURIComponent throws on a malformed escape such as "%zz"; the catch then leaves the
        // link empty, and the query parameter is not read either.
        const hash = decodeURIComponent(location.hash.replace(/^#/, ""));
        const query = new URLSearchParams(location.search).get("link") || "";
        link = hash.startsWith("dapple:") ? hash : query;
    } catch (e) {}
    const size = lengthBytesUTF8(link) + 1;
    const p = _malloc(size);
    stringToUTF8(link, p, size);
    return p;
});

EM_JS(void, dapple_storage_sync, (), { if (Module.dappleStorage) Module.dappleStorage.tick(); });

EM_JS(void, dapple_storage_hold, (), { Module.dappleStorage.hold(); });

// The outcome is queued instead of calling into C++, so callbacks run at a known point of the
// frame and not inside a browser event.
EM_JS(void, dapple_storage_release, (int id), {
    const s = Module.dappleStorage;
    s.finished = s.finished || [];
    s.release((problem) => s.finished.push({ id: id, problem: problem }));
});

// The next finished write-back's id (-1: none); its problem ("" when it went through) in *problem.
EM_JS(int, dapple_storage_take, (char** problem), {
    const s = Module.dappleStorage;
    const f = s.finished && s.finished.shift();
    if (!f) return -1;
    const size = lengthBytesUTF8(f.problem) + 1;
    const p = _malloc(size);
    stringToUTF8(f.problem, p, size);
    HEAPU32[problem >> 2] = p;
    return f.id;
});

EM_JS(char*, dapple_storage_problem, (), {
    const text = (Module.dappleStorage && Module.dappleStorage.problem) || "";
    const size = lengthBytesUTF8(text) + 1;
    const p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});
// clang-format on

}  // namespace

WebSystem::WebSystem(const Config& config)
    : onlineOverride(overrideFrom(config, "platform.online")),
      gameInstalledOverride(overrideFrom(config, "platform.gameInstalled")) {}

bool WebSystem::isConnected() { return onlineOverride ? *onlineOverride : dapple_online() != 0; }

bool WebSystem::IsCorvaneInstalled() { return gameInstalledOverride.value_or(false); }

// Success means that the address passed the check and was handed to the browser, not that a tab
// appeared.
Status WebSystem::openURL(const std::string& url) {
    if (!isOpenableUrl(url)) return Error{"not a link that can be opened"};
    dapple_open_url(url.c_str());
    return {};
}

std::string pageLaunchLink() {
    std::string link = takeJsString(dapple_page_link());
    return isAcceptableLink(link) ? link : std::string();
}

// The last address lives in a shared_ptr because the hook outlives this call. It starts as the
// launch link, so that link is not raised a second time. An unacceptable launch link starts it as
// "" instead, so the first poll sees a difference, warns once and remembers it.
void WebSystem::attach(Runtime& runtime) {
    auto last = std::make_shared<std::string>(pageLaunchLink());
    runtime.addPhaseHook(Phase::Input, [this, last] {
        std::string raw = takeJsString(dapple_page_link());
        if (raw == *last) return;
        *last = raw;
        // As on the desktop: only an acceptable link goes on; the address itself is never logged.
        if (isAcceptableLink(raw)) deepLinkActivated.invoke(raw);
        else if (!raw.empty()) Debug::LogWarning("Page address: a link that is not a dapple:// link was ignored");
    });
}

void syncBrowserStorage() { dapple_storage_sync(); }

std::string storageProblem() { return takeJsString(dapple_storage_problem()); }

void WebStorage::beginChange() { dapple_storage_hold(); }

// done runs from deliver(), not inside this call, even if the write-back ends at once.
void WebStorage::endChange(std::function<void(const Status&)> done) {
    const int id = next_++;
    waiting_[id] = std::move(done);
    dapple_storage_release(id);
}

void WebStorage::attach(Runtime& runtime) {
    runtime.addPhaseHook(Phase::Input, [this] { deliver(); });
}

// Empties the queue in one go. The text is taken before the id is looked up, so its buffer is
// freed for an unknown id too. The callback leaves the map before it runs, so it may itself call
// endChange.
void WebStorage::deliver() {
    char* problem = nullptr;
    for (int id; (id = dapple_storage_take(&problem)) >= 0;) {
        const std::string text = takeJsString(problem);
        auto it = waiting_.find(id);
        if (it == waiting_.end()) continue;
        auto done = std::move(it->second);
        waiting_.erase(it);
        done(text.empty() ? Status{} : Status{Error{text}});
    }
}

}  // namespace eng
