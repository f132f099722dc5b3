// The sky's fixtures: a world on the real headless device (seen through the recording device),
// the sun direction set by hand, and frames of kFrame x kFrame pixels read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cache_fixture.h"
#include "sea_frames.h"
#include "Z9Gamma.h"

// The sea's tests' helper (tests/c9/sea/sea_settings.cpp), which also holds the frames' PNG writer.
namespace seatest {
void SetSetting(const char* registryName, uint32_t value);
}  // namespace seatest
namespace skytest {
using seatest::SetSetting;
}  // namespace skytest

class SkyTest : public CacheTest {
   protected:
    static constexpr int kFrame = 128;
    void SetUp() override {
        CacheTest::SetUp();
        CurrentGamma = nullptr;
        CreateSettingsTree();
        app->backBufferDesc.Width = kFrame;
        app->backBufferDesc.Height = kFrame;
        camera->RestoreDeviceObjects();
    }
    void TearDown() override {
        CurrentGamma = nullptr;
        CacheTest::TearDown();
    }
    void Bring() {
        ASSERT_EQ(app->world->InitDeviceObjects(), 0);
        ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    }
    // The camera at `from` looking at the origin.
    void Look(const D3DXVECTOR3& from) {
        camera->position = from;
        camera->Update(0, 0);
    }
    // The sun stands towards `toSun` from every eye: the light travels the other way.
    void SunTowards(D3DXVECTOR3 toSun) {
        D3DXVec3Normalize(&toSun, &toSun);
        app->world->sunDirection = D3DXVECTOR4(-toSun.x, -toSun.y, -toSun.z, 1);
    }
    // Draws on the real device and keeps the frame as a PNG.
    std::vector<uint32_t> Frame(const char* name, const std::function<void()>& draw) {
        app->device = recorder.real;
        const std::vector<uint32_t> px = seatest::DrawFrame(recorder.real, kFrame, draw);
        app->device = &recorder;
        seatest::KeepFrame(root, name, px, kFrame, kFrame);
        return px;
    }
    static int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
    static int Lum(uint32_t c) { return Channel(c, 16) + Channel(c, 8) + Channel(c, 0); }
    // The pixel where a world point lands on the frame.
    static void ScreenOf(const C3Camera* cam, const D3DXVECTOR3& p, int* x, int* y) {
        D3DXMATRIX vp;
        D3DXMatrixMultiply(&vp, &cam->view, &cam->projection);
        D3DXVECTOR3 s;
        D3DXVec3TransformCoord(&s, &p, &vp);
        *x = int((s.x + 1) * 0.5f * kFrame);
        *y = int((1 - s.y) * 0.5f * kFrame);
    }
};
