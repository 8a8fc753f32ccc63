#pragma once
// The top buttons' slide state; the settings button ignores touches while they move.
#include <vector>

#include "platform/node.h"
#include "platform/task.h"

namespace eng {
class Button;
class Tweener;
}  // namespace eng

class TopButtonState : public eng::Component {
public:
    std::vector<eng::Tweener*> buttonTweens;
    eng::Button* settingButton = nullptr;
    int state = 0;
    float speed0 = 0.375f;
    float speed1 = 0.75f;
    float waitingTime = 0;

    void switchState();

private:
    eng::Task blockSettings(float seconds);
    eng::TaskHandle wait_{};
};
