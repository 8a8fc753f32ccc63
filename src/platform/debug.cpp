/*
 * Formats log lines and hands them to one process-wide sink, or to stderr when none is set. The
 * logging calls all go through write, which holds the mutex until the line is out, so lines from
 * several threads do not mix. Exceptions are written even while logging is switched off.
 */
#include "debug.h"

#include <cstdio>
#include <mutex>

namespace eng {

namespace {

#ifdef DAPPLE_DEV
constexpr bool kDefaultEnabled = true;
#else
constexpr bool kDefaultEnabled = false;
#endif

// Zip workers may log too, so the sink is guarded.
struct LogState {
    // Recursive because the sink runs with the lock held: a sink that calls back into Debug would
    // otherwise block on its own thread.
    std::recursive_mutex mutex;
    std::function<void(const std::string&, const std::string&)> sink;
    bool enabled = kDefaultEnabled;
};

LogState& state() {
    // Built on first use, so logging also works during the static initialisation of other files.
    static LogState s;
    return s;
}

void write(const char* level, const std::string& message, bool always) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (!always && !s.enabled) return;
    std::string line = std::string("[") + level + "] " + message;
    if (s.sink) {
        s.sink(level, line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

}  // namespace

void Debug::Log(const std::string& message) { write("info", message, false); }
void Debug::LogWarning(const std::string& message) { write("warning", message, false); }
void Debug::LogError(const std::string& message) { write("error", message, false); }
void Debug::LogException(const std::string& message) { write("exception", message, true); }
void Debug::LogException(const std::exception& e) { write("exception", e.what(), true); }

void Debug::setSink(std::function<void(const std::string& level, const std::string& line)> sink) {
    std::lock_guard lock(state().mutex);
    state().sink = std::move(sink);
}

void Debug::resetSink() { setSink(nullptr); }

bool Debug::enabled() {
    std::lock_guard lock(state().mutex);
    return state().enabled;
}

void Debug::setEnabled(bool on) {
    std::lock_guard lock(state().mutex);
    state().enabled = on;
}

}  // namespace eng
