// The editor's components, the canvas with the livery view, the on-canvas cursor and the wiring
// of the painter.
#include <climits>
#include <random>

#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "catalogue/AircraftToEdit.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/image_codec.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "screens/LiveryStoreLink.h"
#include "screens/editor_build.h"
#include "storage/SaveHandler.h"
#include "tools/BrushSize.h"
#include "tools/DappleTool.h"
#include "tools/Painter.h"
#include "tools/PanelManager.h"
#include "tools/ToolManager.h"
#include "tools/TopButtonState.h"

using namespace editorui;

void EditorBuild::components() {
    // The main screen hands the chosen aircraft over; alone, the editor opens the first built-in one.
    AircraftToEdit* handedOver = AircraftToEdit::instance && AircraftToEdit::instance->GetAircraftImage()
                                     ? AircraftToEdit::instance
                                     : nullptr;
    auto* aircraft = handedOver ? handedOver : editorNode->addComponent<AircraftToEdit>();
    auto* lm = editorNode->addComponent<NewLayerManager>();
    auto* undo = editorNode->addComponent<UndoBehavior>();
    auto* tm = editorNode->addComponent<ToolManager>();
    auto* painter = editorNode->addComponent<Painter>();
    auto* bs = editorNode->addComponent<BrushSize>();
    auto* panels = editorNode->addComponent<PanelManager>();
    auto* topButtons = editorNode->addComponent<TopButtonState>();
    screen->aircraft = aircraft;
    screen->layerManager = lm;
    screen->undo = undo;
    screen->toolManager = tm;
    screen->painter = painter;
    screen->brushSize = bs;
    screen->panelManager = panels;
    screen->topButtons = topButtons;
    lm->undo = undo;
    lm->newLayerId = [] {
        static std::mt19937 rng{std::random_device{}()};
        std::uniform_int_distribution<long long> dist(INT_MIN, static_cast<long long>(INT_MAX) - 1);
        return DappleTool::MD5Hash(std::to_string(DappleTool::TimeStamp()) + std::to_string(dist(rng)));
    };
    lm->onContentChanged.add([] { SaveHandler::needNewPreview = true; });
    // The store belongs to the screen, not to the editor; loading a livery refills the layer
    // stack through the link.
    SaveHandler* store = screenSaveHandler(rootNode);
    editorNode->addComponent<LiveryStoreLink>()->connect(store, lm);
    tm->painter = painter;
    tm->bs = bs;
    bs->toolManager = tm;
    bs->root = screen->root;

    assetRoot = eng::AtlasLibrary::ensure(rt).assetRoot();
    if (handedOver) return;
    if (auto st = aircraft->loadFirstBuiltIn(assetRoot); !st)
        eng::Debug::LogError("the built-in aircraft cannot be opened: " + st.error());
}

void EditorBuild::canvas() {
    auto* tm = screen->toolManager;
    auto* aircraft = screen->aircraft;
    eng::Node* canvasLayerRoot = rootNode->addChild("Canvas");
    canvasLayerRoot->addComponent<eng::Panel>()->depth = kCanvasDepth;
    // The panels are the frame around the light canvas area: they need no fills of their own (the
    // backdrop is their colour), and the area is one plain quad, which keeps software frames cheap.
    auto& drawer = eng::SceneDrawer::ensure(rt);
    screen->savedBackground_ = drawer.background;
    drawer.background = theme::kPanel;
    auto* area = fillRect(canvasLayerRoot, "CanvasArea", {900, 600}, {}, kCanvas, -10);
    area->node()->addComponent<eng::BoxCollider>();
    screen->canvasArea = area->node();
    screen->canvasInput = area->node()->addComponent<eng::EventListener>();

    plane = canvasLayerRoot->addChild("planeSprite");
    auto* view = plane->addComponent<eng::LiveryView>();
    view->material = std::make_shared<eng::Material>();
    view->material->shader = "normal";
    screen->planeSprite = plane;
    // The template follows the aircraft: opening another one rebinds the view and every layer.
    EditorScreen* s = screen;
    aircraft->onAircraftChanged.add(screen, "editor.aircraft", [s] { s->bindAircraft(); });
    tm->planeTransform = plane;
    tm->createParent();
    screen->planeParent_ = tm->parentTransform;
    tm->parentTransform->setParent(canvasLayerRoot, false);  // drawn with the canvas, under the panels
    tm->parentTransform->addComponent<eng::Panel>();         // clips a zoomed view to the canvas area
}

void EditorBuild::cursor() {
    eng::Node* cursorRoot = rootNode->addChild("BrushCursor");
    cursorRoot->addComponent<eng::Panel>()->depth = kCursorDepth;
    eng::Node* ring = cursorRoot->addChild("cursorWeb");
    auto* ringView = ring->addComponent<eng::TextureView>();
    ringView->texture = ringTexture(128);
    ringView->size = {35, 35};
    screen->brushSize->cursorWeb = ringView;
    screen->cursorRing_ = ring;
    screen->toolManager->brushCursor = cursorRoot;
    screen->painter->brushCursor = cursorRoot;
    cursorRoot->setActive(false);
}

void EditorBuild::wireTools() {
    auto* painter = screen->painter;
    auto* lm = screen->layerManager;
    painter->listener = screen->canvasInput;
    painter->reference = plane;
    painter->layerManager = lm;
    painter->panelManager = screen->panelManager;
    painter->undo = screen->undo;
    painter->bs = screen->brushSize;
    if (auto tip = eng::loadImageFile(assetRoot / "brush" / "tip.png")) {
        painter->brushType = *tip;
    } else {
        eng::Debug::LogWarning("brush tip missing, using a drawn one: " + tip.error());
        painter->brushType = softTip();
    }
    lm->planeSprite = plane;
    screen->bindAircraft();
}
