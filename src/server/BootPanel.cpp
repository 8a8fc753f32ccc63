/*
 * Switches screen 0 between its loading indicator and its sign-in elements, and carries out the
 * buttons of its pop-ups. The two managers publish themselves through a static Instance, which is
 * null while none is alive; connecting is passed on to NewDeepLinkingManager.
 */
#include "BootPanel.h"

#include "Debug.h"
#include "NewDeepLinkingManager.h"
#include "platform/desktop.h"
#include "platform/runtime.h"

BootManager* BootManager::Instance = nullptr;
PopupManager* PopupManager::Instance = nullptr;

void BootManager::awake() {
    if (Instance && Instance != this) {
        // The later instance gives way together with its whole node; PopupManager below merely
        // leaves Instance with the first one.
        node()->destroy();
        return;
    }
    Instance = this;
}

void BootManager::onDestroy() {
    // The check keeps a discarded duplicate from clearing the pointer to the live instance.
    if (Instance == this) Instance = nullptr;
}

void BootManager::SetLoadingState(bool state) {
    if (startLoading) startLoading->setActive(state);
    if (disclaimer) disclaimer->setActive(!state);
    if (connectButton) connectButton->setActive(!state);
    if (tips) tips->setActive(!state);
}

void BootManager::ConnectProcess() {
    if (!NewDeepLinkingManager::Instance) {
        runtime().loadScreen(0);
        return;
    }
    NewDeepLinkingManager::Instance->ConnectProcess();
}

void PopupManager::awake() {
    if (!Instance) Instance = this;
}

void PopupManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void PopupManager::OpenCorvane2NotInstalled() {
    if (!Corvane2NotInstalled) return;
    Corvane2NotInstalled->setActive(true);
    if (playOpeningTween) playOpeningTween(Corvane2NotInstalled);
}

void OpenStore::openStore() {
    auto* system = runtime().platform().get<eng::SystemServices>();
    if (!system) return;
    if (auto s = system->openStorePage(androidLink); !s) Debug::LogWarning("Cannot open the store page: " + s.error());
}

void Offline::startAppOffline() { runtime().loadScreen(1); }
