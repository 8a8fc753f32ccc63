/*
 * Fills the template-limit label at start and again five seconds later, when the count may have
 * become available. refreshText hands the label a function that asks for the count each time the
 * text is composed.
 */
#include "storage/TemplateLimitReached.h"

#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/label.h"
#include "storage/TemplatesManager.h"

std::string TemplateLimitReached::limitText(const eng::Localisation& loc, std::optional<int> templateCountMax) {
    const int max = templateCountMax.value_or(templates::kDefaultTemplateCountMax);
    return loc.get("Popup/TemplateMaxLimitReached/Text") + " (" + std::to_string(max) + "). " +
           loc.get("Popup/TemplateMaxLimitReached/Text1");
}

void TemplateLimitReached::start() {
    refreshText();
    startTask(setTextLater());
}

eng::Task TemplateLimitReached::setTextLater() {
    co_await eng::seconds(5);
    refreshText();
}

void TemplateLimitReached::refreshText() {
    if (!text) return;
    // Made again when the language changes.
    text->setComposed([count = templateCountMax](const eng::Localisation& loc) {
        // A missing callback and a callback without a value both end in the default maximum.
        return limitText(loc, count ? count() : std::nullopt);
    });
}
