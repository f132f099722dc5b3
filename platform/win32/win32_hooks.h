// Test seams of the Win32 layer: where debug output and sleeps go. Not part of the API.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windef.h>

namespace btplat {

// Replaces the sink of OutputDebugStringA (null restores the default: standard error when
// BRINETIDE_DEBUG_OUTPUT is set to anything but "0", nowhere otherwise).
void SetDebugOutputSink(std::function<void(const char*)> sink);
// Replaces what Sleep does (null restores the real sleep).
void SetSleepHook(std::function<void(DWORD)> hook);

// Maps "c:\dir\file" to the Linux path below the drive-C root; other paths are returned unchanged.
std::string MapDosPath(const char* path);
// The folder that stands for "c:\": $BRINETIDE_DRIVE_C, else $XDG_STATE_HOME/brinetide/drive_c,
// else ~/.local/state/brinetide/drive_c.
std::string DriveCRoot();

}  // namespace btplat

namespace btplat {

// The registry file: $BRINETIDE_REGISTRY, else $XDG_CONFIG_HOME/brinetide/registry.reg, else
// ~/.config/brinetide/registry.reg.
std::string RegistryFilePath();
// Runs in the middle of every registry file write (half the new text written), so a test can
// kill the writer there.
void SetRegistryMidWriteHook(std::function<void()> hook);
// Forgets the registry's process state: open handles, unsaved changes, the file last read and
// which problems were reported. For tests, each of which starts afresh.
void ResetRegistryState();

}  // namespace btplat

namespace btplat {

// Replaces MessageBoxA (null restores it); the hook's answer is the box's result. For tests of
// the error boxes: caption, text and icon as the program gave them.
void SetMessageBoxHook(std::function<int(HWND, const char*, const char*, UINT)> hook);
// Replaces the performance counter's reading in ticks (null restores the clock); the frequency
// stays 1,000,000,000, so a test can step the shell's timer by exact amounts.
void SetPerformanceCounterHook(std::function<int64_t()> hook);

}  // namespace btplat

namespace btplat {

// A control as a dialog's GTK view shows it: its id, its text, and where it lies in pixels,
// relative to the dialog's client area. The first entry is the dialog itself, id 0.
struct ShownControl {
    int id;
    std::string text;
    RECT pixels;
};
// The visible controls of a dialog's GTK view once laid out; empty when it has no view. For
// tests of the layout.
std::vector<ShownControl> ShownDialogControls(HWND dialog);

}  // namespace btplat
