#pragma once
// SDL's clipboard behind the platform's clipboard interface.
#include "platform/clipboard.h"

namespace dapple {

class SdlClipboard : public eng::Clipboard {
public:
    std::string text() override;
    void setText(const std::string& text) override;
};

}  // namespace dapple
