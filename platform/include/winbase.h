// Kernel calls: debug output, sleep, module handles, performance counter.
#pragma once

#include "windef.h"

// Trace sink: standard error (tests capture it through the hooks in win32_hooks.h).
void OutputDebugStringA(LPCSTR text);
void Sleep(DWORD milliseconds);
