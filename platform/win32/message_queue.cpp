// The one message queue: posted messages FIFO, then WM_QUIT, then WM_PAINT for windows that need
// it; SendMessageA calls the procedure at once; TranslateMessage adds WM_CHAR/WM_SYSCHAR.
#include <windows.h>

#include <SDL.h>

#include <deque>

#include "win32_state.h"

namespace btplat {
namespace {

// Queued messages wait in one deque, and the loop functions take them by scans that make up
// WM_QUIT and WM_PAINT when nothing queued matches. PeekMessageA, GetMessageA and TakeMessage pump
// SDL first, then go through Take to NextMessage. Taking a key message records its modifiers,
// which TranslateMessage reads, so translation must come before the next key message is taken.
// DispatchMessageA and SendMessageA leave the queue alone and call the window procedure directly.
struct QueuedMessage {
    MSG msg;
    uint16_t modifiers;  // SDL_Keymod at the time the message was made
    bool input;          // made from an SDL event rather than posted
};

// Process state of the queue; the thread that runs the message loop is its only user.
struct QueueState {
    std::deque<QueuedMessage> posted;
    // Quit is a flag, not a queue entry: repeated PostQuitMessage calls merge and the last exit
    // code wins.
    bool quitPending = false;
    int quitCode = 0;
    // State as of the last key message removed, not the keyboard's present state.
    uint16_t modifiers = 0;
};
QueueState& Queue() {
    static QueueState q;
    return q;
}

// Both bounds zero mean no filter; otherwise both ends are included.
bool InRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// With a filter set, messages posted to no window do not match.
bool MatchesWindow(HWND filter, HWND target) { return !filter || filter == target; }

Window* WindowNeedingPaint(HWND filter) {
    for (Window* w : AllWindows())
        if (w->needsPaint && (w->style & WS_VISIBLE) && MatchesWindow(filter, w->handle)) return w;
    return nullptr;
}

// Finds the next message in delivery order (posted, then input, then WM_QUIT, then WM_PAINT);
// removes it when asked.
bool NextMessage(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    auto& q = Queue();
    // The posted pass comes first, so a WM_CHAR queued by TranslateMessage overtakes a key release
    // that was already waiting as input.
    for (bool input : {false, true}) {
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (it->input != input || !MatchesWindow(filter, it->msg.hwnd) ||
                !InRange(it->msg.message, first, last))
                continue;
            *out = it->msg;
            if (remove) {
                // Peeking must not change the modifiers, and they must be read before erase
                // invalidates the iterator.
                if (it->msg.message >= WM_KEYDOWN && it->msg.message <= WM_SYSCHAR)
                    q.modifiers = it->modifiers;
                q.posted.erase(it);
            }
            return true;
        }
    }
    // The window filter does not hold WM_QUIT back; only the message range can.
    if (q.quitPending && InRange(WM_QUIT, first, last)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {}};
        if (remove) q.quitPending = false;
        return true;
    }
    if (InRange(WM_PAINT, first, last)) {
        if (Window* w = WindowNeedingPaint(filter)) {
            // Stays pending until BeginPaint (or DefWindowProcA) validates the window.
            *out = MSG{w->handle, WM_PAINT, 0, 0, GetTickCount(), {}};
            return true;
        }
    }
    return false;
}

// Pointer messages first tell the window to set its cursor, as the real system does.
void SendSetCursorFor(const MSG& msg) {
    // The range ends before WM_MOUSEWHEEL, whose lParam holds screen rather than client
    // coordinates.
    if (msg.message < WM_MOUSEMOVE || msg.message > WM_MBUTTONDBLCLK || !LookupWindow(msg.hwnd)) return;
    SendMessageA(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                 MAKELPARAM(HTCLIENT, msg.message));
}

void TrackCursor(const MSG& msg) {
    if (msg.message < WM_MOUSEMOVE || msg.message > WM_MBUTTONDBLCLK) return;
    if (Window* w = LookupWindow(msg.hwnd)) {
        POINT origin = ClientOrigin(*w);
        // The SHORT casts keep the sign: client x -5 arrives as 65531, and with an origin of 100
        // must give 95.
        SetTrackedCursor({origin.x + static_cast<SHORT>(LOWORD(msg.lParam)),
                          origin.y + static_cast<SHORT>(HIWORD(msg.lParam))});
    }
}

bool Take(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
    if (!NextMessage(msg, filter, first, last, remove)) return false;
    // Only removal has these effects. The cursor is tracked first, and the window procedure then
    // runs for WM_SETCURSOR before the caller sees the pointer message.
    if (remove) {
        TrackCursor(*msg);
        SendSetCursorFor(*msg);
    }
    return true;
}

}  // namespace

// The position and time stored are those of queuing, not of delivery.
void QueueMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, uint16_t modifiers, bool input) {
    POINT pt{};
    GetCursorPos(&pt);
    Queue().posted.push_back({MSG{hwnd, message, wParam, lParam, GetTickCount(), pt}, modifiers, input});
}

void RemoveMessagesFor(HWND hwnd) {
    auto& posted = Queue().posted;
    std::erase_if(posted, [hwnd](const QueuedMessage& m) { return m.msg.hwnd == hwnd; });
}

uint16_t CurrentModifiers() { return Queue().modifiers; }

// Pending quits and paints count too, and nothing is consumed.
bool AnyMessageWaiting() {
    MSG msg;
    return NextMessage(&msg, nullptr, 0, 0, false);
}

bool TakeMessage(MSG* msg) {
    PumpSdlEvents(0);
    return Take(msg, nullptr, 0, 0, true);
}

}  // namespace btplat

BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
    if (!msg) return FALSE;
    btplat::PumpSdlEvents(0);
    return btplat::Take(msg, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// An unknown window gives -1, which a plain truth test in the caller's loop takes for success.
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
    if (!msg || (window && !btplat::LookupWindow(window))) return -1;
    for (;;) {
        btplat::PumpSdlEvents(0);
        if (btplat::Take(msg, window, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        btplat::PumpSdlEvents(50);
    }
}

BOOL WaitMessage(void) {
    for (;;) {
        btplat::PumpSdlEvents(0);
        if (btplat::AnyMessageWaiting()) return TRUE;
        btplat::PumpSdlEvents(50);
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    const uint16_t mods = btplat::CurrentModifiers();
    const WPARAM vk = msg->wParam;
    const bool shift = (mods & KMOD_SHIFT) != 0;
    const bool ctrl = (mods & KMOD_CTRL) != 0;
    int ch = -1;
    // Ctrl+A gives 1 and Ctrl+Z gives 26; without modifiers 'A' (65) becomes 'a' (97). The special
    // keys below have codes equal to their characters.
    if (vk >= 'A' && vk <= 'Z')
        ch = ctrl ? static_cast<int>(vk - 'A' + 1) : static_cast<int>(shift ? vk : vk + 32);
    else if (vk >= '0' && vk <= '9' && !shift)
        ch = static_cast<int>(vk);
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB)
        ch = static_cast<int>(vk);
    // Keys without a character here, such as shifted digits, queue nothing.
    if (ch < 0) return FALSE;
    const UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    btplat::QueueMessage(msg->hwnd, charMessage, static_cast<WPARAM>(ch), msg->lParam, mods, false);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    btplat::Window* w = btplat::LookupWindow(msg->hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !btplat::LookupWindow(window)) return FALSE;
    btplat::QueueMessage(window, message, wParam, lParam, btplat::CurrentModifiers(), false);
    return TRUE;
}

// Runs the procedure before returning, ahead of everything queued; an unknown window yields 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    btplat::Window* w = btplat::LookupWindow(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    auto& q = btplat::Queue();
    q.quitPending = true;
    q.quitCode = exitCode;
}
