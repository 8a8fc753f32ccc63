// The tool bar on the left: one button per painting tool, its name sliding out beside it.
#include "canvas/NewLayerManager.h"
#include "screens/editor_build.h"
#include "tools/ToolManager.h"
#include "tools/ToolsUI.h"

using namespace editorui;

namespace {
constexpr float kSide = 95, kPressedSide = 105;
constexpr float kPressedRight = kPressedSide - kSide / 2;  // the pressed tile's right edge
}  // namespace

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
        // Out, its plate starts a little right of the pressed button's edge (kPressedRight).
        nameSlide->to = {kPressedRight + 14, 0, 0};
        nameSlide->duration = 0.25f;
        nameLabel->node()->localPosition = nameSlide->from;
        eng::Sprite* icon = nullptr;
        auto* b = button(holder, name, {}, {kSide, kSide}, toolIcons[i], [tm, name] { tm->selectNewTool(name); }, 2, &icon);
        // Chosen, the tile is the accent with a light outline and keeps its white icon, whatever
        // the colour being painted with.
        b->pressedColor = theme::kAccent;
        b->pressedSprite = "bt_blc";
        eng::Node* outline = sprite(b->node(), "Outline", "frame", {kPressedSide, kPressedSide}, {}, 4,
                                    theme::kAccentOutline, true)->node();
        outline->setActive(false);
        // It grows to the right only: its left edge stays in line with the other tiles.
        auto* slide = b->node()->addComponent<eng::TweenPosition>();
        slide->from = {0, 0, 0};
        slide->to = {(kPressedSide - kSide) / 2, 0, 0};
        slide->duration = 0.2f;
        auto* ui = b->node()->addComponent<ToolsUI>();
        ui->button = b;
        ui->toolSprite = icon;
        ui->toolNameLabel = nameSlide;
        ui->buttonTween = slide;
        ui->outline = outline;
        tm->newButtons[static_cast<size_t>(i)] = ui;
        screen->tooltips_[b->node()] = toolTerms[i];
        // Brush and Fill show the current colour in a chip in their corner, clear of the icon.
        if (name == "Brush" || name == "Fill") {
            const eng::Vec3 corner{kSide / 2 - 14, -kSide / 2 + 14, 0};
            sprite(b->node(), "ColourRing", "circle", {22, 22}, corner, 4, theme::kAccentOutline);
            eng::Sprite* chip = sprite(b->node(), "Colour", "circle", {16, 16}, corner, 5, lm->selectedColor);
            (name == "Brush" ? lm->brushColor : lm->fillColor) = chip;
        }
    }
}
