/*
 * Turns a session locale or the device's language into one of three language names and hands it to
 * Localize, the one place where the localisation service is switched. The single instance is set
 * in awake and cleared in onDestroy.
 */
#include "ApplocalizationManager.h"

#include "platform/device.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "single_instance.h"

ApplocalizationManager* ApplocalizationManager::Instance = nullptr;

void ApplocalizationManager::awake() { becomeLongLived(this, Instance); }

void ApplocalizationManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void ApplocalizationManager::SetAppLanguageFromInfos(const std::optional<std::string>& locale) {
    if (!locale) return;  // none: the language stays
    if (*locale == "fr") Localize("French");
    else if (*locale == "en" || locale->empty()) Localize("English");
    else if (*locale == "es") Localize("Spanish");
}

void ApplocalizationManager::SetAppLanguageFromDevice() {
    std::string language;
    if (auto* device = runtime().platform().get<eng::DeviceInfo>()) language = device->systemLanguage;
    else language = eng::DeviceInfo::detect().systemLanguage;
    // The check comes after both sources, so an empty or unlisted name, German for instance, ends
    // as English rather than being passed on.
    if (language != "English" && language != "French" && language != "Spanish") language = "English";
    Localize(language);
}

void ApplocalizationManager::Localize(const std::string& language) {
    auto* loc = runtime().platform().get<eng::Localisation>();
    if (!loc || !loc->hasLanguage(language)) return;
    loc->setLanguage(eng::Localisation::codeFor(language));
}
