// Whole windowed saver runs in this process on the real device: the frame-rate line over the
// horizon colour after three seconds, and every setting stored when the window closes.
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <vector>

#include "C3Camera.h"
#include "C7TexturePanel.h"
#include "C7Surfer.h"
#include "C8MenuUI.h"
#include "SceneGlobals.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"
#include "saver_fixture.h"

namespace {

class SaverRunTest : public SaverTest {
protected:
    // Back buffer 0 as A8R8G8B8 words, top row first; also written as a PNG into the test's scratch
    // folder.
    std::vector<uint32_t> ReadBackBuffer(const char* pngName, UINT* width, UINT* height) {
        IDirect3DDevice9* device = app->device;
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> pixels(desc.Width * desc.Height);
        std::vector<uint8_t> rgb(pixels.size() * 3);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x) {
                const uint32_t c = static_cast<const uint32_t*>(
                    static_cast<const void*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch))[x];
                pixels[y * desc.Width + x] = c | 0xFF000000u;
                uint8_t* o = &rgb[(y * desc.Width + x) * 3];
                o[0] = (c >> 16) & 0xFF, o[1] = (c >> 8) & 0xFF, o[2] = c & 0xFF;
            }
        copy->UnlockRect();
        copy->Release();
        back->Release();
        stbi_write_png((root / pngName).c_str(), static_cast<int>(desc.Width), static_cast<int>(desc.Height), 3, rgb.data(),
                       static_cast<int>(desc.Width) * 3);
        *width = desc.Width;
        *height = desc.Height;
        return pixels;
    }
};

TEST_F(SaverRunTest, after_three_seconds_the_frame_rate_line_shows_over_the_horizon_colour) {
    int64_t ticks = 1'000'000'000;
    btplat::SetPerformanceCounterHook([&] { return ticks; });
    app->RunMode = 3;
    StoreWord("CloudCount", 0);
    ASSERT_EQ(app->Create(GetModuleHandleA(nullptr)), S_OK);
    // The line is checked over the clear colour alone: the sea, seen from the camera under it,
    // would cover the whole frame, the sky dome its upper part, and the fogs would tint it.
    ASSERT_NE(CurrentSea, nullptr);
    CurrentSea->flags = (CurrentSea->flags | C3Object::hidden) & ~C3Object::alwaysVisible;
    for (int i = 0; i < app->world->children.count; ++i)
        if (auto* o = static_cast<C3Object*>(app->world->children.items[i]);
            std::string(o->name) == "C3Skydome" || std::string(o->name) == "Z9VolumeFog")
            o->flags = (o->flags | C3Object::hidden) & ~C3Object::alwaysVisible;
    for (int frame = 0; frame < 300; ++frame) {  // five seconds at 60 frames a second
        ticks += 1'000'000'000 / 60;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        ASSERT_EQ(app->RenderFrame(), S_OK);
    }
    ASSERT_NE(TextLines[29], nullptr);
    EXPECT_NE(std::string(TextLines[29]->text).find("FPS ("), std::string::npos) << TextLines[29]->text;
    UINT w = 0, h = 0;
    const std::vector<uint32_t> image = ReadBackBuffer("saver_frame_rate_line.png", &w, &h);
    ASSERT_GT(w, 0u);
    EXPECT_EQ(image[5 * w + 5], 0xFF9FFFFFu) << "the default horizon colour";
    // Line 29 stands at y 0.3 - 0.035 * 29 in clip space, from x 0.1 to the right.
    const UINT top = static_cast<UINT>((1.0f - (0.3f - 0.035f * 29)) * 0.5f * static_cast<float>(h));
    int marked = 0;
    for (UINT y = top; y < top + 16 && y < h; ++y)
        for (UINT x = w * 55 / 100; x < w * 80 / 100; ++x) marked += image[y * w + x] != 0xFF9FFFFFu;
    EXPECT_GT(marked, 50) << "the line's glyphs differ from the clear colour";
    SendMessageA(app->window, WM_CLOSE, 0, 0);
    app->FinalCleanup();
    CurrentCamera = nullptr;
    btplat::SetPerformanceCounterHook(nullptr);
}

TEST_F(SaverRunTest, closing_the_window_stores_every_setting_and_ends_the_world) {
    StoreWord("CloudSize", 0);  // out of range: the run uses and stores the clamped value
    app->RunMode = 3;
    app->startFullScreen = false;
    ASSERT_EQ(app->Create(GetModuleHandleA(nullptr)), S_OK);
    ASSERT_NE(app->window, nullptr);
    EXPECT_EQ(GetSetting(SettingId::CloudSize), 50u);
    // The assembly's objects (the hundred clouds, the wave spray, the glare buffer, the glitter with
    // its normal generator, the fog's objects, the surfer's two captures with their normal
    // generators, his shadow map and board spray, the rainbow, the colour swatch, the referee, the
    // slow-motion shot and the two volumes among them), the menu's lines, the camera's orbit
    // carrier, the sand's normal generator, the light shafts' fog with its 30 shafts, the two fogs'
    // codecs, the sea's ten waves with their 80 spray generators each and the surfer's 40 board
    // generators.
    EXPECT_EQ(app->world->children.count, 175 + C8MenuUI::kLineCount + 1 + 30 + 2 +
                                              Z9WaveFace::kWaveCount * (1 + Z9WaveForm::kSprayGeneratorCount) +
                                              C7Surfer::kBoardGenerators);

    // A few frames, then the close the saver's quit keys send.
    int frames = 0;
    MSG msg;
    while (frames < 3) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        ASSERT_EQ(app->RenderFrame(), S_OK);
        ++frames;
    }
    PostMessageA(app->window, WM_CLOSE, 0, 0);
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->world, nullptr) << "the close ended the world";
    EXPECT_EQ(MenuRoot, nullptr);
    app->FinalCleanup();
    CurrentCamera = nullptr;

    const char* names[] = {"SkyHighColor", "SunHeight", "SurferSkinDiffuse", "WaveSetInterval", "CloudSize",
                           "CameraMode", "QuakeCamera", "ThrashSpeed", "GlareIntensity", "DispInfo"};
    for (const char* name : names) EXPECT_NE(StoredWord(name), -1) << name;
    EXPECT_EQ(StoredWord("CloudSize"), 50);
    const std::string log = Log();
    EXPECT_NE(log.find("one time scene init.\n"), std::string::npos);
    EXPECT_NE(log.find("Save Registry GlareIntensity 0000000A\n"), std::string::npos);
    EXPECT_LT(log.find("delete device objects"), log.find("Save Registry SkyHighColor"));
}

}  // namespace
