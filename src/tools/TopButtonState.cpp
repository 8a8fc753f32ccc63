/*
 * Slides the top buttons between two states and blocks the settings button meanwhile.
 */
#include "tools/TopButtonState.h"

#include "platform/ui/button.h"
#include "platform/ui/tween.h"

void TopButtonState::switchState() {
    state = state == 0 ? 1 : 0;
    waitingTime = state == 0 ? speed0 : speed1;
    for (eng::Tweener* t : buttonTweens) {
        if (!t) continue;
        t->duration = waitingTime;
        t->Toggle();
    }
    if (!settingButton) return;
    // An earlier wait still running would give touches back in the middle of the new slide.
    if (wait_.valid()) stopTask(wait_);
    wait_ = startTask(blockSettings(waitingTime));
}

eng::Task TopButtonState::blockSettings(float secs) {
    settingButton->setTouchArea(false);
    co_await eng::seconds(secs);
    settingButton->setTouchArea(true);
}
