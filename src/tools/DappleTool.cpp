/*
 * Converts window and view points to layer pixels, rotates pixel buffers, and turns colours,
 * hashes, dates, Base64 and sticker files into text or bytes and back where needed. The functions
 * are static and share just two pieces of mutable state: gMaskSize, set by setAircraftMaskSize and
 * read by the point conversions, and t, overwritten by each TimeStamp call; no lock guards either.
 * A window point goes through the root to world space, through the inverse of the view's matrix,
 * then from centre to corner origin by half the mask. Date text loses its fraction and zone in
 * takeExtras, is tried against a list of forms, and becomes a Date in makeDate. Window conversions
 * report failure as an empty optional, the parsers and the file writer as an eng::Error.
 */
#include "tools/DappleTool.h"

#include "platform/colour_convert.h"

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "platform/files.h"
#include "platform/image_codec.h"
#include "platform/node.h"
#include "platform/ui/root.h"

using eng::Colour;
using eng::Colour32;
using eng::Vec2;

namespace {
// Half of this size is the shift from the view's centre to the layer's corner, so a stale value
// displaces every converted point.
Vec2 gMaskSize{eng::kLiveryWidth, eng::kLiveryHeight};

std::string hexLower(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, at most U+10FFFF.
bool validUtf8(const std::string& s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        int len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text is refused without reading past it.
        if (i + static_cast<size_t>(len) > n) return false;
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point that needs a sequence of each length, indexed by len. The bytes C0
        // 80 decode to 0, below kMin[2] = 0x80, and are refused as overlong.
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

// 0.5 gives 128, while 1.0 gives 256 and is capped at 255.
int channelTo256(float v) {
    // floor(v * 256) capped at 255; negatives and NaN give 0 so the text always has two digits.
    const float s = std::floor(v * 256.f);
    // Written as a negated comparison because NaN fails every comparison; it must leave here,
    // before the cast to int, which would be undefined for it.
    if (!(s > 0.f)) return 0;
    return s >= 255.f ? 255 : static_cast<int>(s);
}
}  // namespace

const DappleTool::Date DappleTool::startDateTime{};
DappleTool::Ticks DappleTool::t{0};
const Colour32 DappleTool::white{255, 255, 255, 255};

// ---- geometry ----

Vec2 DappleTool::aircraftMaskSize() { return gMaskSize; }
void DappleTool::setAircraftMaskSize(Vec2 size) { gMaskSize = size; }

// The point is already divided by the view's scale, so the view's position is divided by it too
// before subtracting; both scale components must be non-zero. Turning by -theta undoes the view's
// rotation, and half the mask moves the origin to the corner. With a 900 x 260 mask, p = 0, s = 1
// and theta = 90, the point (10, 0) turns to (0, -10) and ends at (450, 120).
Vec2 DappleTool::convertedPos(Vec2 pos, eng::Vec3 p, eng::Vec3 s, float theta, Vec2 maskSize) {
    const Vec2 q{pos.x - p.x / s.x, pos.y - p.y / s.y};
    const Vec2 r = RotateRadians(q, -theta);
    return r + Vec2{maskSize.x * 0.5f, maskSize.y * 0.5f};
}

// Uses the view's own transform alone, not that of its parents, whereas windowToLayerPixel goes
// through the whole world matrix.
Vec2 DappleTool::convertedPos(Vec2 pos, const eng::Node& reference) {
    return convertedPos(pos, reference.localPosition, reference.localScale, reference.localRotation, gMaskSize);
}

namespace {
bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// World (UI units) to the view's local units, which are layer pixels around the view's centre.
std::optional<eng::Affine2> worldToView(const eng::Node& view) {
    const eng::Affine2 m = view.worldMatrix();
    const float det = m.determinant();
    // A view scaled to almost nothing has no usable inverse. The determinant is an area factor, so
    // a uniform world scale of 0.000001 already sits at this limit.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12f) return std::nullopt;
    return m.inverse();
}
}  // namespace

std::optional<Vec2> DappleTool::windowToLayerPixel(const eng::UIRoot& root, const eng::Node& view, Vec2 windowPoint) {
    const auto inv = worldToView(view);
    if (!inv || !finite(windowPoint)) return std::nullopt;
    const Vec2 local = inv->point(root.screenToWorld(windowPoint));
    const Vec2 pixel = local + Vec2{gMaskSize.x * 0.5f, gMaskSize.y * 0.5f};
    // Finite inputs can still overflow in the matrix arithmetic, so the result is checked as well.
    if (!finite(pixel)) return std::nullopt;
    return pixel;
}

std::optional<float> DappleTool::windowToLayerLength(const eng::UIRoot& root, const eng::Node& view,
                                                     float windowLength) {
    const auto inv = worldToView(view);
    if (!inv || !std::isfinite(windowLength)) return std::nullopt;
    // Subtracting the image of the origin cancels the root's translation, leaving a pure
    // displacement; vector() below is used instead of point() for the same reason. The length is
    // measured along the window's horizontal axis.
    const Vec2 world = root.screenToWorld({windowLength, 0}) - root.screenToWorld({0, 0});
    const float length = inv->vector(world).length();
    if (!std::isfinite(length)) return std::nullopt;
    return length;
}

Vec2 DappleTool::RotateRadians(Vec2 point, float degree) {
    const float a = degree * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    return {point.x * c - point.y * s, point.x * s + point.y * c};
}

Vec2 DappleTool::Normalize(Vec2 p) {
    const float len = std::sqrt(p.x * p.x + p.y * p.y);
    return {p.x / len, p.y / len};
}

// The two ends must differ, because Normalize divides by the distance between them.
Vec2 DappleTool::NearestPoint(Vec2 lineStart, Vec2 lineEnd, Vec2 point) {
    const Vec2 d = Normalize(lineEnd - lineStart);
    // d has unit length, so this local t is a distance along the line, and the clamp keeps the
    // result on the segment. For a line from (0, 0) to (10, 0), the point (4, 3) gives t = 4 and
    // (4, 0); the point (15, 3) gives 15, clamped to 10, the end itself.
    float t = Vec2::dot(point - lineStart, d) / Vec2::dot(d, d);
    t = std::clamp(t, 0.f, (lineEnd - lineStart).length());
    return lineStart + d * t;
}

// A soft falloff from about 0.94 at distance 0 to about 0.003 at distance = inRadius. The distance
// must not be negative, since a negative base with the exponent 2.5 gives NaN, and inRadius must
// be positive.
float DappleTool::FlouGaussien(float distance, float inRadius) {
    const float v = std::pow(360.f, -0.01f - std::pow(distance / inRadius, 2.5f));
    return std::clamp(v, 0.f, 1.f);
}

// The limit is inclusive, and a NaN on either side compares as not close.
bool DappleTool::CloseEnoughForMe(double value1, double value2, double acceptableDifference) {
    return std::fabs(value1 - value2) <= acceptableDifference;
}

// ---- rotation ----

eng::TexturePtr DappleTool::RotateImage(const eng::Texture& originTexture, float angle) {
    const int w = originTexture.width(), h = originTexture.height();
    auto out = eng::Texture::create(w, h);
    out->fill({255, 255, 255, 0});
    out->apply();
    // rotateSquare takes radians, so the angle in degrees is converted here. It returns a full
    // buffer of the same size, which replaces the transparent white fill completely.
    const auto rotated = rotateSquare(originTexture.getPixels32(), angle * 0.017453292519943295, originTexture);
    out->setPixels32(rotated);
    out->apply();
    return out;
}

// Walks the target pixels and looks up the source of each one, so the rotated image has no holes.
// arr supplies the colours and originTexture the dimensions; if arr does not hold W x H pixels the
// whole result is transparent.
std::vector<Colour32> DappleTool::rotateSquare(const std::vector<Colour32>& arr, double phi,
                                               const eng::Texture& originTexture) {
    const double s = std::sin(phi), c = std::cos(phi);
    const int W = originTexture.width(), H = originTexture.height();
    std::vector<Colour32> out = originTexture.getPixels32();
    const int hw = W / 2, hh = H / 2;
    const bool sized = arr.size() == static_cast<size_t>(W) * static_cast<size_t>(H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            Colour32& target = out[static_cast<size_t>(y) * W + x];
            // Targets whose source falls outside the image keep this transparent black.
            target = {0, 0, 0, 0};
            const int dx = x - hw, dy = y - hh;
            // The inverse rotation about (hw, hh). In a 4 x 4 image turned by 90 degrees, target
            // (3, 2) has dx = 1 and dy = 0, so it takes source (2, 1). The cast drops the fraction
            // toward zero, so a coordinate between -1 and 0 still reads row or column 0.
            const int sy = static_cast<int>(c * dy - s * dx + hh);
            if (sy < H) {
                const int sx = static_cast<int>(s * dy + c * dx + hw);
                if (sized && sx >= 0 && sx < W && sy >= 0) target = arr[static_cast<size_t>(sy) * W + sx];
            }
        }
    }
    return out;
}

// ---- colour text ----

std::string DappleTool::ColorToHexRGB(const Colour& c) {
    // Six digits and the terminator fit because channelTo256 never exceeds 255, which is two hex
    // digits. Alpha is not written.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", channelTo256(c.r), channelTo256(c.g), channelTo256(c.b));
    return buf;
}

// The text comes from hue, sat and val; the colour argument plays no part.
std::string DappleTool::ColorToHexHSV(const Colour& /*c*/, float hue, float sat, float val) {
    return ColorToHexRGB(eng::hsvToRgb(hue, sat, val));
}

// Keeps the low byte of each value, so out-of-range input wraps instead of clamping: 256 becomes 0
// and -1 becomes 255.
void DappleTool::SetColor32(Colour32& col, int r, int g, int b, int a) {
    col.r = static_cast<std::uint8_t>(r & 0xFF);
    col.g = static_cast<std::uint8_t>(g & 0xFF);
    col.b = static_cast<std::uint8_t>(b & 0xFF);
    col.a = static_cast<std::uint8_t>(a & 0xFF);
}

// ---- hashes ----

std::string DappleTool::MD5Hash(const std::string& input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // A failure inside OpenSSL yields an empty string, whereas a successful hash is 32 lowercase
    // hex digits, even for empty input.
    if (EVP_Digest(input.data(), input.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
    return hexLower(digest, len);
}

std::string DappleTool::HashStringArray(const std::vector<std::string>& strings) {
    std::string all;
    // Joined in order with no separator: {"ab", "c"} is hashed as "abc".
    for (const auto& s : strings) all += s;
    return MD5Hash(all);
}

// ---- time ----

DappleTool::Date DappleTool::makeDate(int year, int month, int day, int hour, int minute, int second,
                                      std::int64_t ticks) {
    using namespace std::chrono;
    // Nothing is validated here, so callers must pass a real calendar day; GetDateTime checks its
    // own with ok() first.
    const sys_days days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                        std::chrono::day{static_cast<unsigned>(day)}};
    return Date{duration_cast<Ticks>(days.time_since_epoch()) + hours{hour} + minutes{minute} + seconds{second} +
                Ticks{ticks}};
}

int DappleTool::TimeStamp(std::optional<Date> fakeDate) {
    const Date d = fakeDate ? *fakeDate : std::chrono::time_point_cast<Ticks>(std::chrono::system_clock::now());
    // Kept at full tick precision in the shared member, while the return value carries whole
    // seconds.
    t = d - startDateTime;
    const std::int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(t).count();  // toward zero
    // Keeps the low 32 bits, so 2147483648 seconds comes back as -2147483648.
    return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(secs)));
}

namespace {

// The forms the game's servers and en-US date text take, read by the standard library in the
// classic locale. Longer forms first: a form must take the whole text.
constexpr const char* kDateForms[] = {
    "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M", "%Y-%m-%d",
    "%Y/%m/%d %H:%M:%S", "%Y/%m/%d",
    "%m/%d/%y %I:%M:%S %p", "%m/%d/%y %I:%M %p", "%m/%d/%y %H:%M:%S", "%m/%d/%y %H:%M", "%m/%d/%y",
    "%m/%d/%Y %I:%M:%S %p", "%m/%d/%Y %I:%M %p", "%m/%d/%Y %H:%M:%S", "%m/%d/%Y %H:%M", "%m/%d/%Y",
    "%A, %B %d, %Y %I:%M:%S %p", "%A, %B %d, %Y %I:%M %p", "%A, %B %d, %Y",
    "%B %d, %Y %I:%M:%S %p", "%B %d, %Y %I:%M %p", "%B %d, %Y",
    "%a, %d %b %Y %H:%M:%S", "%d %B %Y %H:%M:%S", "%d %B %Y",
};

// The defaults stand for a text without a fraction or zone, so GetDateTime can apply both values
// unconditionally.
struct DateExtras {
    std::int64_t ticks = 0;
    std::int64_t offsetMinutes = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Seconds' fractions and a trailing zone are beyond std::get_time: they are taken off first. A
// fraction is the first ":SS.F..." (or ","); a zone is what ends the text: spaces, then "Z", "GMT"
// or "UTC" and spaces, then an offset "+HH", "+HH:", "+HHMM" or "+HH:MM" (each part optional),
// taken from as far left as it reaches.
bool takeExtras(std::string& text, DateExtras& out) {
    const size_t n = text.size();
    // The bound guarantees that text[i + 4], the first fraction digit, exists.
    for (size_t i = 0; i + 4 < n; ++i) {
        if (text[i] != ':' || !isDigit(text[i + 1]) || !isDigit(text[i + 2]) || (text[i + 3] != '.' && text[i + 3] != ',') ||
            !isDigit(text[i + 4]))
            continue;
        size_t end = i + 4;
        while (end < n && isDigit(text[end])) ++end;
        // A tick is 100 ns, so seven digits make a whole second: ".5" is padded to 5000000, and
        // digits after the seventh are dropped without rounding.
        std::string digits = text.substr(i + 4, std::min<size_t>(end - (i + 4), 7));
        digits.resize(7, '0');
        out.ticks = std::stoll(digits);
        // Removes the separator and all the fraction digits, including those not used, and leaves
        // what follows: "09:09:33.25 GMT" becomes "09:09:33 GMT".
        text.erase(i + 3, end - (i + 3));
        break;
    }
    // Only after a time: "2020-12-16" ends in "-16", which is no zone.
    if (text.find(':') == std::string::npos) return true;
    // Everything from start onwards counts as zone text. It moves left as pieces are recognised,
    // and the text is cut just once, at the end.
    size_t start = text.size();
    // Tests whether the characters just before `from` match the shape; the length check comes
    // first so that from - len cannot wrap below zero.
    const auto at = [&](size_t from, size_t len, const char* shape) {  // 's' sign, 'd' digit, ':'
        if (from < len) return false;
        for (size_t k = 0; k < len; ++k) {
            const char c = text[from - len + k];
            if (shape[k] == 's' ? (c != '+' && c != '-') : shape[k] == 'd' ? !isDigit(c) : c != shape[k]) return false;
        }
        return true;
    };
    int sign = 0;
    long long oh = 0, om = 0;
    for (const char* shape : {"sdd:dd", "sdddd", "sdd:", "sdd"}) {
        const size_t len = std::char_traits<char>::length(shape);
        if (!at(start, len, shape)) continue;
        const size_t s = start - len;
        sign = text[s] == '-' ? -1 : 1;
        oh = (text[s + 1] - '0') * 10 + (text[s + 2] - '0');
        // Just the two shapes with minute digits are five or more characters long; "+05:30" gives
        // oh = 5 and om = 30, an offset of 330 minutes.
        if (len >= 5) om = (text[start - 2] - '0') * 10 + (text[start - 1] - '0');
        start = s;
        break;
    }
    while (start > 0 && isSpace(text[start - 1])) --start;
    // Searched even after an offset was taken, so "GMT+02:00" is removed as a whole. A word on its
    // own leaves sign at 0 and the offset at zero.
    for (const char* word : {"z", "gmt", "utc"}) {
        const size_t len = std::char_traits<char>::length(word);
        if (start < len) continue;
        bool same = true;
        for (size_t k = 0; k < len; ++k) same = same && lower(text[start - len + k]) == word[k];
        if (!same) continue;
        start -= len;
        while (start > 0 && isSpace(text[start - 1])) --start;
        break;
    }
    if (start == text.size()) return true;
    if (sign != 0) {
        // An offset out of range fails the whole date instead of being ignored; "+15:00" is
        // refused.
        if (oh > 14 || om > 59) return false;
        out.offsetMinutes = sign * (oh * 60 + om);
    }
    text.erase(start);
    return true;
}

}  // namespace

eng::Result<DappleTool::Date> DappleTool::GetDateTime(const std::string& date) {
    const auto fail = [] { return eng::Error{"String was not recognized as a valid DateTime."}; };
    std::string text = date;
    DateExtras extras;
    if (!takeExtras(text, extras)) return fail();
    // One stream for every form: making and imbuing a stream costs more than reading a form.
    std::istringstream in;
    // Fixes English month and day names and AM/PM, whatever the program's global locale is.
    in.imbue(std::locale::classic());
    for (const char* form : kDateForms) {
        std::tm tm{};
        // The previous form may have left the fail or end-of-file flag set, and reads would then
        // fail at once. Setting the text again also rewinds it, and the fresh tm keeps fields of a
        // failed form out; a form without a time means midnight.
        in.clear();
        in.str(text);
        in >> std::get_time(&tm, form);
        if (in.fail()) continue;
        in >> std::ws;
        // A form that matches just the beginning does not count: "2020-12-16 abc" satisfies
        // "%Y-%m-%d" but leaves "abc".
        if (in.peek() != std::char_traits<char>::eof()) continue;
        const int y = tm.tm_year + 1900;
        const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                              std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
        // The first form to take the whole text decides, so a bad year or day ends the search.
        // ok() catches days such as 31 February, which lie within the field's range but not in the
        // month.
        if (y < firstYear || y > lastYear || !ymd.ok()) return fail();
        auto result = makeDate(y, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, extras.ticks);
        // The zone's offset is how far its clock runs ahead of UTC, so it is subtracted: 12:00
        // +02:00 becomes 10:00.
        return result - std::chrono::minutes{extras.offsetMinutes};
    }
    return fail();
}

eng::Result<std::string> DappleTool::Base64Decode(const std::string& base64ToDecode) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    // Both texts are written through an index into room made first, not a character at a time.
    std::string clean(base64ToDecode.size(), '\0');
    size_t kept = 0;
    for (char c : base64ToDecode)
        if (!std::isspace(static_cast<unsigned char>(c))) clean[kept++] = c;
    clean.resize(kept);
    const eng::Error bad{"The input is not a valid Base-64 string."};
    // Whitespace is already gone, so the count covers digits and padding; unpadded input is
    // refused. Empty input passes and decodes to an empty string.
    if (clean.size() % 4 != 0) return bad;
    // At most two trailing '=' are padding. One anywhere else reaches value(), gets -1 and makes
    // the input invalid.
    size_t pad = 0;
    while (pad < 2 && pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
    std::string out(clean.size() / 4 * 3, '\0');
    size_t written = 0;
    unsigned buffer = 0;
    int bits = 0;
    for (size_t i = 0; i + pad < clean.size(); ++i) {
        const int v = value(clean[i]);
        if (v < 0) return bad;
        // Old bits may shift out of the unsigned buffer harmlessly, since just the low `bits` bits
        // are still waiting to be written. "TWE=" supplies 18 bits: two bytes, "Ma", and two spare
        // bits that are dropped.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    out.resize(written);
    // The decoded bytes are read as text: they must be UTF-8.
    if (!validUtf8(out)) return eng::Error{"The decoded bytes are not UTF-8 text."};
    return out;
}

// ---- custom sticker file ----

eng::Status DappleTool::saveToPersistentData(const eng::Texture& stickerTexture2D, const std::string& stickerName,
                                             const std::filesystem::path& dataDir) {
    // The name becomes a file name: it must not reach outside the sticker folder.
    if (stickerName.empty() || stickerName == "." || stickerName == ".." ||
        stickerName.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return eng::Error{"invalid sticker name"};
    // An empty folder would make the path relative, and the file would land under the current
    // working directory.
    if (dataDir.empty()) return eng::Error{"no persistent data directory"};
    const std::filesystem::path file = dataDir / "Stickers" / (stickerName + ".dat");
    // Encoded in full before the file is touched, so a failed encoding leaves an existing sticker
    // as it was.
    auto png = eng::encodePng(stickerTexture2D);
    if (!png) return eng::Error{png.error()};
    return eng::writeFileAtomic(file, *png);
}
