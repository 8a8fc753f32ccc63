/*
 * Turns each message into one printable line and hands it to a replaceable sink, or to stderr when
 * none is set. The public calls all end in write(), which checks the on/off switch, escapes the
 * text and delivers the line under one lock. That lock also guards the sink and the switch, so
 * they can change while other threads log.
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
    // Recursive, because the sink runs with the lock held: a sink that logs would otherwise
    // deadlock on its own thread.
    std::recursive_mutex mutex;
    std::function<void(const std::string&, const std::string&)> sink;
    bool enabled = kDefaultEnabled;
};

LogState& state() {
    static LogState s;
    return s;
}

void write(const char* level, const std::string& message, bool always) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (!always && !s.enabled) return;
    std::string line = std::string("[") + level + "] " + Debug::printable(message);
    if (s.sink) {
        s.sink(level, line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

}  // namespace

std::string Debug::printable(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    size_t kept = 0;  // where the run of characters taken as they are begins
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 controls as UTF-8 (U+0080 to U+009F): some terminals take them as escapes too.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        // Ordinary characters only lengthen the current run. UTF-8 text passes unchanged, as its
        // bytes are 0x80 or above.
        if (c >= 0x20 && c != 0x7F && !c1) continue;
        // Runs are copied whole: every log line passes here.
        out.append(text, kept, i - kept);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            const auto b = c1 ? static_cast<unsigned char>(text[++i]) : c;
            out += c1 ? "\\u00" : "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        kept = i + 1;
    }
    out.append(text, kept, text.size() - kept);
    return out;
}

void Debug::Log(const std::string& message) { write("info", message, false); }
void Debug::LogWarning(const std::string& message) { write("warning", message, false); }
void Debug::LogError(const std::string& message) { write("error", message, false); }
// Passes `always`, so exceptions are written even when logging is off.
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
