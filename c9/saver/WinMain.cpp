// The saver's entry: one instance, the registry's device choice, the run the command line asks
// for (full screen, window, configure dialog, preview or nothing), and the Linux main over it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "CParameter.h"
#include "CommandLine.h"
#include "DeviceSettingsDialog.h"
#include "Log.h"
#include "Preview.h"
#include "SaverSteps.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    CParameter app;
    CurrentApp = &app;
    if (app.FindRunningInstance()) return 0;
    app.LoadFromReg();

    const RunChoice choice = ParseCommandLine(commandLine);
    app.RunMode = static_cast<int32_t>(choice.mode);
    if (choice.mode == SaverRun::Preview) RunPreview(instance, reinterpret_cast<HWND>(choice.previewWindow));
    srand(static_cast<unsigned>(time(nullptr)));

    switch (choice.mode) {
        case SaverRun::ScreenSaver:
        case SaverRun::Debug: {
            app.startFullScreen = choice.mode == SaverRun::ScreenSaver;
            app.advancedMode = ReadAdvancedMode();
            // A failed start has shown its must-exit box already.
            if (FAILED(app.Create(instance))) return 0;
            POINT cursor{};
            GetCursorPos(&cursor);
            app.cursorX = cursor.x;
            app.cursorY = cursor.y;
            app.Run();
            app.FinalCleanup();
            break;
        }
        case SaverRun::Configure: {
            app.startFullScreen = true;
            if (FAILED(app.CreateForConfigure())) return 2;
            {
                DeviceSettingsDialog dialog(&app.enumeration, &app.settings);
                if (dialog.ShowModal(app.window) == IDOK) app.SaveToReg(&dialog.settings);
            }
            app.direct3D->Release();
            app.direct3D = nullptr;
            app.FinalCleanup();
            break;
        }
        case SaverRun::Preview:
        case SaverRun::Password:
            app.FinalCleanup();
            break;
        default:
            LogLine("VIRU run mode %d\n", static_cast<int>(choice.mode));
            app.FinalCleanup();
            break;
    }
    return 0;
}

int main(int argc, char** argv) {
    std::string commandLine = JoinArguments(argc, argv);
    // Without a display SDL would run the window invisibly, burning the processor until killed.
    if (RunNeedsDisplay(ParseCommandLine(commandLine.c_str()).mode) &&
        !DisplayReachable(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEODRIVER"))) {
        std::fputs(kNoDisplayMessage, stderr);
        return 1;
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
