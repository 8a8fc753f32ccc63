/*
 * Opens the application's window and turns SDL's events into the engine's input events. Opening
 * chooses a display, shrinks the wanted size to fit it and gives the mapper its first geometry.
 * After that, each pump drains the SDL queue: exposure and size changes are handled on the spot,
 * and everything else goes through the mapper and is posted to the runtime. The window and its
 * mapper must agree on the output size in pixels, because pointer positions leave here in
 * bottom-up output pixels while SDL reports them top-down. A size change therefore has to reach
 * the mapper before later pointer events are mapped.
 */
#include "app/sdl_window.h"

#include <SDL.h>

#include <algorithm>

#include "platform/device.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/ui/scene_drawer.h"

namespace dapple {

// Mouse positions arrive in window points, so the scale is pixels per point, worked out for each
// axis. A window of 800 x 600 points with 1600 x 1200 pixels gives 2 and 2. A zero-sized axis
// falls back to 1 instead of dividing by zero.
void SdlInputMapper::setGeometry(eng::Vec2 windowPoints, eng::Vec2 outputPixels) {
    output_ = outputPixels;
    scale_ = {windowPoints.x > 0 ? outputPixels.x / windowPoints.x : 1.f,
              windowPoints.y > 0 ? outputPixels.y / windowPoints.y : 1.f};
}

// Scales first and flips second, since output_ is in pixels. With a scale of 2 and an output
// height of 1200, the point (100, 50) becomes (200, 1100).
eng::Vec2 SdlInputMapper::toScreen(float x, float y) const {
    return {x * scale_.x, output_.y - y * scale_.y};
}

// Gives a finger the same id from touch to lift. Starting at 10 keeps fingers apart from the mouse
// ids 0 to 2. With fingers on 10 and 11, lifting the first frees 10 for the next touch while the
// other keeps 11.
int SdlInputMapper::fingerSlot(std::int64_t fingerId) {
    auto it = fingers_.find(fingerId);
    if (it != fingers_.end()) return it->second;
    // The lowest free id from 10 up, so ids stay small and are reused after lifting.
    auto taken = [&](int id) {
        for (auto& [f, slot] : fingers_)
            if (slot == id) return true;
        return false;
    };
    int id = 10;
    while (taken(id)) ++id;
    fingers_[fingerId] = id;
    return id;
}

// Appends exactly one event and returns true, or leaves out untouched and returns false for events
// the engine does not take.
bool SdlInputMapper::map(const SDL_Event& e, std::vector<eng::InputEvent>& out) {
    eng::InputEvent ev;
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return false;  // the finger events carry it
        int id = -1;
        if (e.button.button == SDL_BUTTON_LEFT) id = 0;
        else if (e.button.button == SDL_BUTTON_RIGHT) id = 1;
        else if (e.button.button == SDL_BUTTON_MIDDLE) id = 2;
        if (id < 0) return false;
        ev.type = e.type == SDL_MOUSEBUTTONDOWN ? eng::InputType::PointerDown : eng::InputType::PointerUp;
        ev.pointerId = id;
        ev.position = toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        break;
    }
    case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
        ev.type = eng::InputType::PointerMove;
        const Uint32 s = e.motion.state;
        ev.buttonHeld = s != 0;
        // A move carries one id though several buttons may be down, so left wins over right and
        // right over middle. A plain hover gets id 0 and is told from a drag by buttonHeld.
        ev.pointerId = (s & SDL_BUTTON_LMASK) ? 0 : (s & SDL_BUTTON_RMASK) ? 1 : (s & SDL_BUTTON_MMASK) ? 2 : 0;
        ev.position = toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
        ev.type = eng::InputType::Scroll;
        float sx = e.wheel.preciseX, sy = e.wheel.preciseY;
        // A flipped wheel reports its amounts with the opposite sign, so negating them gives one
        // scroll direction on all systems.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            sx = -sx;
            sy = -sy;
        }
        ev.scroll = {sx, sy};
        int mx = 0, my = 0;
        // The position is taken from SDL's current mouse state, in window points like the other
        // mouse events.
        SDL_GetMouseState(&mx, &my);
        ev.position = toScreen(static_cast<float>(mx), static_cast<float>(my));
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        ev.type = e.type == SDL_FINGERDOWN   ? eng::InputType::PointerDown
                  : e.type == SDL_FINGERUP   ? eng::InputType::PointerUp
                                             : eng::InputType::PointerMove;
        ev.pointerId = fingerSlot(static_cast<std::int64_t>(e.tfinger.fingerId));
        // Finger positions are normalised to the window.
        ev.position = {e.tfinger.x * output_.x, output_.y - e.tfinger.y * output_.y};
        ev.buttonHeld = e.type != SDL_FINGERUP;
        // Erased only after the id was read above, so the PointerUp carries the same id as its
        // PointerDown.
        if (e.type == SDL_FINGERUP) fingers_.erase(static_cast<std::int64_t>(e.tfinger.fingerId));
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const char* name = SDL_GetKeyName(e.key.keysym.sym);
        // The name is the key's only identity in the event, so a key without one is dropped.
        if (!name || !*name) return false;
        ev.key = name;
        // Held keys repeat only where repeating is what the user wants (deleting, moving the caret).
        if (e.key.repeat && ev.key != "Backspace" && ev.key != "Delete" && ev.key != "Left" && ev.key != "Right")
            return false;
        ev.type = e.type == SDL_KEYDOWN ? eng::InputType::KeyDown : eng::InputType::KeyUp;
        break;
    }
    case SDL_TEXTINPUT:
        ev.type = eng::InputType::Text;
        ev.text = e.text.text;
        break;
    case SDL_DROPFILE:
        if (!e.drop.file) return false;
        ev.type = eng::InputType::FileDrop;
        ev.text = e.drop.file;
        break;
    case SDL_QUIT:
        ev.type = eng::InputType::Quit;
        break;
    default:
        return false;
    }
    out.push_back(std::move(ev));
    return true;
}

// ---------------------------------------------------------------------------------------------

WindowSize fitWindowToDisplay(int wantW, int wantH, int minW, int minH, int usableW, int usableH) {
    // At least 1 x 1, which also keeps the divisions below away from zero.
    WindowSize out{std::max(1, wantW), std::max(1, wantH), minW, minH};
    // An unknown display area leaves the wanted size and minimums as they are.
    if (usableW <= 0 || usableH <= 0) return out;
    // Room for the title bar and borders, which the window manager adds around the window.
    const int roomW = std::max(1, usableW - 16), roomH = std::max(1, usableH - 48);
    // One factor for both axes keeps the proportions, and the cap of 1 means a window is never
    // enlarged here. Wanting 1600 x 1000 with room for 800 x 1000 gives 0.5, so 800 x 500.
    const double f = std::min({1.0, static_cast<double>(roomW) / out.width, static_cast<double>(roomH) / out.height});
    out.width = std::max(1, static_cast<int>(out.width * f));
    out.height = std::max(1, static_cast<int>(out.height * f));
    // The minimums are cut to the room first, because std::clamp needs its lower bound not to
    // exceed its upper one. The clamp may then raise one side to its minimum and give up the
    // proportions.
    out.minWidth = std::min(minW, roomW);
    out.minHeight = std::min(minH, roomH);
    out.width = std::clamp(out.width, out.minWidth, roomW);
    out.height = std::clamp(out.height, out.minHeight, roomH);
    return out;
}

eng::Result<std::unique_ptr<SdlWindow>> SdlWindow::open(const WindowOptions& o) {
    // SDL counts these starts, so each successful one needs one SDL_QuitSubSystem: in the failure
    // path below or in the destructor.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return eng::Error{std::string("cannot start the video system: ") + SDL_GetError()};
    // Without these two hints SDL can report one touch as a mouse event too, and one click as a
    // finger.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The display under the pointer is where the user looks; the first one otherwise.
    int display = 0;
    {
        int mx = 0, my = 0;
        SDL_GetGlobalMouseState(&mx, &my);
        const SDL_Point p{mx, my};
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect b{};
            if (SDL_GetDisplayBounds(i, &b) == 0 && SDL_PointInRect(&p, &b)) display = i;
        }
    }
    SDL_Rect usable{};
    // On failure the empty rectangle makes fitWindowToDisplay keep the wanted size.
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {};
    const WindowSize size = fitWindowToDisplay(o.width, o.height, o.minWidth, o.minHeight, usable.w, usable.h);
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(display), size.width, size.height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->window_) {
        std::string err = std::string("cannot open the window: ") + SDL_GetError();
        // The error text is copied before this call, which could change it. The destructor sees a
        // null window_ and does not stop the video system a second time.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return eng::Error{err};
    }
    SDL_SetWindowMinimumSize(w->window_, size.minWidth, size.minHeight);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_StartTextInput();
    // Assumes one pixel per point until setOutputSize brings the real pixel count.
    w->output_ = {static_cast<float>(size.width), static_cast<float>(size.height)};
    w->opened_ = w->windowPoints();
    w->mapper_.setGeometry(w->windowPoints(), w->output_);
    return w;
}

SdlWindow::~SdlWindow() {
    if (window_) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

eng::Vec2 SdlWindow::windowPoints() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

// Reads the window's points again, so the mapper's scale always pairs the new pixels with the
// current window size.
void SdlWindow::setOutputSize(eng::Vec2 pixels) {
    output_ = pixels;
    mapper_.setGeometry(windowPoints(), output_);
}

void SdlWindow::pump(eng::Runtime& rt) {
    SDL_Event e;
    std::vector<eng::InputEvent> events;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            // Uncovered: the picture must be drawn again even though nothing changed.
            if (auto* drawer = rt.platform().get<eng::SceneDrawer>()) drawer->invalidate();
            rt.requestFrame();
            continue;
        }
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)) {
            // The pixels the renderer fills, which on a high-density screen outnumber the points.
            int pw = e.window.data1, ph = e.window.data2;
            if (auto* r = rt.platform().get<eng::Renderer>()) {
                const eng::Vec2 out = r->outputSize();
                pw = static_cast<int>(out.x);
                ph = static_cast<int>(out.y);
            }
            setOutputSize({static_cast<float>(pw), static_cast<float>(ph)});
            // Device first: layouts told of the new size by the runtime may read it.
            if (auto* dev = rt.platform().get<eng::DeviceInfo>()) {
                dev->screenWidth = pw;
                dev->screenHeight = ph;
            }
            rt.setScreenSize(output_);
            if (auto* drawer = rt.platform().get<eng::SceneDrawer>()) drawer->invalidate();
            continue;
        }
        events.clear();
        const bool mapped = mapper_.map(e, events);
        // Freed after mapping, which reads the path, and before the skip below, so that dropped
        // text, which the mapper refuses, is released too.
        if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
        if (!mapped) continue;
        // A Quit event reaches the runtime's quit vetoes in the next frame's input phase.
        for (auto& ev : events) rt.postInput(ev);
    }
}

}  // namespace dapple
