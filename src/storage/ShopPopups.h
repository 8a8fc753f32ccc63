#pragma once
// The two pop-ups that follow a submission to the game's shop: the upload limit and the jump into
// the game's livery shop.
#include <functional>
#include <optional>
#include <string>

#include "platform/node.h"
#include "platform/task.h"

namespace eng {
class Label;
class TextureView;
}  // namespace eng
class SaveHandler;

class UploadLimitReached : public eng::Component {
public:
    eng::Label* text = nullptr;
    // The painter data's skinCountMax; none while that record is not loaded.
    std::function<std::optional<int>()> skinCountMax;

    void start() override;
    void refreshText();

private:
    eng::Task setTextLater();
};

class GoToCorvane : public eng::Component {
public:
    SaveHandler* saveHandler = nullptr;
    eng::TextureView* preview = nullptr;
    std::string liveryName;
    eng::Label* text = nullptr;

    // The last preview, the name the livery was submitted under (as typed; the name sent when
    // none was typed), and the label that names it.
    void setPreviewAndName();
};
