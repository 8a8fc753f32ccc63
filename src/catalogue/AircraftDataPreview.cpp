/*
 * Fills one aircraft card of the catalogue, either from a server record through InitFromServer or
 * from built-in data through Init, and both end by writing the labels with showData. A server card
 * starts on its placeholder and gets its small picture later through the picture callbacks, while
 * a built-in card has its textures at once. Choosing a card runs Selected, which hands the
 * template image to AircraftToEdit and then tells the loader. For a server card whose template
 * image isn't there yet, Selected only starts the download, and that task calls Selected again
 * once the images have arrived.
 */
#include "catalogue/AircraftDataPreview.h"

#include <algorithm>
#include <cmath>

#include "catalogue/AircraftToEdit.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "catalogue/AuthFinder.h"
#include "catalogue/CataloguePictures.h"
#include "catalogue/PictureDownload.h"
#include "catalogue/SaveAircraftDataManager.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "server/Debug.h"
#include "server/NewDeepLinkingManager.h"
#include "server/json_record.h"

#include "platform/collate.h"
#include "platform/localisation.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"

// Gives an empty string for an unknown code, which the callers take as having no term to
// translate.
std::string haulTypeTerm(const std::string& code) {
    if (code == "LC" || code == "MC" || code == "CC" || code == "CG") return "UI/MainMenu/" + code;
    return "";
}

// Without a localisation the term itself is returned, so "LC" gives "UI/MainMenu/LC"; an unknown
// code gives an empty label.
std::string haulTypeLabel(const std::string& code, const eng::Localisation* localisation) {
    const std::string term = haulTypeTerm(code);
    if (term.empty()) return "";
    return localisation ? localisation->get(term) : term;
}

// Names are compared whole, so "CS100R" passes the first entry untouched and becomes "A220-100R"
// at the second. The brand changes only along with a name.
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

// Lowers the text again only when it differs from the last one seen. The returned reference is to
// the cache, so a later call with other text changes what it reads.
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
    if (aircraftRangeType) {
        if (rangeTypeTerm.empty()) aircraftRangeType->setText(rangeType);
        else aircraftRangeType->setTerm(rangeTypeTerm);
    }
    if (aircraftYear) aircraftYear->setText(std::to_string(year));
    fitNameRow();
    // A negative id means no listener yet, so repeated calls register just one. It captures this,
    // which is why onDestroy has to remove it.
    if (languageListener_ < 0 && !rangeTypeTerm.empty())
        if (auto* loc = runtime().platform().get<eng::Localisation>())
            languageListener_ = loc->addListener([this] { fitNameRow(); });
    if (backgroundSprite) backgroundSprite->colour = classic ? colorClassic : eng::Colour::white();
    if (classicSprite) classicSprite->node()->setActive(classic);
}

void AircraftDataPreview::fitNameRow() {
    // A long name or haul type (translations run longer) shrinks the name rather than overlap.
    if (!aircraftName || !aircraftRangeType || nameRowWidth <= 0) return;
    aircraftRangeType->localize();  // this may run before the label's own renewal
    aircraftName->overflow = eng::LabelOverflow::Shrink;
    // With a row of 240 and a haul type printed 100 wide, the name gets 240 - 100 - 8 = 132. At
    // 200 wide only 32 would be left, so the floor of a third, 80, applies.
    const float room = nameRowWidth - aircraftRangeType->printedSize().x - 8;
    aircraftName->size = {std::max(room, nameRowWidth / 3), aircraftName->fontSize * 1.4f};
}

void AircraftDataPreview::onDestroy() {
    if (auto* loc = runtime().platform().get<eng::Localisation>(); loc && languageListener_ >= 0)
        loc->removeListener(languageListener_);
    languageListener_ = -1;
    if (pictures_) pictures_->forget(this);
    pictures_ = nullptr;
}

void AircraftDataPreview::showPreview(eng::TexturePtr picture) {
    _aircraftPreview = std::move(picture);
    if (aircraftTexture) aircraftTexture->texture = _aircraftPreview;
    if (picturePlaceholder) picturePlaceholder->node()->setActive(!_aircraftPreview);
}

void AircraftDataPreview::pictureArrived(eng::TexturePtr picture) {
    // A card chosen meanwhile shows its template image already, as choosing it does.
    if (!_aircraftImage) showPreview(picture);
    // Set even when the picture wasn't shown because the template image had already taken its
    // place.
    previewDownloaded = true;
    auto* loader = AircraftsDataResumeLoader::Instance;
    // The loader's large picture is updated only if this card is still the selected one and has no
    // template image.
    if (loader && loader->selectedPlane == node() && loader->selectedPlaneTexture && !_aircraftImage)
        loader->selectedPlaneTexture->texture = _aircraftPreview;
}

void AircraftDataPreview::pictureEvicted() {
    showPreview(nullptr);
    previewDownloaded = false;
}

// Both flags are set, so previewFailed is what tells a missing picture from one that arrived.
void AircraftDataPreview::pictureMissing() {
    previewFailed = true;
    previewDownloaded = true;  // the catalogue goes on without this picture
}

// ---- loading ----


void alphaFromColourMean(eng::Texture& mask) {
    for (auto& p : mask.mutablePixels32()) {
        // The old alpha is overwritten: a pure red pixel (255, 0, 0) has a mean of one third and
        // gets alpha 85.
        const float a = (p.r / 255.f + p.g / 255.f + p.b / 255.f) / 3.f;
        p.a = static_cast<std::uint8_t>(std::nearbyint(std::clamp(a, 0.f, 1.f) * 255.f));
    }
    mask.apply();
}

namespace {
const eng::Localisation* localisationOf(eng::Runtime& rt) { return rt.platform().get<eng::Localisation>(); }
}  // namespace

void AircraftDataPreview::InitFromServer(const Aircraft& aircraftData, bool loadPreview,
                                         const std::string& cloudFrontUrl, CataloguePictures* pictures) {
    onlineData = true;
    _aircraftData = aircraftData;
    planeName = aircraftData.name;
    brand = aircraftData.brand;
    rangeType = haulTypeLabel(aircraftData.rangeType, localisationOf(runtime()));
    rangeTypeTerm = haulTypeTerm(aircraftData.rangeType);
    year = aircraftData.year;
    classic = aircraftData.classic;
    aircraftId = aircraftData.aircraftId;
    _cloudFrontUrl = cloudFrontUrl;
    isOwnedinCorvane = aircraftData.isPossessed;
    showData();
    showPreview(nullptr);  // the placeholder until the picture comes
    // Queued after the placeholder is shown, so a picture delivered during this call would not be
    // wiped by it.
    if (pictures) pictures->add(this, cloudFrontUrl + aircraftData.preview, cloudFrontUrl, loadPreview);
}

void AircraftDataPreview::Init(const AircraftData& newData) {
    onlineData = false;
    _data = newData;
    showPreview(newData.card ? newData.card : newData.mainTexture);
    _aircraftImage = newData.mainTexture;
    _aircraftMask = newData.mask;
    previewDownloaded = true;
    // Without a JSON record only the textures are set; the names and labels stay as they were.
    if (newData.data.empty()) return;
    auto parsed = records::fromJson<AircraftJsonData>(newData.data);
    if (!parsed) {
        Debug::LogWarning("Built-in aircraft " + std::to_string(newData.id) + ": " + parsed.error());
        return;
    }
    planeName = parsed->name;
    brand = parsed->brand;
    rangeType = haulTypeLabel(parsed->rangeType, localisationOf(runtime()));
    rangeTypeTerm = haulTypeTerm(parsed->rangeType);
    year = parsed->year;
    classic = parsed->classic;
    aircraftId = parsed->aircraftId;
    if (NewDeepLinkingManager::_isCorvaneInstalled && AuthFinder::instance) {
        const auto& models = AuthFinder::instance->planesModel.models;
        isOwnedinCorvane = std::any_of(models.begin(), models.end(),
                                       [&](const PLANES::models& m) { return m.id == aircraftId; });
    }
    // Must come before showData so that the labels show the new name and brand; aircraftId is not
    // affected.
    applyLegacyRename(planeName, brand);
    showData();
}

void AircraftDataPreview::showPlaceholder(const std::string& why) {
    Debug::LogWarning("Aircraft picture of " + planeName + " refused: " + why);
    showPreview(nullptr);
    pictureMissing();
}

// The paths are taken by value because the task outlives the call that starts it.
eng::Task AircraftDataPreview::DownloadAircraftImages(std::string imagePath, std::string maskPath) {
    downloadingImages_ = true;
    auto images = std::make_shared<catalogue::TemplateImages>();
    co_await catalogue::downloadTemplateImages(runtime(), _cloudFrontUrl, std::move(imagePath), std::move(maskPath),
                                               planeName, images);
    // Cleared before the result is checked, so after a failed download choosing the card again
    // starts a new one.
    downloadingImages_ = false;
    if (!images->ok) co_return;
    _aircraftImage = images->image;
    showPreview(_aircraftImage);
    _aircraftMask = images->mask;
    aircraftDownloaded = true;
    // Now that _aircraftImage is set, this call goes past the download branch and completes the
    // choice.
    Selected();
}

void AircraftDataPreview::Selected() {
    auto* toEdit = AircraftToEdit::instance;
    if (!onlineData) {
        if (toEdit) toEdit->InitializeAircraft(aircraftId, planeName, _data.mainTexture, this);
    } else if (!_aircraftImage) {
        // The flag keeps repeated clicks from starting a second download while one is running.
        if (!downloadingImages_) startTask(DownloadAircraftImages(_aircraftData.image, _aircraftData.mask));
        return;
    } else if (toEdit) {
        toEdit->InitializeAircraft(aircraftId, _aircraftData.name, _aircraftImage, this);
    }
    if (auto* loader = AircraftsDataResumeLoader::Instance) loader->SelectNewAircraft(this);
}
