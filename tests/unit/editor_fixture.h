#pragma once
// The editor screen as built for the app, headless, in a data folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "screens/editor_screen.h"

class EditorAppTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::unique_ptr<dapple::AppContext> app;
    EditorScreen* ed = nullptr;

    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "dapple-editor-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        dapple::AppSetup s;
        s.registerScreens = false;
        s.readEnvironment = false;
        s.dataDir = dir.string();
        configure(s);
        auto made = dapple::AppContext::create(std::move(s));
        ASSERT_TRUE(made.ok()) << made.error();
        app = std::move(*made);
        beforeEditor();
        buildEditorScreen(app->runtime());
        app->runFrames(60);
        ed = EditorScreen::find(app->runtime());
        ASSERT_NE(ed, nullptr);
    }
    // What a test adds to the app's set-up, and to the app before the editor is built.
    virtual void configure(dapple::AppSetup&) {}
    virtual void beforeEditor() {}

    void TearDown() override {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};
