// The application shell: the Direct3D object and device, the window, the device enumeration,
// the frame loop and the device life cycle. The application class derives from it and fills the
// virtual steps.
//
// Create makes Direct3D, the enumeration, the window, the start settings and the device; Run
// makes a frame whenever no message waits; WM_CLOSE releases everything. Device objects follow
// init/restore after a start, invalidate/restore around every reset, invalidate/delete at a
// release; objectsInitialized and objectsRestored keep each step to once per pairing.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "DeviceEnumeration.h"
#include "DeviceSettings.h"

// The shell's own window commands (WM_COMMAND identifiers of the accelerator table).
enum class ShellCommand : WORD {
    ChangeDevice = 40002,
    ToggleFullScreen = 40003,
    ToggleFrameMoving = 40004,
    SingleStep = 40005,
    Exit = 40006,
};

// The application's own result codes; ShowErrorMessage has a text for each it knows.
namespace apperr {
inline constexpr HRESULT kNoDirect3D = static_cast<HRESULT>(0x82000001);
inline constexpr HRESULT kNoCompatibleDevices = static_cast<HRESULT>(0x82000003);
inline constexpr HRESULT kNoWindowableDevices = static_cast<HRESULT>(0x82000004);
inline constexpr HRESULT kNoHardwareDevice = static_cast<HRESULT>(0x82000005);
inline constexpr HRESULT kHardwareNotCompatible = static_cast<HRESULT>(0x82000006);
inline constexpr HRESULT kNoWindowedHardware = static_cast<HRESULT>(0x82000007);
inline constexpr HRESULT kNoDesktopHardware = static_cast<HRESULT>(0x82000008);
inline constexpr HRESULT kNoHardwareThisMode = static_cast<HRESULT>(0x82000009);
inline constexpr HRESULT kNonZeroRefCount = static_cast<HRESULT>(0x8200000A);
inline constexpr HRESULT kMediaNotFound = static_cast<HRESULT>(0x8200000B);
inline constexpr HRESULT kResetFailed = static_cast<HRESULT>(0x8200000C);
inline constexpr HRESULT kNullReferenceDevice = static_cast<HRESULT>(0x8200000D);
inline constexpr HRESULT kNoPixelShader20 = static_cast<HRESULT>(0x82000010);
}  // namespace apperr

// How ShowErrorMessage reports: a must-exit box ends the program; the others are warnings.
enum class ErrorKind : int32_t {
    Warning = 0,
    MustExit = 1,
    SwitchedToReference = 2,
};

class C8AppShell {
public:
    C8AppShell();
    virtual ~C8AppShell();
    C8AppShell(const C8AppShell&) = delete;
    C8AppShell& operator=(const C8AppShell&) = delete;

    virtual bool FindBestWindowMode(bool requireHAL, bool requireREF);
    virtual bool FindBestFullMode(bool requireHAL, bool requireREF);
    virtual int32_t ApplyWindowStyle();
    virtual void UpdateFrameStats();
    virtual HRESULT CheckDeviceCaps(D3DCAPS9* caps, uint32_t behaviorFlags, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat);
    virtual HRESULT OneTimeSceneInit() { return S_OK; }
    virtual HRESULT InitDeviceObjects() { return S_OK; }
    virtual HRESULT RestoreDeviceObjects() { return S_OK; }
    virtual HRESULT FrameMove() { return S_OK; }
    virtual HRESULT Render() { return S_OK; }
    virtual HRESULT InvalidateDeviceObjects() { return S_OK; }
    virtual HRESULT DeleteDeviceObjects() { return S_OK; }
    virtual HRESULT FinalCleanup() { return S_OK; }
    // Every failure is shown as must-exit and returned; the window is then already closed.
    virtual HRESULT Create(HINSTANCE instance);
    // The message loop; returns the quit message's wParam.
    virtual int32_t Run();
    virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Calls nest: frames are made only while the pause count is 0.
    virtual void Pause(bool pause);

    // One turn of the loop's frame: a lost device is tested and reset, then move, draw, present.
    [[nodiscard]] HRESULT RenderFrame();

    // The device life cycle.
    [[nodiscard]] HRESULT ChooseStartSettings();
    void FillPresentParameters();
    [[nodiscard]] HRESULT StartDevice();
    [[nodiscard]] HRESULT ResetDevice();
    HRESULT CheckSizeChange();
    HRESULT SwitchWindowMode();
    HRESULT ChooseNewDevice();
    void ReleaseDevice();
    // Shows the text of code (nothing once a must-exit box has been shown) and returns code.
    HRESULT ShowErrorMessage(HRESULT code, ErrorKind kind);

    DeviceEnumeration enumeration;
    DeviceSettings settings{};
    bool windowed = true;
    bool active = false;
    bool deviceLost = false;
    bool minimized = false;
    bool maximized = false;
    bool ignoreSizeChange = false;
    bool objectsInitialized = false;
    bool objectsRestored = false;
    bool frameMoving = true;
    bool singleStep = false;
    IDirect3DDevice9* device = nullptr;  // owned
    IDirect3D9* direct3D = nullptr;      // owned
    D3DCAPS9 caps{};
    float elapsedTime = 0;
    // Back buffer 0 after creation and every reset: its size is the render size objects read.
    D3DSURFACE_DESC backBufferDesc{};
    HWND window = nullptr;
    bool startFullScreen = false;
    D3DPRESENT_PARAMETERS presentParameters{};
    uint32_t behaviorFlags = 0;
    uint32_t windowStyle = 0;
    RECT windowBounds{};
    RECT clientRect{};
    float appTime = 0;
    float framesPerSecond = 0;
    char title[256] = "V8Arizod KZ1";
    int32_t width = 800;
    int32_t height = 600;
    char className[256] = "V8Arizod_KZ1_CLASS";

    // Process-wide: the pause count, and whether a must-exit box has been shown.
    static int32_t pauseCount;
    static bool mustExitShown;

private:
    void MoveOneFrameWhileStopped();
    void ClipCursorToWindow();
    void ReturnToWindow();
    void PlaceWindow();
    void ReadWindowRects();
    HRESULT FailCreate(HRESULT code);
};

// The one shell object of the process; the window procedure and the enumeration's callback
// reach it through this.
extern C8AppShell* CurrentShell;

LRESULT CALLBACK ShellWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool AcceptDeviceCallback(D3DCAPS9* caps, VertexProcessingType vertexProcessing, D3DFORMAT adapterFormat,
                          D3DFORMAT backBufferFormat);
// The D3DCREATE flags of a vertex-processing kind; 0 for an unknown kind.
uint32_t BehaviorFlagsOf(VertexProcessingType vertexProcessing);

// Writes the registry value SurferCount = 1 after a device failure; defined by the saver's
// settings store.
int32_t SaveEmergencySettings();
