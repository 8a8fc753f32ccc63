#pragma once
// The app's log wrapper. In release builds (DAPPLE_DEV unset) Log, LogWarning and LogError do
// nothing; LogException always reaches the log. Never pass it a token. Every message is written
// as one line of printable text (see printable), whatever outside text it quotes.
#include <exception>
#include <functional>
#include <string>

namespace eng {

class Debug {
public:
    static void Log(const std::string& message);
    static void LogWarning(const std::string& message);
    static void LogError(const std::string& message);
    static void LogException(const std::string& message);
    static void LogException(const std::exception& e);

    // Where lines go (default: stderr). `level` is "info", "warning", "error" or "exception";
    // `line` is "[level] message". Tests capture lines here.
    static void setSink(std::function<void(const std::string& level, const std::string& line)> sink);
    static void resetSink();
    static bool enabled();              // false in release builds
    static void setEnabled(bool on);    // tests may switch it on
    // `text` with its control characters written out: "\n", "\t", "\x1b", C1 controls "\u009b".
    static std::string printable(const std::string& text);
};

}  // namespace eng
