#pragma once
// The encrypted cache of catalogue preview pictures: one file per model name below
// "/AircraftData/", named by a hash of the name, the PNG enciphered with the cache pass phrase.
// No expiry, no size limit.
#include <filesystem>
#include <string>

#include "platform/image_codec.h"
#include "platform/node.h"
#include "platform/result.h"
#include "platform/texture.h"

class SaveAircraftDataManager : public eng::Component {
public:
    static SaveAircraftDataManager* Instance;

    static constexpr const char* AircraftDataPath = "/AircraftData/";
    static constexpr const char* PreviewFileExtension = "_preview.dat";

    // The cache pass phrase ("storage.stringKey"); read from the configuration when added.
    std::string StringKey;
    // The persistent data directory; taken from the platform's paths when added.
    std::string persistentDataPath;

    void awake() override;
    void start() override;
    void onDestroy() override;

    // Stores the picture, replacing an older file of that name. Fails when encoding or writing
    // fails (the error's code tells a full disk).
    eng::Status SaveAircraftPreviews(const eng::Texture& aircraftPreview, const std::string& aircraftName);
    // The cached picture, or null when there is none. A file that does not decipher or decode
    // counts as missing, so the caller downloads the picture again.
    eng::TexturePtr ReadAircraftPreview(const std::string& aircraftName);
    // Whether the cache folder exists.
    bool LoadAircraftPreviews() const;
    static bool CheckDirectory(const std::string& path);

    std::filesystem::path cacheDirectory() const;
    // "<SHA-256 of the name, in hex>_preview.dat": never longer than 76 bytes, never a path.
    static std::string cacheFileName(const std::string& aircraftName);
    std::filesystem::path cacheFile(const std::string& aircraftName) const;
    // Where earlier builds kept the name's picture ("<name>_preview.dat"); empty for a name that
    // could not have been one file there.
    std::filesystem::path legacyCacheFile(const std::string& aircraftName) const;
    static constexpr std::size_t kMaxFileNameBytes = 255;

    // The file work of the calls above, for worker threads: nothing shared is touched and nothing
    // is logged. A missing file (under either name) reads as null without an error.
    static eng::Result<eng::TexturePtr> readPreviewFile(std::filesystem::path file, const std::filesystem::path& legacy,
                                                        const std::string& key);
    // `png`, when given, is the picture's PNG encoding already (so it is not encoded again).
    static eng::Status writePreviewFile(const std::filesystem::path& file, const std::string& key,
                                        const eng::Texture& picture, const eng::Bytes* png = nullptr);
};
