// One travelling breaking wave: a tilted ellipse across the crest whose shape follows the wave's
// age, older in the middle than at the ends, so the wave peels outwards. The wave deforms its own
// copy of the flat strip mesh every frame and answers the geometric questions about its surface.
// The sea surface creates, starts and draws the waves; a wave never draws itself.
//
// Device steps: InitDeviceObjects makes the 80 crest spray generators once (a second run after a
// device change makes none); RestoreDeviceObjects makes the dynamic buffer and the system-memory
// copy, InvalidateDeviceObjects frees both. A reset keeps age, position and shape.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>

#include "C4VertexObject.h"
#include "MeshVertex.h"

class C8SprayGenerator;

// Rows of (local age, eccentricity, radius factor, tilt, arc span), keyed by local age.
inline constexpr float WaveShapeTable[6][5] = {
    {-20.0f, 0.9f, 0.0f, 0.0981748f, 1.0f}, {-10.0f, 0.9f, 1.0f, 0.0981748f, 1.0f},
    {-3.0f, 0.8f, 1.0f, 0.3926991f, 1.0f},  {3.0f, 0.0f, 1.0f, 0.3926991f, 1.0f},
    {10.0f, 0.9f, 1.0f, 0.3926991f, 1.0f},  {20.0f, 0.9f, 0.01f, 0.3926991f, 1.0f},
};
// Rows of (local age, launch speed, emission strength, particle life). The third key stands before
// the fourth on purpose: the interval between them is empty.
inline constexpr float WaveSprayTable[6][4] = {
    {-20.0f, 0.0f, 0.0f, 1.0f}, {-10.0f, 0.0f, 0.0f, 1.0f}, {-2.9f, 3.0f, 0.0f, 1.0f},
    {-3.0f, 2.5f, 1.0f, 2.0f},  {10.0f, 2.0f, 1.0f, 4.0f},  {20.0f, 1.5f, 0.0f, 4.0f},
};

// Column `column` of a six-row table at key k: the first row i (0..4) with key[i] <= k < key[i+1],
// else row 4, interpolated towards row i + 1 without clamping.
template <size_t Columns>
float LookUpAgeTable(const float (&table)[6][Columns], float k, size_t column) {
    int i = 4;
    for (int r = 0; r < 5; ++r)
        if (table[r][0] <= k && k < table[r + 1][0]) {
            i = r;
            break;
        }
    const float t = (k - table[i][0]) / (table[i + 1][0] - table[i][0]);
    return table[i][column] + t * (table[i + 1][column] - table[i][column]);
}

class Z9WaveForm : public C4VertexObject {
   public:
    static constexpr int kSprayGeneratorCount = 80;
    static constexpr float kFadeAge = 30.0f;

    Z9WaveForm();
    ~Z9WaveForm() override;

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int DeleteDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;
    int Move(float now, float prev) override;
    void Animate(float now, float prev) override;
    int GetAreaPolygons(float x, float y, float z, float h, IDirect3DVertexBuffer9** outVertexBuffer,
                        uint32_t* outVertexCount, uint16_t** outFaces, int32_t* inOutFaceCount) override;

    void StartWave(const D3DXVECTOR3& at, const D3DXVECTOR3& travel);
    float GetWaveHeading() const;
    float GetLocalAge(float x) const;
    void SetShapeForAge(float localAge);
    static float GetRadiusFactor(float localAge);
    void SetSprayForAge(float localAge);
    // The profile of a point in the wave's mesh coordinates (x along the crest, z along the travel).
    void ApplyWaveProfile(D3DXVECTOR3* out, const D3DXVECTOR3& in, D3DXVECTOR3* normal);
    // (u, height, profiled v) of a world point, in the wave's frame without its position.
    D3DXVECTOR3* ApplyWaveProfileAt(D3DXVECTOR3* out, const D3DXVECTOR3& worldPoint, D3DXVECTOR3* normal);
    D3DXVECTOR3 GetWavePoint(float u, float v, float time);
    float GetFaceSlope(float u, float v);
    float GetProfileOffsetZ(float vn, float u);
    float GetFaceAngleParam(float localAge, float v);
    D3DXVECTOR3 WorldToWaveLocal(const D3DXVECTOR3& worldPoint) const;
    void PlaceCrestSprays(float now);

    // Makes the zero-filled copy of the deformed strip; a failed allocation stops the program.
    int MakeVertexCopy();

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    MeshVertex* vertexCopy = nullptr;
    float age = 0.0f;
    float waveScale = 2.0f;
    float radius = 3.0f;
    float eccentricity = 0.8f;
    float tilt = 0.3926991f;
    float arcSpan = 0.0f;
    int32_t active = 0;
    D3DXVECTOR3 direction{0, 0, 1};
    D3DXVECTOR3 crestDirection{-1, 0, 0};
    int32_t rideSide = 1;
    C8SprayGenerator* sprayGenerators[kSprayGeneratorCount] = {};
    float spraySpeed = 0.0f, sprayRate = 0.0f, sprayLife = 0.0f;

   protected:
    // The copy's storage; null when memory is short.
    virtual MeshVertex* AllocateCopy(size_t count);
};
