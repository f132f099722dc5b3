// The saver's command line: the run mode its first token asks for and the preview's window.
#pragma once

#include <cstdint>
#include <string>

// The values of CParameter::RunMode.
enum class SaverRun : int32_t { Preview = 0, ScreenSaver = 1, Configure = 2, Debug = 3, Password = 4 };

struct RunChoice {
    SaverRun mode = SaverRun::Configure;
    uintptr_t previewWindow = 0;  // "/p" only: the host's window, 0 for a window of our own
};

// The buffer the command line is copied into; a longer line is cut.
inline constexpr int kCommandLineBuffer = 256;

// Splits the line on blanks and colons and picks the run by the lower-cased first token
// (configure for none or an unknown one); logs the mode as the entry does.
RunChoice ParseCommandLine(const char* commandLine);

// The Windows-style command line of a Linux start: the arguments after the program's name,
// joined with single blanks.
std::string JoinArguments(int argc, const char* const* argv);

// True when the run shows a window and so needs a display (full screen, debug window, preview).
bool RunNeedsDisplay(SaverRun mode);
// True when a display can be reached: an X11 or Wayland display, or a video driver named for SDL
// (SDL_VIDEODRIVER=offscreen runs without one). Null or empty values count as unset.
bool DisplayReachable(const char* x11Display, const char* waylandDisplay, const char* sdlDriver);
// The line printed when a run needs a display and none is reachable.
inline constexpr const char kNoDisplayMessage[] =
    "brinetide: no display (DISPLAY and WAYLAND_DISPLAY are unset); "
    "set SDL_VIDEODRIVER=offscreen to run without one\n";
