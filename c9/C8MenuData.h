// The saver's scene settings as the engine reads them.
#pragma once

#include <d3dx9math.h>

// The sum of two sky settings as four floats (r, g, b, a), unclamped; the clear and fog colour.
D3DXVECTOR4 GetHorizonColor();
