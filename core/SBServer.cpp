// The state-block cache: each distinct script recorded once into a device state block.
#include "SBServer.h"

#include <cinttypes>

#include "CParameter.h"
#include "Log.h"

namespace {

// Asks the application each time, so no device pointer is kept here.
IDirect3DDevice9* Device() { return CurrentApp->device; }

}  // namespace

SBServer::SBServer() {
    for (auto& h : handles) h = -1;
    for (auto& s : scripts) s = nullptr;
    ResetCurrent();
}

void SBServer::ResetCurrent() { current = -1; }

// Walks the script word by word: -1 ends it, 1 and 2 open a colour or alpha stage entry, 3 is the
// pixel-shader gate, and anything else is a render state followed by its value. The markers cannot
// clash with render states, whose numbers start at 7.
void SBServer::Record(const StateBlockScript* w) {
    IDirect3DDevice9* device = Device();
    const bool pixelShaders = SupportsPixelShader10();
    for (;;) {
        const int32_t word = *w;
        if (word == -1) return;
        if (word == 3) {
            // Behind this word lies the stage set-up for devices without pixel shaders.
            if (pixelShaders) return;
            ++w;
            continue;
        }
        if (word == 1 || word == 2) {
            // An entry is marker, count, stage, then values: 1, 2, 0, SELECTARG1, TEXTURE sets
            // COLOROP and COLORARG1 of stage 0 and moves on five words.
            const int32_t n = w[1];
            const DWORD stage = static_cast<DWORD>(w[2]);
            const StateBlockScript* v = w + 3;
            const bool colour = word == 1;
            const int maxArgs = colour ? 4 : 3;
            // A count out of range is taken as 1, and the advance below uses the same number.
            const int values = (n >= 1 && n <= maxArgs) ? n : 1;
            // Operation first, then ARG1, ARG2 and (colour only) ARG0.
            static constexpr D3DTEXTURESTAGESTATETYPE colourStates[] = {D3DTSS_COLOROP, D3DTSS_COLORARG1,
                                                                       D3DTSS_COLORARG2, D3DTSS_COLORARG0};
            static constexpr D3DTEXTURESTAGESTATETYPE alphaStates[] = {D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1,
                                                                      D3DTSS_ALPHAARG2};
            for (int i = 0; i < values; ++i)
                (void)device->SetTextureStageState(stage, colour ? colourStates[i] : alphaStates[i],
                                                   static_cast<DWORD>(v[i]));
            w = v + values;
            continue;
        }
        FATAL_CHECK(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(word), static_cast<DWORD>(w[1])));
        w += 2;
    }
}

// The key is the script's address, not its contents: editing a script after its first use still
// returns the block recorded before. Known scripts are found before the capacity test, so a full
// cache goes on serving them.
intptr_t SBServer::Create(StateBlockScript* script) {
    for (int i = 0; i < count; ++i)
        if (scripts[i] == script) return handles[i];
    if (count == kCapacity) {
        FATAL_CHECK(1);
        return -1;
    }
    scripts[count] = script;
    LogLine("Create New State Block Data:%" PRIXPTR "\n", reinterpret_cast<uintptr_t>(script));
    IDirect3DDevice9* device = Device();
    // Between BeginStateBlock and EndStateBlock the device records the states Record sets instead
    // of applying them.
    FATAL_CHECK(device->BeginStateBlock());
    Record(script);
    IDirect3DStateBlock9* block = nullptr;
    FATAL_CHECK(device->EndStateBlock(&block));
    handles[count] = reinterpret_cast<intptr_t>(block);
    return handles[count++];
}

void SBServer::SetSB(intptr_t handle) {
    if (handle == -1) {
        LogLine("VIRU SBServer::SetSB\n");
        return;
    }
    FATAL_CHECK(reinterpret_cast<IDirect3DStateBlock9*>(handle)->Apply());
    current = handle;
    for (int i = 0; i < count; ++i)
        if (handles[i] == handle) return;
    DebugOut(1, "Illegal SB:%" PRIXPTR "\n", static_cast<uintptr_t>(handle));
}

// Direct3D 9 needs state blocks released before a device reset. Handles given out earlier are dead
// after this, so their holders have to call Create again, which records anew because the count is
// back at 0.
int SBServer::InvalidateDeviceObjects() {
    for (int i = 0; i < count; ++i) {
        scripts[i] = nullptr;
        if (handles[i] != -1 && handles[i] != 0) reinterpret_cast<IDirect3DStateBlock9*>(handles[i])->Release();
        handles[i] = -1;
    }
    count = 0;
    return 0;
}
