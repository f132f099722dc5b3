// The program's one application object: the shell plus the world, the arc ball and the saver's
// run mode and registry choices. `CurrentApp` points at it.
#pragma once

#include "ArcBall.h"
#include "C3World.h"
#include "C8AppShell.h"

class CParameter : public C8AppShell {
public:
    CParameter();
    ~CParameter() override = default;

    ArcBall arcBall;
    C3World* world = nullptr;
    int32_t advancedMode = 0;
    int32_t registryAdapter = -1;
    int32_t registryDevice = -1;
    int32_t registryDisplayMode = -1;
    int32_t registryMultiSample = -1;
    int32_t cursorX = 0, cursorY = 0;
    int32_t RunMode = 2;
    int32_t menuOpen = 0;
    C3Object* menu = nullptr;
    int32_t DebugLogLevel = 0;
};

extern CParameter* CurrentApp;

// The direction in which the sunlight travels, from the sun height and direction settings.
D3DXVECTOR3* GetSunDirection(D3DXVECTOR3* out);
// True when the device runs pixel shaders of version 1.0 or higher.
bool SupportsPixelShader10();
// The display-information level of the saver's settings (2 shows the information lines).
int GetDisplayInfoLevel();
