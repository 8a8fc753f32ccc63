#pragma once
// One catalogue card: the model's data, its pictures and the widgets that show them. A card is
// shown or hidden by its node's active flag; the grid lays out the shown ones.
#include <string>

#include "platform/node.h"
#include "platform/texture.h"
#include "server/ApiRecords.h"

namespace eng {
class Label;
class Widget;
class TextureView;
class Localisation;
}  // namespace eng
class CataloguePictures;

// The record of a built-in aircraft's "data" text ("AircraftFullData/<id>/data.json").
struct AircraftJsonData {
    std::string name, rangeType, brand;
    int year = 0;
    bool classic = false;
    int aircraftId = 0;

    template <class V>
    void visit(V& v) {
        v("name", name);
        v("rangeType", rangeType);
        v("brand", brand);
        v("year", year);
        v("classic", classic);
        v("aircraftId", aircraftId);
    }
};

// A built-in aircraft: "AircraftFullData/" + id.
struct AircraftData {
    int id = 0;
    eng::TexturePtr mainTexture;  // template shading image, also the card picture
    eng::TexturePtr mask;
    eng::TexturePtr card;         // the card picture drawn for the catalogue, when there is one
    std::string data;             // the AircraftJsonData text, or "" for none
};

// "LC", "MC", "CC", "CG" -> the term "UI/MainMenu/" + code; any other code -> "".
std::string haulTypeTerm(const std::string& code);
// The translated label of a code ("" for an unknown code).
std::string haulTypeLabel(const std::string& code, const eng::Localisation* localisation);
// The three legacy renames, in order; the brand becomes "Airbus" for each. False when none applies.
bool applyLegacyRename(std::string& planeName, std::string& brand);

class AircraftDataPreview : public eng::Component {
public:
    // Display elements (any may be null in headless set-ups).
    eng::TextureView* aircraftTexture = nullptr;
    // Shown where the picture goes while there is none.
    eng::Widget* picturePlaceholder = nullptr;
    eng::Widget* backgroundSprite = nullptr;
    eng::Widget* classicSprite = nullptr;
    eng::Label* aircraftName = nullptr;
    eng::Label* aircraftBrand = nullptr;
    eng::Label* aircraftRangeType = nullptr;
    eng::Label* aircraftYear = nullptr;
    // UI units the name and the haul type share on their row (0: the name is never fitted).
    float nameRowWidth = 0;
    eng::Colour colorClassic{0.93f, 0.86f, 0.66f, 1};

    // Data.
    std::string planeName, brand;
    std::string rangeType;  // the translated haul-type label
    std::string rangeTypeTerm;  // its localisation term; "" for an unknown haul code
    int year = 0;
    bool classic = false;
    int aircraftId = 0;
    bool isOwnedinCorvane = false;
    bool onlineData = false;
    Aircraft _aircraftData;
    AircraftData _data;
    std::string _cloudFrontUrl;

    // Pictures.
    eng::TexturePtr _aircraftPreview, _aircraftImage, _aircraftMask;
    eng::TexturePtr AircraftPreview() const { return _aircraftPreview; }
    eng::TexturePtr AircraftImage() const { return _aircraftImage; }
    eng::TexturePtr AircraftMask() const { return _aircraftMask; }

    bool previewDownloaded = false;
    bool aircraftDownloaded = false;
    // The picture could not be fetched or was refused: the card shows a placeholder.
    bool previewFailed = false;

    // A card from the server's list; `loadPreview`: the cache folder exists, try it first. The
    // picture comes later, through `pictures` (the catalogue's); without one it is not fetched.
    void InitFromServer(const Aircraft& aircraftData, bool loadPreview, const std::string& cloudFrontUrl,
                        CataloguePictures* pictures = nullptr);
    // A card from the built-in catalogue.
    void Init(const AircraftData& newData);
    // The card's tap: hands the aircraft to the editor (downloading its template images first once).
    void Selected();

    bool shown() const;
    void setShown(bool on);

    // Lower-cased name and brand for the search, kept while the texts stay the same.
    const std::string& lowerName();
    const std::string& lowerBrand();

    // Writes the data onto the display elements.
    void showData();
    void showPreview(eng::TexturePtr picture);
    void onDestroy() override;

    // The card picture came (from the cache or the server).
    void pictureArrived(eng::TexturePtr picture);
    // It went back to the cache (the card is far from the view): the placeholder until it comes again.
    void pictureEvicted();
    // It was refused (logged with `why`): the placeholder stays.
    void showPlaceholder(const std::string& why);
    // It cannot be had: the placeholder stays.
    void pictureMissing();

private:
    friend class CataloguePictures;
    CataloguePictures* pictures_ = nullptr;  // while the picture is awaited
    // The name takes what the haul type leaves on its row; the haul type follows the language.
    void fitNameRow();
    int languageListener_ = -1;
    eng::Task DownloadAircraftImages(std::string imagePath, std::string maskPath);
    bool downloadingImages_ = false;

    struct LowerCase {
        std::string source, lower;
        bool set = false;
        const std::string& of(const std::string& text);
    };
    LowerCase lowerName_, lowerBrand_;
};

// The mask's alpha becomes the mean of its colour channels (as fractions); colours stay.
void alphaFromColourMean(eng::Texture& mask);

// Marks the "Save - Preview" child of a saved-livery card with the texts the search looks at.
class LiveryCardText : public eng::Component {
public:
    std::string planeName, liveryName;
};
