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

void SaveAircraftDataManager::awake() {
    if (persistentDataPath.empty()) persistentDataPath = eng::persistentDataPath(runtime()).string();
    if (auto* config = runtime().platform().get<eng::Config>()) {
        if (StringKey.empty()) StringKey = config->string("storage.stringKey");
        if (auto st = StringCipher::configureOnce(*config); !st) eng::Debug::LogError(st.error());
    }
}

void SaveAircraftDataManager::start() {
    if (!Instance) Instance = this;
}

void SaveAircraftDataManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

fs::path SaveAircraftDataManager::cacheDirectory() const {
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
    if (!storage::isPlainName(aircraftName) || fileName.size() > kMaxFileNameBytes) return {};
    return eng::Paths::safeJoin(cacheDirectory(), fileName);
}

bool SaveAircraftDataManager::CheckDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool SaveAircraftDataManager::LoadAircraftPreviews() const { return CheckDirectory(cacheDirectory().string()); }

eng::Status SaveAircraftDataManager::SaveAircraftPreviews(const eng::Texture& aircraftPreview,
                                                          const std::string& aircraftName) {
    const fs::path file = cacheFile(aircraftName);
    if (CheckDirectory(cacheDirectory().string())) {
        eng::Debug::Log("Aircraft data directory already exist");
    } else if (auto st = eng::ensureDirectory(cacheDirectory()); !st) {
        return st;
    }
    auto png = eng::encodePng(aircraftPreview);
    if (!png) return eng::Error{png.error()};
    auto sealed = StringCipher::Encrypt(*png, StringKey);
    if (!sealed) return eng::Error{sealed.error()};
    return eng::writeFileAtomic(file, *sealed);
}

eng::TexturePtr SaveAircraftDataManager::ReadAircraftPreview(const std::string& aircraftName) {
    fs::path file = cacheFile(aircraftName);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        // Earlier builds named the file after the model: it is moved to its hashed name once.
        const fs::path legacy = legacyCacheFile(aircraftName);
        if (!legacy.empty() && fs::is_regular_file(legacy, ec)) {
            fs::rename(legacy, file, ec);
            if (ec) file = legacy;  // read where it is; the next download writes the new name
        }
    }
    if (!fs::is_regular_file(file, ec)) {
        eng::Debug::Log("File not found");
        return nullptr;
    }
    auto bytes = eng::readFileBytes(file);
    if (!bytes) {
        eng::Debug::LogWarning("Preview cache: " + bytes.error());
        return nullptr;
    }
    auto plain = StringCipher::Decrypt(*bytes, StringKey);
    if (!plain) {
        eng::Debug::LogWarning("Preview cache: " + file.filename().string() + ": " + plain.error());
        return nullptr;
    }
    auto picture = eng::decodePng(*plain);
    if (!picture) {
        eng::Debug::LogWarning("Preview cache: " + file.filename().string() + ": " + picture.error());
        return nullptr;
    }
    return *picture;
}
