#pragma once
// The saved-livery list of the main screen: what a folder below "/Saves" and each picture in it
// make of a card (livery name, aircraft, local or template), and the card's component.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/node.h"
#include "platform/task.h"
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
    // Set before decoding: the template image whose alpha the picture takes once decoded (left
    // unchanged by the worker); `shapedBy` is that image once it is done.
    eng::TexturePtr shape, shapedBy;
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
    // Its template images when known (always for the built-in list, for a server model once
    // fetched), and where a server model has them on the file server.
    eng::TexturePtr image, mask;
    std::string imagePath, maskPath;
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
    bool onlineData = false, offlineData = false;
    // The matched model: its id and name as the catalogue has them, where its template images
    // lie on the file server, and the images themselves once known.
    int aircraftId = 0;
    std::string aircraftName;
    std::string imagePath, maskPath;
    std::string _cloudFrontUrl;
    eng::TexturePtr _aircraftImage, _aircraftMask;
    eng::TexturePtr AircraftImage() const { return _aircraftImage; }
    eng::TexturePtr AircraftMask() const { return _aircraftMask; }
    bool aircraftDownloaded = false;
    // The template image whose alpha `plane` has already (so that it is not cut twice).
    eng::TexturePtr shapedBy;
    // Called by Selected once the aircraft is the one to edit (the list's selection and SetFile).
    std::function<void(SaveDataPreview*)> onSelected;

    // The stored aircraft names of older versions -> the catalogue's names now.
    static std::string AircraftNameChecker(const std::string& aircraftName);
    // Fills the card from the folder; false when it must be left out (logged).
    bool Init(const std::vector<storage::CatalogueModel>& catalogue);
    // The card's tap: the livery's aircraft becomes the one to edit, its template images
    // fetched first when the server's catalogue has them and they are not here yet.
    void Selected();
    bool downloading() const { return downloading_; }
    // Each pixel's alpha becomes the mean of its red, green and blue.
    static void SetAlphaFromGrayScale(eng::Texture& mask);
    // The preview takes the alpha of the aircraft's template image (sampled down to the
    // preview's size), so that only the aircraft shows.
    void FixPreviewImage();

private:
    eng::Task DownloadAircraftImages(std::string imagePath, std::string maskPath);
    bool downloading_ = false;
};

namespace storage {
// The alpha of `image` at `width` x `height`: each pixel the mean over the part of the image it
// covers (the image itself when the sizes agree).
std::vector<std::uint8_t> alphaAtSize(const eng::Texture& image, int width, int height);
}  // namespace storage
