// The still preview inside the screen-saver host's window: a plain GDI window with two title
// lines on white, no Direct3D.
#pragma once

#include <windows.h>

// Process-wide preview state, written by RunPreview and PreviewWindowProc.
struct PreviewState {
    HWND window = nullptr;
    int width = 0, height = 0;  // client size
    HDC memoryDc = nullptr;
    HBITMAP bitmap = nullptr;  // selected into memoryDc
};
extern PreviewState Preview;

// Shows the preview in parent (a new top-level window when null) and runs its message loop until
// the window is gone; returns 0.
int RunPreview(HINSTANCE instance, HWND parent);
LRESULT CALLBACK PreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
