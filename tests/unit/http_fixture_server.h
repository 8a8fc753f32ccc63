#pragma once
// A tiny plain-HTTP server on 127.0.0.1 for the request-layer tests: it records each raw request and
// answers with whatever the test scripts, optionally holding the answer back until released.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime.h"

struct FixtureReply {
    std::string bytes;         // the whole answer, status line included
    bool holdBack = false;     // send `bytes` only once released
    bool holdAfter = false;    // send `bytes`, then keep the connection open until released
    // After `bytes`: `trickle`, `trickleChunk` bytes every `trickleEveryMs` milliseconds, until it is
    // all out, the client hangs up or the server stops: a server that is slow but never silent.
    std::string trickle{};
    size_t trickleChunk = 0;
    int trickleEveryMs = 0;
};

// Content-Length is taken from the body, so a body of "gone" declares 4. Each extra header must
// bring its own line ending, because the blank line follows directly after them.
inline std::string httpReply(int status, const std::string& body, const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

class FixtureServer {
public:
    using Handler = std::function<FixtureReply(const std::string& rawRequest)>;

    explicit FixtureServer(Handler handler) : handler_(std::move(handler)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname below reads back which.
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Started last, once the socket listens and the port is known. Being in the constructor
        // body, it also comes after the initialisation of the members declared below thread_.
        thread_ = std::thread([this] { run(); });
    }
    ~FixtureServer() {
        // The flag is set before release wakes a waiting thread, so the loop ends after the
        // current connection. The socket is closed after the join, when the thread can no longer
        // be polling it.
        stop_ = true;
        release();
        thread_.join();
        ::close(fd_);
    }

    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Lasting, not a single pulse: released_ is never reset, so later held replies go out without
    // waiting.
    void release() {
        std::lock_guard l(m_);
        released_ = true;
        cv_.notify_all();
    }
    // Returns a copy made under the lock, as the server thread may append at any time.
    std::vector<std::string> requests() {
        std::lock_guard l(m_);
        return requests_;
    }

    int port = 0;

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string raw = readRequest(c);
            {
                std::lock_guard l(m_);
                requests_.push_back(raw);
            }
            FixtureReply r = handler_(raw);
            if (r.holdBack) waitRelease();
            ::send(c, r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL);
            for (size_t at = 0; at < r.trickle.size() && !stop_;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(r.trickleEveryMs));
                const ssize_t n = ::send(c, r.trickle.data() + at, std::min(r.trickleChunk, r.trickle.size() - at), MSG_NOSIGNAL);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            if (r.holdAfter) waitRelease();
            ::close(c);
        }
    }
    void waitRelease() {
        std::unique_lock l(m_);
        cv_.wait(l, [this] { return released_ || stop_; });
    }
    static std::string readRequest(int c) {
        std::string raw;
        char buf[4096];
        size_t need = std::string::npos;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (need != std::string::npos && raw.size() >= need) break;
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            raw.append(buf, static_cast<size_t>(n));
            auto end = raw.find("\r\n\r\n");
            if (end == std::string::npos || need != std::string::npos) continue;
            std::string head = raw.substr(0, end);
            for (auto& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            auto cl = head.find("content-length:");
            need = end + 4 + (cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 15)));
        }
        return raw;
    }

    Handler handler_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
    std::vector<std::string> requests_;
};

// Steps frames (with a short real pause so the transfer can move) until `done` holds or the wall
// clock runs out; returns whether it held.
inline bool runFramesUntil(eng::Runtime& rt, const std::function<bool()>& done, double wallSeconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    // The condition is tested before the clock, so one that already holds returns true without
    // stepping a frame.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        rt.frame();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

// A port nothing listens on (bound, then closed).
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}
