// The spray emitter: whole particles per frame with the fraction carried on.
#include "C8SprayGenerator.h"

#include <cmath>
#include <cstdlib>

#include "C8Sprays.h"

// Turns an emission rate and the frame time into whole particles for a pool it does not own. The
// unspent fraction and the start of the path are kept between updates.
C8SprayGenerator::C8SprayGenerator() { SetName("C8SprayGenerator"); }

void C8SprayGenerator::Update(float now, float prev) {
    float n = (now - prev) * emissionRate;
    // A silent frame keeps the old start of the path.
    if (!(n > 0)) return;
    n += carry;
    carry = std::fmod(n, 1.0f);
    // At rate 100, a frame of 0.016 s with 0.5 carried over gives n = 2.1, so two particles leave
    // and 0.1 stays.
    const int k = static_cast<int>(n - carry);
    const D3DXVECTOR3 path = position - lastPosition;
    for (int i = 0; i < k; ++i) {
        const float r1 = static_cast<float>(rand()) / 32767.0f;
        const float r2 = static_cast<float>(rand()) / 32767.0f;
        const float r3 = static_cast<float>(rand()) / 32767.0f;
        const D3DXVECTOR3 v =
            D3DXVECTOR3((r1 * spread + 1) * launchDirection.x, (r2 * spread + 1) * launchDirection.y,
                        (r3 * spread + 1) * launchDirection.z) *
            launchSpeed;
        // With k = 4 the places lie at 0, 1/4, 1/2 and 3/4 of the path.
        const D3DXVECTOR3 at =
            interpolate ? lastPosition + path * (static_cast<float>(i) / static_cast<float>(k)) : position;
        if (pool) (void)pool->Emit(at, v, 1, now, particleLife);
    }
    lastPosition = position;
}
