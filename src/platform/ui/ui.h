#pragma once
// The UI toolkit in one include.
#include "button.h"
#include "camera.h"
#include "label.h"
#include "root.h"
#include "scene_drawer.h"
#include "slider.h"
#include "sprite.h"
#include "tween.h"
#include "widget.h"

namespace eng {

class Runtime;

// Makes sure the UI services exist: FontLibrary, AtlasLibrary, SceneDrawer, UICamera, TweenRunner.
// UIRoot does it when added.
void installUi(Runtime& rt);

}  // namespace eng
