/*
 * Reads and removes the stored session text through the platform settings, looked up again on each
 * call; without settings there is no key and the text is empty.
 */
#include "PlayerprefsManager.h"

#include "ServerApi.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "single_instance.h"

PlayerprefsManager* PlayerprefsManager::Instance = nullptr;

void PlayerprefsManager::awake() {
    becomeLongLived(this, Instance);
}

void PlayerprefsManager::onDestroy() {
    // Destroying a duplicate leaves the registered instance in place.
    if (Instance == this) Instance = nullptr;
}

eng::Settings* PlayerprefsManager::settings() const { return runtime().platform().get<eng::Settings>(); }

bool PlayerprefsManager::HasAuthKey() const {
    auto* s = settings();
    return s && s->HasKey(ServerApi::AuthKey);
}

std::string PlayerprefsManager::GetAuthKey() const {
    auto* s = settings();
    return s ? s->GetString(ServerApi::AuthKey, "") : "";
}

void PlayerprefsManager::DeleteAuthKey() { ServerApi::DeleteStoredSession(settings()); }
