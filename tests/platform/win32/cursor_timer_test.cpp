// The pointer calls the shell makes around full screen, and the clocks its timer reads.
#include <windows.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "win32/win32_sdl.h"
#include "win32_test_util.h"

namespace {

// Checks pointer confinement, cursor replacement and the clocks through Win32 calls. The clip test
// reads the result back from the SDL window behind the handle, so it shows that the call reached
// SDL and not just that it answered true.
TEST(Cursor, clip_confines_the_pointer_to_the_window_until_freed) {
    bttest::RegisterRecordingClass("ClipTestClass");
    HWND w = CreateWindowA("ClipTestClass", "clip", WS_POPUP | WS_VISIBLE, 0, 0, 120, 90, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    SDL_Window* sdl = btplat::SdlWindowFromHwnd(w);
    RECT rc;
    GetWindowRect(w, &rc);
    EXPECT_TRUE(ClipCursor(&rc));
    const SDL_Rect* confined = SDL_GetWindowMouseRect(sdl);
    ASSERT_NE(confined, nullptr);
    EXPECT_EQ(confined->w, 120);
    EXPECT_EQ(confined->h, 90);
    EXPECT_TRUE(ClipCursor(nullptr));
    EXPECT_EQ(SDL_GetWindowMouseRect(sdl), nullptr);
    DestroyWindow(w);
}

TEST(Cursor, set_cursor_answers_the_previous_one) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    // Puts a known cursor in place first, since the one left by earlier code is unknown.
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_EQ(SetCursor(arrow), nullptr);
}

TEST(Clocks, counter_runs_at_a_nanosecond_frequency_and_never_goes_back) {
    LARGE_INTEGER f{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 1000000000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    const DWORD t0 = timeGetTime();
    Sleep(3);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    // At a billion counts a second, 3 ms of sleep is 3,000,000 counts.
    EXPECT_GE(b.QuadPart - a.QuadPart, 3000000);
    // Unsigned subtraction keeps the difference right even if the millisecond clock wraps between
    // the readings. The next line also subtracts t0, so both calls must count from the same start.
    EXPECT_GE(static_cast<DWORD>(timeGetTime() - t0), 3u);
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - t0), 3u);
}

}  // namespace
