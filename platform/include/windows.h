// The Win32 subset the system calls: include this, never the parts.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "guiddef.h"
#include "winbase.h"
#include "winuser.h"
#include "wingdi.h"
#include "winreg.h"
#include "mmsystem.h"
#include "crtcompat.h"
