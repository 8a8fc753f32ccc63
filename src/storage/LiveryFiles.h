#pragma once
// File work of the local livery store, kept apart from the layer stack: layer files (enciphered
// PNGs), the zip archive "layers.zip", the packed layer archive, and the commit that puts a newly
// written livery folder in place of the old one. Everything here is plain functions over paths
// and textures so the workers can run them on copies of their inputs.
#include <cstddef>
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

// New liveries are built below this folder inside "/Saves" and renamed into place when complete.
// Its name holds neither "_local" nor "_cloud", so it is never taken for a livery. Inside it:
// "new/<livery>" the folder being built, "ready/<livery>" the mark that it is complete (it holds
// the folder's inode number), "old/<livery>" an old folder on its way out.
inline constexpr std::string_view kWorkFolder = ".work";

// A layer is 900 x 260 RGBA; its PNG, even stored without compression, and the cipher's padding
// stay well below this.
inline constexpr std::size_t kMaxLayerFileBytes = 1536 * 1024;
inline constexpr int kLayerWidth = eng::kLiveryWidth, kLayerHeight = eng::kLiveryHeight;
// No layer picture is larger than the canvas; bigger ones are refused from their header.
inline constexpr eng::ImageLimits kLayerImageLimits{kLayerWidth, static_cast<std::uint64_t>(kLayerWidth) * kLayerHeight * 4};

// A name that stays one entry of its folder: not empty, not "." or "..", no separator, no NUL.
bool isPlainName(std::string_view name);

// "layer" + n + ".dat"
std::string layerFileName(int n);

// A layer file: PNG of the texture, enciphered whole with the layer pass phrase. Decoding refuses
// a picture larger than a layer before allocating it.
eng::Result<Bytes> encodeLayerFile(const eng::Texture& texture, const std::string& key);
eng::Result<eng::TexturePtr> decodeLayerFile(const Bytes& fileBytes, const std::string& key);

// Where a save puts its files. `liveryPath` is the folder the livery ends up in; until the commit
// everything is written below `workPath`.
struct LiveryWrite {
    fs::path liveryPath;
    fs::path workPath;
    bool overwrite = false;
    std::vector<fs::path> finalFilePath;  // index = layer position
};

// Prepares the work folder for `finalSaveName` (old work of that name is dropped): "Layers" for
// a new livery or any cloud save; a local overwrite writes the layer files at the top.
eng::Result<LiveryWrite> prepareLiveryWrite(const fs::path& savesDir, const std::string& finalSaveName, bool cloud);
// Where layer N of `write` goes.
fs::path layerFilePath(const LiveryWrite& write, int n);
// Writes layer N to `write.finalFilePath[N]`.
eng::Status writeLayerFile(LiveryWrite& write, int n, const eng::Texture& texture, const std::string& key);
// Both of the above for a whole stack; on failure the work folder is gone again.
eng::Result<LiveryWrite> writeLayerFiles(const fs::path& savesDir, const std::string& finalSaveName,
                                         const std::vector<eng::TexturePtr>& layers, const std::string& key,
                                         bool cloud);

// Packs `files` as "layers/<file name>" into `archive`, built beside it and flushed before the
// rename, so a failure leaves an older archive as it was. The files stay.
eng::Status packLayerFiles(const std::vector<fs::path>& files, const fs::path& archive);
// The same, then deletes the files. On error nothing is deleted.
eng::Status compressLayerFiles(const std::vector<fs::path>& files, const fs::path& archive);

// Marks the work folder complete (its archive whole on the disk): from then on the next start's
// recoverWork puts it in place, should the save stop before it does.
eng::Status markComplete(const fs::path& workPath);
// The zip worker once the layer files are written: packs them into `archive` (in the work
// folder), marks the folder complete at once, deletes the layer files and commits.
eng::Status finishLivery(const LiveryWrite& write, const fs::path& archive);
// Marks the finished work folder complete unless it is already, puts it in place of the livery
// folder (an atomic exchange where the file system offers one) and removes the old content.
// Killed at any point, the next start's recoverWork ends with the old livery or the new one,
// whole.
eng::Status commitLivery(const fs::path& workPath, const fs::path& liveryPath);

// Where a save stands, for a test that stops it there (a kill at any of them must leave a livery
// the next start can open).
enum class SaveStep {
    layersWritten,       // every layer file written, nothing packed
    archiveFlushed,      // the new archive flushed beside the old, not yet renamed
    removingLayerFiles,  // the archive in place, the layer files still there
    swappingFolders,     // the layer files gone, the folder not yet in place
    cleaningUp,          // the folder in place, the old one and the mark still there
};
// Told each step as the worker reaches it (on the worker's thread); none by default.
extern void (*saveStepReached)(SaveStep);

// At start, before any save: finishes every commit that was marked complete (without layer
// files left beside its archive) and drops all other work. Returns the names of the liveries it
// put in place.
std::vector<std::string> recoverWork(const fs::path& savesDir);
// Removes a work folder, and the work root when that leaves it empty.
void discardWork(const fs::path& workPath);

// Bounds of what a livery archive may bring, checked before anything is decoded.
struct ArchiveLimits {
    int maxLayers = 10;
    std::size_t maxEntryBytes = kMaxLayerFileBytes;
    // The archive file and the sum of what its entries unpack to.
    std::size_t maxTotalBytes() const { return static_cast<std::size_t>(maxLayers) * maxEntryBytes + (1u << 20); }
};

// The layer files a "layers.zip" brings, in layer order: the entries "layers/<name>.dat" (a zip)
// or "<name>.dat" (a packed layer archive) with exactly ".dat", read as layer0.dat ... layer(n-1).dat.
// Refused as a whole, before any entry is read, when an entry name would leave the folder, when
// an entry is a link or anything else that is neither a file nor a folder entry, when there are
// more layers than the limit, or when a declared size is over it; an entry that unpacks
// to more than it declared, or more than the limit, is refused when it passes the limit.
struct LayerArchive {
    std::vector<Bytes> layers;
    bool packed = false;  // read as a packed layer archive
};
eng::Result<LayerArchive> readLayerArchive(const fs::path& archiveFile, const ArchiveLimits& limits);
eng::Result<LayerArchive> readLayerArchive(const Bytes& archive, const ArchiveLimits& limits);
// Deciphers and decodes layer files (layer N = files[N]); stops at the first bad one.
eng::Result<std::vector<eng::TexturePtr>> decodeLayerFiles(const std::vector<Bytes>& files, const std::string& key);

// The packed layer archive: int32 count, then per entry a 7-bit length-prefixed UTF-16LE name,
// an int32 data length and the data; little-endian.
struct PackedEntry {
    std::string name;  // UTF-8
    Bytes data;
};
eng::Result<std::vector<PackedEntry>> parsePackedArchive(const Bytes& bytes);

// How many names are layer files: exactly ".dat", directly in the folder (no "/" left).
int countLayerNames(const std::vector<std::string>& names);

// Deletes every folder directly in `savesDir` whose name contains "_cloud". Returns how many
// folders (other than the work folder) it found there before deleting.
int cleanCloudFolders(const fs::path& savesDir);

}  // namespace storage
