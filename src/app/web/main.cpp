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
#include "app/sdl_renderer.h"
#include "platform/debug.h"
#include "platform/picture_download.h"
#include "platform/ui/scene_drawer.h"
#include "platform/web/web_system.h"
#include "platform/web/web_transfer.h"

namespace {

std::unique_ptr<dapple::AppContext> app;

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

// The canvas holds the device's pixels (SDL sizes it so for a high-density window) and shows the
// app's surface: `changed` of it is copied to the page's picture and put on the canvas. A canvas
// given a size again is blank, so after the page's resizes the next frame is put whole.
EM_JS(void, dapple_canvas_show, (const void* pixels, int pitch, int width, int height, int x, int y, int w, int h), {
    const canvas = Module.canvas;
    if (canvas.width !== width || canvas.height !== height) return;  // resized since: the next frame
    const shown = Module.dappleShown || (Module.dappleShown = {});
    if (shown.canvas !== canvas) {
        shown.canvas = canvas;
        shown.context = canvas.getContext("2d");
    }
    if (!shown.image || shown.image.width !== width || shown.image.height !== height) {
        shown.image = shown.context.createImageData(width, height);
        shown.words = new Uint32Array(shown.image.data.buffer);
        x = 0, y = 0, w = width, h = height;
    }
    const words = shown.words, row = pitch >> 2;
    for (let j = y; j < y + h; j++) {
        const from = (pixels >> 2) + j * row + x, to = j * width + x;
        words.set(HEAPU32.subarray(from, from + w), to);
        // The surface's fourth byte is unused; the canvas takes it as opacity.
        for (let i = to; i < to + w; i++) words[i] |= 0xff000000;
    }
    shown.context.putImageData(shown.image, 0, 0, x, y, w, h);
});

EM_JS(void, dapple_canvas_size, (int* width, int* height), {
    HEAP32[width >> 2] = Module.canvas.width;
    HEAP32[height >> 2] = Module.canvas.height;
});

// Whether the page was resized since the last call: SDL has given the canvas its size again.
EM_JS(int, dapple_canvas_reset, (), {
    if (!Module.dappleResized) {
        Module.dappleResized = { again: false };
        window.addEventListener("resize", () => { Module.dappleResized.again = true; });
    }
    const again = Module.dappleResized.again;
    Module.dappleResized.again = false;
    return again ? 1 : 0;
});
// clang-format on

// The app draws at the canvas's own size: the page's size in device pixels.
eng::Result<std::unique_ptr<dapple::SdlRenderer>> canvasRenderer(SDL_Window*) {
    dapple::SurfaceOutput output;
    output.size = [] {
        int w = 0, h = 0;
        dapple_canvas_size(&w, &h);
        return eng::Vec2{static_cast<float>(w), static_cast<float>(h)};
    };
    output.show = [](const SDL_Surface& s, const dapple::SdlDrawTarget::Redrawn& changed) {
        dapple_canvas_show(s.pixels, s.pitch, s.w, s.h, changed.x, changed.y, changed.w, changed.h);
    };
    return dapple::SdlRenderer::forOutput(std::move(output));
}

void frame() {
    static int frames = 0;
    const double start = emscripten_get_now();
    if (dapple_canvas_reset()) {
        if (auto* drawer = app->runtime().platform().get<eng::SceneDrawer>()) drawer->invalidate();
        app->runtime().requestFrame();
    }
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

}  // namespace

int main() {
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    setenv("DAPPLE_ASSET_DIR", "/assets", 1);

    dapple::AppSetup setup;
    setup.dataDir = "/data";
    setup.headless = false;
    setup.width = std::max(640, dapple_page_width());
    setup.height = std::max(400, dapple_page_height());
    setup.url = eng::pageLaunchLink();
    setup.firstScreen = dapple_first_screen();
    // A software renderer put into the canvas's 2D context: the same compositor as a headless
    // desktop run, at the device's pixels, and pixels a page (or a test) can read back.
    setup.renderer = canvasRenderer;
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
