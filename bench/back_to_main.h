#pragma once
// The editor's way back to the main screen, for the benches that time it: the main screen once
// its catalogue shows, frames until something holds, and the editor opened on the first card.
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/app.h"
#include "catalogue/AircraftToEdit.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "platform/runtime.h"
#include "platform/ui/button.h"
#include "platform/ui/root.h"
#include "screens/editor_screen.h"
#include "screens/main_screen.h"

// The main screen once its catalogue shows (not while the editor is open on it).
inline MainScreen* shownMainScreen(eng::Runtime& rt) {
    MainScreen* m = MainScreen::find(rt);
    if (!m || m->editor || !m->loader || !m->loader->panelLoading || m->loader->panelLoading->activeSelf()) return nullptr;
    return AircraftsDataResumeLoader::isLoadingDone ? m : nullptr;
}

// Frames until `done`, for at most `seconds`; `longestMs` gets the longest frame. They come at
// a display's rate, as the app's loop runs them while something moves: the screens bound their
// waits for the server in frames, and frames back to back would end those waits within a
// fraction of a second.
template <class Done>
bool framesUntil(dapple::AppContext& app, Done done, double seconds = 30, double* longestMs = nullptr) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::microseconds period(16667);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        const auto t = Clock::now();
        app.runFrames(1);
        if (longestMs)
            *longestMs = std::max(*longestMs, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        std::this_thread::sleep_until(t + period);
    }
    return true;
}

// The editor opened from the main screen's first catalogue card; its quit button, or null.
inline eng::Button* openEditorOnFirstCard(dapple::AppContext& app) {
    auto& rt = app.runtime();
    MainScreen* screen = shownMainScreen(rt);
    if (!screen || screen->loader->planes.empty()) return nullptr;
    screen->loader->planes[0]->Selected();
    framesUntil(app, [] { return AircraftToEdit::isLoadingDone(); });
    screen->openEditor();
    EditorScreen* ed = EditorScreen::find(rt);
    if (!ed) return nullptr;
    app.runFrames(30);
    eng::Node* quit = ed->root->node()->find("TopBar/Left/QuitButton");
    return quit ? quit->getComponent<eng::Button>() : nullptr;
}
