// Values the engine's tests hand the world in place of the saver's settings.
#pragma once

#include <d3dx9math.h>

namespace fakes {
extern D3DXVECTOR3 sunDirection;
extern D3DXVECTOR4 horizonColor;
}  // namespace fakes

namespace fakes {
extern bool pixelShader10;
extern int displayInfoLevel;
}  // namespace fakes
