#pragma once
// The tool protocol. Every tool listens to the canvas's one input-event source; the manager
// switches tools on and off through these calls.
#include <string>

#include "platform/node.h"

namespace eng {
class EventListener;
class Sprite;
}  // namespace eng

class Tools : public eng::Component {
public:
    // The canvas's input-event source.
    eng::EventListener* listener = nullptr;

    // With true: withdraw the handlers, register them again (never twice), set the permission
    // flag and prepare. With false: nothing.
    virtual void EnableTool(bool /*isEnabled*/) {}
    // Withdraws the tool's handlers from the input-event source.
    virtual void DisableTool() {}
    // Clears the permission flag and hides the tool's panels; most tools keep their handlers.
    virtual void DisableForOtherTools(const std::string& /*toolName*/) {}
    // The manager's view reset reaches the zoom tool (a zoom step of 0) and the edit mode.
    virtual void resetView() {}
};

// One entry of the tool list.
struct ToolsInfo {
    std::string toolName;
    eng::Sprite* toolSprite = nullptr;
    Tools* toolScript = nullptr;
    bool isEnabled = false;
};
