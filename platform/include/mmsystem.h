// Multimedia timer: timeGetTime.
#pragma once

#include "windef.h"

// Milliseconds of the monotonic clock as a DWORD (wraps after 2^32 ms).
DWORD timeGetTime(void);
