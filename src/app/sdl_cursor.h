#pragma once
// The system cursors of SDL behind the platform's cursor interface.
#include <array>

#include "platform/cursor.h"

struct SDL_Cursor;

namespace dapple {

class SdlCursor : public eng::CursorControl {
public:
    SdlCursor();
    ~SdlCursor() override;
    SdlCursor(const SdlCursor&) = delete;
    SdlCursor& operator=(const SdlCursor&) = delete;
    void setShape(eng::CursorShape shape) override;

private:
    std::array<SDL_Cursor*, 3> cursors_{};  // arrow, hand, crosshair
    eng::CursorShape current_ = eng::CursorShape::Arrow;
};

}  // namespace dapple
