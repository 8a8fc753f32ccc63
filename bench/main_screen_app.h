#pragma once
// The app started on its main screen for a benchmark: a data folder of its own, the headless
// software renderer at 1920 x 1080, the built-in catalogue loaded and its notice put away.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

#include "app/app.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "platform/runtime.h"
#include "screens/main_screen.h"

struct MainScreenApp {
    std::filesystem::path dir;
    std::unique_ptr<dapple::AppContext> app;
    MainScreen* screen = nullptr;
    std::string error;  // why it could not start, or ""

    explicit MainScreenApp(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / ("dapple-" + name + "-bench-" + std::to_string(getpid()))) {
        dapple::AppSetup s;
        s.dataDir = dir.string();
        s.width = 1920;
        s.height = 1080;
        s.readEnvironment = false;
        s.firstScreen = dapple::kMainScreen;
        auto made = dapple::AppContext::create(std::move(s));
        if (!made) {
            error = made.error();
            return;
        }
        app = std::move(*made);
        app->runFrames(200);  // the built-in catalogue loads and its panel goes
        screen = MainScreen::find(app->runtime());
        if (!screen || !screen->loader || screen->loader->planes.empty()) {
            error = "the main screen did not load";
            return;
        }
        if (screen->notice) screen->notice->setActive(false);
    }
    ~MainScreenApp() {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    MainScreenApp(const MainScreenApp&) = delete;
    MainScreenApp& operator=(const MainScreenApp&) = delete;
};
