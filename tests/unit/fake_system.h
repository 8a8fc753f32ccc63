#pragma once
// A scripted platform: connectivity, whether the game is installed, and every link the app opens.
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"

struct FakeSystem : eng::SystemServices {
    bool connected = true, installed = true;
    std::vector<std::string> opened, storePages;
    std::vector<std::pair<int, int>> resolutions;
    bool isConnected() override { return connected; }
    bool IsCorvaneInstalled() override { return installed; }
    eng::Status openURL(const std::string& url) override {
        opened.push_back(url);
        return {};
    }
    eng::Status openStorePage(const std::string& link) override {
        storePages.push_back(link);
        return {};
    }
    void setScreenResolution(int w, int h, bool) override { resolutions.emplace_back(w, h); }
};
