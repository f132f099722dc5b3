// The scene assembly: every scene object created once, wired, kept in the globals others query,
// and added to the world in the order in which the world updates and draws them.
#include <new>

#include "C3Flare.h"
#include "C3Skydome.h"
#include "C7ShadowMap.h"
#include "C7Surfer.h"
#include "C8AniPanel.h"
#include "C8AnimSprays.h"
#include "C8SurferSprays.h"
#include "C8SurferCam.h"
#include "C4BlendTexture.h"
#include "C7TexturePanel.h"
#include "C8ColorPanel.h"
#include "C8MenuUI.h"
#include "C8NoiseVolume.h"
#include "C8NormalGenerator.h"
#include "C8PerturbTex.h"
#include "C8Clouds.h"
#include "C8Sun.h"
#include "C8TimeKeeper.h"
#include "C8Judge.h"
#include "C8ThrashShot.h"
#include "PaddleAI.h"
#include "CParameter.h"
#include "Log.h"
#include "OperatorCamera.h"
#include "SceneGlobals.h"
#include "Z9Fork.h"
#include "Z9Gamma.h"
#include "Z9GlareBuffer.h"
#include "Z9Namiuchi.h"
#include "Z9Rainbow.h"
#include "Z9Resort.h"
#include "Z9Sand.h"
#include "Z9Seabox.h"
#include "Z9Yasi.h"
#include "Z9CodecTexture.h"
#include "Z9VolumeFog.h"
#include "Z9VolumeLights.h"
#include "Z9WaveFace.h"
#include "Z9WaveSpot.h"

namespace {

// Adds an object whose allocation succeeded; a failed one is left out.
template <typename T>
T* Add(C3World* world, T* object) {
    if (object) world->AddChild(object);
    return object;
}

}  // namespace

C7TexturePanel* TextLines[kTextLineCount] = {};
C7Surfer* Surfers[kMaxSurfers] = {};
int32_t SurferTotal = 0;

HRESULT CParameter::OneTimeSceneInit() {
    LogLine("one time scene init.\n");
    menu = Add(world, new (std::nothrow) C8MenuUI);
    // The camera updates before every object that culls or draws against it.
    if (OperatorCamera* camera = Add(world, new (std::nothrow) OperatorCamera)) {
        CurrentCamera = camera;
        camera->position = D3DXVECTOR3(0, -2, 0);
    }
    // The water textures come before the objects that read them.
    CurrentBlendTexture = Add(world, new (std::nothrow) C4BlendTexture);
    // The volumes are made here and added last of all (AddVolumeTextures).
    CurrentNoiseVolume = new (std::nothrow) C8NoiseVolume;
    CurrentAniPanel = new (std::nothrow) C8AniPanel;
    CurrentPerturbTexture = Add(world, new (std::nothrow) C8PerturbTex);
    CurrentCodecTexture = Add(world, new (std::nothrow) Z9CodecTexture(7));
    CurrentGamma = Add(world, new (std::nothrow) Z9Gamma);
    Add(world, new (std::nothrow) C3Skydome);
    Z9VolumeLights* lights = Add(world, new (std::nothrow) Z9VolumeLights);
    // The glare buffer exists before the objects that join it, and is added after them.
    CurrentGlareBuffer = new (std::nothrow) Z9GlareBuffer;
    if (C8Sun* sun = Add(world, new (std::nothrow) C8Sun); sun && CurrentGlareBuffer)
        CurrentGlareBuffer->AddGlareObject(sun);
    // The manager adds its hundred clouds to the world before itself.
    C8Clouds* clouds = Add(world, new (std::nothrow) C8Clouds(world));
    if (lights) lights->clouds = clouds;
    // The beach, with the scene fog before the sea box it draws.
    Add(world, new (std::nothrow) Z9Sand);
    if ((CurrentSceneFog = Add(world, new (std::nothrow) Z9VolumeFog))) {
        CurrentSceneFog->useRampImage = 1;
        CurrentSceneFog->density = 1.0f;
        CurrentSceneFog->exponent = 6;
        CurrentSceneFog->alphaBlend = 1;
    }
    Z9Seabox* seaBox = Add(world, new (std::nothrow) Z9Seabox);
    if (seaBox && CurrentSceneFog) CurrentSceneFog->AddFogVolume(seaBox);
    if (Z9Resort* resort = Add(world, new (std::nothrow) Z9Resort); resort && CurrentGlareBuffer)
        CurrentGlareBuffer->AddGlareObject(resort);
    Add(world, CurrentGlareBuffer);
    Add(world, new (std::nothrow) Z9Yasi);
    CurrentSea = Add(world, new (std::nothrow) Z9WaveFace);
    if (C8NormalGenerator* normals = Add(world, new (std::nothrow) C8NormalGenerator(0.1f))) {
        if (CurrentBlendTexture) normals->source = CurrentBlendTexture->GetTextureSlot();
        if (CurrentSea) CurrentSea->normalGenerator = normals;
    }
    AddSurfer(SurferTotal);
    Add(world, new (std::nothrow) Z9Namiuchi);
    // The wave spray, fed by every breaking wave's crest generators through the sea.
    if (CurrentSea) {
        if (C8AnimSprays* sprays = new (std::nothrow) C8AnimSprays) {
            sprays->volumeTexture = CurrentAniPanel ? &CurrentAniPanel->volume : nullptr;
            CurrentSea->waveSprays = sprays;
            sprays->sea = CurrentSea;
            world->AddChild(sprays);
        }
    }
    Add(world, new (std::nothrow) C3Flare);
    // The sun glitter with a normal map of its own.
    if (Z9WaveSpot* spot = Add(world, new (std::nothrow) Z9WaveSpot)) {
        if (C8NormalGenerator* normals = Add(world, new (std::nothrow) C8NormalGenerator(0.3f))) {
            if (CurrentBlendTexture) normals->source = CurrentBlendTexture->GetTextureSlot();
            spot->normalGenerator = normals;
        }
    }
    CreateTextLines();
    CreateSceneControllers();
    AddVolumeTextures();
    return 0;
}

// The surfer with his refraction capture before him, paddling; the second drawing of the sea after
// him, then his reflection capture, shadow map, board spray and the rainbow.
void CParameter::AddSurfer(int32_t surferNumber) {
    if (surferNumber < 0 || surferNumber >= kMaxSurfers) return;
    IDirect3DTexture9** heights = CurrentBlendTexture ? CurrentBlendTexture->GetTextureSlot() : nullptr;
    C8SurferCam* refraction = Add(world, new (std::nothrow) C8SurferCam);
    if (refraction) {
        refraction->isRefraction = 1;
        refraction->sea = CurrentSea;
    }
    if (C8NormalGenerator* normals = Add(world, new (std::nothrow) C8NormalGenerator(0.0f))) {
        normals->mode = 2;
        normals->source = heights;
        if (refraction) refraction->normalGenerator = normals;
    }
    // Added after the fork, so that it draws over the sea's second drawing.
    C8SurferCam* reflection = new (std::nothrow) C8SurferCam;
    if (reflection) reflection->sea = CurrentSea;
    if (C8NormalGenerator* normals = Add(world, new (std::nothrow) C8NormalGenerator(0.0f))) {
        normals->mode = 1;
        normals->source = heights;
        if (reflection) reflection->normalGenerator = normals;
    }
    C7Surfer* surfer = Add(world, new (std::nothrow) C7Surfer(surferNumber));
    Surfers[surferNumber] = surfer;
    if (surfer) {
        surfer->sea = CurrentSea;
        surfer->noiseVolume = CurrentNoiseVolume;
        surfer->aiState = new (std::nothrow) PaddleAI;
        SurferTotal = surferNumber + 1;
        if (refraction) refraction->capturedObject = surfer;
        if (reflection) reflection->capturedObject = surfer;
    }
    if (CurrentSea) Add(world, new (std::nothrow) Z9Fork(CurrentSea, Z9Fork::forwardRender));
    Add(world, reflection);
    if (C7ShadowMap* shadow = Add(world, new (std::nothrow) C7ShadowMap)) {
        shadow->SetShadowedObject(surfer);
        if (surfer) surfer->shadowMap = shadow;
    }
    // The board's spray, fed by the surfer's generators.
    if (C8SurferSprays* sprays = Add(world, new (std::nothrow) C8SurferSprays)) {
        sprays->volumeTexture = CurrentAniPanel ? &CurrentAniPanel->volume : nullptr;
        sprays->sea = CurrentSea;
        if (surfer) surfer->surferSprays = sprays;
    }
    // The rainbow the riding state triggers.
    CurrentRainbow = Add(world, new (std::nothrow) Z9Rainbow);
}

void CParameter::CreateTextLines() {
    for (int i = 0; i < kTextLineCount; ++i)
        TextLines[i] = Add(world, new (std::nothrow) C7TexturePanel(0.1f, 0.3f - 0.035f * static_cast<float>(i),
                                                                    0.025f, 0.2f));
    CurrentColorPanel = Add(world, new (std::nothrow) C8ColorPanel(-0.3f, -0.3f, 0.2f));
}

void CParameter::CreateSceneControllers() {
    if (CurrentSea)
        if (C8Judge* judge = Add(world, new (std::nothrow) C8Judge)) judge->sea = CurrentSea;
    Add(world, new (std::nothrow) C8TimeKeeper);
    CurrentThrashShot = Add(world, new (std::nothrow) C8ThrashShot);
}

void CParameter::AddVolumeTextures() {
    if (CurrentNoiseVolume) world->AddChild(CurrentNoiseVolume);
    if (CurrentAniPanel) world->AddChild(CurrentAniPanel);
}
