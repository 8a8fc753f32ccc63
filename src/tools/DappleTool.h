#pragma once
// Shared static helpers: canvas geometry, image rotation, colour text, hashes, dates, Base64 and
// the custom sticker file. They hold no document state.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/result.h"
#include "platform/texture.h"

namespace eng {
class Node;
class UIRoot;
}

class DappleTool {
public:
    // Dates count 100 ns ticks, like the server's records; no time-zone kind is kept.
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    using Date = std::chrono::time_point<std::chrono::system_clock, Ticks>;

    static const Date startDateTime;  // 1970-01-01 00:00:00
    // The years a date from a server or a link may lie in: those a nanosecond clock holds whole, so
    // any such date compares with the current time in any clock's unit without overflow. A date
    // outside them does not read.
    static constexpr int firstYear = 1678, lastYear = 2261;
    static Ticks t;                   // span computed by the last TimeStamp call
    static const eng::Colour32 white;
    static constexpr const char* cult = "en-US";
    static constexpr float DegToRad = 0.0174532924f;

    // Canvas geometry.
    // Maps a point in the space of the canvas view's parent (already divided by the view's scale,
    // see Painter) to a canvas pixel, origin bottom-left. The canvas size is that of the current
    // aircraft's mask (aircraftMaskSize).
    static eng::Vec2 convertedPos(eng::Vec2 pos, const eng::Node& reference);
    static eng::Vec2 convertedPos(eng::Vec2 pos, eng::Vec3 refPosition, eng::Vec3 refScale, float refRotation,
                                  eng::Vec2 maskSize);
    // The one way from the window to the layer: a window point (pixels, bottom-up) to the layer
    // pixel under it, and a window length to layer pixels, through the live transform of the root
    // (window fit) and of the canvas view with its parents (pan, zoom, rotation). Empty when the
    // view is degenerate (zero scale) or the numbers are not finite.
    static std::optional<eng::Vec2> windowToLayerPixel(const eng::UIRoot& root, const eng::Node& view,
                                                       eng::Vec2 windowPoint);
    static std::optional<float> windowToLayerLength(const eng::UIRoot& root, const eng::Node& view,
                                                    float windowLength);
    static eng::Vec2 RotateRadians(eng::Vec2 point, float degree);  // degrees, despite the name
    static eng::Vec2 NearestPoint(eng::Vec2 lineStart, eng::Vec2 lineEnd, eng::Vec2 point);
    static eng::Vec2 Normalize(eng::Vec2 p);
    static float FlouGaussien(float distance, float inRadius);
    static bool CloseEnoughForMe(double value1, double value2, double acceptableDifference);

    // Size of the alpha mask of the aircraft being edited (900 x 260 until one is chosen).
    static eng::Vec2 aircraftMaskSize();
    static void setAircraftMaskSize(eng::Vec2 size);

    // Image rotation about the centre, nearest neighbour; the size never changes.
    static eng::TexturePtr RotateImage(const eng::Texture& originTexture, float angle);
    static std::vector<eng::Colour32> rotateSquare(const std::vector<eng::Colour32>& arr, double phi,
                                                   const eng::Texture& originTexture);

    // Colour to text.
    static std::string ColorToHexRGB(const eng::Colour& c);
    static std::string ColorToHexHSV(const eng::Colour& c, float hue, float sat, float val);
    static void SetColor32(eng::Colour32& col, int r, int g, int b, int a);

    // Hashes, time and encoding.
    static std::string MD5Hash(const std::string& input);
    static std::string HashStringArray(const std::vector<std::string>& strings);
    static int TimeStamp(std::optional<Date> fakeDate = std::nullopt);
    // Parses the server's "2020-12-16 09:09:33.000000" and the usual en-US forms
    // ("12/16/2020 9:09:33 AM", "December 16, 2020", "Wed, 16 Dec 2020 09:09:33 GMT", ISO 8601),
    // in the years firstYear to lastYear.
    static eng::Result<Date> GetDateTime(const std::string& date);
    static eng::Result<std::string> Base64Decode(const std::string& base64ToDecode);

    // Writes the texture as PNG to <persistent data>/Stickers/<stickerName>.dat, replacing it.
    // dataDir: the persistent data folder (eng::persistentDataPath).
    static eng::Status saveToPersistentData(const eng::Texture& stickerTexture2D, const std::string& stickerName,
                                            const std::filesystem::path& dataDir);

    // Calendar helper shared by tests and callers that build dates.
    static Date makeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         std::int64_t ticks = 0);
};
