// The program's one application object: the shell plus the world, the arc ball and the saver's
// run mode and registry choices. `CurrentApp` points at it.
//
// Owns the world from construction until the first FinalCleanup, which destroys it; the
// destructor is the shell's and never touches the world.
#pragma once

#include "ArcBall.h"
#include "C3World.h"
#include "C8AppShell.h"

class C8MenuUI;

class CParameter : public C8AppShell {
public:
    CParameter();
    ~CParameter() override = default;

    HRESULT InitDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT FrameMove() override;
    HRESULT Render() override;
    HRESULT InvalidateDeviceObjects() override;
    HRESULT DeleteDeviceObjects() override;
    HRESULT FinalCleanup() override;

    // The saver's quit rules and keyboard commands, before the arc ball and the shell's handler.
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The scene clock's rate stays within these bounds, so that it stays finite.
    static constexpr float kMinSceneRate = 1.0f / 1024.0f;
    static constexpr float kMaxSceneRate = 1024.0f;

    // The window of another running instance with this class name and title, or null.
    HWND FindRunningInstance();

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
    C8MenuUI* menu = nullptr;
    int32_t DebugLogLevel = 0;

    // Process-wide counts of each device-object step, for their trace lines.
    static int32_t initCount, restoreCount, invalidateCount, deleteCount;

    // Saver side: the device choice and log level from the registry (returns 0).
    int LoadFromReg();
    // Stores the full-screen adapter, device and mode of chosen as indices into the enumeration.
    void SaveToReg(const DeviceSettings* chosen);
    // The configure run's set-up: Direct3D, the enumeration and the start settings, no window.
    HRESULT CreateForConfigure();
    // The stored device choice when it is valid, else the best HAL combination in the desktop
    // format; the mode prefers 800x600 at 60 Hz, then the desktop's.
    bool FindBestFullMode(bool requireHAL, bool requireREF) override;
    // Creates the scene's objects and adds them to the world, before any device exists.
    HRESULT OneTimeSceneInit() override;
    // The 35 information lines and the menu's colour swatch.
    // The surfer of the given number and what the scene adds with it.
    void AddSurfer(int32_t surferNumber);
    void CreateTextLines();
    // The referee, the frame-rate line and the slow-motion object, near the list's end.
    void CreateSceneControllers();
    // The noise and animation volumes, the last objects of the assembly.
    void AddVolumeTextures();
    // The device test offered to the enumeration: shader versions with hardware vertex
    // processing, and blending on the back-buffer format.
    HRESULT CheckDeviceCaps(D3DCAPS9* caps, uint32_t behaviorFlags, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat) override;

private:
    // The arc ball, then the shell's handler; the shell's result.
    LRESULT PassOn(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Posts WM_CLOSE; 0.
    LRESULT PostClose(HWND hwnd);
    // Logs the quit and closes the screen-saver run; 0 in every run (the message is consumed).
    LRESULT QuitStep(HWND hwnd);
    LRESULT HandleCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
    // Multiplies the scene clock's rate, kept within its bounds.
    void ScaleSceneRate(float factor);
};

extern CParameter* CurrentApp;

// The saver's answers to the engine, defined with the saver.
// The direction in which the sunlight travels, from the sun height and direction settings.
D3DXVECTOR3* GetSunDirection(D3DXVECTOR3* out);
// 0 when the created device has pixel shaders 2.0, else 0x82000010.
HRESULT CheckPixelShader20();
// Whether the created device's caps report pixel shader version 1.0 or 2.0 at least.
bool SupportsPixelShader10();
bool SupportsPixelShader20();
// The render and sampler states every restore sets after the device's reset defaults.
void SetDefaultDeviceStates();
// The window title and class name, each into a buffer of 256 characters.
void GetWindowNames(char* title, char* className);
// The display-information level of the saver's settings (2 shows the information lines).
int GetDisplayInfoLevel();
