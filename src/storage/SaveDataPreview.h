#pragma once
// The saved-livery list of the main screen: what a folder below "/Saves" and each picture in it
// make of a card (livery name, aircraft, local or template), and the card's component.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/node.h"
#include "platform/texture.h"

namespace eng {
class Label;
class TextureView;
}  // namespace eng

namespace storage {

// One picture of one livery folder, as the list finds it.
struct SavedPreview {
    std::string folderName;       // e.g. "Blue_local", "Blue_cloud_B737-800_17"
    std::filesystem::path folder;  // its full path
    std::filesystem::path pictureFile;
    std::string planeName;        // the aircraft name as stored (picture name or folder part)
    eng::TexturePtr plane;        // the decoded picture (null when it could not be read)
};

// The folders directly in `savesDir`, in the order the file system lists them, one entry per
// picture (a path containing ".png"); the store's work folder is no livery. `localNames` gets the
// name of every folder containing "_local". Pictures are not read.
std::vector<SavedPreview> scanSavedLiveries(const std::filesystem::path& savesDir,
                                            std::vector<std::string>* localNames = nullptr);
// Reads and decodes the pictures of `list` (within the bounds of a preview), made as small as
// keeps at least minWidth x minHeight pixels.
void decodeSavedPreviews(std::vector<SavedPreview>& list, int minWidth, int minHeight);

// A model of the catalogue a card may belong to.
struct CatalogueModel {
    std::string name, brand;
    int id = 0;
    bool server = false;  // from the server's catalogue (else the built-in list)
};

// What a card shows, or why it is left out.
struct SavedCard {
    bool keep = false;
    std::string why;  // when left out
    std::string liveryName, planeName, brand, cloudID;
    bool isLocal = true;
    bool onlineData = false, offlineData = false;
    int model = -1;  // index of the matched model in the catalogue given
};
SavedCard resolveSavedCard(const std::string& folderName, const std::string& storedPlaneName,
                           const std::vector<CatalogueModel>& catalogue);

}  // namespace storage

class SaveDataPreview : public eng::Component {
public:
    std::string liveryName;  // the folder name until Init, then the displayed name
    std::string planeName;
    std::string brand;
    eng::TexturePtr plane;
    bool isLocal = true;
    eng::Node* localCloud = nullptr;  // the cloud badge
    std::string cloudID = "0";
    eng::Label* liveryNameLabel = nullptr;
    eng::Label* planeNameLabel = nullptr;
    eng::TextureView* picture = nullptr;
    std::string fileToUnzip;  // full path of the livery folder
    std::string folderName;
    int aircraftId = 0;
    bool onlineData = false, offlineData = false;

    // The stored aircraft names of older versions -> the catalogue's names now.
    static std::string AircraftNameChecker(const std::string& aircraftName);
    // Fills the card from the folder; false when it must be left out (logged).
    bool Init(const std::vector<storage::CatalogueModel>& catalogue);
};
