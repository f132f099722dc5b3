// Window classes and windows: creation, styles, rectangles, resources, and FindWindowA across processes.
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include <SDL.h>

#include "win32/win32_sdl.h"
#include "win32_test_util.h"

namespace {

using bttest::Log;

constexpr DWORD kShellStyle = 0x10CF0000;  // visible overlapped window
// This value has bits that kShellStyle lacks and lacks bits that kShellStyle has, so storing it
// has to replace the whole style. Merging it into the old value would fail the exact comparison in
// the shell window test.
constexpr DWORD kFullScreenStyle = 0x90080000;

// Records like RecordingProc, but also answers WM_GETMINMAXINFO. The answer goes through the
// pointer in lParam, so whoever sends that message must pass a real MINMAXINFO. The minimum of 100
// by 100 lies below every size the shell window test asks for, so it never enlarges them.
LRESULT CALLBACK MinSizeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({hwnd, message, wParam, lParam});
    if (message == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {100, 100};
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(Windows, shell_window_gets_the_client_size_it_asked_for_and_keeps_its_styles) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = MinSizeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCE(101));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "ShellTestClass";
    ASSERT_NE(wc.hIcon, nullptr);
    ASSERT_NE(wc.hCursor, nullptr);
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0) << "a class name is registered once";
    EXPECT_EQ(LoadMenuA(wc.hInstance, MAKEINTRESOURCE(141)), nullptr);

    RECT rc{0, 0, 800, 600};
    // The rectangle grows from the wanted client area to the outer window, and its left and top
    // may become negative. Sizes are therefore taken as differences below, and no frame thickness
    // is assumed.
    ASSERT_TRUE(AdjustWindowRect(&rc, kShellStyle, TRUE));
    // Cleared right before creation, so the log holds just what CreateWindowA itself sends.
    // Nothing pumps messages before the check.
    Log().clear();
    HWND w = CreateWindowA("ShellTestClass", "Title", kShellStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                           rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(btplat::SdlWindowFromHwnd(w), nullptr);
    // The whole list is compared, so one more message sent during creation would fail here. The
    // braces make a list with one entry; parentheses would make a vector of that many zeros.
    EXPECT_EQ(bttest::Messages(Log()), std::vector<UINT>{WM_GETMINMAXINFO});
    RECT client{}, outer{};
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    ASSERT_TRUE(GetWindowRect(w, &outer));
    EXPECT_EQ(outer.right - outer.left, rc.right - rc.left);
    EXPECT_EQ(outer.bottom - outer.top, rc.bottom - rc.top);

    // The style read back may carry bits beyond the requested ones, hence the masked comparison.
    // The full value is kept, because the switch back from the full-screen style must restore it
    // bit for bit.
    const LONG windowed = GetWindowLongA(w, GWL_STYLE);
    EXPECT_EQ(windowed & kShellStyle, static_cast<LONG>(kShellStyle));
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), kFullScreenStyle);
    SetWindowLongA(w, GWL_STYLE, windowed);
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE), windowed);

    // Without this the first entry would still be the WM_GETMINMAXINFO from creation. No message
    // loop runs before the check, so WM_SIZE has to reach the procedure inside the SetWindowPos
    // call.
    Log().clear();
    ASSERT_TRUE(SetWindowPos(w, HWND_NOTOPMOST, 10, 20, 500, 400, SWP_SHOWWINDOW));
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_SIZE)) << "a size the program sets arrives at once";
    // SetWindowPos takes the outer size, frame included, so 500 by 400 is compared with
    // GetWindowRect and not with the client area.
    GetWindowRect(w, &outer);
    EXPECT_EQ(outer.right - outer.left, 500);
    EXPECT_EQ(outer.bottom - outer.top, 400);
    DestroyWindow(w);
    EXPECT_EQ(btplat::SdlWindowFromHwnd(w), nullptr);
}

// Two sizes are followed separately: the one SDL reports for the real window and the client size
// the program sees. Covering changes the first to the display's size and leaves the second at 320
// by 240.
TEST(Windows, covering_the_display_keeps_the_client_size_and_uncovering_restores_the_window) {
    bttest::RegisterRecordingClass("CoverTestClass");
    HWND window = CreateWindowA("CoverTestClass", "cover", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    SDL_Window* sdl = btplat::SdlWindowFromHwnd(window);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    // Events left over from creation are dispatched before the log is cleared. Otherwise they
    // could arrive during the next drain and be blamed on covering.
    bttest::DrainAndDispatch();
    bttest::Log().clear();

    btplat::SetWindowCoversDisplay(window, true);
    // The drain lets the events caused by covering reach the procedure. Without it the search for
    // WM_SIZE below could pass merely because nothing had been delivered yet.
    bttest::DrainAndDispatch();
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, display.w);
    EXPECT_EQ(h, display.h);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320) << "the program's client size stays";
    EXPECT_EQ(client.bottom, 240);
    for (const auto& m : bttest::Log()) EXPECT_NE(m.message, static_cast<UINT>(WM_SIZE)) << "covering is no resize";

    btplat::SetWindowCoversDisplay(window, false);
    bttest::DrainAndDispatch();
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    DestroyWindow(window);
}

TEST(Windows, creation_fails_for_an_unknown_class_or_a_parent_that_names_no_window) {
    // With the class registered, the parent is the only thing wrong in the two WS_CHILD calls:
    // first a handle that names no window, then none at all.
    bttest::RegisterRecordingClass("CreateFailClass");
    EXPECT_EQ(CreateWindowA("NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Headless there is no X11 server, so no foreign window can exist.
    EXPECT_EQ(CreateWindowA("CreateFailClass", "", WS_CHILD, 0, 0, 10, 10,
                            reinterpret_cast<HWND>(uintptr_t{4711}), nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(
        CreateWindowA("CreateFailClass", "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

TEST(Windows, window_extra_bytes_hold_a_32_bit_value) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    // Four bytes give room for one LONG at index 0. An access at index 4 would need bytes 4 to 7
    // and has to be refused.
    wc.cbWndExtra = 4;
    wc.lpszClassName = "ExtraBytesClass";
    RegisterClassA(&wc);
    HWND w = CreateWindowA("ExtraBytesClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindowLongA(w, 0), 0);
    // The top bit is set, so the value is negative as a LONG. Casting back to DWORD shows that all
    // 32 bits survive.
    SetWindowLongA(w, 0, static_cast<LONG>(0xCAFEF00D));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, 0)), 0xCAFEF00Du);
    EXPECT_EQ(SetWindowLongA(w, 4, 1), 0) << "beyond the extra bytes";
    DestroyWindow(w);
}

// Gives each case an empty runtime directory of its own, named after the process id, so windows
// published by other programs or test runs are not found. A forked child inherits the variable and
// so shares the directory with its parent.
class FindWindow : public ::testing::Test {
   protected:
    void SetUp() override {
        runtime = std::filesystem::temp_directory_path() / ("bt-find-" + std::to_string(getpid()));
        std::filesystem::create_directories(runtime);
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        // The text is copied because the pointer from getenv may not survive the setenv below. An
        // empty optional records that the variable was unset, which is different from being set to
        // an empty string.
        savedRuntime = saved ? std::optional<std::string>(saved) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        // A search that found nothing holds the directory until this process waits for messages.
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        std::filesystem::remove_all(runtime);
        if (savedRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::path runtime;
    std::optional<std::string> savedRuntime;
};

// Two pipes keep the processes in step: the child reports on ready once its window exists, then
// blocks on done while the parent searches. The parent therefore never searches too early.
TEST_F(FindWindow, sees_a_window_of_another_process_only_while_it_lives) {
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bttest::RegisterRecordingClass("Z9_Engine_KZ1_CLASS");
        HWND w = CreateWindowA("Z9_Engine_KZ1_CLASS", "Z9 Engine Brine Tide", kShellStyle, 0, 0, 64, 64,
                               nullptr, nullptr, nullptr, nullptr);
        // The child sends its result as a byte, since a failed assertion in the child would not be
        // counted in the parent's test run.
        char c = w ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        // _exit also keeps the child from returning into the test runner, where it would run the
        // fixture's TearDown and the remaining tests a second time.
        _exit(0);  // no DestroyWindow: the entry must still disappear with the process
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_NE(FindWindowA("Z9_Engine_KZ1_CLASS", "Z9 Engine Brine Tide"), nullptr);
    EXPECT_EQ(FindWindowA("Z9_Engine_KZ1_CLASS", "Another Title"), nullptr)
        << "class and title must both match";
    EXPECT_EQ(FindWindowA("Other_CLASS", "Z9 Engine Brine Tide"), nullptr);
    (void)!write(done[1], &c, 1);
    int status = 0;
    // The last search must come after the child has been reaped; before that, the process could
    // still be alive and its window rightly found.
    waitpid(child, &status, 0);
    EXPECT_EQ(FindWindowA("Z9_Engine_KZ1_CLASS", "Z9 Engine Brine Tide"), nullptr);
}

// A search that found nothing holds back other processes' searches until the searcher has
// published its window, so the check and the publication act as one step.
TEST_F(FindWindow, a_search_that_found_nothing_waits_out_the_others_publication) {
    int searched[2], done[2];
    ASSERT_EQ(pipe(searched), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order is search, report, pause, publish. The parent starts its own search on
        // receiving the report, well inside the 300 ms pause, so it gets a window only if its
        // search waits for the child's publication.
        char c = FindWindowA("Z9_Engine_KZ1_CLASS", "Z9 Engine Brine Tide") ? 'y' : 'n';
        (void)!write(searched[1], &c, 1);
        usleep(300 * 1000);  // the start between the check and the window
        bttest::RegisterRecordingClass("Z9_Engine_KZ1_CLASS");
        HWND w = CreateWindowA("Z9_Engine_KZ1_CLASS", "Z9 Engine Brine Tide", kShellStyle, 0, 0, 64, 64,
                               nullptr, nullptr, nullptr, nullptr);
        (void)!read(done[0], &c, 1);
        // The exit code tells the parent whether the window was created, which it checks after
        // waitpid.
        _exit(w ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(searched[0], &c, 1), 1);
    EXPECT_EQ(c, 'n');
    EXPECT_NE(FindWindowA("Z9_Engine_KZ1_CLASS", "Z9 Engine Brine Tide"), nullptr)
        << "the second search sees the first searcher's window";
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // waiting for messages lets the next searcher in
    (void)!write(done[1], &c, 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Without a runtime folder the directory lives in the user's state folder, private to the user,
// never in a folder everyone may write to.
TEST_F(FindWindow, without_a_runtime_folder_the_directory_is_private_in_the_state_folder) {
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const std::string state = savedState ? savedState : "";
    // This undoes the value from SetUp so the fallback is used; TearDown later restores the
    // original. The state folder is placed below the fixture's directory, so it is removed with
    // it.
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_STATE_HOME", (runtime / "state").c_str(), 1);
    bttest::RegisterRecordingClass("PrivateDirClass");
    HWND w = CreateWindowA("PrivateDirClass", "Private", kShellStyle, 0, 0, 32, 32, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    const auto dir = runtime / "state" / "brinetide" / "windows";
    // One window gives exactly one entry, and destroying it must remove the entry while the
    // directory itself stays.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    // The mask keeps the permission bits and the comparison is exact: full access for the owner,
    // and a single bit for group or others fails.
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    DestroyWindow(w);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    if (savedState)
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

TEST_F(FindWindow, sees_this_process_windows_until_they_are_destroyed) {
    bttest::RegisterRecordingClass("LocalFindClass");
    EXPECT_EQ(FindWindowA("LocalFindClass", "Local"), nullptr);
    HWND w =
        CreateWindowA("LocalFindClass", "Local", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // Within one process the search must return the very handle CreateWindowA gave, not just some
    // non-null value.
    EXPECT_EQ(FindWindowA("LocalFindClass", "Local"), w);
    DestroyWindow(w);
    EXPECT_EQ(FindWindowA("LocalFindClass", "Local"), nullptr);
}

}  // namespace
