/*
 * Keeps preview pictures on disk as encrypted PNG files, one per aircraft name. Saving encodes,
 * encrypts and then writes; reading runs the chain backwards and gives null at the first step that
 * fails. Both start from cacheFile, which decides whether the name may be used. The directory and
 * pass phrase they share are filled in by awake, so it has to run before them.
 */
#include "catalogue/SaveAircraftDataManager.h"

#include <system_error>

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

// Values set beforehand are kept and the platform's fill in for empty ones. A cipher that cannot
// be configured is logged and does not stop the component.
void SaveAircraftDataManager::awake() {
    if (persistentDataPath.empty()) persistentDataPath = eng::persistentDataPath(runtime()).string();
    if (auto* config = runtime().platform().get<eng::Config>()) {
        if (StringKey.empty()) StringKey = config->string("storage.stringKey");
        if (auto st = StringCipher::configureOnce(*config); !st) eng::Debug::LogError(st.error());
    }
}

void SaveAircraftDataManager::start() {
    // The first instance to start holds the pointer. The comparison in onDestroy keeps a later
    // instance from clearing it.
    if (!Instance) Instance = this;
}

void SaveAircraftDataManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

fs::path SaveAircraftDataManager::cacheDirectory() const {
    // Joined as text because AircraftDataPath begins with a slash: "/data" gives
    // "/data/AircraftData/", while the path operator / would drop "/data" on POSIX systems.
    return fs::path(persistentDataPath + AircraftDataPath);
}

fs::path SaveAircraftDataManager::cacheFile(const std::string& aircraftName) const {
    // Model names come from the server: one that holds a separator must not reach another folder.
    const std::string fileName = aircraftName + PreviewFileExtension;
    // The bare name is tested as well because the suffix can hide a special one: ".." becomes
    // ".._preview.dat", an ordinary file name.
    if (!storage::isPlainName(aircraftName) || !storage::isPlainName(fileName)) return {};
    return eng::Paths::safeJoin(cacheDirectory(), fileName);
}

bool SaveAircraftDataManager::CheckDirectory(const std::string& path) {
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool SaveAircraftDataManager::LoadAircraftPreviews() const { return CheckDirectory(cacheDirectory().string()); }

eng::Status SaveAircraftDataManager::SaveAircraftPreviews(const eng::Texture& aircraftPreview,
                                                          const std::string& aircraftName) {
    const fs::path file = cacheFile(aircraftName);
    if (file.empty()) return eng::Error{"refused preview cache name \"" + aircraftName + "\""};
    if (CheckDirectory(cacheDirectory().string())) {
        eng::Debug::Log("Aircraft data directory already exist");
    } else if (auto st = eng::ensureDirectory(cacheDirectory()); !st) {
        return st;
    }
    auto png = eng::encodePng(aircraftPreview);
    if (!png) return eng::Error{png.error()};
    auto sealed = StringCipher::Encrypt(*png, StringKey);
    if (!sealed) return eng::Error{sealed.error()};
    // Reached after encoding and encryption have succeeded, so a failure in either leaves an older
    // file untouched.
    return eng::writeFileAtomic(file, *sealed);
}

eng::TexturePtr SaveAircraftDataManager::ReadAircraftPreview(const std::string& aircraftName) {
    const fs::path file = cacheFile(aircraftName);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) {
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
