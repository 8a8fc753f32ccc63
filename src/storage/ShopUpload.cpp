/*
 * Prepares what a shop submission sends and interprets what comes back. The functions share no
 * state: requestHash covers the submitted fields, readResponse turns the HTTP result into an
 * outcome plus display hints, and the text builders fill localised phrases. openShop goes through
 * deepLink, so the link's format is kept in one place.
 */
#include "storage/ShopUpload.h"

#include "platform/debug.h"
#include "platform/desktop.h"
#include "platform/localisation.h"
#include "tools/DappleTool.h"

namespace shop {

// The colons keep neighbouring fields apart: ids 1 and 23 hash as "1:23", ids 12 and 3 as "12:3".
std::string requestHash(const std::string& signingValue, const std::string& skinName, int aircraftId, int airlineId) {
    return DappleTool::HashStringArray(
        {signingValue, ":", skinName, ":", std::to_string(aircraftId), ":", std::to_string(airlineId)});
}

// The limit code is looked for before the status is considered, so a 401 carrying it gives
// LimitReached with refreshToken also set. A limit on a failed exchange keeps the default of no
// failure animation and offset 0.
Reading readResponse(bool ok, int httpStatus, const std::string& body) {
    Reading r;
    const bool limit = body.find(kLimitCode) != std::string::npos;
    if (ok) {
        if (limit) {
            // A 200 that carries the limit code is the limit, shown with the failure animation.
            r.outcome = Outcome::LimitReached;
            r.failureAnimation = true;
            r.animationOffset = 80;
        } else {
            r.outcome = Outcome::Success;
            r.animationOffset = 30;
        }
        return r;
    }
    r.refreshToken = httpStatus == 401;
    if (limit) {
        r.outcome = Outcome::LimitReached;
    } else {
        r.outcome = Outcome::Failed;
        r.failureAnimation = true;
        r.animationOffset = 45;
    }
    return r;
}

std::string deepLink(int aircraftId) { return "corvane2://liveryShop?painter=" + std::to_string(aircraftId); }

eng::Status openShop(eng::SystemServices& system, int aircraftId) {
    const std::string link = deepLink(aircraftId);
    eng::Debug::Log(link);
    return system.openURL(link);
}

std::string limitText(const eng::Localisation& loc, std::optional<int> skinCountMax) {
    const std::string middle =
        skinCountMax ? " (" + std::to_string(*skinCountMax) + "). " : " (" + std::to_string(kDefaultSkinCountMax) + ") ";
    return loc.get("Popup/SkinMaxLimitReached/Text") + middle + loc.get("Popup/SkinMaxLimitReached/Text1");
}

std::string goToGameText(const eng::Localisation& loc, const std::string& liveryName) {
    return loc.get("Popup/GoToCorvane/Text1") + " \"" + liveryName + "\" " + loc.get("Popup/GoToCorvane/Text2");
}

}  // namespace shop
