// The shell's window, message loop, frame and pause: everything but the device life cycle.
#include "C8AppShell.h"

#include "ShellTimer.h"

// Runs the window and decides, turn by turn, between handling a message and making a frame. Create
// works in a fixed order (Direct3D object, enumeration, window, start settings, device) and then
// lifts the pause the constructor took, so that Run can draw. Messages reach the shell through
// ShellWndProc and CurrentShell, and many of them steer the loop by raising or lowering the shared
// pause count. RenderFrame brings a lost device back before it moves and draws the scene. WM_CLOSE
// is the common way out: it releases the device and posts the quit message that ends Run.
C8AppShell* CurrentShell = nullptr;
int32_t C8AppShell::pauseCount = 0;
bool C8AppShell::mustExitShown = false;

namespace {

constexpr WORD kAcceleratorTable = 113;
constexpr WORD kIconResource = 101;
constexpr WORD kMenuResource = 141;
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;  // 0x10CF0000
constexpr DWORD kSleepWhileLost = 100;

}  // namespace

C8AppShell::C8AppShell() {
    // The window procedure and the enumeration's callback call straight through this pointer, so
    // it has to be set before Create can cause either to run.
    CurrentShell = this;
    Pause(true);  // inactive until Create has finished
}

C8AppShell::~C8AppShell() {
    if (CurrentShell == this) CurrentShell = nullptr;
}

uint32_t BehaviorFlagsOf(VertexProcessingType vertexProcessing) {
    switch (vertexProcessing) {
        case SOFTWARE_VP: return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        case MIXED_VP: return D3DCREATE_MIXED_VERTEXPROCESSING;
        case HARDWARE_VP: return D3DCREATE_HARDWARE_VERTEXPROCESSING;
        case PURE_HARDWARE_VP: return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
        default: return 0;
    }
}

bool AcceptDeviceCallback(D3DCAPS9* caps, VertexProcessingType vertexProcessing, D3DFORMAT adapterFormat,
                          D3DFORMAT backBufferFormat) {
    // Non-negative codes such as S_OK accept the combination; a failure code makes the enumeration
    // leave out this one vertex-processing kind.
    return CurrentShell->CheckDeviceCaps(caps, BehaviorFlagsOf(vertexProcessing), adapterFormat,
                                         backBufferFormat) >= 0;
}

LRESULT CALLBACK ShellWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CurrentShell->HandleMessage(hwnd, message, wParam, lParam);
}

HRESULT C8AppShell::CheckDeviceCaps(D3DCAPS9*, uint32_t, D3DFORMAT, D3DFORMAT) { return S_OK; }

HRESULT C8AppShell::FailCreate(HRESULT code) {
    if (direct3D) {
        // Released and cleared before the close below, because WM_CLOSE releases whatever direct3D
        // still points to.
        direct3D->Release();
        direct3D = nullptr;
    }
    const HRESULT shown = ShowErrorMessage(code, ErrorKind::MustExit);
    // The close runs here, once, after everything above has stopped using the objects it frees.
    if (window) SendMessageA(window, WM_CLOSE, 0, 0);
    return shown;
}

HRESULT C8AppShell::Create(HINSTANCE instance) {
    // A Direct3D object given beforehand is used as it is (the tests give a scripted one).
    if (!direct3D) direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3D) return FailCreate(apperr::kNoDirect3D);

    // Both fields must be set before the enumeration runs: it fails without a Direct3D object, and
    // without the callback it would accept each vertex-processing kind unasked.
    enumeration.direct3D = direct3D;
    enumeration.confirmDevice = AcceptDeviceCallback;
    if (HRESULT hr = enumeration.EnumerateAdapters(); FAILED(hr)) return FailCreate(hr);

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ShellWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    windowStyle = kWindowedStyle;
    // The wanted size is that of the client area. AdjustWindowRect grows the rectangle by the
    // borders, caption and menu and can make left and top negative, so the outer size is taken as
    // the difference of the edges.
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, windowStyle, TRUE);
    HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(kMenuResource));
    window = CreateWindowA(className, title, windowStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                           outer.bottom - outer.top, nullptr, menu, instance, nullptr);
    ReadWindowRects();

    if (HRESULT hr = ChooseStartSettings(); FAILED(hr)) return FailCreate(hr);
    ShellTimer(TimerCommand::Start);
    if (HRESULT hr = OneTimeSceneInit(); FAILED(hr)) return FailCreate(hr);
    if (HRESULT hr = StartDevice(); FAILED(hr)) return FailCreate(hr);
    // Undoes the constructor's pause: with no other pause pending the count goes from 1 to 0 and
    // Run starts making frames.
    Pause(false);
    return S_OK;
}

void C8AppShell::ReadWindowRects() {
    windowStyle = static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE));
    GetWindowRect(window, &windowBounds);
    GetClientRect(window, &clientRect);
}

int32_t C8AppShell::Run() {
    HACCEL accelerators = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kAcceleratorTable));
    MSG msg{};
    for (;;) {
        // An active shell polls, so an empty queue leads on to a frame; a paused one blocks in
        // GetMessageA and uses no processor time. GetMessageA returns 0 for WM_QUIT, which must
        // still count as a message, so only -1 is excluded.
        bool gotMessage = active ? PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0
                                 : GetMessageA(&msg, nullptr, 0, 0) != -1;
        if (gotMessage) {
            if (msg.message == WM_QUIT) break;
            if (!accelerators || !window || !TranslateAcceleratorA(window, accelerators, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            continue;
        }
        // No message waits: a lost device rests a little, then an active shell makes a frame.
        if (deviceLost) Sleep(kSleepWhileLost);
        if (active && FAILED(RenderFrame()) && window) SendMessageA(window, WM_CLOSE, 0, 0);
    }
    if (accelerators) DestroyAcceleratorTable(accelerators);
    return static_cast<int32_t>(msg.wParam);
}

HRESULT C8AppShell::RenderFrame() {
    if (!device) return S_OK;  // released by a failed device change; the close is on its way
    if (deviceLost) {
        const HRESULT level = device->TestCooperativeLevel();
        if (level == D3DERR_DEVICELOST) return S_OK;  // try again on a later turn
        if (level == D3DERR_DEVICENOTRESET) {
            // A windowed back buffer follows the desktop, whose colour format may have changed
            // while the device was lost, so the current mode is read again before the reset.
            if (windowed) {
                direct3D->GetAdapterDisplayMode(settings.windowed.adapterInfo->adapterOrdinal,
                                                &settings.windowed.displayMode);
                presentParameters.BackBufferFormat = settings.windowed.displayMode.Format;
            }
            // A successful reset leaves deviceLost set. The next turn's cooperative-level test
            // then succeeds, clears the flag and goes on to draw.
            return ResetDevice();
        }
        if (FAILED(level)) return level;
        deviceLost = false;
    }

    const float time = ShellTimer(TimerCommand::ApplicationTime);
    const float elapsed = ShellTimer(TimerCommand::ElapsedTime);
    if (frameMoving && elapsed == 0.0f) return S_OK;  // no time has passed: no frame

    // With motion stopped, a single step still calls FrameMove once; otherwise the scene is drawn
    // again with the old times and stands still.
    if (frameMoving || singleStep) {
        elapsedTime = elapsed;
        appTime = time;
        if (HRESULT hr = FrameMove(); FAILED(hr)) return hr;
        singleStep = false;
    }
    if (HRESULT hr = Render(); FAILED(hr)) return hr;
    UpdateFrameStats();
    if (device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) deviceLost = true;
    return S_OK;
}

// Calls must come in pairs. Only the step from 0 to 1 stops the timer and only the step back to 0
// starts it: a pause inside an open menu takes the count 1, 2, 1, and the timer waits for the menu
// to close. While frameMoving is false the timer is left alone.
void C8AppShell::Pause(bool pause) {
    pauseCount += pause ? 1 : -1;
    active = pauseCount == 0;
    if (pause && pauseCount == 1 && frameMoving) ShellTimer(TimerCommand::Stop);
    if (!pause && pauseCount == 0 && frameMoving) ShellTimer(TimerCommand::Start);
}

void C8AppShell::UpdateFrameStats() {
    static uint32_t frames = 0;
    static float lastUpdate = 0;
    const float now = ShellTimer(TimerCommand::AbsoluteTime);
    ++frames;
    // The rate is an average over a little more than a second: 90 frames in 1.5 seconds give 60.
    if (now - lastUpdate > 1.0f) {
        framesPerSecond = static_cast<float>(frames) / (now - lastUpdate);
        lastUpdate = now;
        frames = 0;
    }
}

LRESULT C8AppShell::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            if (windowed) windowStyle = static_cast<uint32_t>(GetWindowLongA(hwnd, GWL_STYLE));
            if (wParam == SIZE_MINIMIZED) {
                if (!windowed) ClipCursor(nullptr);
                Pause(true);
                minimized = true;
                maximized = false;
            } else if (wParam == SIZE_MAXIMIZED) {
                if (minimized) Pause(false);
                minimized = false;
                maximized = true;
                CheckSizeChange();
            } else if (wParam == SIZE_RESTORED) {
                // SIZE_RESTORED also arrives for each step of dragging the frame. Those steps
                // match neither flag and wait for WM_EXITSIZEMOVE, so the device is not reset over
                // and over during a drag.
                if (maximized) {
                    maximized = false;
                    CheckSizeChange();
                } else if (minimized) {
                    Pause(false);
                    minimized = false;
                    CheckSizeChange();
                }
            }
            break;
        case WM_PAINT:
            // Keeps a paused window painted.
            if (device && !active && windowed && objectsInitialized && objectsRestored) {
                Render();
                device->Present(nullptr, nullptr, nullptr, nullptr);
            }
            // Goes on to DefWindowProcA, which validates the painted region; otherwise Windows
            // would keep sending WM_PAINT.
            break;
        case WM_CLOSE: {
            if (!window) return 0;  // already closed
            ReleaseDevice();
            if (direct3D) {
                direct3D->Release();
                direct3D = nullptr;
            }
            FinalCleanup();
            HWND closing = window;
            if (HMENU menu = GetMenu(closing)) DestroyMenu(menu);
            // Cleared before the window is destroyed, so that a further WM_CLOSE returns at once
            // and Run stops translating accelerators for it.
            window = nullptr;
            DestroyWindow(closing);
            PostQuitMessage(0);
            return 0;
        }
        case WM_SETCURSOR:
            if (active && !windowed) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = 100;
            info->ptMinTrackSize.y = 100;
            break;
        }
        case WM_NCHITTEST:
            if (!windowed) return HTCLIENT;  // the full-screen window cannot be moved or sized
            break;
        case WM_COMMAND:
            switch (static_cast<ShellCommand>(LOWORD(wParam))) {
                case ShellCommand::ChangeDevice:
                    Pause(true);
                    ChooseNewDevice();
                    Pause(false);
                    return 0;
                case ShellCommand::ToggleFullScreen:
                    Pause(true);
                    if (FAILED(SwitchWindowMode())) ShowErrorMessage(apperr::kResetFailed, ErrorKind::MustExit);
                    Pause(false);
                    return 0;
                case ShellCommand::ToggleFrameMoving:
                    frameMoving = !frameMoving;
                    ShellTimer(frameMoving ? TimerCommand::Start : TimerCommand::Stop);
                    break;
                case ShellCommand::SingleStep:
                    // The first step only stops the running timer; later ones find it stopped and
                    // advance it. Either way singleStep gives the next frame one FrameMove.
                    ShellTimer(frameMoving ? TimerCommand::Stop : TimerCommand::Advance);
                    frameMoving = false;
                    singleStep = true;
                    break;
                case ShellCommand::Exit:
                    SendMessageA(hwnd, WM_CLOSE, 0, 0);
                    return 0;
                default: break;  // the application's commands
            }
            break;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits itself, so they are masked off before comparing:
            // SC_SIZE is 0xF000 but can arrive as 0xF002 when an edge is dragged.
            switch (wParam & 0xFFF0) {
                case SC_MOVE:
                case SC_SIZE:
                case SC_MAXIMIZE:
                case SC_KEYMENU:
                case SC_MONITORPOWER:
                    if (!windowed) return 1;
                    break;
                default: break;
            }
            break;
        case WM_MOUSEMOVE:
            if (active && device) {
                POINT cursor;
                GetCursorPos(&cursor);
                if (!windowed) ScreenToClient(hwnd, &cursor);
                device->SetCursorPosition(cursor.x, cursor.y, 0);
            }
            break;
        case WM_ENTERMENULOOP:
        // Windows runs its own message loop while a menu is open or the frame is dragged, so Run
        // makes no frames; the pause stops the timer and lets WM_PAINT redraw.
        case WM_ENTERSIZEMOVE: Pause(true); break;
        case WM_EXITMENULOOP: Pause(false); break;
        case WM_EXITSIZEMOVE:
            Pause(false);
            CheckSizeChange();
            break;
        case WM_POWERBROADCAST:
            if (wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMRESUMESUSPEND) return TRUE;
            break;
        default: break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
