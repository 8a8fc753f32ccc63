#pragma once
// Failures the stand-in can play on any endpoint, as real servers do: a slow or stalled answer, an
// error status, an answer that is not what the endpoint sends, a redirect, a connection cut off. Set at start (--fault) or while it runs (the
// control endpoints); every request is also counted per path, so tests can see what reached it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <httplib.h>

#include "platform/result.h"

struct Fault {
    enum class Kind { Slow, Stall, Hold, Status, Body, RedirectHttp, RedirectHttps, Drop };
    Kind kind = Kind::Status;
    int ms = 0;       // slow: the time the body takes; stall: the silence before the answer
    int status = 0;   // status: the code answered
    int times = -1;   // requests it still applies to; -1: every one
    std::string body; // body: the text answered with status 200
};

// "slow:MS", "stall:MS", "hold", "status:CODE", "body:TEXT", "redirect-http", "redirect-https", "drop".
eng::Result<Fault> parseFault(const std::string& text);

// The endpoint a request is for: its path, without the "/api/" + airline prefix of game-server calls.
std::string endpointOf(const std::string& path);

class Faults {
public:
    void set(const std::string& endpoint, Fault fault);
    void clear();
    // The fault for this request, used up by one; none when the endpoint answers normally.
    std::optional<Fault> take(const std::string& endpoint);

    void count(const std::string& endpoint);
    int counted(const std::string& endpoint) const;

    // Waits `ms`, or less when the server stops.
    void sleep(int ms);
    // Waits until the faults are cleared or the server stops.
    void hold();
    void stop();

private:
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    int clears_ = 0;
    std::map<std::string, Fault> faults_;
    std::map<std::string, int> counts_;
};

// Answers `req` with `fault` played on it; `answerNormally` fills `res` as the endpoint would.
// `authority` is "127.0.0.1:PORT", the target of redirects.
void playFault(const Fault& fault, const httplib::Request& req, httplib::Response& res, Faults& faults,
               const std::string& authority, const std::function<void()>& answerNormally);
