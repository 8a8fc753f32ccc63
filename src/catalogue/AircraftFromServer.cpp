#include "catalogue/AircraftFromServer.h"

#include "catalogue/AuthFinder.h"
#include "platform/http.h"
#include "server/API_Request.h"
#include "server/Debug.h"
#include "server/NewDeepLinkingManager.h"
#include "server/ServerApi.h"
#include "server/json_record.h"

void AircraftFromServer::RequestAircraftDataFromServer() {
    auto* dlm = NewDeepLinkingManager::Instance;
    // Without a valid token nothing is sent: the session holder's refresh may fill the list later,
    // or the catalogue's wait ends on screen 0.
    if (!dlm || !dlm->AuthenticatedUser || !dlm->CheckIfTokenIsValid()) return;
    const auto session = dlm->AuthenticatedUser;
    requested = true;
    API_Request(eng::HttpRequest::Get(ServerApi::gameServerUrl(*session, "/painter/model")), this,
                [this](const API_Response& r, const API_Request::Hashtable*) {
                    if (r.state == API_Response::State::ERROR) {
                        Debug::Log("Error in RequestAircraftDataFromServer: HTTP " + std::to_string(r.responseCode));
                        failed = true;
                        AuthFinder::backToBoot(runtime(), "UI/MainMenu/Error/CatalogueFailed");
                        return;
                    }
                    // A list of another shape is not an empty catalogue: the server did answer.
                    auto parsed = records::fromJsonRequiring<AircraftList>(
                        r.responseMessage, {{"modelList", records::Required::Kind::ListOfRecords}});
                    if (!parsed) {
                        Debug::Log("The model list is not readable: " + parsed.error());
                        failed = true;
                        AuthFinder::backToBoot(runtime(), "UI/MainMenu/Error/CatalogueUnreadable");
                        return;
                    }
                    aircraftList = *parsed;
                    answered = true;
                });
}
