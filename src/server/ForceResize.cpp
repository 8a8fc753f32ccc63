/*
 * Looks for listed codes inside the device model and, on a hit, sets a windowed 2048 x 1536
 * resolution if system services exist.
 */
#include "ForceResize.h"

#include "API_AP_Info.h"
#include "platform/desktop.h"

bool ForceResize::IsForcedTablet(const std::string& deviceModel) {
    for (const char* code : API_AP_Info::ForcedTablet)
        if (deviceModel.find(code) != std::string::npos) return true;
    return false;
}

bool ForceResize::Apply(const std::string& deviceModel, eng::SystemServices* system) {
    if (!IsForcedTablet(deviceModel)) return false;
    if (system) system->setScreenResolution(2048, 1536, false);
    return true;
}
