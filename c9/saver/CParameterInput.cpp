// The saver's message handler: the screen saver's quit rules (a key, a click, a mouse jump, the
// loss of focus), the keyboard commands of the accelerator table and the on-screen menu's keys.
#include <windows.h>

#include <cstdlib>

#include "C3World.h"
#include "C8MenuData.h"
#include "C8MenuUI.h"
#include "CParameter.h"
#include "Log.h"

namespace {

// The window commands of accelerator table 113 that the saver handles itself.
enum class SaverCommand : WORD {
    ChangeDevice = 40002,
    ToggleFullScreen = 40003,
    ToggleFrameMoving = 40004,
    SingleStep = 40005,
    Exit = 40006,
    MenuRight = 40011,
    MenuLeft = 40012,
    MenuToggle = 40013,
    MenuDown = 40015,
    MenuUp = 40016,
    FasterScene = 40018,
    SlowerScene = 40019,
    MenuEnter = 40021,
};

// The menu command each key sends while the menu is open.
struct MenuKey {
    SaverCommand key;
    MenuCommand command;
};
constexpr MenuKey kOpenMenuKeys[] = {
    {SaverCommand::MenuEnter, MenuCommand::Enter},    {SaverCommand::Exit, MenuCommand::Back},
    {SaverCommand::MenuRight, MenuCommand::Increase}, {SaverCommand::MenuLeft, MenuCommand::Decrease},
    {SaverCommand::MenuDown, MenuCommand::NextRow},   {SaverCommand::MenuUp, MenuCommand::PreviousRow},
    {SaverCommand::MenuToggle, MenuCommand::Close},
};

constexpr int32_t kDebugRun = 3;
constexpr int32_t kMouseQuitDistance = 10;

}  // namespace

LRESULT CParameter::PassOn(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    arcBall.HandleMouse(hwnd, message, wParam, lParam);
    return C8AppShell::HandleMessage(hwnd, message, wParam, lParam);
}

LRESULT CParameter::PostClose(HWND hwnd) {
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT CParameter::QuitStep(HWND hwnd) {
    LogLine("get key/mouse\n");
    if (RunMode == 1 || RunMode == 0) PostMessageA(hwnd, WM_CLOSE, 0, 0);
    return 0;
}

void CParameter::ScaleSceneRate(float factor) {
    if (!world) return;
    // Unbounded doubling would reach infinity within 128 presses and turn every scene clock NaN.
    float rate = world->sceneClock.rate * factor;
    if (!(rate >= kMinSceneRate)) rate = kMinSceneRate;
    if (rate > kMaxSceneRate) rate = kMaxSceneRate;
    world->sceneClock.rate = rate;
}

LRESULT CParameter::HandleCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const auto command = static_cast<SaverCommand>(LOWORD(wParam));
    const bool debug = RunMode == kDebugRun;
    C8MenuUI* menuUI = menu;
    if (menuOpen && menuUI) {
        for (const MenuKey& k : kOpenMenuKeys)
            if (k.key == command) {
                menuOpen = menuUI->CatchMessage(k.command);
                return 0;
            }
    }
    switch (command) {
        case SaverCommand::MenuEnter:
            return debug ? PassOn(hwnd, WM_COMMAND, wParam, lParam) : PostClose(hwnd);
        case SaverCommand::MenuToggle:
            if (menuUI) menuOpen = menuUI->CatchMessage(MenuCommand::Open);
            return 0;
        case SaverCommand::ChangeDevice:
        case SaverCommand::ToggleFullScreen:
        case SaverCommand::SingleStep:
            return debug ? PassOn(hwnd, WM_COMMAND, wParam, lParam) : PostClose(hwnd);
        case SaverCommand::FasterScene:
            ScaleSceneRate(2.0f);
            return 0;
        case SaverCommand::SlowerScene:
            ScaleSceneRate(0.5f);
            return 0;
        default:
            // Esc and the arrows with the menu closed, P, and any other command.
            return PassOn(hwnd, WM_COMMAND, wParam, lParam);
    }
}

LRESULT CParameter::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool debug = RunMode == kDebugRun;
    switch (message) {
        case WM_COMMAND:
            return HandleCommand(hwnd, wParam, lParam);
        case WM_ACTIVATEAPP:
            if (wParam == 0 && !debug) return PostClose(hwnd);
            break;
        case WM_CONTEXTMENU:
            return 0;
        case WM_KEYDOWN:
            // System keys (Alt and its combinations, F10) arrive as WM_SYSKEYDOWN and pass on.
            if (!debug) return QuitStep(hwnd);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // While the mouse camera is on, the buttons steer it.
            if (GetSetting(SettingId::QuakeCamera) == 0 && !debug) return QuitStep(hwnd);
            break;
        case WM_MOUSEMOVE: {
            if (debug || GetSetting(SettingId::QuakeCamera) != 0) break;
            POINT cursor{};
            GetCursorPos(&cursor);
            // The reference follows every small move, so only one jump between two messages ends
            // the saver; slow drifting does not.
            if (std::abs(cursorX - cursor.x) + std::abs(cursorY - cursor.y) >= kMouseQuitDistance)
                return QuitStep(hwnd);
            cursorX = cursor.x;
            cursorY = cursor.y;
            break;
        }
        default:
            break;
    }
    return PassOn(hwnd, message, wParam, lParam);
}
