// The program's diagnostics: the fatal stop, the log file and the debugger output.
#pragma once

#include <windows.h>
#include <d3dx9math.h>

// Returns 0 for code 0; otherwise shows "Fatal Error:file:line - buildTime:CODE" and exits with 1.
int FatalCheck(const char* file, int line, const char* buildTime, HRESULT code);
// Appends a time-stamped record to "c:\log\Z9log.txt" when DebugLogLevel is at least 1.
int LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends a text to the debugger output when level <= DebugLogLevel; level 1 then pauses 100 ms.
int DebugOut(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes one record "[date:time] text" to the log file; used by LogLine only.
int AppendLogFile(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs "-NANM- name" once when any element of the matrix is NaN.
void CheckMatrixNaN(const char* name, const D3DXMATRIX* matrix);

// The caller's own place and build time, as FatalCheck wants them.
#define FATAL_CHECK(code) FatalCheck(__FILE__, __LINE__, __TIME__, (code))
