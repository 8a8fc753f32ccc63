#include "catalogue/AircraftDataPreview.h"

#include "platform/collate.h"
#include "platform/localisation.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"

std::string haulTypeTerm(const std::string& code) {
    if (code == "LC" || code == "MC" || code == "CC" || code == "CG") return "UI/MainMenu/" + code;
    return "";
}

std::string haulTypeLabel(const std::string& code, const eng::Localisation* localisation) {
    const std::string term = haulTypeTerm(code);
    if (term.empty()) return "";
    return localisation ? localisation->get(term) : term;
}

bool applyLegacyRename(std::string& planeName, std::string& brand) {
    bool renamed = false;
    // In this order, as each rename reads the name the previous one left.
    static const std::pair<const char*, const char*> renames[] = {
        {"CS100", "A220-100"}, {"CS100R", "A220-100R"}, {"CS300", "A220-300"}};
    for (const auto& [from, to] : renames)
        if (planeName == from) {
            planeName = to;
            brand = "Airbus";
            renamed = true;
        }
    return renamed;
}

bool AircraftDataPreview::shown() const { return node()->activeSelf(); }

void AircraftDataPreview::setShown(bool on) {
    if (node()->activeSelf() != on) node()->setActive(on);
}

const std::string& AircraftDataPreview::LowerCase::of(const std::string& text) {
    if (!set || source != text) {
        source = text;
        lower = eng::toLowerCase(text);
        set = true;
    }
    return lower;
}

const std::string& AircraftDataPreview::lowerName() { return lowerName_.of(planeName); }
const std::string& AircraftDataPreview::lowerBrand() { return lowerBrand_.of(brand); }

void AircraftDataPreview::showData() {
    if (aircraftName) aircraftName->setText(planeName);
    if (aircraftBrand) aircraftBrand->setText(brand);
    if (aircraftRangeType) aircraftRangeType->setText(rangeType);
    if (aircraftYear) aircraftYear->setText(std::to_string(year));
    if (backgroundSprite) backgroundSprite->colour = classic ? colorClassic : eng::Colour::white();
    if (classicSprite) classicSprite->node()->setActive(classic);
}

void AircraftDataPreview::showPreview(eng::TexturePtr picture) {
    _aircraftPreview = std::move(picture);
    if (aircraftTexture) aircraftTexture->texture = _aircraftPreview;
}
