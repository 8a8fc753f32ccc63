#pragma once
// Decides which tool receives the canvas's touches: the tool bar and tool list switches, the
// input pause after a switch, the view reset and the canvas view's parent.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/node.h"
#include "platform/task.h"
#include "tools/Tools.h"

namespace eng {
class Button;
class Label;
class Tweener;
}  // namespace eng
class Painter;
class BrushSize;
class ToolsUI;

// What the pointer looks like over the canvas while a tool is on.
enum class ToolCursor { Brush, Hand, Arrow };
// When a tool bar switch hides the brush cursor: never, before or after the tools' calls.
enum class CursorHide { Keep, Before, After };

// One row of the tool table: everything a switch needs to know about a tool.
struct ToolEntry {
    const char* name;
    int barButton;      // index in the tool bar (newButtons), -1 for the tool list's view tools
    const char* key;    // its shortcut key, without modifiers
    ToolCursor cursor;
    CursorHide hide;
    const char* term;   // its name as the user reads it
};

class ToolManager : public eng::Component {
public:
    // Brush, Eraser, Sticker, Fill, Line, Edit (the tool bar, in button order), then Move,
    // Rotate, Zoom (the tool list).
    static const std::vector<ToolEntry>& tools();
    static const ToolEntry* toolEntry(const std::string& name);

    std::vector<ToolsInfo> toolInfoList;
    std::optional<std::string> currentTool;  // none before the first selection

    Painter* painter = nullptr;
    // Tools that later parts build; null ones are hooks that do nothing.
    Tools* filler = nullptr;
    Tools* drawLine = nullptr;
    Tools* stickerPaint = nullptr;
    Tools* editBehavior = nullptr;
    Tools* move = nullptr;
    Tools* zoom = nullptr;
    Tools* rotate = nullptr;
    BrushSize* bs = nullptr;

    std::array<ToolsUI*, 6> newButtons{};  // Brush, Eraser, Sticker, Fill, Line, Edit
    std::vector<eng::Button*> toolButtonList;
    eng::Node* brushCursor = nullptr;
    eng::Node* resetPanel = nullptr;
    eng::Node* blockUI = nullptr;
    eng::Tweener* leftPanel = nullptr;
    eng::Tweener* rightPanel = nullptr;
    eng::Tweener* leftInsidePanel = nullptr;
    eng::Tweener* rightInsidePanel = nullptr;
    eng::Tweener* quitTween = nullptr;
    eng::Tweener* importTween = nullptr;
    eng::Tweener* saveTween = nullptr;
    eng::Node* planeTransform = nullptr;
    eng::Node* toolSelector = nullptr;
    eng::Label* toolText = nullptr;
    eng::Node* parentTransform = nullptr;
    eng::Vec3 startPlanePos{};
    eng::Vec3 startPlaneScale{1, 1, 1};
    eng::Vec3 startPlaneRotation{};

    static constexpr std::array<const char*, 6> toolBarNames = {"Brush", "Eraser", "Sticker", "Fill", "Line", "Edit"};

    void start() override;
    void onDestroy() override;

    void selectNewTool(const std::string& name);
    void setStartTool(const std::string& name);
    void newSelectTool(const std::string& toolName, eng::Button* button, eng::Vec3 localPos);
    void deselectNewTool();
    void deselectTool();
    void reset();
    void createParent();
    void setParent();

    eng::Task waitForAnimation();
    void logReady() const;
    eng::Task waitForTool(std::string name);
    const std::string& current() const;

private:
    void showToolName(const std::string& toolName);
    std::string namedTool_;
    int languageListener_ = -1;
    void switchOffByName(const std::string& name);
    void releaseViewTools();
    void parkToolSelector();
    void barToolsOff(const std::string& chosen);
    void switchOnByName(const std::string& name, Tools* fallback);
    Tools* toolFor(const std::string& name) const;
    void recordButtonColours();
    std::vector<std::pair<eng::Button*, eng::Colour>> startColours_;
};
