// Kernel calls: debug output, sleep, module handles, the performance counter and tick count.
#pragma once

#include "windef.h"

// Trace sink: standard error (tests capture it through the hooks in win32_hooks.h).
void OutputDebugStringA(LPCSTR text);
void Sleep(DWORD milliseconds);
// NULL names the program itself, whose resources are the tables in resources/.
HMODULE GetModuleHandleA(LPCSTR moduleName);
// CLOCK_MONOTONIC in nanoseconds: the frequency is 1,000,000,000.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
// Milliseconds of the monotonic clock, wrapping after 2^32.
DWORD GetTickCount(void);
int lstrcmpA(LPCSTR a, LPCSTR b);
