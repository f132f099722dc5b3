// Shared helpers of the Win32 layer's tests: a window whose procedure records what it receives.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace bttest {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Everything the recording procedure saw, in order; tests clear it when they start.
inline std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({hwnd, message, wParam, lParam});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

inline void RegisterRecordingClass(const char* name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// Takes and dispatches whatever waits (window creation produces focus and exposure events).
inline void DrainAndDispatch() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

inline std::vector<UINT> Messages(const std::vector<Received>& log) {
    std::vector<UINT> out;
    for (const auto& r : log) out.push_back(r.message);
    return out;
}

}  // namespace bttest
