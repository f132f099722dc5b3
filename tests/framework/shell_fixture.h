// A shell whose steps write themselves into the event list, opened through Create on a scripted
// Direct3D object, with a clock, sleeps and message boxes the test controls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "C8AppShell.h"
#include "ShellTimer.h"
#include "scripted_direct3d.h"
#include "win32/win32_hooks.h"

namespace shelltest {

struct Box {
    std::string text, caption;
    UINT type;
};

class TestShell : public C8AppShell {
public:
    HRESULT OneTimeSceneInit() override { return Note("OneTimeSceneInit", oneTimeResult); }
    HRESULT InitDeviceObjects() override { return Note("Init", initResult); }
    HRESULT RestoreDeviceObjects() override { return Note("Restore", restoreResult); }
    HRESULT InvalidateDeviceObjects() override { return Note("Invalidate", S_OK); }
    HRESULT DeleteDeviceObjects() override { return Note("Delete", S_OK); }
    HRESULT FrameMove() override {
        moveElapsed.push_back(elapsedTime);
        return Note("FrameMove", S_OK);
    }
    HRESULT Render() override { return Note("Render", S_OK); }
    HRESULT FinalCleanup() override { return Note("FinalCleanup", S_OK); }

    HRESULT oneTimeResult = S_OK, initResult = S_OK, restoreResult = S_OK;
    std::vector<float> moveElapsed;

private:
    static HRESULT Note(const char* step, HRESULT result) {
        Events().push_back(step);
        return result;
    }
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        Events().clear();
        C8AppShell::pauseCount = 0;
        C8AppShell::mustExitShown = false;
        shell = std::make_unique<TestShell>();
        btplat::SetPerformanceCounterHook([this] { return clock; });
        RestartShellTimer();
        btplat::SetSleepHook([this](DWORD ms) {
            sleeps.push_back(ms);
            clock += int64_t(ms) * 1000000;
        });
        btplat::SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT type) {
            boxes.push_back({text, caption, type});
            return IDOK;
        });
    }
    void TearDown() override {
        if (shell && shell->window) SendMessageA(shell->window, WM_CLOSE, 0, 0);
        DrainMessages();
        shell.reset();
        btplat::SetPerformanceCounterHook(nullptr);
        btplat::SetSleepHook(nullptr);
        btplat::SetMessageBoxHook(nullptr);
    }

    // The process-wide timer as at process start (stopped, nothing counted), on the test's clock,
    // whatever an earlier case in this process left: reset, then stop at the current time.
    static void RestartShellTimer() {
        ShellTimer(TimerCommand::Start);
        ShellTimer(TimerCommand::Reset);
        ShellTimer(TimerCommand::Stop);
    }
    // Create on the scripted Direct3D object; the shell then runs windowed on its HAL device.
    void Open() {
        shell->direct3D = &d3d;
        ASSERT_EQ(shell->Create(GetModuleHandleA(nullptr)), S_OK);
        ASSERT_NE(shell->window, nullptr);
        ASSERT_NE(d3d.LastDevice(), nullptr);
        Events().clear();
    }
    ScriptedDevice& Device() { return *d3d.LastDevice(); }
    void Advance(double seconds) { clock += static_cast<int64_t>(seconds * 1e9); }
    // Delivers what is queued (the posted notifications and closes) without making frames.
    void DrainMessages() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message != WM_QUIT) DispatchMessageA(&msg);
    }
    LRESULT Command(ShellCommand command) {
        return SendMessageA(shell->window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 1), 0);
    }
    int Count(const std::string& event) const {
        return static_cast<int>(std::count(Events().begin(), Events().end(), event));
    }
    // The events from the first one equal to `from` on.
    static std::vector<std::string> EventsFrom(const std::string& from) {
        auto it = std::find(Events().begin(), Events().end(), from);
        return {it, Events().end()};
    }

    int64_t clock = 5'000'000'000;
    std::vector<DWORD> sleeps;
    std::vector<Box> boxes;
    ScriptedDirect3D d3d;
    std::unique_ptr<TestShell> shell;
};

}  // namespace shelltest
