#pragma once
// The desktop window and its input: SDL events become eng::InputEvents posted to the runtime.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/math.h"
#include "platform/result.h"

struct SDL_Window;
union SDL_Event;

namespace eng {
class Runtime;
}

namespace dapple {

struct WindowOptions {
    std::string title = "Dapple";
    int width = 1365, height = 768;  // wanted size in points; shrunk to fit the display
    int minWidth = 800, minHeight = 450;
};

// The window's first size: the wanted one, shrunk (keeping its shape) to fit `usable`, the
// display's usable area less room for the window's frame; never below the minimum unless the
// display itself is smaller.
struct WindowSize {
    int width = 0, height = 0, minWidth = 0, minHeight = 0;
};
WindowSize fitWindowToDisplay(int wantW, int wantH, int minW, int minH, int usableW, int usableH);

// Turns SDL events into runtime input. Kept apart from the window so tests can feed it events.
class SdlInputMapper {
public:
    // The window's size in points and the renderer's output in pixels (they differ on high-DPI).
    void setGeometry(eng::Vec2 windowPoints, eng::Vec2 outputPixels);
    // Appends the events for one SDL event; returns false when the event means nothing here.
    bool map(const SDL_Event& e, std::vector<eng::InputEvent>& out);
    // Window points (top-down) to screen pixels (bottom-up).
    eng::Vec2 toScreen(float x, float y) const;

private:
    int fingerSlot(std::int64_t fingerId);
    eng::Vec2 scale_{1, 1};
    eng::Vec2 output_{1365, 768};
    std::map<std::int64_t, int> fingers_;  // SDL finger id -> pointer id (10, 11, ...)
};

class SdlWindow {
public:
    static eng::Result<std::unique_ptr<SdlWindow>> open(const WindowOptions& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Window* handle() const { return window_; }
    // Pixel size of what the renderer draws (differs from the window's points on high-DPI).
    void setOutputSize(eng::Vec2 pixels);
    // Drains SDL's queue into the runtime: input, size changes, quit.
    void pump(eng::Runtime& rt);
    eng::Vec2 windowPoints() const;
    // The size the window was opened at, in points.
    eng::Vec2 openedPoints() const { return opened_; }

private:
    SdlWindow() = default;
    SDL_Window* window_ = nullptr;
    SdlInputMapper mapper_;
    eng::Vec2 output_{0, 0};
    eng::Vec2 opened_{0, 0};
};

}  // namespace dapple
