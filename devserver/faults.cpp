/*
 * Turns fault descriptions into Fault values, keeps them per endpoint and plays them on httplib
 * answers. A parsed fault is stored with set, take hands a copy to one request, and playFault then
 * either replaces the answer or lets the endpoint produce it and delays or cuts it. One mutex
 * guards the fault table, the request counts and the wake-up state, and one condition variable
 * serves both kinds of waiting. Stopping is final: once set, the flag is not reset, so later waits
 * return at once.
 */
#include "faults.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <regex>

namespace {

// Accepts a whole non-negative int only: "" and "12x" fail, as do "-5" and a number too large for
// int.
std::optional<int> number(const std::string& s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}

}  // namespace

eng::Result<Fault> parseFault(const std::string& text) {
    const auto colon = text.find(':');
    // Without a colon, npos makes this the whole text. Only the first colon splits, so a JSON body
    // keeps its own.
    const std::string kind = text.substr(0, colon);
    const std::string arg = colon == std::string::npos ? "" : text.substr(colon + 1);
    Fault f;
    if (kind == "slow" || kind == "stall") {
        f.kind = kind == "slow" ? Fault::Kind::Slow : Fault::Kind::Stall;
        auto ms = number(arg);
        if (!ms) return eng::Error{kind + " needs a time in milliseconds (" + kind + ":MS)"};
        f.ms = *ms;
    } else if (kind == "status") {
        auto code = number(arg);
        if (!code || *code < 100 || *code > 599) return eng::Error{"status needs a code from 100 to 599"};
        // The kind stays as it is, since a new Fault starts as Kind::Status.
        f.status = *code;
    } else if (kind == "body") {
        // Looks for the colon, not for text after it: "body:" is a valid empty answer, "body"
        // alone is refused.
        if (colon == std::string::npos) return eng::Error{"body needs the text to answer with (body:TEXT)"};
        f.kind = Fault::Kind::Body;
        f.body = arg;
    } else if (kind == "redirect-http" || kind == "redirect-https" || kind == "drop" || kind == "hold") {
        if (!arg.empty()) return eng::Error{kind + " takes no value"};
        f.kind = kind == "drop" ? Fault::Kind::Drop
                 : kind == "hold" ? Fault::Kind::Hold
                 : kind == "redirect-http" ? Fault::Kind::RedirectHttp
                                           : Fault::Kind::RedirectHttps;
    } else {
        return eng::Error{"unknown fault '" + kind + "' (slow, stall, hold, status, body, redirect-http, redirect-https, drop)"};
    }
    return f;
}

std::string endpointOf(const std::string& path) {
    // "/api/12/painter/model" becomes "/painter/model"; "/api/12" has nothing after the number and
    // stays whole.
    static const std::regex api(R"(^/api/\d+(/.*)$)");
    std::smatch m;
    if (std::regex_match(path, m, api)) return m[1].str();
    return path;
}

void Faults::set(const std::string& endpoint, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[endpoint] = fault;
}

void Faults::clear() {
    {
        std::lock_guard lock(mutex_);
        faults_.clear();
        counts_.clear();
        // A number instead of a flag needs no reset: a hold that starts after this clear waits for
        // the next one.
        ++clears_;
    }
    stopped_.notify_all();  // held answers go
}

std::optional<Fault> Faults::take(const std::string& endpoint) {
    std::lock_guard lock(mutex_);
    auto it = faults_.find(endpoint);
    // An endpoint's own fault wins over "*", whose remaining times are shared by the endpoints
    // that fall back on it.
    if (it == faults_.end()) it = faults_.find("*");
    if (it == faults_.end()) return std::nullopt;
    // Copied first, because the entry may be erased on the next line. With times at 2, the second
    // request removes it.
    Fault f = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return f;
}

void Faults::count(const std::string& endpoint) {
    std::lock_guard lock(mutex_);
    ++counts_[endpoint];
}

int Faults::counted(const std::string& endpoint) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(endpoint);
    return it == counts_.end() ? 0 : it->second;
}

void Faults::sleep(int ms) {
    std::unique_lock lock(mutex_);
    // The mutex is free during the wait, so other requests go on. A clear wakes this too, but the
    // predicate sends it back to wait out its time.
    stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void Faults::hold() {
    std::unique_lock lock(mutex_);
    // Read under the same lock as the wait, so no clear can slip in between unnoticed.
    const int at = clears_;
    stopped_.wait(lock, [&] { return stopping_ || clears_ != at; });
}

void Faults::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
}

// Status, Body and the redirects return without calling answerNormally, so the endpoint's own
// effects do not happen; the other kinds run it in full.
void playFault(const Fault& fault, const httplib::Request& req, httplib::Response& res, Faults& faults,
               const std::string& authority, const std::function<void()>& answerNormally) {
    using K = Fault::Kind;
    switch (fault.kind) {
    case K::Status:
        res.status = fault.status;
        res.set_content(R"({"status":)" + std::to_string(fault.status) + R"(,"errorCode":)" +
                            std::to_string(fault.status) + R"(,"message":"devserver fault"})",
                        "application/json");
        return;
    case K::Body:
        res.status = 200;
        res.set_content(fault.body, "application/json");
        return;
    case K::RedirectHttp:
    case K::RedirectHttps: {
        std::string target = (fault.kind == K::RedirectHttp ? "http://" : "https://") + authority + req.target;
        res.status = 302;
        res.set_header("Location", target);
        return;
    }
    case K::Stall:
        faults.sleep(fault.ms);
        answerNormally();
        return;
    case K::Hold:
        faults.hold();
        answerNormally();
        return;
    case K::Slow:
    case K::Drop:
        break;
    }
    answerNormally();
    // The content provider runs after this function has returned, so the body is moved to shared
    // storage that the lambda keeps alive.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    const size_t length = body->size();
    if (fault.kind == K::Drop) {
        // The headers go out, then half the body, then the connection is closed.
        res.set_content_provider(length, type, [body](size_t offset, size_t, httplib::DataSink& sink) {
            // The full length was announced, so returning false ends the connection short of it. A
            // body of 101 bytes sends 50, one of a single byte sends none.
            if (offset == 0 && body->size() > 1) sink.write(body->data(), body->size() / 2);
            return false;
        });
        return;
    }
    // Slow: the body in 16 pieces spread over the time asked for.
    const size_t piece = std::max<size_t>(1, (length + 15) / 16);
    const int pause = fault.ms / 16;
    Faults* shared = &faults;
    res.set_content_provider(length, type, [body, piece, pause, shared](size_t offset, size_t, httplib::DataSink& sink) {
        // Waits through Faults and not the thread's own sleep, so stopping the server cuts the
        // pauses short.
        shared->sleep(pause);
        sink.write(body->data() + offset, std::min(piece, body->size() - offset));
        return true;
    });
}
