#pragma once
// The rules of the sticker library that do not need a screen: fitting a custom picture, which
// files of the folder are stickers, the names new pictures are stored under, the "new" badge
// dates and the checks every picture from outside passes before it is decoded.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture_download.h"
#include "platform/result.h"
#include "platform/texture.h"

namespace eng {
class Settings;
}

namespace StickerLibrary {

constexpr int maxWidth = 900, maxHeight = 512;
inline const char* const stickerFolder = "Stickers";
inline const char* const newStickersKey = "NewStickers1.2.0";
constexpr int firstNewSticker = 32;  // built-in stickers from this index on came with 1.2.0

// Pictures from files, the clipboard's address and the web are untrusted: 8192 pixels a side,
// 256 MiB decoded, 64 MiB of file or download.
using PictureLimits = eng::PictureBounds;
inline constexpr PictureLimits outsidePictures{};
// The longest a picture from the web may take to arrive, unless "http.downloadTimeout.sticker"
// says otherwise: a server that trickles it out must not hold the importer for ever.
inline constexpr double webDownloadSeconds = 60;

struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
};
// W > 900: 900 x trunc(900 / r); then a height > 512: trunc(r x 512) x 512, r = W / H before fitting.
Size fittedSize(int w, int h);
// The picture itself when it fits already, else a resampled copy (never 0 pixels a side).
eng::TexturePtr fit(const eng::TexturePtr& picture);

// Any path containing ".dat" is a sticker; one containing "CustomText" a text sticker.
bool isStickerFile(const std::string& path);
bool isTextFile(const std::string& path);

// The sticker files of the folder: regular files directly in it (a symbolic link is not
// followed, a sub-folder not entered), in name order. A missing folder lists nothing.
std::vector<std::filesystem::path> listStickerFiles(const std::filesystem::path& folder);

// Reads and decodes a picture file; refused before decoding when the file or the size its header
// claims is over the limits.
eng::Result<eng::TexturePtr> readPicture(const std::filesystem::path& file, const PictureLimits& limits = outsidePictures);
eng::Result<eng::TexturePtr> decodePicture(const std::vector<std::uint8_t>& bytes,
                                           const PictureLimits& limits = outsidePictures);

// "CustomSticker" + n with the first n from `n` whose ".dat" file does not exist yet.
std::string freeStickerName(const std::filesystem::path& folder, int n);
// Deletes the folder's files whose name contains ".dat"; returns how many went.
int cleanCustomStickers(const std::filesystem::path& folder);
// Deletes the folder's text stickers (they do not outlive a run).
int deleteTextStickers(const std::filesystem::path& folder);

// Ticks: 100 ns units since 0001-01-01 of the local clock.
std::int64_t nowTicks();
std::int64_t ticksOf(int year, int month, int day);
constexpr std::int64_t ticksPerDay = 864000000000;
// Whether the "new" badges show, given the stored setting and the time now: while the stored
// ticks are not past; without the setting, only before 2018-10-01, which stores now + 10 days.
bool newBadgesShown(eng::Settings& settings, std::int64_t now);

// Only http and https addresses with a host are fetched.
bool fetchableAddress(const std::string& url);

}  // namespace StickerLibrary
