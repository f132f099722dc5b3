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

    // Saver side: the device choice and log level from the registry (returns 0).
    int LoadFromReg();
    // Creates the scene's objects and adds them to the world, before any device exists.
    int OneTimeSceneInit();
    // The device test offered to the enumeration: shader versions with hardware vertex
    // processing, and blending on the back-buffer format.
    HRESULT CheckDeviceCaps(D3DCAPS9* caps, DWORD behavior, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat);
    // The states every restore leaves on the device; the fog colour is the horizon colour.
    void SetDefaultDeviceStates();
};

extern CParameter* CurrentApp;

// The direction in which the sunlight travels, from the sun height and direction settings.
D3DXVECTOR3* GetSunDirection(D3DXVECTOR3* out);
