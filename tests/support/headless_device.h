// A small windowed device on the headless adapter, for tests that need a real device but look at
// no frame; every reference taken during a case must be given back by its end.
#pragma once

#include <d3d9.h>
#include <gtest/gtest.h>

class HeadlessDeviceTest : public ::testing::Test {
protected:
    // leaked: what the failure says when the device outlives the case's releases.
    explicit HeadlessDeviceTest(const char* leaked) : leaked_(leaked) {}
    void SetUp() override {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 16;
        pp.BackBufferHeight = 16;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    }
    void TearDown() override {
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u) << leaked_;
        }
        if (d3d) d3d->Release();
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;

private:
    const char* leaked_;
};
