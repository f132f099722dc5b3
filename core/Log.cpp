// Fatal stop, log file and debugger output; every text is cut to its buffer, never overflows it.
#include "Log.h"

#include <io.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CParameter.h"

namespace {

const char kLogPath[] = "c:\\log\\Z9log.txt";

// Characters sent by DebugOut since its last line break; process-wide, one thread.
int debugCharCount = 0;

// Without an application the level is -1, below the 1 that LogLine asks for, so early messages are
// dropped.
int CurrentLogLevel() { return CurrentApp ? CurrentApp->DebugLogLevel : -1; }

}  // namespace

// Comes back only for code 0. Any other value ends the process, success codes such as S_FALSE
// included, so statements after a failed check do not run.
int FatalCheck(const char* file, int line, const char* buildTime, HRESULT code) {
    if (code == 0) return 0;
    char text[512];
    _snprintf(text, sizeof text, "Fatal Error:%s:%d - %s:%X\n", file, line, buildTime,
              static_cast<unsigned>(code));
    DebugOut(1, "%s", text);
    // Sent directly as well, because DebugOut stays silent without an application or at a level
    // below 1.
    OutputDebugStringA(text);
    MessageBoxA(nullptr, text, "Fatal Error", MB_OK);
    std::exit(1);
}

int LogLine(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    _vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes in as an argument, so a percent sign in it is not read as a format
    // again.
    if (CurrentLogLevel() >= 1) AppendLogFile("%s", text);
    return 0;
}

int AppendLogFile(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    _vsnprintf(text, sizeof text, format, args);
    va_end(args);

    char date[9], time[9], record[1024];
    _strdate(date);
    _strtime(time);
    _snprintf(record, sizeof record, "[%s:%s] %s", date, time, text);

    // Opening and closing the file for each record leaves earlier records on disk when the program
    // stops abruptly. The create flag is used only after the plain open fails.
    int fd = _open(kLogPath, _O_WRONLY | _O_APPEND | _O_TEXT);
    if (fd < 0) fd = _open(kLogPath, _O_WRONLY | _O_APPEND | _O_TEXT | _O_CREAT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return 0;  // no log folder: the record is lost, the program goes on
    [[maybe_unused]] int written = _write(fd, record, static_cast<unsigned>(std::strlen(record)));
    _close(fd);
    return 0;
}

int DebugOut(int level, const char* format, ...) {
    if (!CurrentApp || level > CurrentApp->DebugLogLevel) return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    _vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugStringA(text);
    // The count runs on across calls: three texts of 30 characters reach 90, which passes 80 and
    // adds a line break.
    debugCharCount += static_cast<int>(std::strlen(text));
    if (debugCharCount > 80) {
        OutputDebugStringA("\n");
        debugCharCount = 0;
    }
    if (level == 1) Sleep(100);
    return 0;
}

void CheckMatrixNaN(const char* name, const D3DXMATRIX* matrix) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::isnan(matrix->m[r][c])) {
                // Returning at the first NaN keeps a fully broken matrix to one log line.
                LogLine("-NANM- %s", name);
                return;
            }
}
