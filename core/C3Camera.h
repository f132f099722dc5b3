// The engine's camera: projection, view and the four side planes that every visible object is
// culled against. `CurrentCamera` is the one in use; it updates before the objects that use it.
#pragma once

#include "C3Object.h"

class C3Camera : public C3Move {
public:
    // The scene's far distance, shared by several classes.
    static constexpr float farDistance = 600.0f;

    C3Camera();

    D3DXVECTOR3* GetPosition(D3DXVECTOR3* out) override;
    int InitDeviceObjects() override;
    // Rebuilds the projection for the back buffer of the new device or reset: the side planes
    // follow the back buffer's aspect, so the picture must too. Derived cameras that override it
    // call it first.
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override { return 0; }
    void Update(float now, float prev) override;

    virtual D3DXVECTOR3* GetTarget(D3DXVECTOR3* out);
    virtual D3DXVECTOR3* GetDirection(D3DXVECTOR3* out);
    virtual C3Object* GetFollowedObject() { return nullptr; }
    virtual float GetFOV() { return fieldOfView; }

    // 1 when the object's position lies inside the four side planes (on a plane counts as inside).
    int IsPointVisible(C3Object* object);
    // 1 when any corner of the object's box, placed by its world matrix, lies strictly inside.
    int IsBoxVisible(C3Object* object);

    float fieldOfView = 1.0471976f;
    D3DXVECTOR3 sidePlanes[4];
    D3DXMATRIX view;
    D3DXMATRIX projection;

protected:
    void BuildProjection();
};

extern C3Camera* CurrentCamera;

// The rotation that turns direction `from` onto `to` (row vectors: from * out points along to).
D3DXMATRIX* RotationFromTo(D3DXMATRIX* out, D3DXVECTOR3 from, D3DXVECTOR3 to);
