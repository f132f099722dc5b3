// The shell's device life cycle: start settings, creation, reset after a loss or a resize, the
// switch between window and full screen, a new device from the settings dialog, the release.
#include "C8AppShell.h"

#include "DeviceSettingsDialog.h"
#include "ShellTimer.h"

namespace {

// Chooses the start settings and takes the device through creation, reset, replacement and
// release. The enumerated combinations are narrowed to one choice for the window and one for full
// screen; settings.Current() picks between them, and FillPresentParameters turns the pick into the
// structure that CreateDevice and Reset read. The application's objects are invalidated before a
// reset or release and restored after a reset or start, with two flags recording how far they got.
// Resizes and losses reset the existing device, while a device picked in the dialog is always
// created anew.
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE | WS_SYSMENU;  // 0x90080000

LONG RectWidth(const RECT& r) { return r.right - r.left; }
LONG RectHeight(const RECT& r) { return r.bottom - r.top; }

// A failed reset or switch keeps only the out-of-video-memory code; anything else is a reset failure.
HRESULT AsResetFailure(HRESULT code) { return code == D3DERR_OUTOFVIDEOMEMORY ? code : apperr::kResetFailed; }

// Fills a use's formats with the first of each of the combination's lists.
void TakeFirstFormats(DeviceChoice& choice, bool usesDepthBuffer) {
    // Index 0 exists in each list read here, because the enumeration keeps only combinations whose
    // needed lists have entries. The enumeration's order is therefore the preference: no
    // multisampling where that is accepted, and pure hardware before hardware, mixed and software
    // vertex processing.
    DeviceCombo* combo = choice.deviceCombo;
    if (usesDepthBuffer) choice.depthStencilFormat = *ListItem<D3DFORMAT>(combo->depthStencilFormats, 0);
    choice.multisampleType = *ListItem<D3DMULTISAMPLE_TYPE>(combo->multiSampleTypes, 0);
    choice.multisampleQuality = 0;
    choice.vertexProcessingType = *ListItem<VertexProcessingType>(combo->vertexProcessingTypes, 0);
    choice.presentInterval = *ListItem<uint32_t>(combo->presentIntervals, 0);
}

// The pointers lead into the enumeration, which owns the objects. A null combo means that the walk
// found nothing.
struct BestCombo {
    AdapterInfo* adapter = nullptr;
    DeviceInfo* device = nullptr;
    DeviceCombo* combo = nullptr;
};

// Walks every combination of the wanted use whose adapter format is the desktop's: a HAL device
// replaces a non-HAL one, and a HAL combination that renders in the desktop format ends the walk.
BestCombo FindBestCombo(const DeviceEnumeration& enumeration, bool forWindow, bool requireHAL, bool requireREF,
                        D3DFORMAT desktopFormat) {
    BestCombo best;
    for (uint32_t a = 0; a < enumeration.adapterInfos.count; ++a) {
        AdapterInfo* adapter = ListItem<AdapterInfo>(enumeration.adapterInfos, a);
        for (uint32_t d = 0; d < adapter->deviceInfos.count; ++d) {
            DeviceInfo* device = ListItem<DeviceInfo>(adapter->deviceInfos, d);
            // Asking for HAL and reference together matches no device; with both false, all device
            // types take part.
            if (requireHAL && device->deviceType != D3DDEVTYPE_HAL) continue;
            if (requireREF && device->deviceType != D3DDEVTYPE_REF) continue;
            for (uint32_t c = 0; c < device->deviceCombos.count; ++c) {
                DeviceCombo* combo = ListItem<DeviceCombo>(device->deviceCombos, c);
                if (combo->isWindowed != forWindow || combo->adapterFormat != desktopFormat) continue;
                const bool hal = device->deviceType == D3DDEVTYPE_HAL;
                const bool native = hal && combo->backBufferFormat == combo->adapterFormat;
                // On an X8R8G8B8 desktop a HAL combination with an A8R8G8B8 back buffer may be met
                // first and kept; the X8R8G8B8 one that follows is native, replaces it and ends
                // the walk. best.device is read only once a combination is held.
                if (!best.combo || (best.device->deviceType != D3DDEVTYPE_HAL && hal) || native)
                    best = {adapter, device, combo};
                if (native) return best;
            }
        }
    }
    return best;
}

}  // namespace

HRESULT C8AppShell::ChooseStartSettings() {
    // Each successful search sets isWindowed to its own use, so the window search runs last and a
    // window is the default. Both searches run even when one would do, which leaves a choice ready
    // for a later switch.
    const bool full = FindBestFullMode(false, false);
    const bool win = FindBestWindowMode(false, false);
    if (startFullScreen && full) settings.isWindowed = false;
    if (!win) {
        if (!full) return apperr::kNoCompatibleDevices;
        settings.isWindowed = false;
    }
    return S_OK;
}

bool C8AppShell::FindBestWindowMode(bool requireHAL, bool requireREF) {
    D3DDISPLAYMODE desktop{};
    direct3D->GetAdapterDisplayMode(0, &desktop);
    const BestCombo best = FindBestCombo(enumeration, true, requireHAL, requireREF, desktop.Format);
    if (!best.combo) return false;
    DeviceChoice& choice = settings.windowed;
    choice.adapterInfo = best.adapter;
    choice.deviceInfo = best.device;
    choice.deviceCombo = best.combo;
    settings.isWindowed = true;
    choice.displayMode = desktop;
    settings.windowedWidth = RectWidth(clientRect);
    settings.windowedHeight = RectHeight(clientRect);
    TakeFirstFormats(choice, enumeration.usesDepthBuffer);
    return true;
}

// The shell's own full-screen choice, for applications without one: the best full-screen
// combination in the desktop format, at the desktop's mode.
bool C8AppShell::FindBestFullMode(bool requireHAL, bool requireREF) {
    D3DDISPLAYMODE desktop{};
    direct3D->GetAdapterDisplayMode(0, &desktop);
    const BestCombo best = FindBestCombo(enumeration, false, requireHAL, requireREF, desktop.Format);
    if (!best.combo) return false;
    DeviceChoice& choice = settings.fullscreen;
    choice.adapterInfo = best.adapter;
    choice.deviceInfo = best.device;
    choice.deviceCombo = best.combo;
    settings.isWindowed = false;
    choice.displayMode = desktop;
    TakeFirstFormats(choice, enumeration.usesDepthBuffer);
    // Replaces the first listed interval, which may be the immediate one, so that full screen
    // waits for the vertical retrace.
    choice.presentInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return true;
}

int32_t C8AppShell::ApplyWindowStyle() {
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(windowed ? windowStyle : kFullScreenStyle));
    return 0;
}

void C8AppShell::FillPresentParameters() {
    const DeviceChoice& choice = settings.Current();
    D3DPRESENT_PARAMETERS& pp = presentParameters;
    pp.Windowed = settings.isWindowed;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = choice.multisampleType;
    pp.MultiSampleQuality = choice.multisampleQuality;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = enumeration.usesDepthBuffer;
    pp.hDeviceWindow = window;
    // With this flag the depth contents do not survive Present, so a frame cannot rely on the
    // depth values of the one before.
    pp.Flags = enumeration.usesDepthBuffer ? D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL : 0;
    if (enumeration.usesDepthBuffer) pp.AutoDepthStencilFormat = choice.depthStencilFormat;
    if (settings.isWindowed) {
        pp.BackBufferWidth = static_cast<UINT>(RectWidth(clientRect));
        pp.BackBufferHeight = static_cast<UINT>(RectHeight(clientRect));
        // Direct3D requires a refresh rate of 0 for a windowed device.
        pp.FullScreen_RefreshRateInHz = 0;
    } else {
        pp.BackBufferWidth = choice.displayMode.Width;
        pp.BackBufferHeight = choice.displayMode.Height;
        pp.FullScreen_RefreshRateInHz = choice.displayMode.RefreshRate;
    }
    pp.BackBufferFormat = choice.deviceCombo->backBufferFormat;
    pp.PresentationInterval = choice.presentInterval;
}

void C8AppShell::ClipCursorToWindow() {
    if (windowed) {
        ClipCursor(nullptr);
        return;
    }
    RECT bounds;
    GetWindowRect(window, &bounds);
    ClipCursor(&bounds);
}

void C8AppShell::PlaceWindow() {
    // HWND_NOTOPMOST also takes away a topmost state left over from full screen, which would keep
    // the window above all others.
    SetWindowPos(window, HWND_NOTOPMOST, windowBounds.left, windowBounds.top, RectWidth(windowBounds),
                 RectHeight(windowBounds), SWP_SHOWWINDOW);
}

void C8AppShell::ReturnToWindow() {
    windowed = true;
    settings.isWindowed = true;
    ApplyWindowStyle();
    PlaceWindow();
}

HRESULT C8AppShell::StartDevice() {
    const DeviceChoice& choice = settings.Current();
    if (!choice.deviceCombo) return apperr::kNoCompatibleDevices;  // that use has no device at all
    DeviceInfo* deviceInfo = choice.deviceInfo;
    windowed = settings.isWindowed;
    ApplyWindowStyle();
    FillPresentParameters();

    if (deviceInfo->caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE)
        ShowErrorMessage(apperr::kNullReferenceDevice, ErrorKind::Warning);

    const uint32_t flags = BehaviorFlagsOf(choice.vertexProcessingType);
    if (HRESULT hr = direct3D->CreateDevice(choice.deviceCombo->adapterOrdinal, deviceInfo->deviceType, window, flags,
                                            &presentParameters, &device);
        FAILED(hr)) {
        device = nullptr;
        SaveEmergencySettings();
        return hr;
    }
    if (windowed) PlaceWindow();

    device->GetDeviceCaps(&caps);
    behaviorFlags = flags;
    IDirect3DSurface9* backBuffer = nullptr;
    // GetBackBuffer adds a reference. It has to be given back, because a back buffer still held
    // makes a later Reset fail and keeps the device alive after its release.
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
        backBuffer->GetDesc(&backBufferDesc);
        backBuffer->Release();
    }
    ClipCursorToWindow();

    if (HRESULT hr = InitDeviceObjects(); FAILED(hr)) {
        // objectsInitialized is still false, so ReleaseDevice would skip the deletion; the direct
        // call frees what a half-finished initialization made. DeleteDeviceObjects must therefore
        // cope with objects that were never created.
        DeleteDeviceObjects();
        ReleaseDevice();
        SaveEmergencySettings();
        return hr;
    }
    objectsInitialized = true;
    if (HRESULT hr = RestoreDeviceObjects(); FAILED(hr)) {
        // Called directly because objectsRestored is still false. objectsInitialized is already
        // true, so ReleaseDevice does the deletion.
        InvalidateDeviceObjects();
        ReleaseDevice();
        SaveEmergencySettings();
        return hr;
    }
    objectsRestored = true;
    return S_OK;
}

void C8AppShell::MoveOneFrameWhileStopped() {
    // With motion stopped RenderFrame would skip FrameMove, so one step is requested to bring the
    // scene up to date with the new device or size.
    if (frameMoving) return;
    singleStep = true;
    ShellTimer(TimerCommand::Start);
    ShellTimer(TimerCommand::Stop);
}

HRESULT C8AppShell::ResetDevice() {
    // Reset fails while resources in the default pool exist, so the objects go first. After a
    // repeated loss the flag is already false and they are not invalidated twice.
    if (objectsRestored) {
        objectsRestored = false;
        InvalidateDeviceObjects();
    }
    if (HRESULT hr = device->Reset(&presentParameters); FAILED(hr)) {
        // Lost again while resetting: it stays lost, and the loop tries again on a later turn.
        if (hr == D3DERR_DEVICELOST) {
            deviceLost = true;
            return S_OK;
        }
        return hr;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
        backBuffer->GetDesc(&backBufferDesc);
        backBuffer->Release();
    }
    ClipCursorToWindow();
    if (HRESULT hr = RestoreDeviceObjects(); FAILED(hr)) {
        InvalidateDeviceObjects();
        return hr;
    }
    objectsRestored = true;
    MoveOneFrameWhileStopped();
    return S_OK;
}

HRESULT C8AppShell::CheckSizeChange() {
    if (ignoreSizeChange) return S_OK;
    const RECT before = clientRect;
    GetWindowRect(window, &windowBounds);
    GetClientRect(window, &clientRect);
    // Only the size matters: a window moved at 800 x 600 gets its new rectangles stored and
    // returns here, while a change to 1024 x 768 goes on to a reset.
    if (RectWidth(before) == RectWidth(clientRect) && RectHeight(before) == RectHeight(clientRect)) return S_OK;

    Pause(true);
    // Only the two size fields change; the rest of the structure still holds what the last full
    // filling put there.
    presentParameters.BackBufferWidth = static_cast<UINT>(RectWidth(clientRect));
    presentParameters.BackBufferHeight = static_cast<UINT>(RectHeight(clientRect));
    HRESULT hr = S_OK;
    if (device) {
        hr = ResetDevice();
        if (FAILED(hr)) hr = ShowErrorMessage(AsResetFailure(hr), ErrorKind::MustExit);
    }
    Pause(false);
    return hr;
}

HRESULT C8AppShell::SwitchWindowMode() {
    // Read before isWindowed changes, since Current() then gives the other choice. Without a
    // combination, adapter 0 and HAL stand in for the comparison.
    const DeviceCombo* before = settings.Current().deviceCombo;
    const uint32_t ordinal = before ? before->adapterOrdinal : 0;
    const D3DDEVTYPE type = before ? before->deviceType : D3DDEVTYPE_HAL;
    Pause(true);
    // The style change can send size messages back into HandleMessage. Without this flag
    // CheckSizeChange could reset the device in the middle of the switch and overwrite the window
    // bounds needed for the way back.
    ignoreSizeChange = true;
    windowed = !windowed;
    settings.isWindowed = windowed;
    ApplyWindowStyle();

    const DeviceCombo* after = settings.Current().deviceCombo;
    HRESULT hr;
    // Reset cannot move a device to another adapter or device type, so it is used only when both
    // stay the same; otherwise the device is released and created again.
    if (device && after && after->adapterOrdinal == ordinal && after->deviceType == type) {
        FillPresentParameters();
        hr = ResetDevice();
    } else {
        ReleaseDevice();
        hr = StartDevice();
    }
    if (FAILED(hr)) {
        hr = AsResetFailure(hr);
        ignoreSizeChange = false;
        if (!windowed) ReturnToWindow();
        return ShowErrorMessage(hr, ErrorKind::MustExit);
    }
    ignoreSizeChange = false;
    if (windowed) PlaceWindow();
    Pause(false);
    return S_OK;
}

HRESULT C8AppShell::ChooseNewDevice() {
    if (!windowed && FAILED(SwitchWindowMode())) {
        ShowErrorMessage(apperr::kResetFailed, ErrorKind::MustExit);
        return E_FAIL;
    }
    DeviceSettingsDialog dialog(&enumeration, &settings);
    if (dialog.ShowModal(window) != IDOK) return S_OK;

    settings = dialog.settings;
    windowed = settings.isWindowed;
    // StartDevice writes its result over the device pointer, so the old device has to be released
    // before it.
    ReleaseDevice();
    if (HRESULT hr = StartDevice(); FAILED(hr)) {
        hr = AsResetFailure(hr);
        if (!windowed) ReturnToWindow();
        return ShowErrorMessage(hr, ErrorKind::MustExit);
    }
    MoveOneFrameWhileStopped();
    return S_OK;
}

void C8AppShell::ReleaseDevice() {
    if (!device) return;
    // Undoes a start in reverse order. Each flag is cleared before its call, so a step cannot run
    // twice for one pairing even if the call leads back here.
    if (objectsRestored) {
        objectsRestored = false;
        InvalidateDeviceObjects();
    }
    if (objectsInitialized) {
        objectsInitialized = false;
        DeleteDeviceObjects();
    }
    // Release returns the references that remain. Anything above 0 means that some object, such as
    // an unreleased texture, still holds the device and it has not been destroyed.
    const ULONG remaining = device->Release();
    device = nullptr;
    if (remaining > 0) ShowErrorMessage(apperr::kNonZeroRefCount, ErrorKind::MustExit);
}
