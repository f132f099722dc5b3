// The saver's quit rules and keyboard commands, driven through the Win32 layer's whole input path:
// SDL events, their messages, accelerator table 113 and the application's handler.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "C3World.h"
#include "C8MenuUI.h"
#include "saver_fixture.h"
#include "win32/win32_sdl.h"

namespace {

// At namespace scope because the window procedure is a plain callback with no access to the
// fixture. SetUp and Reset set it back to 0.
int closesSeen = 0;  // WM_CLOSE messages the test window received, sent or posted

// The shell's window procedure, except that a close is only counted.
LRESULT CALLBACK CountingShellProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // The close is swallowed here, because passing it on could destroy the window, which all
        // cases of a test share.
        ++closesSeen;
        return 0;
    }
    return ShellWndProc(hwnd, message, wParam, lParam);
}

// One scripted user action. Push reads only the members that belong to the kind, and turns a key
// or a click into a press and its release. The helpers below fill the members by position, so
// their order must not change.
struct Input {
    enum Kind { Key, Move, Click, FocusLost } kind;
    SDL_Keycode key = SDLK_UNKNOWN;
    Uint16 mods = KMOD_NONE;
    int dx = 0, dy = 0;
    Uint8 button = SDL_BUTTON_LEFT;
};
Input KeyPress(SDL_Keycode key, Uint16 mods = KMOD_NONE) { return {Input::Key, key, mods}; }
// The distances are relative; Push adds them to the pointer position it keeps.
Input MoveBy(int dx, int dy) { return {Input::Move, SDLK_UNKNOWN, KMOD_NONE, dx, dy}; }
Input ClickWith(Uint8 button) { return {Input::Click, SDLK_UNKNOWN, KMOD_NONE, 0, 0, button}; }
const Input kFocusLost{Input::FocusLost};

// Drives the app through a real window. Push only queues SDL events, Pump hands on the messages
// they become, and Send alternates the two. Reset has to come before a test's inputs, since it
// sets the run mode, the pointer reference and the counters they are judged by.
class InputTest : public SaverTest {
   protected:
    void SetUp() override {
        SaverTest::SetUp();
        closesSeen = 0;
        menu = new C8MenuUI;
        app->world->AddChild(menu);
        app->menu = menu;
        ASSERT_EQ(menu->InitDeviceObjects(), 0);
        WNDCLASSA wc{};
        wc.lpfnWndProc = CountingShellProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SaverInputTestClass";
        // Each test registers the same class name again, so the result is not checked; the window
        // creation below shows whether the class is usable.
        RegisterClassA(&wc);
        window = CreateWindowA("SaverInputTestClass", "saver input", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0,
                               320, 240, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        sdl = btplat::SdlWindowFromHwnd(window);
        ASSERT_NE(sdl, nullptr);
        accelerators = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(113));
        ASSERT_NE(accelerators, nullptr);
        app->RunMode = 3;
        Pump();  // creation's own traffic, without the quit rules
    }
    void TearDown() override {
        DestroyAcceleratorTable(accelerators);
        // The window can be null, because googletest runs TearDown even when an assertion has
        // ended SetUp early. It goes before the base tear-down, since destroying it sends more
        // messages through ShellWndProc.
        if (window) DestroyWindow(window);
        SaverTest::TearDown();
    }

    // Every waiting message through the accelerators and the procedure, as the frame loop does.
    void Pump() {
        MSG msg;
        // A null window takes the messages of all the thread's windows. The loop runs until the
        // queue is empty, so a WM_CLOSE posted while a key is handled is counted within the same
        // call.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessageA hands out WM_QUIT like any other message; there is no frame loop to end
            // here, so the rest of the queue is still emptied.
            if (msg.message == WM_QUIT) continue;
            // A key found in the table has already been delivered as a command, so dispatching it
            // too would handle it twice. For other keys TranslateMessage may post a character
            // message, which a later turn of this loop picks up.
            if (!TranslateAcceleratorA(window, accelerators, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    void Push(const Input& in) {
        const Uint32 id = SDL_GetWindowID(sdl);
        SDL_Event e{};
        switch (in.kind) {
            case Input::Key:
                // The modifiers travel only in the event's mod member: Alt+X queues the two events
                // of X and none for Alt itself.
                for (bool down : {true, false}) {
                    e = {};
                    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                    e.key.windowID = id;
                    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
                    e.key.keysym.sym = in.key;
                    e.key.keysym.mod = in.mods;
                    SDL_PushEvent(&e);
                }
                return;
            case Input::Move:
                // SDL reports the absolute position within the window, so the distances are added
                // up: from (100, 100) a move by (6, 4) is sent as (106, 104).
                pointerX += in.dx;
                pointerY += in.dy;
                e.type = SDL_MOUSEMOTION;
                e.motion.windowID = id;
                e.motion.x = pointerX;
                e.motion.y = pointerY;
                SDL_PushEvent(&e);
                return;
            case Input::Click:
                for (Uint32 type : {Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP}}) {
                    e = {};
                    e.type = type;
                    e.button.windowID = id;
                    e.button.button = in.button;
                    // The click carries the pointer's last position, so it does not look like a
                    // jump.
                    e.button.x = pointerX;
                    e.button.y = pointerY;
                    SDL_PushEvent(&e);
                }
                return;
            case Input::FocusLost:
                e.type = SDL_WINDOWEVENT;
                e.window.windowID = id;
                e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
                SDL_PushEvent(&e);
                return;
        }
    }
    // Each input in turn, with the messages it makes handled before the next.
    void Send(const std::vector<Input>& inputs) {
        for (const Input& in : inputs) {
            Push(in);
            Pump();
        }
    }
    // A fresh start for one case: the pointer rests at (100, 100), which the saver has taken as
    // its reference, the menu is closed, the clock and frames run, no close has been seen.
    void Reset(int32_t runMode, bool mouseCamera) {
        // The way back to (100, 100) may be long enough to count as a jump, so it is made in mode
        // 3, where jumps do not close. The mode asked for is set only after the pointer has
        // settled.
        app->RunMode = 3;
        Send({MoveBy(100 - pointerX, 100 - pointerY)});
        POINT cursor{};
        // The reference is read back and not set to 100, because GetCursorPos gives screen
        // coordinates while the events are relative to the window.
        GetCursorPos(&cursor);
        app->cursorX = cursor.x;
        app->cursorY = cursor.y;
        // The open state is held by both the menu and the app, and the tests compare both, so both
        // are put back.
        menu->Close();
        app->menuOpen = 0;
        app->frameMoving = true;
        app->singleStep = false;
        app->world->sceneClock.rate = 1.0f;
        Item("QuakeCamera")->value = mouseCamera ? 1 : 0;
        app->RunMode = runMode;
        // Cleared last, so that nothing the steps above caused is counted or logged for the case.
        closesSeen = 0;
        ClearLog();
    }

    C8MenuUI* menu = nullptr;
    HWND window = nullptr;
    SDL_Window* sdl = nullptr;
    HACCEL accelerators = nullptr;
    int pointerX = 0, pointerY = 0;
};

// One row of the quit table: the inputs are sent in order after a Reset, and the outcome is
// checked once at the end. menuOpenAfter comes last so that rows ending with the menu closed can
// leave it out.
struct QuitCase {
    const char* name;
    int32_t runMode;
    bool mouseCamera;
    std::vector<Input> inputs;
    bool closes;
    int32_t menuOpenAfter = 0;
};

TEST_F(InputTest, the_saver_ends_on_keys_clicks_jumps_and_focus_loss_but_not_in_the_debug_run) {
    std::vector<Input> drift;
    // The moves alternate between one pixel right and one down, 15 of each, so the pointer ends at
    // (115, 115). That is far beyond the jump that closes, so each move must be measured from the
    // one before and not from the start.
    for (int i = 0; i < 30; ++i) drift.push_back(MoveBy(i % 2 ? 0 : 1, i % 2 ? 1 : 0));
    // The jump rows lie on both sides of the limit: 5 + 4 = 9 does not close, while 6 + 4 = 10 and
    // 10 + 0 = 10 do, which fits a limit of 10 on the two distances added together.
    const QuitCase cases[] = {
        {"an unlisted letter", 1, false, {KeyPress(SDLK_q)}, true},
        {"Alt alone is a system key", 1, false, {KeyPress(SDLK_LALT, KMOD_LALT)}, false},
        {"a one-pixel drift", 1, false, drift, false},
        {"a jump of 5 right and 4 down", 1, false, {MoveBy(5, 4)}, false},
        {"a jump of 6 right and 4 down", 1, false, {MoveBy(6, 4)}, true},
        {"a jump of 10 left", 1, false, {MoveBy(-10, 0)}, true},
        {"the left button", 1, false, {ClickWith(SDL_BUTTON_LEFT)}, true},
        {"the right button", 1, false, {ClickWith(SDL_BUTTON_RIGHT)}, true},
        {"the middle button", 1, false, {ClickWith(SDL_BUTTON_MIDDLE)}, false},
        {"focus loss", 1, false, {kFocusLost}, true},
        {"Enter with the menu closed", 1, false, {KeyPress(SDLK_RETURN)}, true},
        {"Esc with the menu closed", 1, false, {KeyPress(SDLK_ESCAPE)}, true},
        {"Alt+X with the menu closed", 1, false, {KeyPress(SDLK_x, KMOD_LALT)}, true},
        {"the arrows with the menu closed",
         1,
         false,
         {KeyPress(SDLK_LEFT), KeyPress(SDLK_RIGHT), KeyPress(SDLK_UP), KeyPress(SDLK_DOWN)},
         false},
        {"P, Z and X", 1, false, {KeyPress(SDLK_p), KeyPress(SDLK_z), KeyPress(SDLK_x)}, false},
        {"M opens the menu, which Enter and the arrows then drive",
         1,
         false,
         {KeyPress(SDLK_m), KeyPress(SDLK_DOWN), KeyPress(SDLK_RETURN), KeyPress(SDLK_ESCAPE)},
         false,
         1},
        {"an unlisted letter with the menu open", 1, false, {KeyPress(SDLK_m), KeyPress(SDLK_q)}, true, 1},
        {"Esc at the menu's root closes only the menu",
         1,
         false,
         {KeyPress(SDLK_m), KeyPress(SDLK_ESCAPE)},
         false},
        {"mouse camera: clicks and moves steer it",
         1,
         true,
         {ClickWith(SDL_BUTTON_LEFT), ClickWith(SDL_BUTTON_RIGHT), MoveBy(60, 40), MoveBy(-200, 3)},
         false},
        {"mouse camera: a key still ends the saver", 1, true, {KeyPress(SDLK_q)}, true},
        {"mouse camera: focus loss still ends the saver", 1, true, {kFocusLost}, true},
        {"debug: a letter, clicks, a jump and focus loss",
         3,
         false,
         {KeyPress(SDLK_q), ClickWith(SDL_BUTTON_LEFT), ClickWith(SDL_BUTTON_RIGHT), MoveBy(50, 50),
          kFocusLost},
         false},
        {"debug: Enter with the menu closed does nothing", 3, false, {KeyPress(SDLK_RETURN)}, false},
        {"debug: Esc closes the window", 3, false, {KeyPress(SDLK_ESCAPE)}, true},
        {"debug: Alt+X closes the window", 3, false, {KeyPress(SDLK_x, KMOD_LALT)}, true},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(c.runMode, c.mouseCamera);
        Send(c.inputs);
        // Only whether a close came is compared, not how many; tests further down check exact
        // counts.
        EXPECT_EQ(closesSeen > 0, c.closes);
        EXPECT_EQ(app->menuOpen, c.menuOpenAfter);
        EXPECT_EQ(menu->isOpen, c.menuOpenAfter);
    }
}

TEST_F(InputTest, with_the_mouse_camera_on_the_mouse_reaches_the_arc_ball) {
    app->arcBall.SetTriple(320, 240, 0.2f);
    Reset(1, true);
    // Read after Reset, so that any turn caused by its own pointer move is left out of the
    // comparison.
    const float yaw = app->arcBall.yaw, pitch = app->arcBall.pitch;
    Send({MoveBy(30, 0), MoveBy(0, 20)});
    EXPECT_GT(app->arcBall.yaw, yaw) << "right turns the camera";
    EXPECT_GT(app->arcBall.pitch, pitch) << "down tilts it";
    // Pushed without Pump, so that the state between press and release can be seen. The filter
    // below takes only the button-down message; the release stays queued until the Pump further on
    // delivers it.
    Push(ClickWith(SDL_BUTTON_RIGHT));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_EQ(app->arcBall.rightButtonDown, 1) << "held: the camera moves back";
    Pump();
    EXPECT_EQ(app->arcBall.rightButtonDown, 0);
    EXPECT_EQ(closesSeen, 0);
}

TEST_F(InputTest, the_quit_step_logs_once_per_message_and_consumes_it) {
    Reset(1, false);
    Send({KeyPress(SDLK_q)});
    EXPECT_EQ(Log(), "get key/mouse\n") << "the key-up is no quit message";
    EXPECT_EQ(closesSeen, 1) << "posted, so the close comes after the key has been handled";
    Reset(1, false);
    // Together the moves cover 12 pixels, more than the 10 that close when made in one jump.
    Send({MoveBy(4, 0), MoveBy(4, 0), MoveBy(4, 0)});
    EXPECT_EQ(Log(), "") << "each small move becomes the new reference";
    EXPECT_EQ(closesSeen, 0);
    Reset(1, false);
    // Calling the handler directly shows its return value: 0 for both messages. Only the key adds
    // a log line, so the context menu message is consumed silently.
    EXPECT_EQ(app->HandleMessage(window, WM_CONTEXTMENU, 0, 0), 0);
    EXPECT_EQ(app->HandleMessage(window, WM_KEYDOWN, 'Q', 0), 0);
    EXPECT_EQ(Log(), "get key/mouse\n");
}

TEST_F(InputTest, z_doubles_and_x_halves_the_scene_clock_within_its_bounds) {
    Reset(1, false);
    C3World* world = app->world;
    // Starting from the rate 1 that Reset sets, three presses give 2, 4 and 8.
    Send({KeyPress(SDLK_z), KeyPress(SDLK_z), KeyPress(SDLK_z)});
    EXPECT_FLOAT_EQ(world->sceneClock.rate, 8.0f);
    Send({KeyPress(SDLK_x)});
    EXPECT_FLOAT_EQ(world->sceneClock.rate, 4.0f);
    EXPECT_FLOAT_EQ(world->steadyClock.rate, 1.0f) << "the steady clock keeps its pace";
    EXPECT_EQ(closesSeen, 0);

    // Unbounded, 128 doublings would make the rate infinite and every scene clock NaN.
    const struct {
        SDL_Keycode key;
        int presses;
        float rate;
    } runs[] = {{SDLK_z, 200, 1024.0f}, {SDLK_x, 9, 2.0f}, {SDLK_x, 200, 1.0f / 1024.0f}, {SDLK_z, 10, 1.0f}};
    // Each run goes on from the rate the last one left. From 4, 200 presses of Z stop at 1024;
    // nine halvings give 1024 / 512 = 2; 200 more presses of X stop at 1/1024; ten doublings lead
    // back to 1. Changing one row therefore changes the rates expected after it.
    for (const auto& run : runs) {
        for (int i = 0; i < run.presses; ++i) Send({KeyPress(run.key)});
        // Exact comparison is right here: the rates are powers of two, which a float holds without
        // rounding.
        EXPECT_EQ(world->sceneClock.rate, run.rate) << run.presses << " presses";
    }
    // Goes back to the upper limit, so the twenty frames that follow advance the clock at its
    // fastest rate.
    for (int i = 0; i < 200; ++i) Send({KeyPress(SDLK_z)});
    for (int frame = 0; frame < 20; ++frame) world->FrameMove(1.0f / 60.0f);
    EXPECT_TRUE(std::isfinite(world->sceneClock.now));
    EXPECT_TRUE(std::isfinite(world->sceneClock.prev));
    EXPECT_GT(world->sceneClock.now, world->sceneClock.prev);
}

TEST_F(InputTest, p_pauses_and_resumes_the_scene_in_both_runs) {
    for (int32_t mode : {1, 3}) {
        SCOPED_TRACE(mode);
        // Each pass starts with the frames running again, so the first P pauses and the second
        // resumes.
        Reset(mode, false);
        Send({KeyPress(SDLK_p)});
        EXPECT_FALSE(app->frameMoving);
        Send({KeyPress(SDLK_p)});
        EXPECT_TRUE(app->frameMoving);
        EXPECT_EQ(closesSeen, 0);
    }
}

TEST_F(InputTest, in_the_saver_f2_alt_enter_and_space_close_without_reaching_the_shell) {
    const struct {
        const char* name;
        Input key;
    } keys[] = {{"F2", KeyPress(SDLK_F2)},
                {"Alt+Enter", KeyPress(SDLK_RETURN, KMOD_LALT)},
                {"Space", KeyPress(SDLK_SPACE)}};
    for (bool menuOpen : {false, true})
        for (const auto& k : keys) {
            SCOPED_TRACE(std::string(k.name) + (menuOpen ? " with the menu open" : ""));
            Reset(1, false);
            // Opening the menu must not close the saver, since the count of exactly 1 below covers
            // this key as well.
            if (menuOpen) Send({KeyPress(SDLK_m)});
            Send({k.key});
            EXPECT_EQ(closesSeen, 1);
            // In mode 3 Alt+Enter switches the window and Space stops the frames, so the unchanged
            // flags show that the shell never acted on the key.
            EXPECT_TRUE(app->windowed) << "no window switch";
            EXPECT_TRUE(app->frameMoving) << "no single step";
            EXPECT_FALSE(app->singleStep);
        }
}

}  // namespace
