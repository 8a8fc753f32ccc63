#pragma once
// The hand-off of the chosen aircraft to the editor: its id, name, template shading image and
// mask. Until the catalogue exists, the editor opens the first built-in aircraft through it.
#include <filesystem>
#include <string>

#include "platform/node.h"
#include "platform/result.h"
#include "platform/texture.h"

class AircraftToEdit : public eng::Component {
public:
    static AircraftToEdit* instance;

    int aircraftId = 0;
    std::string aircraftName;
    eng::TexturePtr _aircraftImage;
    eng::TexturePtr _aircraftPreview;
    eng::TexturePtr _aircraftMask;

    void awake() override;
    void onDestroy() override;

    void InitializeTemplate(int newAircraftId, const std::string& newAircraftName, eng::TexturePtr aircraftPreview,
                            eng::TexturePtr aircraftImage, eng::TexturePtr aircraftMask);
    eng::TexturePtr GetAircraftImage() const { return _aircraftImage; }
    eng::TexturePtr GetAircraftMask() const { return _aircraftMask; }

    // Reads AircraftFullData/<first id of index.json>/ (mainTexture.png, mask.png, data.json)
    // below `assetDir` and makes it the aircraft to edit.
    eng::Status loadFirstBuiltIn(const std::filesystem::path& assetDir);

    // Whether the catalogue has finished loading. Without a catalogue on the screen, an aircraft
    // handed over here counts as loaded.
    static bool isLoadingDone();
    static void setCatalogueLoading(bool loading) { catalogueLoading_ = loading; }

private:
    static bool catalogueLoading_;
};
