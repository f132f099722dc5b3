// The frame loop driven through messages: pausing, skipped frames, single steps, the stopped
// scene still drawn, the timer, closing through the loop, and the window messages of full screen.
#include "shell_fixture.h"

namespace {

using namespace shelltest;

// Drives an opened shell by calling RenderFrame or Run, or by sending window messages, and
// compares the recorded steps with an exact list. Time stands still unless a case calls Advance or
// the shell sleeps, which makes elapsed times and rests predictable. Device failures are scripted
// as lists of results that successive calls use up. Open clears the events, so the lists begin
// after creation, and the process-wide timer and pause count are put back by the fixture before
// each case.
TEST_F(ShellTest, pauses_nest_and_create_ends_the_construction_pause) {
    EXPECT_FALSE(shell->active);  // paused from construction until Create has finished
    Open();
    EXPECT_TRUE(shell->active);
    shell->Pause(true);
    shell->Pause(true);
    shell->Pause(false);
    EXPECT_FALSE(shell->active);
    shell->Pause(false);
    EXPECT_TRUE(shell->active);
}

TEST_F(ShellTest, size_loop_menu_loop_and_minimise_pause_the_frames) {
    Open();
    // Each pair holds the message that begins a modal loop and the one that ends it; the shell
    // must be paused between them and active again after.
    const UINT pausing[][2] = {{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}, {WM_ENTERMENULOOP, WM_EXITMENULOOP}};
    for (const auto& pair : pausing) {
        SendMessageA(shell->window, pair[0], 0, 0);
        EXPECT_FALSE(shell->active) << pair[0];
        SendMessageA(shell->window, pair[1], 0, 0);
        EXPECT_TRUE(shell->active) << pair[1];
    }
    SendMessageA(shell->window, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_FALSE(shell->active);
    EXPECT_TRUE(shell->minimized);
    SendMessageA(shell->window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    EXPECT_TRUE(shell->active);
    EXPECT_FALSE(shell->minimized);
}

// Open leaves the clock where it is, so the first frame sees zero elapsed time and does not even
// present. After 16 ms the same call runs all three steps.
TEST_F(ShellTest, a_frame_with_no_elapsed_time_is_skipped_entirely) {
    Open();
    ASSERT_EQ(shell->RenderFrame(), S_OK);
    EXPECT_TRUE(Events().empty());
    Advance(0.016);
    ASSERT_EQ(shell->RenderFrame(), S_OK);
    EXPECT_EQ(Events(), (std::vector<std::string>{"FrameMove", "Render", "Present"}));
    ASSERT_EQ(shell->moveElapsed.size(), 1u);
    EXPECT_NEAR(shell->moveElapsed[0], 0.016f, 1e-6f);
}

TEST_F(ShellTest, single_step_moves_one_frame_of_zero_while_moving_and_a_tenth_while_stopped) {
    Open();
    Advance(0.5);
    Command(ShellCommand::SingleStep);  // while moving: the timer stops now
    EXPECT_FALSE(shell->frameMoving);
    // The timer is stopped, so this half second must not reach the step: the first move gets
    // exactly 0. The frame is still drawn, which shows that the skip for zero elapsed time applies
    // only while the scene is moving.
    Advance(0.5);
    ASSERT_EQ(shell->RenderFrame(), S_OK);
    Advance(0.5);
    ASSERT_EQ(shell->RenderFrame(), S_OK);  // stopped: drawn again, not moved
    Command(ShellCommand::SingleStep);      // while stopped: the stopped timer moves on 0.1 s
    Advance(0.5);
    ASSERT_EQ(shell->RenderFrame(), S_OK);
    // Three frames: a move with 0, a plain redraw, and a move with 0.1. The plain redraw shows
    // that one command allows one move and no more.
    EXPECT_EQ(Events(), (std::vector<std::string>{"FrameMove", "Render", "Present", "Render", "Present",
                                                  "FrameMove", "Render", "Present"}));
    ASSERT_EQ(shell->moveElapsed.size(), 2u);
    EXPECT_EQ(shell->moveElapsed[0], 0.0f);
    EXPECT_NEAR(shell->moveElapsed[1], 0.1f, 1e-6f);
}

TEST_F(ShellTest, stopping_frame_moving_still_draws_and_the_stopped_time_is_not_counted) {
    Open();
    Advance(1.0);
    ASSERT_EQ(shell->RenderFrame(), S_OK);
    const float movedAt = shell->appTime;
    EXPECT_NEAR(movedAt, 1.0f, 1e-5f);

    Command(ShellCommand::ToggleFrameMoving);
    Events().clear();
    // Six seconds pass in these frames. They must be drawn without a FrameMove and leave appTime
    // exactly as it was.
    for (int i = 0; i < 3; ++i) {
        Advance(2.0);
        ASSERT_EQ(shell->RenderFrame(), S_OK);
    }
    EXPECT_EQ(Events(), (std::vector<std::string>{"Render", "Present", "Render", "Present", "Render", "Present"}));
    EXPECT_EQ(shell->appTime, movedAt);

    Command(ShellCommand::ToggleFrameMoving);
    Advance(0.25);
    ASSERT_EQ(shell->RenderFrame(), S_OK);
    // 1.0 s before the stop plus 0.25 s after it; counting the stopped time would give 7.25.
    EXPECT_NEAR(shell->appTime, 1.25f, 1e-5f);
    EXPECT_NEAR(shell->moveElapsed.back(), 0.25f, 1e-6f);
}

// Follows one timer through running, stopped and running again. Application time goes 0, 2.0,
// stays 2.0 through the 5 s stop, becomes 2.1 by the Advance command and 3.1 after another second.
TEST_F(ShellTest, stopped_timer_holds_its_time_until_started_and_skips_the_stopped_interval) {
    ShellTimer(TimerCommand::Start);
    Advance(3.0);
    ShellTimer(TimerCommand::Reset);  // running: the application time starts again from now
    EXPECT_EQ(ShellTimer(TimerCommand::ApplicationTime), 0.0f);
    Advance(2.0);
    EXPECT_NEAR(ShellTimer(TimerCommand::ApplicationTime), 2.0f, 1e-6f);
    EXPECT_NEAR(ShellTimer(TimerCommand::ElapsedTime), 2.0f, 1e-6f);
    ShellTimer(TimerCommand::Stop);
    Advance(5.0);
    EXPECT_NEAR(ShellTimer(TimerCommand::ApplicationTime), 2.0f, 1e-6f);
    EXPECT_EQ(ShellTimer(TimerCommand::ElapsedTime), 0.0f);
    // The clock began at 5 s and has moved on 3, 2 and 5, so absolute time is 15 s while
    // application time is still 2.
    EXPECT_NEAR(ShellTimer(TimerCommand::AbsoluteTime), float(clock / 1e9), 1e-3f);  // never stops
    ShellTimer(TimerCommand::Advance);
    EXPECT_NEAR(ShellTimer(TimerCommand::ApplicationTime), 2.1f, 1e-6f);
    ShellTimer(TimerCommand::Start);
    Advance(1.0);
    EXPECT_NEAR(ShellTimer(TimerCommand::ApplicationTime), 3.1f, 1e-5f);
    // Elapsed time counts from the restart, so neither the stop nor the 0.1 s advance is part of
    // it.
    EXPECT_NEAR(ShellTimer(TimerCommand::ElapsedTime), 1.0f, 1e-6f);
    // A value outside the known commands answers -1.
    EXPECT_EQ(ShellTimer(static_cast<TimerCommand>(7)), -1.0f);
}

TEST_F(ShellTest, the_exit_command_closes_through_wm_close_and_run_returns_zero) {
    Open();
    // Posted, not sent, so that Run's own loop has to fetch the command and then end by itself.
    PostMessageA(shell->window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ShellCommand::Exit), 1), 0);
    EXPECT_EQ(shell->Run(), 0);
    EXPECT_EQ(shell->window, nullptr);
    EXPECT_EQ(shell->device, nullptr);
    EXPECT_EQ(shell->direct3D, nullptr);
    // Resources must go before the device that owns them, and the device before the Direct3D
    // object. Starting the comparison at "Invalidate" leaves out whatever the loop did before
    // closing.
    EXPECT_EQ(EventsFrom("Invalidate"), (std::vector<std::string>{"Invalidate", "Delete", "Release device",
                                                                   "Release Direct3D", "FinalCleanup"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ShellTest, a_lost_device_rests_100_ms_per_idle_turn_until_it_can_be_reset) {
    Open();
    ScriptedDevice& device = Device();
    device.presentResults = {D3DERR_DEVICELOST};
    // One answer is used per query: still lost twice, then ready to be reset. The fourth query
    // finds the list used up and lets the frame through.
    device.cooperativeLevels = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    int presents = 0;
    // Moving the clock inside Present gives the next frame some elapsed time; without it the loop
    // would skip frames and never reach the second Present, which posts the close.
    device.onPresent = [&] {
        Advance(0.016);
        if (++presents == 2) PostMessageA(shell->window, WM_CLOSE, 0, 0);
    };
    Advance(0.016);
    EXPECT_EQ(shell->Run(), 0);
    // Four rests lie between the Present that lost the device and the next drawn frame. The turn
    // that resets does not draw; the device is queried once more first.
    EXPECT_EQ(sleeps, (std::vector<DWORD>{100, 100, 100, 100}));
    EXPECT_EQ(Events(), (std::vector<std::string>{"FrameMove", "Render", "Present", "TestCooperativeLevel",
                                                  "TestCooperativeLevel", "TestCooperativeLevel", "Invalidate",
                                                  "Reset", "Restore", "TestCooperativeLevel", "FrameMove",
                                                  "Render", "Present", "Invalidate", "Delete", "Release device",
                                                  "Release Direct3D", "FinalCleanup"}));
}

TEST_F(ShellTest, a_device_lost_again_while_resetting_stays_lost_and_is_reset_later) {
    Open();
    ScriptedDevice& device = Device();
    // Set by hand, so the case starts at recovery without needing a failed Present.
    shell->deviceLost = true;
    device.cooperativeLevels = {D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET};
    // Covers the first Reset alone; the second one, in the next frame, succeeds.
    device.resetResults = {D3DERR_DEVICELOST};
    EXPECT_EQ(shell->RenderFrame(), S_OK);  // not a failure: the loop goes on
    EXPECT_TRUE(shell->deviceLost);
    // The objects were invalidated before the failed Reset and stay so. The second attempt
    // therefore goes straight to Reset, with no further "Invalidate" in the list.
    EXPECT_FALSE(shell->objectsRestored);
    EXPECT_EQ(shell->RenderFrame(), S_OK);
    EXPECT_TRUE(shell->objectsRestored);
    // Without elapsed time the third frame would be skipped and nothing drawn.
    Advance(0.016);
    EXPECT_EQ(shell->RenderFrame(), S_OK);
    EXPECT_FALSE(shell->deviceLost);
    EXPECT_EQ(Events(), (std::vector<std::string>{"TestCooperativeLevel", "Invalidate", "Reset failed",
                                                  "TestCooperativeLevel", "Reset", "Restore",
                                                  "TestCooperativeLevel", "FrameMove", "Render", "Present"}));
    EXPECT_NE(shell->window, nullptr);
    EXPECT_TRUE(boxes.empty());
}

// Here Reset fails with an invalid call and not with a lost device, so RenderFrame reports a
// failure and the loop ends instead of trying again. Run still returns 0, and the cleanup happens
// once.
TEST_F(ShellTest, a_failing_frame_closes_the_window_and_ends_the_loop) {
    Open();
    Device().cooperativeLevels = {D3DERR_DEVICENOTRESET};
    Device().resetResults = {D3DERR_INVALIDCALL};
    shell->deviceLost = true;
    EXPECT_EQ(shell->Run(), 0);
    EXPECT_EQ(shell->window, nullptr);
    EXPECT_EQ(Count("FinalCleanup"), 1);
}

TEST_F(ShellTest, a_paused_window_is_still_painted_and_an_active_one_is_left_to_the_loop) {
    Open();
    SendMessageA(shell->window, WM_PAINT, 0, 0);
    EXPECT_TRUE(Events().empty());
    shell->Pause(true);
    SendMessageA(shell->window, WM_PAINT, 0, 0);
    // No FrameMove: painting a paused window shows the scene again without moving it, even though
    // the clock has not advanced.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Render", "Present"}));
    shell->Pause(false);
}

TEST_F(ShellTest, full_screen_swallows_moves_sizes_and_hit_tests_that_a_window_passes_on) {
    Open();
    struct Case {
        UINT message;
        WPARAM wParam;
        LRESULT fullScreen;
    };
    // The third value is the full-screen reply: 1 for a swallowed system command, HTCLIENT to
    // treat every point as client area, TRUE to stop further cursor handling.
    const Case cases[] = {
        {WM_SYSCOMMAND, SC_MOVE, 1},       {WM_SYSCOMMAND, SC_SIZE, 1},     {WM_SYSCOMMAND, SC_MAXIMIZE, 1},
        {WM_SYSCOMMAND, SC_KEYMENU, 1},    {WM_SYSCOMMAND, SC_MONITORPOWER, 1}, {WM_NCHITTEST, 0, HTCLIENT},
        {WM_SETCURSOR, 0, TRUE},
    };
    for (const Case& c : cases) {
        // Only the flag is switched; the device itself stays windowed. HandleMessage is called
        // directly, so its answer can be set beside that of DefWindowProcA.
        shell->windowed = false;
        EXPECT_EQ(shell->HandleMessage(shell->window, c.message, c.wParam, 0), c.fullScreen) << c.message;
        shell->windowed = true;
        // The windowed replies to the hit test and the cursor message are not compared.
        if (c.message == WM_SYSCOMMAND) {
            EXPECT_EQ(shell->HandleMessage(shell->window, c.message, c.wParam, 0),
                      DefWindowProcA(shell->window, c.message, c.wParam, 0))
                << c.wParam;
        }
    }
    for (WPARAM event : {WPARAM(PBT_APMQUERYSUSPEND), WPARAM(PBT_APMRESUMESUSPEND)})
        EXPECT_EQ(shell->HandleMessage(shell->window, WM_POWERBROADCAST, event, 0), TRUE);
    MINMAXINFO info{};
    shell->HandleMessage(shell->window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 100);
    EXPECT_EQ(info.ptMinTrackSize.y, 100);
}

}  // namespace
