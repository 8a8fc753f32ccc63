#pragma once
// Access to the stored session text ("authUser"); one instance lives for the whole app.
#include <string>

#include "platform/node.h"

namespace eng {
class Settings;
}

class PlayerprefsManager : public eng::Component {
public:
    static PlayerprefsManager* Instance;

    bool HasAuthKey() const;
    std::string GetAuthKey() const;  // "" when absent
    void DeleteAuthKey();

    void awake() override;
    void onDestroy() override;

private:
    eng::Settings* settings() const;
};
