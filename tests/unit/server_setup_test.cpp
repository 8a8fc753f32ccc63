// The app's start-up of the server side: services from the configuration, and the hand-over of a
// link to the Dapple that already runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "boot_fixture.h"
#include "server/server_setup.h"

TEST(ServerSetup, InstallsTheServicesFromTheConfiguration) {
    eng::Config config;
    config.set("server.authentificationUrl", "https://auth.example/");
    config.set("server.clientId", "7_client");
    config.set("server.clientSecret", "s3cret");
    config.set("server.requestSigningValue", "A1b2C3d4E5f6");
    config.set("http.caFile", "/etc/dapple/ca.pem");
    config.set("platform.online", false);
    const std::string link = "dapple://loginInfos=e30=";

    eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
    installServerServices(rt, config, link);
    auto* http = rt.platform().get<eng::HttpClient>();
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->options().caFile, "/etc/dapple/ca.pem");
    EXPECT_EQ(API_AP_Info::OAUTH_URL, "https://auth.example/oauth/v2/token");
    EXPECT_EQ(API_AP_Info::CLIENT_ID, "7_client");
    EXPECT_EQ(API_AP_Info::CLIENT_SECRET, "s3cret");
    EXPECT_EQ(API_AP_Info::REQUEST_SIGNING_VALUE, "A1b2C3d4E5f6");
    auto* desktop = dynamic_cast<eng::DesktopSystem*>(rt.platform().get<eng::SystemServices>());
    ASSERT_NE(desktop, nullptr);
    EXPECT_FALSE(desktop->isConnected());
    EXPECT_EQ(desktop->takeLaunchURL(), link);

    // A platform set up before (a test's, a phone's) stays; it only gets the launch link.
    eng::Runtime other{std::make_unique<eng::ManualClock>(1.0 / 60)};
    auto fake = std::make_shared<FakeSystem>();
    other.platform().set<eng::SystemServices>(fake);
    installServerServices(other, config, link);
    EXPECT_EQ(other.platform().get<eng::SystemServices>(), fake.get());
    EXPECT_EQ(fake->launchURL, link);
}

TEST(ServerSetup, ASecondStartHandsItsLinkToTheRunningApp) {
    char tmpl[] = "/tmp/dapple-setup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path socket = std::filesystem::path(tmpl) / "dapple" / "instance.sock";
    {
        eng::Runtime rt{std::make_unique<eng::ManualClock>(1.0 / 60)};
        auto fake = std::make_shared<FakeSystem>();
        rt.platform().set<eng::SystemServices>(fake);
        std::vector<std::string> received;
        fake->deepLinkActivated.add([&](const std::string& url) { received.push_back(url); });

        ASSERT_EQ(handOverIfRunning("", socket), -1);  // the first start becomes the app
        installServerServices(rt, eng::Config{}, "");

        const std::string link = "dapple://loginInfos=" + base64("{}");
        auto second = std::async(std::launch::async, [&] { return handOverIfRunning(link, socket); });
        EXPECT_TRUE(runFramesUntil(rt, [&] { return !received.empty(); }));
        EXPECT_EQ(second.get(), 0);  // that process ends
        EXPECT_EQ(received, (std::vector<std::string>{link}));

        // A running app that does not answer (no frames run here) is not waited on for good: the
        // start goes on by itself.
        EXPECT_EQ(handOverIfRunning("", socket), -1);
    }
    std::filesystem::remove_all(tmpl);
}
