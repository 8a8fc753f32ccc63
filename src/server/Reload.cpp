/*
 * Button handlers that load a screen by number; signing out deletes the stored session first.
 */
#include "Reload.h"

#include "ServerApi.h"
#include "platform/runtime.h"
#include "platform/settings.h"

void Reload::disconnectFnc() {
    ServerApi::DeleteStoredSession(runtime().platform().get<eng::Settings>());
    eng::Node* marker = runtime().createNode("disconnected");
    // Kept before loadScreen so the marker outlives the change.
    marker->keepAcrossScreens();
    runtime().loadScreen(0);
}

void Reload::reloadScene() { runtime().loadScreen(0); }
void Reload::quitFnc() { runtime().loadScreen(0); }
void Reload::reloadScene2() { runtime().loadScreen(1); }
