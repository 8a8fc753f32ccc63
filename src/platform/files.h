#pragma once
// Small file helpers. Every failure comes back as a value naming the path; nothing throws.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace eng {

// The whole file as bytes (binary-safe; readFileBytes of image_codec.h gives a byte vector).
Result<std::string> readTextFile(const std::filesystem::path& path);

// Whether a write must be on the disk before it counts (`none`: only for work files that a
// crash may lose, because nothing refers to them yet).
enum class Durability { flushed, none };

// The one writer of the app's files. Replaces `path` as a whole or not at all: a temp file in the
// same folder is written, flushed to disk, given `mode`, renamed over `path`, and the folder is
// flushed. The folder must exist.
Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                       std::filesystem::perms mode = std::filesystem::perms(0600),
                       Durability durability = Durability::flushed);
Status writeFileAtomic(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                       std::filesystem::perms mode = std::filesystem::perms(0600),
                       Durability durability = Durability::flushed);

// Flushes a file written by someone else (a library) to disk.
Status flushFile(const std::filesystem::path& path);
// Flushes a folder's entries (after renames in it); errors are ignored, as there is no remedy.
void syncFolder(const std::filesystem::path& dir);

// Creates `path` and any missing parents; folders created here get `mode`. Existing ones are left.
Status ensureDirectory(const std::filesystem::path& path,
                       std::filesystem::perms mode = std::filesystem::perms(0700));

// Deletes a file or a folder with everything below it; a missing path is fine.
Status removeTree(const std::filesystem::path& path);

// Tests: every write of a file or folder at or below `below` fails with the system error `err`
// (ENOSPC plays a full disk); an empty `below` ends it.
void setWriteFault(const std::filesystem::path& below, int err);

// The name prefix the atomic writer gives its temp files for `path` ("<name>.tmp.").
std::string atomicTempPrefix(const std::filesystem::path& path);

}  // namespace eng
