#pragma once
// Sign-out and reload buttons.
#include "platform/node.h"

class Reload : public eng::Component {
public:
    // Removes the stored session, leaves the sign-out marker "disconnected" and shows screen 0.
    void disconnectFnc();
    void reloadScene();   // screen 0
    void quitFnc();       // screen 0
    void reloadScene2();  // screen 1
};
