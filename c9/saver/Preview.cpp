// The preview window: its class, the memory bitmap with the title lines, and its message loop.
#include "Preview.h"

#include "Log.h"

// Draws the title lines once into a memory bitmap and copies that bitmap to the window whenever it
// must be repainted. RunPreview creates the window and fills the shared Preview state before
// showing it, since PreviewWindowProc paints from that state. Destroying the window posts the quit
// message that ends RunPreview's loop.
PreviewState Preview;

int RunPreview(HINSTANCE instance, HWND parent) {
    if (Preview.window) DestroyWindow(Preview.window);

    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PreviewWindowProc;
    wc.cbWndExtra = 4;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "MYCLASS";
    RegisterClassA(&wc);  // fails harmlessly when an earlier preview registered it

    if (!parent) {
        LogLine("create New window");
        Preview.window = CreateWindowA("MYCLASS", "MYCLASS", WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                                       nullptr);
    } else {
        LogLine("create window in window");
        RECT rect{};
        GetWindowRect(parent, &rect);
        // The parent's rectangle is in screen coordinates, so only its differences are used: left
        // 100 and right 252 give a width of 152. The child itself sits at the parent's client
        // origin.
        Preview.window = CreateWindowA("MYCLASS", nullptr, WS_CHILD, 0, 0, rect.right - rect.left,
                                       rect.bottom - rect.top, parent, nullptr, instance, nullptr);
    }
    if (!Preview.window) {
        LogLine("Create Window Fail");
        return 0;
    }

    RECT client{};
    GetClientRect(Preview.window, &client);
    // A client rectangle starts at 0,0, so right and bottom are the size.
    Preview.width = client.right;
    Preview.height = client.bottom;
    HDC windowDc = GetDC(Preview.window);
    Preview.memoryDc = CreateCompatibleDC(windowDc);
    // Made from the window's context, because a fresh memory context holds a monochrome bitmap and
    // would give a monochrome one.
    Preview.bitmap = CreateCompatibleBitmap(windowDc, Preview.width, Preview.height);
    ReleaseDC(Preview.window, windowDc);
    SelectObject(Preview.memoryDc, Preview.bitmap);
    PatBlt(Preview.memoryDc, 0, 0, Preview.width, Preview.height, WHITENESS);
    TextOutA(Preview.memoryDc, 10, 5, "Z9 ENGINE", 9);
    // The second line starts a fifth of the height below the first: at height 100 it is drawn at
    // 25.
    TextOutA(Preview.memoryDc, 10, Preview.height / 5 + 5, "BRINE TIDE 1", 12);

    ShowWindow(Preview.window, SW_SHOW);
    UpdateWindow(Preview.window);
    MSG msg;
    for (;;) {
        // The message is only looked at here and left for GetMessageA, which returns 0 for the
        // quit message and so ends the loop.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) return 0;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            // Sleeps until a message arrives; without it the loop would spin on an empty queue.
            WaitMessage();
        }
    }
}

LRESULT CALLBACK PreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            // BeginPaint also marks the area as painted; without it Windows would keep sending
            // WM_PAINT.
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            BitBlt(dc, 0, 0, Preview.width, Preview.height, Preview.memoryDc, 0, 0, SRCCOPY);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // Cleared so that a later RunPreview does not destroy a window that is already gone.
            Preview.window = nullptr;
            PostQuitMessage(static_cast<int>(wParam));
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}
