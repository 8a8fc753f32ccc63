#pragma once
// What an editor shows of a cloud save: the loading pop-up, the failure pop-up with its text, and
// the template-limit pop-up with the refused livery's preview. It ties the screen's SaveHandler to
// these panels and unties it when the editor goes.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/node.h"

class SaveHandler;
namespace eng {
class Tweener;
class TextureView;
class Label;
}  // namespace eng

class CloudSavePanels : public eng::Component {
public:
    SaveHandler* store = nullptr;
    eng::Tweener* loading = nullptr;
    eng::Tweener* failed = nullptr;
    eng::Label* failedText = nullptr;
    eng::Tweener* maxTemplateReachedAlpha = nullptr;
    eng::TextureView* maxTemplateReachedPreview = nullptr;
    // The pop-ups a user dismisses (the outcome and the limit), back to front, each with what its
    // close button does: the editor's Escape closes the top one the same way.
    std::vector<std::pair<eng::Node*, std::function<void()>>> dismissals;

    void onDestroy() override;

private:
    friend CloudSavePanels* addCloudSavePanels(eng::Node* editorRoot, SaveHandler* store);
    std::weak_ptr<void> storeLife_;
};

// Builds the panels on the editor's root node and links them to `store` (once per editor).
CloudSavePanels* addCloudSavePanels(eng::Node* editorRoot, SaveHandler* store);
