// The beach's test fixture: the recording device over a real one, a camera that looks where it
// is told, and a helper that brings the world onto the device.
#pragma once

#include <d3dx9math.h>

#include <cstring>
#include <string>

#include "C3Camera.h"
#include "C3World.h"
#include "C4BlendTexture.h"
#include "cache_fixture.h"

namespace beachtest {

// The camera base with a target of its own (the base always looks at the origin).
class AimedCamera : public C3Camera {
   public:
    D3DXVECTOR3* GetTarget(D3DXVECTOR3* out) override {
        *out = target;
        return out;
    }
    void Look(const D3DXVECTOR3& from, const D3DXVECTOR3& at) {
        position = from;
        target = at;
        Update(0, 0);
    }
    D3DXVECTOR3 target{0, 0, 1};
};

inline std::string FloatWord(float f) {
    uint32_t d;
    std::memcpy(&d, &f, 4);
    return std::to_string(d);
}

}  // namespace beachtest

class BeachTest : public CacheTest {
   protected:
    void SetUp() override {
        CacheTest::SetUp();
        CurrentCamera = &aimed;
        aimed.InitDeviceObjects();
        aimed.Look(D3DXVECTOR3(0, 5, -20), D3DXVECTOR3(0, 0, 0));
        CurrentBlendTexture = nullptr;
        // The sun high in the south-west, shining down.
        D3DXVECTOR3 sun(0.3f, -0.8f, 0.5f);
        D3DXVec3Normalize(&sun, &sun);
        app->world->sunDirection = D3DXVECTOR4(sun, 1);
    }
    void TearDown() override {
        CurrentBlendTexture = nullptr;
        CacheTest::TearDown();
        CurrentCamera = nullptr;
    }
    template <typename T>
    T* Make() {
        T* object = new T;
        app->world->AddChild(object);
        return object;
    }
    void Bring() {
        ASSERT_EQ(app->world->InitDeviceObjects(), 0);
        ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    }
    void DeviceChange() {
        app->world->InvalidateDeviceObjects();
        app->world->DeleteDeviceObjects();
        Bring();
    }
    beachtest::AimedCamera aimed;
};
