#pragma once
// Start-up fix for a list of tablets whose screens are set to 2048 x 1536.
#include <string>

namespace eng {
class SystemServices;
}

class ForceResize {
public:
    // True (and the resolution set, not full-screen) when `deviceModel` contains one of
    // API_AP_Info::ForcedTablet.
    static bool Apply(const std::string& deviceModel, eng::SystemServices* system);
    static bool IsForcedTablet(const std::string& deviceModel);
};
