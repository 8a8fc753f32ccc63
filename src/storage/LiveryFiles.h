#pragma once
// File work of the local livery store, kept apart from the layer stack: layer files (enciphered
// PNGs), the zip archive "layers.zip", the packed layer archive, and the swap that puts a newly
// written livery folder in place of the old one. Everything here is plain functions over paths
// and textures so the workers can run them on copies of their inputs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image_codec.h"
#include "platform/result.h"
#include "platform/texture.h"

namespace storage {

namespace fs = std::filesystem;
using eng::Bytes;

// New liveries are built in this folder inside "/Saves" and renamed into place when complete.
// Its name holds neither "_local" nor "_cloud", so it is never taken for a livery.
inline constexpr std::string_view kWorkFolder = ".work";

// A name that stays one entry of its folder: not empty, not "." or "..", no separator, no NUL.
bool isPlainName(std::string_view name);

// "layer" + n + ".dat"
std::string layerFileName(int n);

// Writes beside the target and renames over it, so a failed write keeps the old file.
eng::Status writeFileReplacing(const fs::path& file, const Bytes& data);

// A layer file: PNG of the texture, enciphered whole with the layer pass phrase.
eng::Result<Bytes> encodeLayerFile(const eng::Texture& texture, const std::string& key);
eng::Result<eng::TexturePtr> decodeLayerFile(const Bytes& fileBytes, const std::string& key);

// Where a save puts its files. `liveryPath` is the folder the livery ends up in; until the swap
// everything is written below `workPath`.
struct LiveryWrite {
    fs::path liveryPath;
    fs::path workPath;
    bool overwrite = false;
    std::vector<fs::path> finalFilePath;  // index = layer position
};

// Prepares the work folder for `finalSaveName` (old work of a crashed save is dropped): "Layers"
// for a new livery or any cloud save; a local overwrite writes the layer files at the top.
eng::Result<LiveryWrite> prepareLiveryWrite(const fs::path& savesDir, const std::string& finalSaveName, bool cloud);
// Writes layer N of `layers` to `write.finalFilePath[N]`.
eng::Status writeLayerFile(LiveryWrite& write, int n, const eng::Texture& texture, const std::string& key);
// Both of the above for a whole stack.
eng::Result<LiveryWrite> writeLayerFiles(const fs::path& savesDir, const std::string& finalSaveName,
                                         const std::vector<eng::TexturePtr>& layers, const std::string& key,
                                         bool cloud);

// Zip worker body: packs `files` as "layers/<file name>" into `archive` (built beside it, so a
// failure leaves an older archive as it was), then deletes the files. On error nothing is deleted.
eng::Status compressLayerFiles(const std::vector<fs::path>& files, const fs::path& archive);

// Puts the finished work folder in place of the livery folder (an atomic exchange where the file
// system offers one) and removes the old content. A failure leaves the old livery in place.
eng::Status swapInLivery(const fs::path& workPath, const fs::path& liveryPath);
// Removes a work folder, and the work root when that leaves it empty.
void discardWork(const fs::path& workPath);

// Unzip worker body: extracts every entry of `archive` below `targetFolder`, replacing files.
// An archive with an entry that would land outside `targetFolder` is refused as a whole.
eng::Status extractZip(const fs::path& archive, const fs::path& targetFolder);

// The packed layer archive: int32 count, then per entry a 7-bit length-prefixed UTF-16LE name,
// an int32 data length and the data; little-endian.
struct PackedEntry {
    std::string name;  // UTF-8
    Bytes data;
};
eng::Result<std::vector<PackedEntry>> parsePackedArchive(const Bytes& bytes);
// Reads `sourceFile` and writes each entry below `targetFolder`; refused as a whole when a name
// would leave the folder.
eng::Status unpackPackedArchive(const fs::path& sourceFile, const fs::path& targetFolder);

// Files directly in `folder` whose extension is exactly ".dat".
int countLayerFiles(const fs::path& folder);
// Reads layer0.dat ... layer(n-1).dat of `folder` (n from countLayerFiles); stops at the first
// file that is missing, does not decipher or is not a PNG.
eng::Result<std::vector<eng::TexturePtr>> readLayerFiles(const fs::path& folder, const std::string& key);

// Deletes every folder directly in `savesDir` whose name contains "_cloud". Returns how many
// folders (other than the work folder) it found there before deleting.
int cleanCloudFolders(const fs::path& savesDir);

}  // namespace storage
