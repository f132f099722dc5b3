// Command-line parsing of the saver's entry.
#include "CommandLine.h"

#include <windows.h>

#include <cstring>

#include "Log.h"

namespace {

// Turns the command line into a run mode and, for a preview, a window number, and tells whether
// that mode needs a display. ParseCommandLine cuts a local copy into tokens and looks the first
// one up in kRunTokens; JoinArguments builds such a line from an argument array. RunNeedsDisplay
// and DisplayReachable are independent checks on plain values.
struct RunToken {
    const char* token;
    SaverRun mode;
    const char* logText;  // null: not logged; "/p" logs its window itself
};

// The first token's meaning; anything else, or no token, configures.
constexpr RunToken kRunTokens[] = {
    {"/s", SaverRun::ScreenSaver, "full screen mode"},
    {"/p", SaverRun::Preview, nullptr},
    {"/c", SaverRun::Configure, "configure mode"},
    {"/a", SaverRun::Password, "change password mode"},
    {"/debug", SaverRun::Debug, nullptr},
};

// Leading decimal digits as an unsigned number; none gives 0.
uintptr_t DecimalPrefix(const char* text) {
    uintptr_t value = 0;
    // Stops at the first other character, so "12a4" gives 12; a null text, as from a missing
    // token, gives 0.
    for (; text && *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<uintptr_t>(*text - '0');
    return value;
}

}  // namespace

RunChoice ParseCommandLine(const char* commandLine) {
    char line[kCommandLineBuffer];
    std::strncpy(line, commandLine ? commandLine : "", sizeof line - 1);
    // strncpy writes no terminator when the text fills the buffer.
    line[sizeof line - 1] = '\0';

    RunChoice choice;
    char* token = std::strtok(line, " :");
    if (!token) return choice;
    _strlwr(token);
    for (const RunToken& row : kRunTokens) {
        // The whole token must match: "/S" was lowered and fits, "/screen" does not.
        if (std::strcmp(token, row.token) != 0) continue;
        choice.mode = row.mode;
        if (row.mode == SaverRun::Preview) {
            // Continues in the same line: "/p:1234" and "/p 1234" both give window 1234.
            choice.previewWindow = DecimalPrefix(std::strtok(nullptr, " :"));
            LogLine("preview mode %d", static_cast<int>(choice.previewWindow));
        } else if (row.logText) {
            LogLine("%s", row.logText);
        }
        break;
    }
    return choice;
}

std::string JoinArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

bool RunNeedsDisplay(SaverRun mode) {
    return mode == SaverRun::ScreenSaver || mode == SaverRun::Debug || mode == SaverRun::Preview;
}

bool DisplayReachable(const char* x11Display, const char* waylandDisplay, const char* sdlDriver) {
    for (const char* value : {x11Display, waylandDisplay, sdlDriver})
        if (value && *value) return true;
    return false;
}
