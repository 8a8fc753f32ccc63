#pragma once
// The hand-off of the chosen aircraft to the editor: its id, name, template shading image and
// mask, and the confirmation panel's picture and accept button. Without a catalogue on the screen
// (the developer's `--screen editor`), the editor opens the first built-in aircraft through it.
#include <filesystem>
#include <string>

#include "platform/event.h"
#include "platform/node.h"
#include "platform/result.h"
#include "platform/texture.h"

namespace eng {
class Button;
class TextureView;
}  // namespace eng
class AircraftDataPreview;

class AircraftToEdit : public eng::Component {
public:
    static AircraftToEdit* instance;

    int aircraftId = 0;
    std::string aircraftName;
    eng::TexturePtr _aircraftImage;
    eng::TexturePtr _aircraftPreview;
    eng::TexturePtr _aircraftMask;
    AircraftDataPreview* _aircraftDataPreview = nullptr;
    eng::TextureView* textureDisplayed = nullptr;  // the chosen aircraft on the confirmation panel
    eng::Button* AcceptPlaneButton = nullptr;
    // Told when another aircraft becomes the one to edit (its template image and mask changed).
    eng::Event<> onAircraftChanged;

    void awake() override;
    void onDestroy() override;

    void InitializeTemplate(int newAircraftId, const std::string& newAircraftName, eng::TexturePtr aircraftPreview,
                            eng::TexturePtr aircraftImage, eng::TexturePtr aircraftMask);
    // A catalogue card was chosen: its template images become the aircraft to edit.
    void InitializeAircraft(int newAircraftId, const std::string& newAircraftName, eng::TexturePtr aircraftImage,
                            AircraftDataPreview* aircraftDataPreview);
    // The confirmation panel shows the template image, opaque, at scale 1.
    void setPlane();
    eng::TexturePtr GetAircraftImage() const { return _aircraftImage; }
    eng::TexturePtr GetAircraftMask() const { return _aircraftMask; }

    // Reads AircraftFullData/<first id of index.json>/ (mainTexture.png, mask.png, data.json)
    // below `assetDir` and makes it the aircraft to edit.
    eng::Status loadFirstBuiltIn(const std::filesystem::path& assetDir);

    // Whether the template images may be bound: the catalogue's own completion flag when a
    // catalogue is on the screen, and an aircraft handed over here.
    static bool isLoadingDone();

private:
    void enableAccept();
};
