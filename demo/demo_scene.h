// The demo's test scene: a camera, a spinning colour quad and text lines drawn through the world's
// passes.
#pragma once

#include "C3World.h"

// Adds the scene's objects to the world (the world owns them) and builds the saver's settings,
// which give the sky colour; FreeSettingsTree ends them.
void BuildTestScene(C3World* world);
