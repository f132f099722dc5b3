// Values the engine's tests hand the world in place of the saver's settings.
#pragma once

#include <d3dx9math.h>

#include <cstdint>

namespace fakes {
extern D3DXVECTOR3 sunDirection;
extern D3DXVECTOR4 horizonColor;
// The saver's device answers: CheckPixelShader20's result, the registry's AdvancedMode, and how
// often the emergency save and the default device states ran.
extern HRESULT pixelShader20Result;
extern int32_t advancedMode;
extern int32_t emergencySaves;
extern int32_t defaultStateCalls;
}  // namespace fakes
