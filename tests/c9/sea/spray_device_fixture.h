// The sprays on the real device: a world with the sea and its waves, the wave-spray pool and the
// animation volume, through a recording device that also notes the pool's draw calls.
#pragma once

#include <string>

#include "C8AniPanel.h"
#include "C8AnimSprays.h"
#include "WaveSetGenerator.h"
#include "Z9WaveFace.h"
#include "cache_fixture.h"

class SprayRecorder : public RecordingDevice {
   public:
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        Note("DrawPrimitive %d %u %u", int(type), start, count);
        return real->DrawPrimitive(type, start, count);
    }
    HRESULT ValidateDevice(DWORD* passes) override {
        Note("ValidateDevice");
        return real->ValidateDevice(passes);
    }
    HRESULT SetVertexShaderConstantF(UINT reg, const float* data, UINT count) override {
        Note("VSConst %u %u", reg, count);
        return real->SetVertexShaderConstantF(reg, data, count);
    }
    HRESULT CreateVolumeTexture(UINT w, UINT h, UINT d, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                                IDirect3DVolumeTexture9** t, HANDLE* s) override {
        Note("CreateVolumeTexture %ux%ux%u %u %u", w, h, d, unsigned(f), unsigned(pool));
        return real->CreateVolumeTexture(w, h, d, levels, usage, f, pool, t, s);
    }
};

class SprayDeviceTest : public CacheTest {
   protected:
    void SetUp() override {
        CacheTest::SetUp();
        spy.real = recorder.real;
        app->device = &spy;
        sea = new Z9WaveFace;
        CurrentSea = sea;
        app->world->AddChild(sea);
        sprays = new C8AnimSprays;
        sprays->sea = sea;
        sea->waveSprays = sprays;
        app->world->AddChild(sprays);
        panel = new C8AniPanel;
        CurrentAniPanel = panel;
        sprays->volumeTexture = &panel->volume;
        app->world->AddChild(panel);
    }
    void TearDown() override {
        CacheTest::TearDown();
        CurrentSea = nullptr;
        CurrentAniPanel = nullptr;
    }
    void Bring() {
        ASSERT_EQ(app->world->InitDeviceObjects(), 0);
        ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    }
    // Runs every object of the world frame by frame over (from, to]. The sea starts no wave sets
    // of its own, so the tests' waves stand alone.
    void Run(float from, float to, float step) {
        delete sea->setGenerator;
        sea->setGenerator = nullptr;
        for (float now = from + step; now <= to; now += step)
            for (int i = 0; i < app->world->children.count; ++i)
                app->world->children.items[i]->Update(now, now - step);
    }

    SprayRecorder spy;
    Z9WaveFace* sea = nullptr;
    C8AnimSprays* sprays = nullptr;
    C8AniPanel* panel = nullptr;
};
