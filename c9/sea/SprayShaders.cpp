// The sprays' shared state-block recipe.
#include "SprayShaders.h"

#include "C3World.h"
#include "C8MenuData.h"

// Builds the recipe afresh on each call because the horizon colour is only known at run time. The
// caller's array keeps that colour as a copy, so a later change needs another call.
void FillSprayScript(StateBlockScript (&script)[kSprayScriptWords]) {
    const StateBlockScript words[kSprayScriptWords] = {
        D3DRS_ZWRITEENABLE,
        FALSE,
        D3DRS_ALPHABLENDENABLE,
        TRUE,
        D3DRS_SRCBLEND,
        D3DBLEND_ONE,
        D3DRS_DESTBLEND,
        D3DBLEND_ONE,
        D3DRS_FOGENABLE,
        FALSE,
        D3DRS_FOGCOLOR,
        static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor())),
        D3DRS_CULLMODE,
        D3DCULL_NONE,
        3,
        -1,
    };
    for (int i = 0; i < kSprayScriptWords; ++i) script[i] = words[i];
}
