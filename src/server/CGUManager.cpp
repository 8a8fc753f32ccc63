/*
 * Opens the legal pages in the system browser, choosing their language first, and records in the
 * settings that the terms were accepted. ShowWebview takes its address from PageFor;
 * DisclaimerDisplay plays the notice as long as HasAcceptedCgu finds no stored key, which
 * AcceptCgu writes.
 */
#include "CGUManager.h"

#include "Debug.h"
#include "NewDeepLinkingManager.h"
#include "platform/config.h"
#include "platform/desktop.h"
#include "platform/device.h"
#include "platform/runtime.h"
#include "platform/settings.h"

CGUManager* CGUManager::Instance = nullptr;

namespace {
constexpr const char* CguKey = "CGUv1";
}

void CGUManager::awake() {
    if (!Instance) Instance = this;
    if (auto* config = runtime().platform().get<eng::Config>()) legalPagesUrl = config->string("server.legalPagesUrl", "");
}

void CGUManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

std::string CGUManager::PageFor(const std::string& url) const {
    const std::string privacy = legalPagesUrl + "/privacy-policy-english.html";
    const std::string terms = legalPagesUrl + "/eula_dapple_english.html";
    // Both addresses are compared whole: one with a query string or another base is returned as it
    // came.
    if (url != privacy && url != terms) return url;
    bool french = false;
    auto* manager = NewDeepLinkingManager::Instance;
    if (manager && manager->AuthenticatedUser) {
        // A session without a locale compares unequal and so counts as not French; the device
        // language is not asked in that case.
        french = manager->AuthenticatedUser->locale == std::optional<std::string>("fr");
    } else {
        std::string language;
        if (auto* device = runtime().platform().get<eng::DeviceInfo>()) language = device->systemLanguage;
        else language = eng::DeviceInfo::detect().systemLanguage;
        french = language == "French";
    }
    if (!french) return url;
    return url == privacy ? legalPagesUrl + "/privacy-policy-french.html" : legalPagesUrl + "/eula_dapple_french.html";
}

void CGUManager::ShowWebview(const std::string& url) {
    const std::string page = PageFor(url);
    Debug::Log("Ouverture du lien : " + page);
    if (auto* system = runtime().platform().get<eng::SystemServices>())
        if (auto s = system->openURL(page); !s) Debug::LogWarning("Cannot open the page: " + s.error());
}

bool CGUManager::HasAcceptedCgu() const {
    auto* store = runtime().platform().get<eng::Settings>();
    // The key's presence counts, not its value, and without a settings service the terms count as
    // not accepted.
    return store && store->HasKey(CguKey);
}

void CGUManager::DisclaimerDisplay() {
    if (!HasAcceptedCgu() && playNoticeIn) playNoticeIn();
}

void CGUManager::AcceptCgu() {
    auto* store = runtime().platform().get<eng::Settings>();
    if (!store) return;
    if (store->HasKey(CguKey)) store->DeleteKey(CguKey);
    store->SetInt(CguKey, 1);
}
