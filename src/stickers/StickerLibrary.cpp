/*
 * Free functions that keep no state between calls: what lasts is in the folder or the settings
 * handed in. A picture file passes through readPicture, which checks its size and reads it, and
 * then decodePicture, which checks the header before the full decode. The two deleting functions
 * share removeMatching and differ only in the name test. ticksOf and nowTicks count from the same
 * day, which is what lets newBadgesShown compare their results.
 */
#include "stickers/StickerLibrary.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>

#include "platform/debug.h"
#include "platform/image_codec.h"
#include "platform/image_header.h"
#include "platform/settings.h"
#include "tools/TextureScaler.h"

namespace fs = std::filesystem;

namespace StickerLibrary {

Size fittedSize(int w, int h) {
    if (w <= 0 || h <= 0) return {w, h};
    // Both steps use the ratio of the unfitted picture, so truncation in the first does not
    // distort the second. 1800 x 1200 has r = 1.5: it becomes 900 x 600, then 768 x 512.
    const double r = static_cast<double>(w) / static_cast<double>(h);
    Size s{w, h};
    if (s.w > maxWidth) s = {maxWidth, static_cast<int>(maxWidth / r)};
    if (s.h > maxHeight) s = {static_cast<int>(r * maxHeight), maxHeight};
    // A picture a few pixels high and very wide would truncate to nothing.
    s.w = std::max(1, s.w);
    // 5000 x 3 reaches this point as 900 x 0 and leaves as 900 x 1.
    s.h = std::max(1, s.h);
    return s;
}

eng::TexturePtr fit(const eng::TexturePtr& picture) {
    if (!picture || picture->empty()) return picture;
    const Size s = fittedSize(picture->width(), picture->height());
    // The result can be the caller's own texture, so writing to it would change the picture passed
    // in.
    if (s.w == picture->width() && s.h == picture->height()) return picture;
    return TextureScaler::scaled(*picture, s.w, s.h);
}

bool isStickerFile(const std::string& path) { return path.find(".dat") != std::string::npos; }
bool isTextFile(const std::string& path) { return path.find("CustomText") != std::string::npos; }

std::vector<fs::path> listStickerFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // The folder itself may not be a link to somewhere else either.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return out;
    // A read error ends the scan and keeps what was found so far. Each entry's status has its own
    // error code, so one unreadable entry is skipped without stopping the loop.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        const fs::file_status st = it->symlink_status(sec);
        if (sec || !fs::is_regular_file(st)) continue;
        if (!isStickerFile(it->path().filename().string())) continue;
        out.push_back(it->path());
    }
    // Directory order is unspecified. The sort compares text, so CustomSticker10 comes before
    // CustomSticker2.
    std::sort(out.begin(), out.end());
    return out;
}

eng::Result<eng::TexturePtr> decodePicture(const std::vector<std::uint8_t>& bytes, const PictureLimits& limits) {
    if (bytes.size() > limits.maxDownloadBytes)
        return eng::Error{"picture of " + std::to_string(bytes.size()) + " bytes is larger than " +
                          std::to_string(limits.maxDownloadBytes >> 20) + " MiB"};
    if (auto bounds = eng::checkImageBounds(bytes, limits.maxSide, limits.maxDecodedBytes); !bounds)
        return eng::Error{bounds.error()};
    // The header is just a claim, so the decoder gets the same bounds again for the real work.
    eng::ImageLimits decoder;
    decoder.maxSide = static_cast<std::uint32_t>(limits.maxSide);
    decoder.maxBytes = limits.maxDecodedBytes;
    return eng::decodeImage(bytes, decoder);
}

eng::Result<eng::TexturePtr> readPicture(const fs::path& file, const PictureLimits& limits) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return eng::Error{file.string() + ": " + ec.message()};
    // Tested before reading so that an oversized file is not loaded into memory. decodePicture
    // repeats the test on the bytes actually read, as the file may have changed in between.
    if (size > limits.maxDownloadBytes)
        return eng::Error{file.string() + ": file of " + std::to_string(size) + " bytes is larger than " +
                          std::to_string(limits.maxDownloadBytes >> 20) + " MiB"};
    auto bytes = eng::readFileBytes(file);
    if (!bytes) return eng::Error{bytes.error()};
    auto picture = decodePicture(*bytes, limits);
    if (!picture) return eng::Error{file.filename().string() + ": " + picture.error()};
    return picture;
}

std::string freeStickerName(const fs::path& folder, int n) {
    std::error_code ec;
    for (;; ++n) {
        const std::string name = "CustomSticker" + std::to_string(n);
        // The link itself is examined, so a dangling link counts as taken. With 3 and 4 present, a
        // start at 3 returns CustomSticker5. Nothing reserves the name; the caller has to write
        // the file.
        if (!fs::exists(fs::symlink_status(folder / (name + ".dat"), ec))) return name;
    }
}

namespace {
int removeMatching(const fs::path& folder, bool (*match)(const std::string&)) {
    int removed = 0;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0;
    // Paths are gathered before deleting, because it is unspecified whether a running directory
    // iterator notices removals. A symbolic link that matches is removed itself, not its target.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (fs::is_directory(it->symlink_status(sec))) continue;
        if (match(it->path().filename().string())) doomed.push_back(it->path());
    }
    for (const auto& p : doomed) {
        std::error_code rec;
        // remove returns false without an error when the file has already gone; that is neither
        // counted nor logged.
        if (fs::remove(p, rec)) ++removed;
        else if (rec) eng::Debug::LogWarning("could not delete " + p.string() + ": " + rec.message());
    }
    return removed;
}
}  // namespace

int cleanCustomStickers(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) eng::Debug::Log("Folder is empty");
    return removeMatching(folder, isStickerFile);
}

int deleteTextStickers(const fs::path& folder) { return removeMatching(folder, isTextFile); }

namespace {
// Days from 0001-01-01 to 1970-01-01 in the proleptic Gregorian calendar.
constexpr std::int64_t kEpochDays = 719162;
// Must agree with ticksPerDay: 86400 x 10000000 = 864000000000.
constexpr std::int64_t kTicksPerSecond = 10000000;
}  // namespace

std::int64_t ticksOf(int year, int month, int day) {
    using namespace std::chrono;
    const sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                      std::chrono::day{static_cast<unsigned>(day)}};
    // 2018-10-01 is day 17805 after 1970-01-01, so the result is (17805 + 719162) x ticksPerDay.
    return (d.time_since_epoch().count() + kEpochDays) * ticksPerDay;
}

std::int64_t nowTicks() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto sinceEpoch = duration_cast<duration<std::int64_t, std::ratio<1, kTicksPerSecond>>>(now.time_since_epoch());
    // Adding the zone's offset turns UTC into local wall time: two hours east adds 7200 x 10000000
    // ticks.
    return kEpochDays * ticksPerDay + sinceEpoch.count() + static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

bool newBadgesShown(eng::Settings& settings, std::int64_t now) {
    // A stored value decides alone; the cut-off date matters only without one. The ten days thus
    // run from the first call and later calls do not extend them.
    if (settings.HasKey(newStickersKey)) {
        const std::string text = settings.GetString(newStickersKey);
        try {
            size_t used = 0;
            const long long until = std::stoll(text, &used);
            // stoll stops at the first character that is no digit, so "123abc" would pass as 123
            // without this test.
            if (used != text.size()) return false;
            return until >= now;
        } catch (const std::exception&) {
            return false;  // not a number: no badges, and the value is left as it is
        }
    }
    if (now < ticksOf(2018, 10, 1)) {
        const std::string until = std::to_string(now + 10 * ticksPerDay);
        settings.SetString(newStickersKey, until);
        settings.Save();
        eng::Debug::Log(until);
        return true;
    }
    return false;
}

bool fetchableAddress(const std::string& url) {
    const auto colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") return false;
    const std::string rest = url.substr(colon + 3);
    const auto end = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, end);
    // What precedes the last '@' is user information, not the host. A port may follow the host,
    // but a port alone, as in ":80", is refused.
    const auto at = authority.rfind('@');
    const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    if (host.empty() || host[0] == ':') return false;
    // No spaces or control characters anywhere: they would be read differently by others.
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

}  // namespace StickerLibrary
