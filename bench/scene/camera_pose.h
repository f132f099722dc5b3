// Places the camera in use at a fixed eye looking at a fixed point every frame, for the scene
// benchmarks' fixed views. Bench only: the saver's cameras are untouched.
#pragma once

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "C3Camera.h"
#include "C3World.h"

namespace benchpose {

// Stands right after the camera in the world's list, so it runs after the camera's own update and
// before any object reads the camera.
class CameraPose final : public C3Object {
public:
    CameraPose(const D3DXVECTOR3& eye, const D3DXVECTOR3& look) {
        SetName("CameraPose");
        aim_.position = eye;
        aim_.look = look;
    }
    void Update(float now, float prev) override {
        if (!CurrentCamera) return;
        // A camera base of its own makes the view and the side planes as every camera does.
        aim_.fieldOfView = CurrentCamera->GetFOV();
        aim_.Update(now, prev);
        CurrentCamera->position = aim_.position;
        CurrentCamera->view = aim_.view;
        std::copy(std::begin(aim_.sidePlanes), std::end(aim_.sidePlanes), std::begin(CurrentCamera->sidePlanes));
    }

private:
    struct Aim final : C3Camera {
        D3DXVECTOR3 look{0, 0, 0};
        D3DXVECTOR3* GetTarget(D3DXVECTOR3* out) override {
            *out = look;
            return out;
        }
    } aim_;
};

// Inserts the pose right after CurrentCamera in the world's list; false when there is no camera.
inline bool PlaceCamera(C3World* world, const D3DXVECTOR3& eye, const D3DXVECTOR3& look) {
    if (!world || !CurrentCamera) return false;
    int32_t at = -1;
    for (int32_t i = 0; i < world->children.count; ++i)
        if (world->children.items[i] == CurrentCamera) at = i;
    if (at < 0) return false;
    world->AddChild(new CameraPose(eye, look));  // the world frees it with the others
    C3Object** items = world->children.items;
    std::rotate(items + at + 1, items + world->children.count - 1, items + world->children.count);
    for (int32_t i = at + 1; i < world->children.count; ++i) items[i]->childIndex = i;
    return true;
}

inline bool ParseVector(const char* text, D3DXVECTOR3& out) {
    return std::sscanf(text, "%f,%f,%f", &out.x, &out.y, &out.z) == 3;
}

}  // namespace benchpose
