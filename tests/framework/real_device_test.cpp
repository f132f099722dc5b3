// The shell on the layer's own Direct3D, headless: Create through the enumeration and the start
// settings, frames in the loop, a forced loss reset in place, and the close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "C8AppShell.h"
#include "d3d9/d3d9_test_hooks.h"
#include "win32/win32_hooks.h"

namespace {

constexpr D3DCOLOR kClear = 0xFF3366CC;

// Clears every frame, holds a default-pool buffer from restore to invalidate (a reset fails
// while one lives), loses the device at frame 3 and closes at frame 8.
class ClearingShell : public C8AppShell {
public:
    HRESULT RestoreDeviceObjects() override {
        steps.push_back("Restore");
        return device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr);
    }
    HRESULT InvalidateDeviceObjects() override {
        steps.push_back("Invalidate");
        if (buffer) buffer->Release();
        buffer = nullptr;
        return S_OK;
    }
    HRESULT FrameMove() override {
        ++frames;
        if (frames == 3) {
            btd3d::test::SetFocusOverride(device, true);
            btd3d::test::ForceDeviceLoss(device);
        }
        if (frames == 8) {
            presented = btd3d::test::PresentedImage(device, presentedWidth, presentedHeight);
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        return S_OK;
    }
    HRESULT Render() override {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0);
        return S_OK;
    }

    IDirect3DVertexBuffer9* buffer = nullptr;
    int frames = 0;
    std::vector<std::string> steps;
    std::vector<uint8_t> presented;
    UINT presentedWidth = 0, presentedHeight = 0;
};

TEST(RealDevice, runs_windowed_resets_after_a_forced_loss_and_closes) {
    std::vector<DWORD> sleeps;
    btplat::SetSleepHook([&](DWORD ms) { sleeps.push_back(ms); });
    C8AppShell::pauseCount = 0;
    C8AppShell::mustExitShown = false;
    ClearingShell shell;
    ASSERT_EQ(shell.Create(GetModuleHandleA(nullptr)), S_OK);
    ASSERT_NE(shell.device, nullptr);
    EXPECT_TRUE(shell.windowed);
    EXPECT_EQ(shell.backBufferDesc.Width, 800u);
    EXPECT_EQ(shell.backBufferDesc.Height, 600u);

    EXPECT_EQ(shell.Run(), 0);
    EXPECT_EQ(shell.steps, (std::vector<std::string>{"Restore", "Invalidate", "Restore", "Invalidate"}));
    EXPECT_FALSE(sleeps.empty());  // idle turns while lost
    EXPECT_EQ(shell.device, nullptr);
    EXPECT_EQ(shell.window, nullptr);

    ASSERT_EQ(shell.presentedWidth, 800u);
    ASSERT_EQ(shell.presented.size(), size_t(800) * 600 * 4);
    const uint8_t* centre = &shell.presented[(300 * 800 + 400) * 4];
    EXPECT_EQ(centre[0], 0xCC);  // B, G, R
    EXPECT_EQ(centre[1], 0x66);
    EXPECT_EQ(centre[2], 0x33);
    btplat::SetSleepHook(nullptr);
}

}  // namespace
