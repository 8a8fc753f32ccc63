#pragma once
// The main screen's session holder: it reads the boot manager's current session (always the live
// one, so a refresh that replaced it is seen at once) and loads the airline's owned models, its
// name and the painter limits in a chain, or sets the screen up for offline use.
#include <memory>
#include <optional>
#include <string>

#include "platform/node.h"
#include "server/ApiRecords.h"
#include "server/UserRecords.h"

namespace eng {
class Label;
class Widget;
class Tweener;
}  // namespace eng
class API_Response;
class AircraftsDataResumeLoader;

class AuthFinder : public eng::Component {
public:
    static AuthFinder* instance;
    static bool isDLMAlive, onlinePlay, tokenInserted;
    static std::optional<DATAS::AP_JSON_DATA> painterData;
    static std::optional<userWEBGL::API_JSON_UserWebGL> userWEBGL;

    PLANES::LoadPlanesModelsResult planesModel;  // empty until loaded
    AIRLINE::Airline airline;

    // Screen elements it switches (any may be null).
    eng::Node *exportButton = nullptr, *cloudCheck = nullptr, *cloudIcon = nullptr, *cloudIcon2 = nullptr;
    eng::Node *newCloudSaveButton = nullptr, *helpCloudButton = nullptr, *disconnect = nullptr;
    eng::Node *newLocalSaveButton = nullptr, *downloadGameButton = nullptr;
    eng::Label *companyNameLabel = nullptr, *errorLabel = nullptr;
    eng::Tweener* errorInLoading = nullptr;
    AircraftsDataResumeLoader* ADRL = nullptr;

    // The current session: the boot manager's, read anew on every call. Null without one.
    std::shared_ptr<USER::AuthenticatedUser> authenticatedUserJSON() const;

    void awake() override;
    void start() override;
    void onDestroy() override;

    void RequestPlaneList();
    void RequestAirlineName();
    void RequestPainterDatas();
    void RequestRefreshToken();
    void handleConnexionError(const std::string& errorMessage);
    // Web build: the hosting page hands over a session on the main screen.
    void ConvertJSONToken(const std::string& token);

    // Why the screen went back to screen 0, for the boot screen's notice ("" when it did not).
    static std::string lastFailureTerm;
    // Back to screen 0 with the reason shown there.
    static void backToBoot(eng::Runtime& rt, const std::string& reasonTerm);

private:
    void startOffline();
    void onPlaneList(const API_Response& response);
    void onAirline(const API_Response& response);
    bool refreshing_ = false;
    bool clockTold_ = false;
};
