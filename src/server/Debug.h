#pragma once
// The app's log wrapper over the engine log. In a release build isDebugBuild() is false and every
// operation but LogException does nothing. Never give it a token, a session text or a deep link.
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug.h"

class Debug {
public:
    static bool isDebugBuild() { return eng::Debug::enabled(); }

    static void Log(const std::string& message) { eng::Debug::Log(message); }
    static void LogWarning(const std::string& message) { eng::Debug::LogWarning(message); }
    static void LogError(const std::string& message) { eng::Debug::LogError(message); }
    static void LogException(const std::string& message) { eng::Debug::LogException(message); }
    static void LogException(const std::exception& e) { eng::Debug::LogException(e); }

    // "{0}", "{1}" ... name arguments by position; "{{" and "}}" are literal braces.
    template <class... Args>
    static void LogFormat(const std::string& format, const Args&... args) {
        if (isDebugBuild()) Log(Format(format, args...));
    }
    template <class... Args>
    static void LogWarningFormat(const std::string& format, const Args&... args) {
        if (isDebugBuild()) LogWarning(Format(format, args...));
    }
    template <class... Args>
    static void LogErrorFormat(const std::string& format, const Args&... args) {
        if (isDebugBuild()) LogError(Format(format, args...));
    }

    template <class... Args>
    static std::string Format(const std::string& format, const Args&... args) {
        std::vector<std::string> texts;
        (texts.push_back(toText(args)), ...);
        return substitute(format, texts);
    }

    // Booleans are written "True" / "False" in log lines.
    static std::string toText(bool b) { return b ? "True" : "False"; }
    static std::string toText(const std::string& s) { return s; }
    static std::string toText(const char* s) { return s ? s : ""; }
    template <class T>
    static std::string toText(const T& v) {
        std::ostringstream o;
        o << v;
        return o.str();
    }

private:
    static std::string substitute(const std::string& format, const std::vector<std::string>& args);
};
