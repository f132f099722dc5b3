// SDL input and window events as window messages, and accelerator table 113.
#include <windows.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "win32/win32_sdl.h"
#include "win32_test_util.h"

namespace {

using bttest::Log;

// Pushes made-up SDL events at a real window and checks the window messages that come out of
// PeekMessageA. The fixture creates the window, empties the queue and clears the log, so each test
// sees only what it caused. Take collects messages without delivering them, which means the log
// fills only when something calls the window procedure directly, as a fired accelerator does.
// Event order matters throughout, because the tests compare complete sequences.
class Input : public ::testing::Test {
   protected:
    void SetUp() override {
        bttest::RegisterRecordingClass("InputTestClass");
        window = CreateWindowA("InputTestClass", "input", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        sdl = btplat::SdlWindowFromHwnd(window);
        ASSERT_NE(sdl, nullptr);
        // Creating a window brings messages of its own. They are delivered first and the log
        // cleared after, or they would count as results of the first event.
        bttest::DrainAndDispatch();
        Log().clear();
    }
    void TearDown() override { DestroyWindow(window); }

    // The modifiers travel inside the event, so a test can press Alt+X without a separate Alt
    // event. The repeat field stays 0, which makes each key-down a first press.
    void PushKey(SDL_Keycode key, Uint16 mods, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(sdl);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mods;
        SDL_PushEvent(&e);
    }
    // data1 and data2 carry the new width and height for a size change; the other events here
    // leave them 0.
    void PushWindowEvent(Uint8 event, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdl);
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        SDL_PushEvent(&e);
    }
    // Messages that arrive for the window, without the cursor and paint traffic around them.
    std::vector<MSG> Take() {
        std::vector<MSG> out;
        MSG msg;
        // The null window handle takes messages for any window of this thread. The two filtered
        // kinds still go to the window procedure, so the window is not starved of them.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message != WM_PAINT && msg.message != WM_SETCURSOR)
                out.push_back(msg);
            else
                DispatchMessageA(&msg);
        return out;
    }

    // Two views of one window: the tests push events through sdl and expect messages for window.
    HWND window = nullptr;
    SDL_Window* sdl = nullptr;
};

// One key press with its modifiers, and the single message and virtual key it must give.
struct KeyCase {
    const char* name;
    SDL_Keycode key;
    Uint16 mods;
    UINT message;
    WPARAM vk;
};

TEST_F(Input, keys_become_virtual_key_messages_and_alt_or_f10_make_system_keys) {
    const KeyCase cases[] = {
        {"letter", SDLK_q, KMOD_NONE, WM_KEYDOWN, 'Q'},
        {"shifted letter keeps its upper-case key", SDLK_m, KMOD_LSHIFT, WM_KEYDOWN, 'M'},
        {"digit", SDLK_7, KMOD_NONE, WM_KEYDOWN, '7'},
        {"alt x", SDLK_x, KMOD_LALT, WM_SYSKEYDOWN, 'X'},
        {"alt enter", SDLK_RETURN, KMOD_RALT, WM_SYSKEYDOWN, VK_RETURN},
        {"alt alone", SDLK_LALT, KMOD_LALT, WM_SYSKEYDOWN, VK_MENU},
        {"f10", SDLK_F10, KMOD_NONE, WM_SYSKEYDOWN, VK_F10},
        {"f2", SDLK_F2, KMOD_NONE, WM_KEYDOWN, VK_F2},
        {"escape", SDLK_ESCAPE, KMOD_NONE, WM_KEYDOWN, VK_ESCAPE},
        {"arrow", SDLK_LEFT, KMOD_NONE, WM_KEYDOWN, VK_LEFT},
        {"space", SDLK_SPACE, KMOD_NONE, WM_KEYDOWN, VK_SPACE},
    };
    for (const KeyCase& c : cases) {
        PushKey(c.key, c.mods);
        std::vector<MSG> got = Take();
        // Exactly one message per press: no character message may appear, because nothing here
        // calls TranslateMessage.
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].hwnd, window) << c.name;
        EXPECT_EQ(got[0].message, c.message) << c.name;
        EXPECT_EQ(got[0].wParam, c.vk) << c.name;
        // The low 16 bits of lParam hold the repeat count, which is 1 for a single press.
        EXPECT_EQ(got[0].lParam & 0xFFFF, 1) << c.name << ": repeat count";
    }
}

TEST_F(Input, translate_message_adds_char_and_syschar) {
    PushKey(SDLK_q, KMOD_NONE);
    PushKey(SDLK_x, KMOD_LALT);
    std::vector<UINT> seen;
    MSG msg;
    // Both keys are pushed before the loop starts, yet the character of the first must come out
    // before the second key. So TranslateMessage has to put its message ahead of input still
    // waiting.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PAINT || msg.message == WM_SETCURSOR) continue;
        seen.push_back(msg.message);
        // The character goes into the same list right after its message. It is 'q' in lower case,
        // while the key message carries the virtual key 'Q'.
        if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR)
            seen.push_back(static_cast<UINT>(msg.wParam));
        TranslateMessage(&msg);
    }
    EXPECT_EQ(seen, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, 'q', WM_SYSKEYDOWN, WM_SYSCHAR, 'x'}));
}

// One key press and the command id that table 113 must give for it, with 0 as the mark for none.
struct AccelCase {
    const char* name;
    SDL_Keycode key;
    Uint16 mods;
    int command;  // 0: no accelerator fires
};

// The same key can stand in several rows, and its modifiers pick between them: X alone gives 40019
// and Alt+X gives 40006. An extra modifier spoils a match, so Shift+M fires nothing although M
// does.
TEST_F(Input, accelerators_need_the_key_and_exactly_the_rows_modifiers) {
    HACCEL table = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(113));
    ASSERT_NE(table, nullptr);
    const AccelCase cases[] = {
        {"M", SDLK_m, KMOD_NONE, 40013},
        {"shift M has no row", SDLK_m, KMOD_LSHIFT, 0},
        {"ctrl P has no row", SDLK_p, KMOD_LCTRL, 0},
        {"X", SDLK_x, KMOD_NONE, 40019},
        {"alt X", SDLK_x, KMOD_LALT, 40006},
        {"escape", SDLK_ESCAPE, KMOD_NONE, 40006},
        {"enter", SDLK_RETURN, KMOD_NONE, 40021},
        {"alt enter", SDLK_RETURN, KMOD_LALT, 40003},
        {"F2", SDLK_F2, KMOD_NONE, 40002},
        {"space", SDLK_SPACE, KMOD_NONE, 40005},
        {"Q is no accelerator", SDLK_q, KMOD_NONE, 0},
        {"alt alone", SDLK_LALT, KMOD_LALT, 0},
    };
    for (const AccelCase& c : cases) {
        PushKey(c.key, c.mods);
        std::vector<MSG> got = Take();
        ASSERT_EQ(got.size(), 1u) << c.name;
        // Cleared for each case after Take, so that anything logged comes from the accelerator
        // call below.
        Log().clear();
        const int fired = TranslateAcceleratorA(window, table, &got[0]);
        if (c.command == 0) {
            EXPECT_EQ(fired, 0) << c.name;
            EXPECT_TRUE(Log().empty()) << c.name;
            continue;
        }
        EXPECT_NE(fired, 0) << c.name;
        ASSERT_EQ(Log().size(), 1u) << c.name << ": the command is sent, not posted";
        EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_COMMAND)) << c.name;
        // The high word 1 says that the command came from an accelerator and not from a menu. For
        // M this is 65536 + 40013 = 105549.
        EXPECT_EQ(Log()[0].wParam, MAKEWPARAM(c.command, 1)) << c.name;
        EXPECT_EQ(Log()[0].lParam, 0) << c.name;
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_EQ(LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(114)), nullptr);
}

TEST_F(Input, key_up_does_not_fire_an_accelerator_and_auto_repeat_does) {
    HACCEL table = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(113));
    // Built by hand because PushKey cannot mark an event as a repeat.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(sdl);
    e.key.repeat = 1;
    e.key.keysym.sym = SDLK_z;
    SDL_PushEvent(&e);
    PushKey(SDLK_z, KMOD_NONE, false);
    std::vector<MSG> got = Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_KEYDOWN));
    // Bit 30 of lParam holds the state of the key before this message.
    EXPECT_NE(got[0].lParam & (LPARAM{1} << 30), 0) << "a repeat says the key was down";
    EXPECT_NE(TranslateAcceleratorA(window, table, &got[0]), 0);
    EXPECT_EQ(got[1].message, static_cast<UINT>(WM_KEYUP));
    // Same key and same table as the call that fired above; only the message differs, so a release
    // cannot run the command a second time.
    EXPECT_EQ(TranslateAcceleratorA(window, table, &got[1]), 0);
    DestroyAcceleratorTable(table);
}

TEST_F(Input, pointer_messages_carry_signed_client_coordinates_and_button_flags) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(sdl);
    // A negative position occurs when the pointer is left of the client area, for instance during
    // a drag.
    e.motion.x = -7;
    e.motion.y = 12;
    e.motion.state = SDL_BUTTON_LMASK;
    SDL_PushEvent(&e);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = SDL_GetWindowID(sdl);
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.clicks = 2;
    b.button.x = 30;
    b.button.y = 40;
    SDL_PushEvent(&b);
    // Reuses the event, so the position stays at 30, 40 and only the type and button change.
    b.type = SDL_MOUSEBUTTONUP;
    b.button.button = SDL_BUTTON_MIDDLE;
    SDL_PushEvent(&b);

    std::vector<MSG> got = Take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_MOUSEMOVE));
    // -7 is stored in the low word as 65529, and only the cast to a signed 16-bit value brings it
    // back. Code that reads LOWORD directly would see a pointer far to the right.
    EXPECT_EQ(static_cast<SHORT>(LOWORD(got[0].lParam)), -7);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(got[0].lParam)), 12);
    EXPECT_EQ(got[0].wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(got[1].message, static_cast<UINT>(WM_RBUTTONDOWN)) << "a double click is a second button-down";
    EXPECT_EQ(LOWORD(got[1].lParam), 30);
    EXPECT_EQ(HIWORD(got[1].lParam), 40);
    EXPECT_EQ(got[2].message, static_cast<UINT>(WM_MBUTTONUP));
}

TEST_F(Input, pointer_position_agrees_with_the_last_mouse_message) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(sdl);
    e.motion.x = 25;
    e.motion.y = 35;
    SDL_PushEvent(&e);
    // The motion has to be pumped out of the queue before the position is asked for.
    Take();
    POINT pt{};
    ASSERT_TRUE(GetCursorPos(&pt));
    // GetCursorPos answers in screen coordinates while the event was given in client ones, so the
    // point is converted before comparing.
    ASSERT_TRUE(ScreenToClient(window, &pt));
    EXPECT_EQ(pt.x, 25);
    EXPECT_EQ(pt.y, 35);
}

// Motion reported before a window moves to cover its display is relative to its old place: it
// must not arrive as a pointer jump inside the covering window.
TEST_F(Input, covering_the_display_drops_pointer_motion_of_the_old_place) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(sdl);
    e.motion.x = 160;
    e.motion.y = 120;
    SDL_PushEvent(&e);
    // The motion above is still waiting in the queue at this point, which is the case under test:
    // the switch has to discard it.
    btplat::SetWindowCoversDisplay(window, true);
    for (const MSG& m : Take()) EXPECT_NE(m.message, static_cast<UINT>(WM_MOUSEMOVE));
    SDL_PushEvent(&e);  // motion after the move arrives
    btplat::SetWindowCoversDisplay(window, false);
    SDL_PushEvent(&e);
    // Two motions were pushed since the last Take, one on each side of the switch back. The switch
    // drops the earlier one, so one is left.
    int moves = 0;
    for (const MSG& m : Take()) moves += m.message == WM_MOUSEMOVE;
    EXPECT_EQ(moves, 1) << "only the motion after the window is back";
}

// BRINETIDE_INPUT_SCRIPT: each step becomes SDL events on the window, one step per pump turn.
TEST_F(Input, an_input_script_types_moves_clicks_and_takes_the_focus) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(sdl);
    e.motion.x = 50;
    e.motion.y = 60;
    SDL_PushEvent(&e);
    Take();
    POINT start{};
    // The starting point is read in screen coordinates, as the end point is later, so their
    // difference needs no conversion.
    GetCursorPos(&start);
    // The last step has an unknown name and must add no message to the expected list.
    setenv("BRINETIDE_INPUT_SCRIPT",
           "wait 2; key q; key alt+return; key alt; move 6 4; move -1 0; click right; focus lost; bogus 1", 1);
    std::vector<MSG> got;
    // One step is played per pump turn, so a single Take would see only the beginning. Twenty
    // turns leave room for the nine steps and the wait.
    for (int turn = 0; turn < 20; ++turn) {
        // Key releases are left out, so the expected list names just the presses.
        for (const MSG& m : Take())
            if (m.message != WM_KEYUP && m.message != WM_SYSKEYUP) got.push_back(m);
    }
    unsetenv("BRINETIDE_INPUT_SCRIPT");
    Take();  // the variable is gone: nothing more is played
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, 'Q'},          {WM_SYSKEYDOWN, VK_RETURN}, {WM_SYSKEYDOWN, VK_MENU}, {WM_MOUSEMOVE, 0},
        {WM_MOUSEMOVE, 0},          {WM_RBUTTONDOWN, 0},        {WM_RBUTTONUP, 0},        {WM_ACTIVATE, WA_INACTIVE},
        {WM_ACTIVATEAPP, FALSE},
    };
    std::vector<std::pair<UINT, WPARAM>> seen;
    // For pointer messages wParam holds button and key flags, which are not under test here, so it
    // is replaced by 0 before comparing.
    for (const MSG& m : got) seen.push_back({m.message, m.message == WM_MOUSEMOVE || m.message == WM_RBUTTONDOWN ||
                                                                 m.message == WM_RBUTTONUP
                                                             ? 0
                                                             : m.wParam});
    EXPECT_EQ(seen, expected);
    POINT end{};
    GetCursorPos(&end);
    // The two moves add up: 6 - 1 = 5 across and 4 + 0 = 4 down.
    EXPECT_EQ(end.x, start.x + 5) << "moves are relative to where the pointer is";
    EXPECT_EQ(end.y, start.y + 4);
    // The comparison above does not stop the test when it fails, so this guard keeps the fixed
    // indexes inside the vector.
    if (got.size() == expected.size()) {
        EXPECT_EQ(got[0].wParam, static_cast<WPARAM>('Q'));
        // From 50, 60 the first move leads to 56, 64 and the second to 55, 64. The click brings no
        // position of its own and repeats that one.
        EXPECT_EQ(got[4].lParam, MAKELPARAM(55, 64));
        EXPECT_EQ(got[5].lParam, MAKELPARAM(55, 64)) << "a click where the pointer is";
    }
}

// One window event and the complete list of messages it must give, in order; an empty list means
// that it must give none.
struct WindowEventCase {
    const char* name;
    Uint8 event;
    int data1, data2;
    std::vector<std::pair<UINT, WPARAM>> expected;
};

// Losing the focus reports the window first and then the application, and gaining it reports them
// the other way round. A size change is wrapped in the enter and exit messages of a sizing loop,
// even though no user drags the frame.
TEST_F(Input, window_events_become_focus_size_and_close_messages) {
    const WindowEventCase cases[] = {
        {"focus lost",
         SDL_WINDOWEVENT_FOCUS_LOST,
         0,
         0,
         {{WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, FALSE}}},
        {"focus gained",
         SDL_WINDOWEVENT_FOCUS_GAINED,
         0,
         0,
         {{WM_ACTIVATEAPP, TRUE}, {WM_ACTIVATE, WA_ACTIVE}}},
        {"resize",
         SDL_WINDOWEVENT_SIZE_CHANGED,
         400,
         300,
         {{WM_ENTERSIZEMOVE, 0}, {WM_SIZE, SIZE_RESTORED}, {WM_EXITSIZEMOVE, 0}}},
        {"same size again", SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300, {}},
        {"minimise", SDL_WINDOWEVENT_MINIMIZED, 0, 0, {{WM_SIZE, SIZE_MINIMIZED}}},
        {"maximise", SDL_WINDOWEVENT_MAXIMIZED, 0, 0, {{WM_SIZE, SIZE_MAXIMIZED}}},
        {"restore", SDL_WINDOWEVENT_RESTORED, 0, 0, {{WM_SIZE, SIZE_RESTORED}}},
        {"close button", SDL_WINDOWEVENT_CLOSE, 0, 0, {{WM_CLOSE, 0}}},
    };
    // The cases run on one window and build on each other, so their order matters: the repeated
    // 400 by 300 is silent only because the case before it already set that size.
    for (const WindowEventCase& c : cases) {
        PushWindowEvent(c.event, c.data1, c.data2);
        std::vector<MSG> got = Take();
        std::vector<std::pair<UINT, WPARAM>> seen;
        for (const MSG& m : got) seen.push_back({m.message, m.wParam});
        EXPECT_EQ(seen, c.expected) << c.name;
        // Only the resize case has its lParam checked, where width and height are packed into the
        // low and high words.
        if (std::string(c.name) == "resize") {
            ASSERT_EQ(got.size(), 3u);
            EXPECT_EQ(got[1].lParam, MAKELPARAM(400, 300));
        }
    }
}

}  // namespace
