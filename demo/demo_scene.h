// The demo's test scene: a camera and a spinning colour quad drawn through the world's passes.
#pragma once

#include "C3World.h"

// Adds the scene's objects to the world (the world owns them) and builds the saver's settings,
// which give the sky colour; FreeSettingsTree ends them.
void BuildTestScene(C3World* world);
