/*
 * Assembles an app runtime by hand and pumps its frames until the aircraft catalogue is loaded or
 * the app falls back to screen 0. A test puts a session into store, calls run, and then checks
 * loaded or waits for more with until. The loader, the deep-linking manager and the debug sink are
 * process-wide, so one Chain should be gone before the next is built.
 */
#pragma once
// The app's main screen against devserver: a runtime with the shipped configuration pointed at the
// fixture's server, screens 0 and 1, run from screen 0 with a stored session.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "catalogue/AircraftsDataResumeLoader.h"
#include "../unit/http_fixture_server.h"
#include "devserver_fixture.h"
#include "platform/config.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "screens/boot_screen.h"
#include "screens/main_screen.h"
#include "server/NewDeepLinkingManager.h"
#include "server/server_setup.h"
#include "server/single_instance.h"

struct Chain {
    // App time advances by 1/60 second a frame, whatever the wall clock does: 60 frames are one
    // app second.
    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    std::shared_ptr<eng::Settings> store = std::make_shared<eng::Settings>();
    std::vector<std::string> lines;
    std::filesystem::path data;
    bool reachedMain = false;

    explicit Chain(const std::filesystem::path& dataDir) : data(dataDir) {
        eng::Debug::setEnabled(true);
        // The sink holds this, so a Chain must stay at its address while the sink is set.
        eng::Debug::setSink([this](const std::string&, const std::string& line) { lines.push_back(line); });
        auto config = eng::Config::load(std::filesystem::path(DAPPLE_BINARY_DIR) / "assets" / "config.json",
                                        {Devserver::appConfig}, false);
        // EXPECT, because gtest's ASSERT macros return from the function, which a constructor does
        // not permit.
        EXPECT_TRUE(config.ok());
        rt.platform().set<eng::Config>(std::make_shared<eng::Config>(*config));
        rt.platform().set<eng::Settings>(store);
        auto loc = std::make_shared<eng::Localisation>();
        (void)loc->loadDirectory(std::filesystem::path(DAPPLE_BINARY_DIR) / "assets" / "localisation");
        rt.platform().set<eng::Localisation>(loc);
        eng::Paths paths;
        paths.dataDir = data;
        paths.configDir = data / "config";
        paths.assetDir = std::filesystem::path(DAPPLE_BINARY_DIR) / "assets";
        (void)paths.createDirectories();
        rt.platform().set<eng::Paths>(std::make_shared<eng::Paths>(paths));
        EXPECT_EQ(handOverIfRunning("", eng::SingleInstance::socketPathFor(data)), -1);
        installServerServices(rt, *config, "");
        if (auto* system = dynamic_cast<eng::DesktopSystem*>(rt.platform().get<eng::SystemServices>()))
            system->gameInstalledOverride = true;
        rt.registerScreen(0, buildBootScreen);
        rt.registerScreen(1, buildMainScreen);
    }
    ~Chain() {
        // The discard and the last frame may still log into lines, so the sink is reset after them
        // and before the members are destroyed.
        NewDeepLinkingManager::Discard();
        rt.frame();
        eng::Debug::resetSink();
    }

    // Runs from screen 0 with the stored session until the catalogue is complete or the app has
    // gone back to screen 0 from the main screen.
    void run(double wall = 30) {
        rt.loadScreen(0);
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wall);
        while (std::chrono::steady_clock::now() < end) {
            rt.frame();
            if (rt.currentScreen() == 1) reachedMain = true;
            // A return to screen 0 counts as soon as it is pending. The reachedMain test is needed
            // because the run itself begins on screen 0.
            if (reachedMain && (rt.currentScreen() == 0 || rt.pendingScreen() == 0)) return;
            if (auto* l = AircraftsDataResumeLoader::Instance; l && l->loadingPercent() == 100) return;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ADD_FAILURE() << "neither loaded nor back on screen 0";
    }
    // Stricter than the exit test in run, which goes by the percentage alone; after run returns,
    // isLoadingDone may need more frames, which until can supply.
    bool loaded() const {
        auto* l = AircraftsDataResumeLoader::Instance;
        return l && l->loadingPercent() == 100 && AircraftsDataResumeLoader::isLoadingDone;
    }
    // Frames until `done` holds or the wall clock runs out; whether it held.
    bool until(const std::function<bool()>& done, double wall = 20) { return runFramesUntil(rt, done, wall); }
};
