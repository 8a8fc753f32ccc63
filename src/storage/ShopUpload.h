#pragma once
// The pieces of the submission of the final picture to the game's livery shop and of the jump
// into the game, as plain operations the upload panel calls: the skin name, the request hash, how
// a response is read, the limit and go-to-game texts, and the shop's deep link.
#include <optional>
#include <string>

#include "platform/result.h"

namespace eng {
class Localisation;
class SystemServices;
}  // namespace eng

namespace shop {

inline constexpr const char* kSubmitPath = "/shop/skin/submit";
inline constexpr const char* kLimitCode = "66610";
inline constexpr int kDefaultSkinCountMax = 200;

// The name sent: "LiveryTest" for an empty one, then cleaned (a name made only of removed
// characters is sent empty).
template <class Clean>
std::string skinName(const std::string& uploadLiveryName, Clean&& clean) {
    return clean(uploadLiveryName.empty() ? std::string("LiveryTest") : uploadLiveryName);
}

// MD5 of signing value ":" skin name ":" aircraft model id ":" airline id.
std::string requestHash(const std::string& signingValue, const std::string& skinName, int aircraftId, int airlineId);

enum class Outcome { Success, LimitReached, Failed };
struct Reading {
    Outcome outcome = Outcome::Failed;
    bool refreshToken = false;     // 401: the token was refused
    bool failureAnimation = false; // the failure animation plays (also for a "successful" limit)
    int animationOffset = 0;       // how far down the animation is placed
};
// `ok`: the exchange ended in HTTP 200. A text containing "66610" is the limit whatever the status.
Reading readResponse(bool ok, int httpStatus, const std::string& body);

// "corvane2://liveryShop?painter=" + the aircraft model id.
std::string deepLink(int aircraftId);
eng::Status openShop(eng::SystemServices& system, int aircraftId);

// Text + " (" + skinCountMax + "). " + Text1; while the painter data is not loaded " (200) ".
std::string limitText(const eng::Localisation& loc, std::optional<int> skinCountMax);
// Text1 + " \"" + name + "\" " + Text2.
std::string goToGameText(const eng::Localisation& loc, const std::string& liveryName);

}  // namespace shop
