// The scene: every object in one flat list, the three device caches, two smoothed clocks, and the
// frame's passes (update, pre-render, and the render pass in immediate, sorted and late lists).
//
// Owns its children and caches. Device steps fan out to the children in list order, then to the
// caches (shaders, mesh buffers, state blocks). Objects added during InitDeviceObjects are reached
// by the same pass.
#pragma once

#include "C4Collection.h"
#include "C3Object.h"
#include "SBServer.h"
#include "SmoothedClock.h"
#include "VBServer.h"
#include "VSServer.h"

// Told of each child's update, pre-render and render step and of the frame's clear (object null), in
// the order they run; for measuring a step's cost. The saver sets none.
class C3WorldStepObserver {
public:
    enum Step { update, preRender, render, clear };
    virtual ~C3WorldStepObserver() = default;
    virtual void Begin(C3Object* object, Step step) = 0;
    virtual void End(C3Object* object, Step step) = 0;
};

class C3World : public C3Object {
public:
    C3World();
    ~C3World() override;

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int DeleteDeviceObjects() override;
    int PreRender() override;
    int Render() override;
    int FinalCleanup() override;
    // Advances the clocks and updates every child with its clock's times; returns 0.
    virtual int FrameMove(float elapsed);

    // Appends an object the world then owns; logs "WORLD AddChild : name".
    void AddChild(C3Object* object);

    SmoothedClock steadyClock;
    C4Collection sortedList{10, 10};
    C4Collection lateList{10, 10};
    SmoothedClock sceneClock;
    uint32_t frameCount = 0;
    C4Collection children{10, 10};
    VSServer* vsServer = nullptr;
    VBServer* vbServer = nullptr;
    SBServer* sbServer = nullptr;
    D3DXVECTOR4 sunDirection{0, 0, 0, 1};
    static inline C3WorldStepObserver* stepObserver = nullptr;

private:
    void ResetCaches();
    bool Drawable(C3Object* child) const;
};

// The clear colour of a float colour: each channel >= 1 gives 255, <= 0 gives 0, else v * 255 + 0.5
// truncated; packed as A8R8G8B8.
DWORD PackHorizonColor(const D3DXVECTOR4& color);
