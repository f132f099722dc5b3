// The Win32 subset the system calls: include this, never the parts.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "guiddef.h"
#include "winbase.h"
#include "winuser.h"
#include "crtcompat.h"
