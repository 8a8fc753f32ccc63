/*
 * Keeps preview pictures on disk as enciphered PNG files. Saving goes through encoding,
 * enciphering and writing; reading undoes these steps in reverse order. The static file functions
 * get path and key as arguments, while the member functions supply them from the fields that awake
 * fills, so awake has to run before pictures are saved or read.
 */
#include "catalogue/SaveAircraftDataManager.h"

#include <system_error>

#include <openssl/evp.h>

#include "platform/config.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "storage/LiveryFiles.h"
#include "storage/StringCipher.h"

namespace fs = std::filesystem;
using EncryptStringSample::StringCipher;

SaveAircraftDataManager* SaveAircraftDataManager::Instance = nullptr;

// Values set beforehand win: path and key are filled in only while empty. A cipher that cannot be
// configured is logged and the component carries on.
void SaveAircraftDataManager::awake() {
    if (persistentDataPath.empty()) persistentDataPath = eng::persistentDataPath(runtime()).string();
    if (auto* config = runtime().platform().get<eng::Config>()) {
        if (StringKey.empty()) StringKey = config->string("storage.stringKey");
        if (auto st = StringCipher::configureOnce(*config); !st) eng::Debug::LogError(st.error());
    }
}

// The first instance started stays the shared one; a later one does not replace it.
void SaveAircraftDataManager::start() {
    if (!Instance) Instance = this;
}

// Only the registered instance clears the pointer, so destroying a second one leaves the first
// reachable.
void SaveAircraftDataManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

fs::path SaveAircraftDataManager::cacheDirectory() const {
    // Joined as strings on purpose: the folder constant begins with a slash, and the path operator
    // would take it as absolute on POSIX systems and drop the data directory.
    return fs::path(persistentDataPath + AircraftDataPath);
}

std::string SaveAircraftDataManager::cacheFileName(const std::string& aircraftName) {
    // Model names come from the server: hashed, any of them (long, with separators, with any
    // character) is one short file of the cache folder, and one name always the same file.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(aircraftName.data(), aircraftName.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    // High half of each byte first, so 0x3f becomes "3f". The 32 digest bytes give 64 digits, and
    // the 12 characters of the extension make 76.
    for (unsigned int i = 0; i < size; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    return name + PreviewFileExtension;
}

fs::path SaveAircraftDataManager::cacheFile(const std::string& aircraftName) const {
    return cacheDirectory() / cacheFileName(aircraftName);
}

fs::path SaveAircraftDataManager::legacyCacheFile(const std::string& aircraftName) const {
    const std::string fileName = aircraftName + PreviewFileExtension;
    // The limit counts the extension too: a name of 243 bytes gives exactly 255 and passes, one of
    // 244 gives an empty path, which readPreviewFile takes as no older file to look for.
    if (!storage::isPlainName(aircraftName) || fileName.size() > kMaxFileNameBytes) return {};
    return eng::Paths::safeJoin(cacheDirectory(), fileName);
}

bool SaveAircraftDataManager::CheckDirectory(const std::string& path) {
    std::error_code ec;
    // The error_code form returns false for a path that is missing or cannot be examined, where
    // the other overload could throw.
    return fs::is_directory(path, ec);
}

bool SaveAircraftDataManager::LoadAircraftPreviews() const { return CheckDirectory(cacheDirectory().string()); }

eng::Status SaveAircraftDataManager::SaveAircraftPreviews(const eng::Texture& aircraftPreview,
                                                          const std::string& aircraftName) {
    if (CheckDirectory(cacheDirectory().string())) eng::Debug::Log("Aircraft data directory already exist");
    return writePreviewFile(cacheFile(aircraftName), StringKey, aircraftPreview);
}

eng::Status SaveAircraftDataManager::writePreviewFile(const fs::path& file, const std::string& key,
                                                      const eng::Texture& picture, const eng::Bytes* png) {
    if (auto st = eng::ensureDirectory(file.parent_path()); !st) return st;
    // Declared outside the branch because `png` may point to it until the enciphering below is
    // done.
    eng::Bytes encoded;
    if (!png) {
        auto made = eng::encodePng(picture);
        if (!made) return eng::Error{made.error()};
        encoded = std::move(*made);
        png = &encoded;
    }
    auto sealed = StringCipher::Encrypt(*png, key);
    if (!sealed) return eng::Error{sealed.error()};
    return eng::writeFileAtomic(file, *sealed);
}

// Has three results: a picture, null when neither file exists, or an error when a file is there
// but cannot be read, deciphered or decoded. `file` is taken by value because it may be switched
// to the older path.
eng::Result<eng::TexturePtr> SaveAircraftDataManager::readPreviewFile(fs::path file, const fs::path& legacy,
                                                                     const std::string& key) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        // Earlier builds named the file after the model: it is moved to its hashed name once.
        if (!legacy.empty() && fs::is_regular_file(legacy, ec)) {
            fs::rename(legacy, file, ec);
            if (ec) file = legacy;  // read where it is; the next download writes the new name
        }
    }
    if (!fs::is_regular_file(file, ec)) return eng::TexturePtr{};
    auto bytes = eng::readFileBytes(file);
    if (!bytes) return eng::Error{bytes.error()};
    auto plain = StringCipher::Decrypt(*bytes, key);
    if (!plain) return eng::Error{file.filename().string() + ": " + plain.error()};
    auto picture = eng::decodePng(*plain);
    if (!picture) return eng::Error{file.filename().string() + ": " + picture.error()};
    return *picture;
}

eng::TexturePtr SaveAircraftDataManager::ReadAircraftPreview(const std::string& aircraftName) {
    auto picture = readPreviewFile(cacheFile(aircraftName), legacyCacheFile(aircraftName), StringKey);
    // An error and a missing file both reach the caller as null; only the log tells them apart.
    if (!picture) {
        eng::Debug::LogWarning("Preview cache: " + picture.error());
        return nullptr;
    }
    if (!*picture) eng::Debug::Log("File not found");
    return *picture;
}
