#pragma once
// The pointer's look as the window shows it. The SDL back end implements it; without a window
// (headless, tests) nothing is installed and callers skip it.
namespace eng {

enum class CursorShape { Arrow, Hand, Crosshair, Hidden };

class CursorControl {
public:
    virtual ~CursorControl() = default;
    virtual void setShape(CursorShape shape) = 0;
};

}  // namespace eng
