#pragma once
// The template-limit pop-up's text: "Popup/TemplateMaxLimitReached/Text" + " (" + templateCountMax
// + "). " + "Popup/TemplateMaxLimitReached/Text1", with 20 while the painter data is not loaded.
#include <functional>
#include <optional>
#include <string>

#include "platform/node.h"
#include "platform/task.h"

namespace eng {
class Label;
class Localisation;
}  // namespace eng

class TemplateLimitReached : public eng::Component {
public:
    eng::Label* text = nullptr;
    // painterData.templateCountMax; none while that record is not loaded.
    std::function<std::optional<int>()> templateCountMax;

    static std::string limitText(const eng::Localisation& loc, std::optional<int> templateCountMax);

    void start() override;
    // Also run when the pop-up opens, so it never shows an empty or stale label.
    void refreshText();

private:
    eng::Task setTextLater();
};
