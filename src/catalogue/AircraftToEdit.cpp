/*
 * Holds the one aircraft the editor works on and tells listeners when it is replaced. A catalogue
 * card comes in through InitializeAircraft, the first built-in aircraft through loadFirstBuiltIn
 * and InitializeTemplate. Both ways set the fields and the mask size before raising
 * onAircraftChanged, so listeners find the new aircraft complete.
 */
#include "catalogue/AircraftToEdit.h"

#include <nlohmann/json.hpp>

#include "catalogue/AircraftDataPreview.h"
#include "catalogue/AircraftsDataResumeLoader.h"
#include "platform/files.h"
#include "platform/image_codec.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/sprite.h"
#include "tools/DappleTool.h"

AircraftToEdit* AircraftToEdit::instance = nullptr;

void AircraftToEdit::awake() { instance = this; }

void AircraftToEdit::onDestroy() {
    // If a newer instance has already registered itself, the older one must not clear its pointer
    // on the way out.
    if (instance == this) instance = nullptr;
}

void AircraftToEdit::InitializeTemplate(int newAircraftId, const std::string& newAircraftName,
                                        eng::TexturePtr aircraftPreview, eng::TexturePtr aircraftImage,
                                        eng::TexturePtr aircraftMask) {
    aircraftId = newAircraftId;
    aircraftName = newAircraftName;
    _aircraftPreview = std::move(aircraftPreview);
    _aircraftImage = std::move(aircraftImage);
    _aircraftMask = std::move(aircraftMask);
    // A null or empty mask leaves DappleTool's mask size unchanged.
    if (_aircraftMask && !_aircraftMask->empty())
        DappleTool::setAircraftMaskSize({static_cast<float>(_aircraftMask->width()),
                                         static_cast<float>(_aircraftMask->height())});
    onAircraftChanged.invoke();
}

bool AircraftToEdit::isLoadingDone() {
    // With no loader on the screen its static flag is ignored, and the image alone decides.
    if (AircraftsDataResumeLoader::Instance && !AircraftsDataResumeLoader::isLoadingDone) return false;
    return instance && instance->_aircraftImage;
}

void AircraftToEdit::enableAccept() {
    if (!AcceptPlaneButton) return;
    AcceptPlaneButton->setTouchArea(true);
    AcceptPlaneButton->isEnabled = true;
    AcceptPlaneButton->refresh();
}

void AircraftToEdit::InitializeAircraft(int newAircraftId, const std::string& newAircraftName,
                                        eng::TexturePtr aircraftImage, AircraftDataPreview* aircraftDataPreview) {
    _aircraftDataPreview = aircraftDataPreview;
    // A card takes precedence over the image argument, which then serves just the confirmation
    // panel below. Without a card the argument is both image and preview, and there is no mask.
    _aircraftImage = aircraftDataPreview ? aircraftDataPreview->_aircraftImage : aircraftImage;
    _aircraftMask = aircraftDataPreview ? aircraftDataPreview->_aircraftMask : nullptr;
    _aircraftPreview = aircraftDataPreview ? aircraftDataPreview->_aircraftPreview : aircraftImage;
    aircraftId = newAircraftId;
    aircraftName = newAircraftName;
    if (_aircraftMask && !_aircraftMask->empty())
        DappleTool::setAircraftMaskSize({static_cast<float>(_aircraftMask->width()),
                                         static_cast<float>(_aircraftMask->height())});
    if (textureDisplayed && aircraftImage) {
        textureDisplayed->texture = aircraftImage;
        textureDisplayed->size = {static_cast<float>(aircraftImage->width()), static_cast<float>(aircraftImage->height())};
    }
    enableAccept();
    onAircraftChanged.invoke();
}

void AircraftToEdit::setPlane() {
    if (!textureDisplayed) return;
    textureDisplayed->alpha = 1;
    textureDisplayed->texture = _aircraftImage;
    textureDisplayed->node()->localScale = {1, 1, 1};
}

eng::Status AircraftToEdit::loadFirstBuiltIn(const std::filesystem::path& assetDir) {
    const auto root = assetDir / "AircraftFullData";
    auto indexText = eng::readTextFile(root / "index.json");
    if (!indexText) return eng::Error{indexText.error()};
    // Exceptions are off, so malformed JSON comes back as a discarded value for the next check to
    // catch.
    const auto index = nlohmann::json::parse(*indexText, nullptr, false);
    // The order matters: "ids" is read only once it is known to exist, and its first element once
    // the array is not empty. {"ids": [12, 7]} picks folder 12, while {"ids": ["12"]} is an error.
    if (index.is_discarded() || !index.contains("ids") || !index["ids"].is_array() || index["ids"].empty() ||
        !index["ids"][0].is_number_integer())
        return eng::Error{"no aircraft listed in " + (root / "index.json").string()};
    const int id = index["ids"][0].get<int>();
    const auto folder = root / std::to_string(id);
    auto image = eng::loadImageFile(folder / "mainTexture.png");
    if (!image) return eng::Error{image.error()};
    auto mask = eng::loadImageFile(folder / "mask.png");
    if (!mask) return eng::Error{mask.error()};
    // The name is optional, unlike the two pictures: if data.json is missing, malformed or has no
    // string name, id 12 is called "Aircraft 12".
    std::string name = "Aircraft " + std::to_string(id);
    if (auto dataText = eng::readTextFile(folder / "data.json")) {
        const auto data = nlohmann::json::parse(*dataText, nullptr, false);
        if (data.is_object() && data.contains("name") && data["name"].is_string()) name = data["name"].get<std::string>();
    }
    // Reached only after both pictures have loaded, so an error return leaves the previous
    // aircraft in place.
    InitializeTemplate(id, name, *image, *image, *mask);
    return {};
}
