#pragma once
// Chooses the interface language from the session's locale or the system language; one instance
// lives for the whole app.
#include <optional>
#include <string>

#include "platform/node.h"

class ApplocalizationManager : public eng::Component {
public:
    static ApplocalizationManager* Instance;

    // "fr" -> French, "en" -> English, "es" -> Spanish, "" -> English; anything else keeps the language.
    void SetAppLanguageFromInfos(const std::optional<std::string>& locale);
    // English, French or Spanish system language -> that language; any other -> English.
    void SetAppLanguageFromDevice();
    // Makes `language` ("English", "French", "Spanish") current and re-localises every text, when
    // the localisation service has it.
    void Localize(const std::string& language);

    void awake() override;
    void onDestroy() override;
};
