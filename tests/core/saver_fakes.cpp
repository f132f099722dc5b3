// The saver's settings as the engine's tests set them (the real ones belong to the saver).
#include "saver_fakes.h"

#include "C8MenuData.h"
#include "CParameter.h"

namespace fakes {
D3DXVECTOR3 sunDirection(0, -0.5f, 0.866f);
D3DXVECTOR4 horizonColor(0.6235f, 1.0471f, 1.9647f, 2.0f);
}  // namespace fakes

D3DXVECTOR3* GetSunDirection(D3DXVECTOR3* out) {
    *out = fakes::sunDirection;
    return out;
}

D3DXVECTOR4 GetHorizonColor() { return fakes::horizonColor; }

namespace fakes {
bool pixelShader10 = true;
int displayInfoLevel = 2;
}  // namespace fakes

bool SupportsPixelShader10() { return fakes::pixelShader10; }

int GetDisplayInfoLevel() { return fakes::displayInfoLevel; }
