// The message queue: posting order, sent messages, WM_QUIT, WM_PAINT, destruction.
#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>

#include "win32_test_util.h"

namespace {

using bttest::Log;

// Drives the Win32 message queue through posting, sending, peeking, quitting, painting and
// destroying, and compares the order of arrival with an exact list. Window procedures append what
// they receive to the shared Log(), and tests read it back after DrainAndDispatch has emptied the
// queue or straight after a synchronous call. The fixture makes a fresh window per test, drains
// the traffic of its creation and then clears the log, so a test's expectations start from
// nothing. Teardown asks IsWindow first, because some tests destroy the window themselves.
class Queue : public ::testing::Test {
   protected:
    void SetUp() override {
        bttest::RegisterRecordingClass("QueueTestClass");
        window = CreateWindowA("QueueTestClass", "queue", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        bttest::DrainAndDispatch();
        Log().clear();
    }
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
    }
    HWND window = nullptr;
};

// Sent message 3 skips the queue, so it is logged before posted 1 and 2 although it was issued
// after them. Message 4 is posted last and arrives last: 3, 1, 2, 4.
TEST_F(Queue, posted_messages_arrive_in_order_and_sent_ones_run_at_once) {
    PostMessageA(window, WM_USER + 1, 1, 0);
    PostMessageA(window, WM_USER + 2, 2, 0);
    EXPECT_EQ(SendMessageA(window, WM_USER + 3, 3, 0), 0);
    ASSERT_EQ(Log().size(), 1u) << "a sent message runs inside the call, ahead of what was posted";
    EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_USER + 3));
    PostMessageA(window, WM_USER + 4, 4, 0);
    bttest::DrainAndDispatch();
    EXPECT_EQ(bttest::Messages(Log()),
              (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2, WM_USER + 4}));
}

TEST_F(Queue, peek_without_remove_leaves_the_message_waiting) {
    PostMessageA(window, WM_USER + 7, 70, 700);
    MSG msg{};
    // PM_NOREMOVE copies the message and leaves it queued, so the next peek must return the same
    // one, and the third must find nothing.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 70u);
    EXPECT_EQ(msg.lParam, 700);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, quit_comes_after_the_messages_already_posted_and_ends_get_message) {
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostQuitMessage(42);
    MSG msg{};
    // GetMessage answers TRUE for the posted message although the quit is already requested; it
    // turns FALSE at WM_QUIT, whose wParam carries the exit code 42.
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 42u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is delivered once";
}

// Logs like the recording class but answers WM_PAINT itself. BeginPaint validates the update
// region; without it the window would stay due for painting and WM_PAINT would keep coming.
LRESULT CALLBACK PaintingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({hwnd, message, wParam, lParam});
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(Paint, comes_only_when_nothing_else_waits_and_stops_once_validated) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PaintingProc;
    wc.lpszClassName = "PaintTestClass";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowA("PaintTestClass", "paint", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    bttest::DrainAndDispatch();
    Log().clear();
    ShowWindow(w, SW_SHOW);
    // Posted after the show has made a paint due, yet expected at the front, since WM_PAINT is
    // produced when the queue holds nothing else.
    PostMessageA(w, WM_USER, 0, 0);
    bttest::DrainAndDispatch();
    std::vector<UINT> seen = bttest::Messages(Log());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), static_cast<UINT>(WM_USER)) << "posted messages go before WM_PAINT";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), static_cast<UINT>(WM_PAINT)), 1);
    Log().clear();
    ShowWindow(w, SW_SHOW);
    // No drain follows, so the WM_PAINT in the log can have come from this call alone.
    UpdateWindow(w);
    EXPECT_EQ(bttest::Messages(Log()), std::vector<UINT>{WM_PAINT}) << "UpdateWindow paints inside the call";
    MSG msg;
    // The filter admits WM_PAINT alone: finding none shows that the paint inside UpdateWindow
    // validated the window.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    DestroyWindow(w);
}

TEST_F(Queue, destroy_sends_wm_destroy_and_drops_the_window_and_its_messages) {
    // Still queued when the window goes; the peek below must not find it, and the log must hold
    // WM_DESTROY without it.
    PostMessageA(window, WM_USER + 9, 0, 0);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(bttest::Messages(Log()), std::vector<UINT>{WM_DESTROY});
    EXPECT_FALSE(IsWindow(window));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}

TEST_F(Queue, default_procedure_closes_and_turns_right_button_up_into_a_context_menu) {
    // The default procedure answers the button message by sending WM_CONTEXTMENU to the same
    // window, so both are logged without a drain.
    SendMessageA(window, WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
    EXPECT_EQ(bttest::Messages(Log()), (std::vector<UINT>{WM_RBUTTONUP, WM_CONTEXTMENU}));
    Log().clear();
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(bttest::Messages(Log()), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Queue, a_termination_signal_closes_the_top_level_windows) {
    HWND child = CreateWindowA("QueueTestClass", "child", WS_CHILD, 0, 0, 10, 10, window, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    bttest::DrainAndDispatch();
    Log().clear();
    std::raise(SIGTERM);  // SDL turns it into its quit event
    bttest::DrainAndDispatch();
    std::vector<UINT> toWindow, toChild;
    // Splits the log by receiver: entries of the child go to one list, the rest to the other, so
    // that WM_CLOSE can be counted once for the top-level window and not at all for its child.
    for (const auto& entry : Log()) (entry.hwnd == child ? toChild : toWindow).push_back(entry.message);
    EXPECT_EQ(std::count(toWindow.begin(), toWindow.end(), static_cast<UINT>(WM_CLOSE)), 1);
    EXPECT_EQ(std::count(toChild.begin(), toChild.end(), static_cast<UINT>(WM_CLOSE)), 0);
}

}  // namespace
