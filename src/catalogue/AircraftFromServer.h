#pragma once
// The painter's model list from the game server ("/painter/model").
#include "platform/node.h"
#include "server/ApiRecords.h"

class AircraftFromServer : public eng::Component {
public:
    AircraftList aircraftList;  // empty until the answer is read
    // Set when the request failed, so the catalogue stops waiting.
    bool failed = false;
    // Whether the request went out (it does not while the token is stale).
    bool requested = false;
    // Whether a readable list arrived (it may hold no model).
    bool answered = false;

    void RequestAircraftDataFromServer();
};
