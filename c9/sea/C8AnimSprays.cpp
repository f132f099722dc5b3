// The wave spray's frame: particle steps, the squares near and far, and their draw.
#include "C8AnimSprays.h"

#include <Assets.h>

#include <algorithm>

#include "C3Camera.h"
#include "C7TexturePanel.h"
#include "SceneGlobals.h"
#include "SprayShaders.h"

namespace {

// Steps the pooled particles, turns the live ones in view into squares and draws them with the
// animation volume. Update must run before Render, because the squares are built from the
// particles' new positions and the counts start again each frame.
constinit const ShaderDescriptor kAnimSprayShaders[] = {
    {2, kSprayDeclaration, SpraysVertexShaderAsset.stream, SpraysVertexShaderAssetSize},
    {4, kSprayDeclaration, SpraysPixelShaderAsset.stream, SpraysPixelShaderAssetSize},
};
StateBlockScript animSprayScript[kSprayScriptWords];

}  // namespace

C8AnimSprays::C8AnimSprays() {
    SetName("C8AnimSprays");
    FillSprayScript(animSprayScript);
    stateBlockScript = animSprayScript;
    shaderTable = kAnimSprayShaders;
    shaderCount = 2;
}

void C8AnimSprays::Update(float now, float prev) {
    UpdateParticles(now, prev);
    BuildWaveSprayVertices(now);
    C4VertexObject::Update(now, prev);
}

// Both the slot and the texture in it may be null; either way null is passed on.
int C8AnimSprays::Render() { return DrawSprays(volumeTexture ? *volumeTexture : nullptr); }

D3DXVECTOR3 C8AnimSprays::WaveSprayShape(const SprayParticle& p, float now) {
    const float a = std::max(now - p.birthTime, 0.0f);
    // Brightness holds at 0.2 for the first second, is 0.1 at two and reaches 0 at three; at two
    // seconds the side is 2.1.
    const float alpha = 0.2f * std::clamp((3.0f - a) * 0.5f, 0.0f, 1.0f);
    return D3DXVECTOR3(p.phase * 0.02f, alpha, 0.5f + 0.8f * a);
}

void C8AnimSprays::BuildWaveSprayVertices(float now) {
    drawnCount = 0;
    aliveCount = 0;
    D3DXVECTOR3 eye(0, 0, 0);
    if (CurrentCamera) CurrentCamera->GetPosition(&eye);
    for (const SprayParticle* p : particles) {
        if (!p || !p->alive) continue;
        // Counted before the view tests, so the trace's life figure includes particles that are
        // not drawn.
        ++aliveCount;
        const D3DXVECTOR3 d = p->position - eye;
        if (BehindCamera(d)) continue;
        // Squares this near would fill the view.
        if (D3DXVec3Length(&d) <= kNearLimit) continue;
        WriteSquare(*p, WaveSprayShape(*p, now));
    }
    if (C7TexturePanel* line = TextLines[kTraceLine])
        line->Printf("W Spray Render %d / Life %d", int(drawnCount), int(aliveCount));
}
