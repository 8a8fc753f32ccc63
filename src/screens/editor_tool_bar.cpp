// The tool bar on the left: one button per painting tool, its name sliding out beside it.
#include "canvas/NewLayerManager.h"
#include "screens/editor_build.h"
#include "tools/ToolManager.h"
#include "tools/ToolsUI.h"

using namespace editorui;

void EditorBuild::toolBar() {
    auto* tm = screen->toolManager;
    auto* lm = screen->layerManager;
    eng::Node* left = rootNode->addChild("LeftPanel");
    left->addComponent<eng::Panel>()->depth = kPanelDepth;
    screen->leftPanel_ = left;
    const char* toolIcons[] = {"brush", "eraser", "sticker", "bucket", "line", "edit"};
    const char* toolTerms[] = {"Editor/Tool/Brush", "Editor/Tool/Eraser", "Editor/Tool/Sticker",
                               "Editor/Tool/Fill",  "Editor/Tool/Line",   "Editor/Tool/Edit"};
    for (int i = 0; i < 6; ++i) {
        const std::string name = ToolManager::toolBarNames[static_cast<size_t>(i)];
        eng::Node* holder = left->addChild(name + "Slot");
        holder->localPosition = {0, 250.f - 100.f * i, 0};
        holder->addComponent<eng::TweenPosition>()->from = holder->localPosition;
        holder->getComponent<eng::TweenPosition>()->to = holder->localPosition;
        // The tool's name slides out beside the pressed button from under its right edge; the clip
        // hides it while it is in (the screen's layout places it from its measured width).
        eng::Node* nameClip = holder->addChild("NameClip");
        nameClip->addComponent<eng::Panel>()->clipRect = eng::Rect{48, -48, 4000, 96};
        auto* nameLabel = label(nameClip, "Name", toolTerms[i], 16, {0, 0, 0}, 0, eng::TextAlign::Left);
        // A dark plate under the name keeps it legible over any livery.
        sprite(nameLabel->node(), "Plate", "panel", {1, 30}, {}, -1, theme::kPanel, true);
        auto* nameSlide = nameLabel->node()->addComponent<eng::TweenPosition>();
        nameSlide->from = {-20, 0, 0};
        nameSlide->to = {62, 0, 0};
        nameSlide->duration = 0.25f;
        nameLabel->node()->localPosition = nameSlide->from;
        eng::Sprite* icon = nullptr;
        auto* b = button(holder, name, {}, {95, 95}, toolIcons[i], [tm, name] { tm->selectNewTool(name); }, 2, &icon);
        auto* slide = b->node()->addComponent<eng::TweenPosition>();
        slide->from = {0, 0, 0};
        slide->to = {6, 0, 0};
        slide->duration = 0.2f;
        auto* ui = b->node()->addComponent<ToolsUI>();
        ui->button = b;
        ui->toolSprite = icon;
        ui->toolNameLabel = nameSlide;
        ui->buttonTween = slide;
        tm->newButtons[static_cast<size_t>(i)] = ui;
        screen->tooltips_[b->node()] = toolTerms[i];
        if (name == "Brush") lm->brushColor = icon;
        if (name == "Fill") lm->fillColor = icon;
    }
}
