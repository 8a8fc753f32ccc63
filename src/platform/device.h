#pragma once
// Device and environment facts, and where the app's files live.
#include <filesystem>
#include <string>

#include "result.h"

namespace eng {

class Runtime;

struct DeviceInfo {
    std::string model;           // DMI product name, "" when unknown
    std::string systemLanguage;  // "English", "French", "Spanish", ... from LC_ALL / LC_MESSAGES / LANG
    std::string locale;          // raw locale text, e.g. "fr_FR.UTF-8"
    int screenWidth = 0, screenHeight = 0;  // pixels; filled in by the window back end

    static DeviceInfo detect();
    static std::string modelFromDmi(const std::filesystem::path& dmiProductName = "/sys/class/dmi/id/product_name");
    // "fr_FR.UTF-8" -> "French", "C"/"POSIX" -> "English", "Unknown" when no language is recognised.
    static std::string languageFromLocale(const std::string& locale);
};

struct Paths {
    std::filesystem::path dataDir;    // persistent data directory
    std::filesystem::path configDir;  // stored settings and the user's config
    std::filesystem::path assetDir;   // built-in assets (generated + shipped)

    // --data-dir (or DAPPLE_DATA_DIR) moves data and config under one folder:
    // DIR (data) and DIR/config (settings, user config). Otherwise XDG rules.
    static Paths resolve(const std::string& dataDirOption = "");
    // Creates dataDir and configDir (mode 0700) where missing.
    Status createDirectories() const;
    // DAPPLE_ASSET_DIR, the build's asset dir, or assets/ next to the executable.
    static std::filesystem::path findAssetDir();
    // Joins the "/"-separated `relative` under `base`; refuses (returns empty) anything that could
    // leave `base` or name it ambiguously: absolute parts, "." or ".." components, empty names
    // ("a//b", a trailing "/"), NUL bytes and backslashes. The check is lexical; symlinks are not followed.
    static std::filesystem::path safeJoin(const std::filesystem::path& base, const std::string& relative);
};

// The persistent data folder of a run: the dataDir of its Paths service (empty without one).
// Every reader and writer of the folder (liveries, previews, stickers) asks this.
std::filesystem::path persistentDataPath(Runtime& rt);

}  // namespace eng
