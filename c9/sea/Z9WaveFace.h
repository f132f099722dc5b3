// The sea surface: the large flat sea mesh and every active breaking wave, drawn with one pair of
// shaders (a bump-mapped reflection of the environment cube, stronger and more opaque at grazing
// angles). It owns the ten wave slots and the wave-set generator, places the waves' crest sprays
// and answers the water height under a point.
//
// Device steps: InitDeviceObjects creates the ten waves once and adds them to the world (a second
// run after a device change creates none), then the set generator; RestoreDeviceObjects makes
// the environment cube and writes the sea mesh's texture coordinates; InvalidateDeviceObjects
// releases the cube; DeleteDeviceObjects frees the set generator. The waves belong to the world.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C4VertexObject.h"

class C8NormalGenerator;
class C8Sprays;
class WaveSetGenerator;
class Z9WaveForm;

class Z9WaveFace : public C4VertexObject {
   public:
    static constexpr int kWaveCount = 10;

    Z9WaveFace();
    ~Z9WaveFace() override;

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int DeleteDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;

    // Replaces p's y by the water height at its x and z; the normal there when asked for.
    void GetWaterHeight(D3DXVECTOR3* p, D3DXVECTOR3* normal, float time);
    // The sea's base surface at a point: the point itself.
    D3DXVECTOR3* SeaBasePoint(D3DXVECTOR3* out, const D3DXVECTOR3& p, float time);
    void PlaceAllCrestSprays(float now);
    // The depth-bias step between the waves and the sea for an eye at height y.
    static float DepthBiasStep(float eyeY);

    WaveSetGenerator* setGenerator = nullptr;
    IDirect3DCubeTexture9* envCube = nullptr;
    C8NormalGenerator* normalGenerator = nullptr;
    // The wave-spray pool the waves' generators feed; set by the scene assembly.
    C8Sprays* waveSprays = nullptr;
    Z9WaveForm* waves[kWaveCount] = {};

   private:
    // Makes a wave a member of the scene fog, drawn by the fog's second pass.
    void RegisterFogMember(Z9WaveForm* wave);
    void DrawMesh(const C4VertexObject& owner, IDirect3DVertexBuffer9* vertices,
                  IDirect3DIndexBuffer9* indices, uint32_t vertexCount, uint32_t faceCount, float bias);
};

// The sea surface of the scene, set by the scene assembly.
extern Z9WaveFace* CurrentSea;
