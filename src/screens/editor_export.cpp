// The editor's capture: previews of saves and the final picture come from the aircraft view.
#include "platform/livery_view.h"
#include "screens/editor_build.h"
#include "storage/ExportImage.h"

void EditorBuild::exportImage() {
    auto* ex = editorNode->addComponent<ExportImage>();
    ex->RootUI = screen->root;
    ex->AircraftHierarchyToCopy = plane ? plane->getComponent<eng::LiveryView>() : nullptr;
    screen->exportImage = ex;
}
