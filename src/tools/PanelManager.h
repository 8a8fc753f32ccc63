#pragma once
// Screen-shell state the tools read: a pop-up that forbids painting clears popUpCanPaint.
#include "platform/node.h"

class PanelManager : public eng::Component {
public:
    bool popUpCanPaint = true;
};
