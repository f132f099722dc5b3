// The surfer: the skinned model on the water, driven by its AI state. It places itself in the
// world, bends its legs onto the board while riding, feeds the board's spray generators, colours
// its skin from the settings, and answers the referee's, the sea's and the cameras' questions.
//
// Owns its AI state and its pose; the 40 spray generators belong to the world once added.
#pragma once

#include "C7SkinObject.h"

class C4Collection;
class C8SprayGenerator;
class C8SurferSprays;
class SurferAI;
class Z9WaveFace;
class Z9WaveForm;

class C7Surfer : public C7SkinObject {
   public:
    static constexpr int kBoardGenerators = 40;

    explicit C7Surfer(int surferNumber);

    int InitDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;
    int FinalCleanup() override;
    int Move(float now, float prev) override;
    void Animate(float now, float prev) override;
    void MaterialHook(SkinMeshContainer* container, uint32_t material, const char* frameName,
                      D3DXVECTOR4* pixelC0, D3DXVECTOR4* pixelC7) override;

    D3DXMATRIX* ComputeSurferWorld(D3DXMATRIX* out);
    // The left eye's world matrix; `world` when the model or the eye frame is missing.
    D3DXMATRIX* GetEyeMatrix(D3DXMATRIX* out);
    void EmitBoardSpray(float now, float prev);
    // Bends thigh and shin so that the foot lands where the board, moved by delta, takes it.
    void LegIK(const D3DXMATRIX* delta, const char* hip, const char* thigh, const char* shin,
               const char* foot);
    void ApplyBoardDelta(const D3DXMATRIX* delta, const char* frameName);
    void SetFrameCombined(const D3DXMATRIX* delta, const char* frameName, const D3DXMATRIX* matrix);

    int32_t IsWaitingForWave();
    int32_t IsRiding();
    int32_t CanCatchWave(Z9WaveForm* wave);
    int32_t AssignWave(Z9WaveForm* wave);
    int32_t YieldWave();
    int32_t IsOnWave();

    D3DXMATRIX boardDelta;
    C8SprayGenerator* boardGenerators[kBoardGenerators] = {};
    D3DXMATRIX boardMatrix;
    C4Collection* judgeWaveGroup = nullptr;
    C4Collection* judgeWaitingList = nullptr;
    C8SurferSprays* surferSprays = nullptr;
    SurferAI* aiState = nullptr;
    Z9WaveFace* sea = nullptr;
    int32_t recordedCulled = 0;

   private:
    bool Riding() const;
    SkinFrame* Root() const;
};
