// Internal state of the Win32 layer shared by its files: the handle tables, windows and their
// controls, the message queue. Not part of the API.
#pragma once

#include <windows.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace btplat {

// A problem the user must hear of: on stderr, and as debugger output (the test sink, or nothing
// more when that goes to stderr already).
void ReportProblem(const char* text);

struct SdlWindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowDeleter>;

enum class ControlKind { None, Button, Static, ComboBox };

struct ComboItem {
    std::string text;
    LPARAM data = 0;
};

// What a dialog control holds, shown or not: hidden and disabled controls keep all of it.
struct ControlModel {
    ControlKind kind = ControlKind::None;
    DWORD buttonStyle = 0;  // low nibble of the style: push, default push, auto check, radio, group
    std::vector<ComboItem> items;
    int selection = CB_ERR;
    int check = BST_UNCHECKED;
    uint32_t revision = 0;  // bumped on every change, so a view knows what to refresh
};

struct Window {
    HWND handle = nullptr;
    std::string className;
    std::string title;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;        // a window of ours, or null
    uintptr_t foreignParent = 0;  // an X11 window id given on the command line, or 0
    int id = 0;                   // control id inside a dialog
    RECT bounds{};  // window rectangle: screen coordinates for top level, else the parent's client
    int clientWidth = 0;
    int clientHeight = 0;
    bool needsPaint = false;
    bool enabled = true;
    bool coversDisplay = false;   // stretched over its display for a full-screen device
    SDL_Rect beforeCover{};       // the SDL window's place before it covered the display
    std::vector<uint8_t> extraBytes;
    LONG_PTR userData = 0;
    SdlWindowPtr sdl;
    ControlModel control;
    struct DialogState* dialog = nullptr;  // set on a dialog window while its modal loop runs
};

// Starts SDL's video subsystem once; false when no video driver can start.
[[nodiscard]] bool EnsureSdlVideo();
bool SdlVideoStarted();

Window* LookupWindow(HWND handle);
Window* WindowFromSdlId(Uint32 sdlId);
// Windows in creation order (for paint order and FindWindowA).
std::vector<Window*> AllWindows();
// Creates a control or a dialog window without an SDL window of its own.
HWND CreateInternalWindow(const char* className, const char* title, DWORD style, HWND parent, int id,
                          WNDPROC proc);

// The notional frame around a client area for a style; AdjustWindowRect and CreateWindow agree on it.
RECT FrameInsets(DWORD style);

// Queue internals used by the event translator and the dialog loop.
// input: made from an SDL event; posted messages are delivered before input.
void QueueMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, uint16_t modifiers, bool input);
void RemoveMessagesFor(HWND hwnd);
// Turns pending SDL events into queued messages; with waitMs > 0 waits that long for the first.
void PumpSdlEvents(int waitMs);
// Plays the next step of BRINETIDE_INPUT_SCRIPT as SDL events, once per pump turn.
void PlayInputScript();
// Modifier snapshot (SDL_Keymod bits) of the last key message taken from the queue.
uint16_t CurrentModifiers();
bool AnyMessageWaiting();
// Takes the next message for any window, as PeekMessage with PM_REMOVE; false when none waits.
bool TakeMessage(MSG* msg);

// Updates the tracked pointer position (screen coordinates).
void SetTrackedCursor(POINT screen);
POINT ClientOrigin(const Window& w);

// Cross-process window directory used by FindWindowA.
void PublishTopLevelWindow(const Window& w);
void UnpublishTopLevelWindow(const Window& w);
// A search that finds nothing keeps the directory locked (other searches wait) until this
// process publishes a window, waits for messages or shows a message box.
bool FindPublishedWindow(const char* className, const char* title, uintptr_t* ownerPid);
void ReleaseWindowSearchLock();

// Destroys child windows whose foreign host window is gone (the host ends the preview that way).
void CheckForeignParents();

// Releases the GDI state that belongs to a window being destroyed.
void ForgetWindowDc(HWND hwnd);

}  // namespace btplat

namespace btplat {
// The virtual key of an SDL keycode; 0 for keys without one.
BYTE VirtualKeyFromSdl(SDL_Keycode key);
}  // namespace btplat
