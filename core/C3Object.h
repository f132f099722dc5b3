// Scene-object base classes: every thing in the scene is a C3Object; C3Move adds motion and a
// guarded world matrix, C3Visible culling against the current camera and the drawing hooks.
//
// The world frees its children through the virtual destructor after their FinalCleanup, so every
// class's destructor runs at the final clean-up. The rule for every class: release what you own
// in the device steps (InvalidateDeviceObjects, DeleteDeviceObjects) or in FinalCleanup, and
// release nothing in the destructor that the device steps or the caches own (buffers, textures,
// shaders, state blocks, mesh-record copies); a destructor frees only plain memory of its own.
#pragma once

#include <windows.h>
#include <d3dx9math.h>

#include <cstdint>

#include "StateBlockScript.h"

class C3Object {
public:
    // Flag bits of `flags`; other components copy and test them by value.
    static constexpr uint32_t sortedPass = 0x001;
    static constexpr uint32_t latePass = 0x002;
    static constexpr uint32_t alwaysVisible = 0x004;
    static constexpr uint32_t hidden = 0x008;
    static constexpr uint32_t culled = 0x010;
    static constexpr uint32_t useSteadyClock = 0x020;
    static constexpr uint32_t debugRunOnly = 0x040;
    static constexpr uint32_t glarePass = 0x080;
    static constexpr uint32_t forwarded = 0x200;

    C3Object();
    virtual ~C3Object() = default;
    C3Object(const C3Object&) = delete;
    C3Object& operator=(const C3Object&) = delete;

    virtual D3DXVECTOR3* GetPosition(D3DXVECTOR3* out);
    virtual int InitDeviceObjects() { return 0; }
    virtual int RestoreDeviceObjects() { return 0; }
    virtual int InvalidateDeviceObjects() { return 0; }
    virtual int DeleteDeviceObjects() { return 0; }
    virtual void Update(float now, float prev);
    virtual int PreRender() { return 0; }
    virtual int Render() { return 0; }
    virtual int FinalCleanup() { return 0; }
    virtual void SpareHook(C3Object*) {}
    virtual void RenderMember(C3Object*) {}

    int32_t childIndex = 0;
    char name[40];
    D3DXVECTOR3 boundsMin{0, 0, 0};
    D3DXVECTOR3 boundsMax{0, 0, 0};
    float extent = 0;
    float cameraDistance = 0;
    float cullDistance = 100.0f;
    uint32_t neverDistanceCull : 1;
    int32_t distanceCulled = 0;
    float sortBias = 0.0f;
    uint32_t flags = culled;
    D3DXVECTOR3 position{0, 0, 0};
    float rotZ = 0, rotX = 0, rotY = 0;
    float scale = 1.0f;
    D3DXVECTOR3 forward{-1, 0, 0};
    float speed = 0.0f;
    int32_t userValue = 0;
    D3DXMATRIX world;
    D3DXMATRIX rotation;
    C3Object* renderHost = nullptr;

protected:
    void SetName(const char* className);
};

class C3Move : public C3Object {
public:
    C3Move();

    void Update(float now, float prev) override;
    int FinalCleanup() override;
    // Advances `position` along `forward` and rebuilds `world`; 1 on success, 0 on failure.
    virtual int Move(float now, float prev);

    // The last world matrix without NaN; identity until the first Update stores one.
    D3DXMATRIX lastGoodWorld;
};

class C3Visible : public C3Move {
public:
    C3Visible();

    int RestoreDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override { return 0; }
    int FinalCleanup() override;

    virtual void ComputeBounds() {}
    virtual int HasLOD() { return 0; }
    virtual void SetMatrices(const D3DXMATRIX* view, const D3DXMATRIX* projection) {
        (void)view;
        (void)projection;
    }
    virtual void SaveShaderMatrices() {}
    virtual void RestoreShaderMatrices() {}
    virtual void Animate(float now, float prev) {
        (void)now;
        (void)prev;
    }

    intptr_t stateBlock = -1;
    StateBlockScript* stateBlockScript = nullptr;
    int32_t capturePass = 0;
    int32_t shadowPass = 0;
    float lodDistance = 2.0f;
    int32_t lodActive = 0;
};
