/*
 * Sets up the UI services one by one, each through its own ensure call.
 */
#include "ui.h"

#include "platform/runtime.h"
#include "platform/text.h"

namespace eng {

void installUi(Runtime& rt) {
    FontLibrary::ensure(rt);
    AtlasLibrary::ensure(rt);
    SceneDrawer::ensure(rt);
    UICamera::ensure(rt);
    TweenRunner::ensure(rt);
}

}  // namespace eng
