// The page's entry: the same app as the desktop in the browser's frame loop
// (requestAnimationFrame), its data folder kept in browser storage, the launch link read from the
// page's address. Query "screen=main|editor|start" picks the first screen as --screen does.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/app.h"
#include "platform/debug.h"
#include "platform/picture_download.h"
#include "platform/web/web_system.h"
#include "platform/web/web_transfer.h"

namespace {

std::unique_ptr<dapple::AppContext> app;

void frame() {
    static int frames = 0;
    const double start = emscripten_get_now();
    app->runFrames(1);
    const double drawn = emscripten_get_now();
    eng::syncBrowserStorage();
    // The page (and its test) can tell that frames are drawn and when the first one was; a
    // measuring page may watch how long the app's frame and the storage's write-back took.
    EM_ASM({
        Module.dappleFrames = $0;
        if ($0 === 1) Module.dappleFirstFrameMs = performance.now();
        if (globalThis.dappleOnFrame) dappleOnFrame($1, $2);
    }, ++frames, drawn - start, emscripten_get_now() - drawn);
}

// clang-format off
EM_JS(int, dapple_first_screen, (), {
    const s = new URLSearchParams(location.search).get("screen");
    return s === "main" ? 1 : s === "editor" ? 3 : s === "start" ? 2 : 0;
});
EM_JS(int, dapple_page_width, (), { return window.innerWidth; });
EM_JS(int, dapple_page_height, (), { return window.innerHeight; });
// Keys reach the app on the canvas alone (SDL's keyboard element). SDL's mouse and touch
// handlers cancel the press, and with it the focus a press gives: a press gives it here.
EM_JS(void, dapple_focus_on_press, (), {
    const canvas = Module.canvas;
    canvas.addEventListener("pointerdown", () => {
        if (document.activeElement !== canvas) canvas.focus({ preventScroll: true });
    }, true);
});
// clang-format on

}  // namespace

int main() {
    // The software renderer draws into the canvas's 2D context: the same compositor as a
    // headless desktop run, and pixels a page (or a test) can read back.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    setenv("DAPPLE_ASSET_DIR", "/assets", 1);

    dapple::AppSetup setup;
    setup.dataDir = "/data";
    setup.headless = false;
    setup.width = std::max(640, dapple_page_width());
    setup.height = std::max(400, dapple_page_height());
    setup.url = eng::pageLaunchLink();
    setup.firstScreen = dapple_first_screen();
    std::shared_ptr<eng::WebSystem> system;
    setup.system = [&system](const eng::Config& config) {
        system = std::make_shared<eng::WebSystem>(config);
        return std::static_pointer_cast<eng::SystemServices>(system);
    };
    auto created = dapple::AppContext::create(std::move(setup));
    if (!created) {
        std::cerr << "dapple: " << created.error() << "\n";
        return 1;
    }
    app = std::move(*created);
    dapple_focus_on_press();
    system->attach(app->runtime());
    auto storage = std::make_shared<eng::WebStorage>();
    storage->attach(app->runtime());
    auto& platform = app->runtime().platform();
    platform.set<eng::DurableStorage>(storage);
    // The browser's file chooser and clipboard in place of the desktop's portal and SDL's.
    auto chooser = std::make_shared<eng::WebFileChooser>(eng::PictureBounds{}.maxDownloadBytes);
    chooser->attach(app->runtime());
    platform.set<eng::FileChooser>(std::static_pointer_cast<eng::FileChooser>(chooser));
    platform.set<eng::Clipboard>(std::static_pointer_cast<eng::Clipboard>(std::make_shared<eng::WebClipboard>()));
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}
