// The on-screen settings menu: its commands over the settings tree, its 25 lines, the colour
// swatch, and a whole windowed run driven by keys with a read-back frame of the open menu.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

// The implementation lives in another source of this test program.
#include <stb_image_write.h>

#include "C3Camera.h"
#include "C3World.h"
#include "C7TexturePanel.h"
#include "C8ColorPanel.h"
#include "C8MenuUI.h"
#include "SBServer.h"
#include "headless_device.h"
#include "saver_fixture.h"
#include "win32/win32_sdl.h"

namespace {

using M = MenuCommand;

class MenuTest : public SaverTest {
   protected:
    void SetUp() override {
        SaverTest::SetUp();
        menu = new C8MenuUI;
        app->world->AddChild(menu);
        app->menu = menu;
        CurrentColorPanel = new C8ColorPanel(-0.3f, -0.3f, 0.2f);
        app->world->AddChild(CurrentColorPanel);
        ASSERT_EQ(menu->InitDeviceObjects(), 0);
    }
    void TearDown() override {
        SaverTest::TearDown();
        EXPECT_EQ(CurrentColorPanel, nullptr) << "the swatch's clean-up forgets it";
    }
    // Runs the commands; the result of the last.
    int32_t Run(std::initializer_list<M> commands) {
        int32_t open = -1;
        for (M c : commands) open = menu->CatchMessage(c);
        return open;
    }
    // The caption of the current row of the level shown.
    std::string Current() const { return menu->currentNode->GetCurrentItem()->GetCaption(); }

    C8MenuUI* menu = nullptr;
};

TEST_F(MenuTest, commands_browse_the_levels_wrap_the_rows_and_edit_within_the_range) {
    ClearLog();
    EXPECT_EQ(Run({M::Open}), 1);
    EXPECT_EQ(menu->currentNode, MenuRoot);
    EXPECT_EQ(Run({M::PreviousRow}), 1);
    EXPECT_EQ(Current(), "Display Information") << "up from the first row is the last";
    EXPECT_EQ(Run({M::NextRow}), 1);
    EXPECT_EQ(Current(), "Sky Setting") << "down from the last row is the first";

    struct Step {
        M command;
        const char* level;  // the first caption of the level shown afterwards
        const char* row;
        const char* setting;
        uint32_t value;
    };
    // Sun Height runs from 0 to 80 with 30 by default; Display Information from 0 to 2 with 1.
    const Step steps[] = {
        {M::Increase, "Sky Setting", "Sky Setting", "SunHeight", 30},  // a sub-menu title
        {M::Enter, "Sky High Color", "Sky High Color", "SunHeight", 30},
        {M::NextRow, "Sky High Color", "Sky Low Color", "SunHeight", 30},
        {M::NextRow, "Sky High Color", "Sky Low Color 2", "SunHeight", 30},
        {M::NextRow, "Sky High Color", "Sun Height", "SunHeight", 30},
        {M::Enter, "Sky High Color", "Sun Height", "SunHeight", 30},  // on a number: nothing
        {M::Increase, "Sky High Color", "Sun Height", "SunHeight", 31},
        {M::Decrease, "Sky High Color", "Sun Height", "SunHeight", 30},
        {M::Decrease, "Sky High Color", "Sun Height", "SunHeight", 29},
        {M::Back, "Sky Setting", "Sky Setting", "SunHeight", 29},
        {M::PreviousRow, "Sky Setting", "Display Information", "DispInfo", 1},
        {M::Enter, "Sky Setting", "Display Information", "DispInfo", 1},  // on a choice: nothing
        {M::Increase, "Sky Setting", "Display Information", "DispInfo", 2},
        {M::Increase, "Sky Setting", "Display Information", "DispInfo", 2},
        {M::Decrease, "Sky Setting", "Display Information", "DispInfo", 1},
        {M::Decrease, "Sky Setting", "Display Information", "DispInfo", 0},
        {M::Decrease, "Sky Setting", "Display Information", "DispInfo", 0},
        {M::NextRow, "Sky Setting", "Sky Setting", "DispInfo", 0},
        {M::Enter, "Sky High Color", "Sun Height", "SunHeight", 29},  // the level kept its cursor
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string("after command ") + std::to_string(static_cast<int>(s.command)) + " on " +
                     s.row);
        EXPECT_EQ(menu->CatchMessage(s.command), 1);
        EXPECT_STREQ(menu->currentNode->items[0]->GetCaption(), s.level);
        EXPECT_EQ(Current(), s.row);
        EXPECT_EQ(Item(s.setting)->value, s.value);
    }
    EXPECT_EQ(Run({M::Back, M::Back}), 0) << "back at the root closes";
    EXPECT_EQ(menu->isOpen, 0);
    EXPECT_EQ(Run({M::Open}), 1);
    EXPECT_EQ(menu->currentNode, MenuRoot);
    EXPECT_EQ(Run({static_cast<M>(99)}), 1) << "an unknown command changes nothing";
    EXPECT_EQ(Run({M::Close}), 0);
    const std::string log = Log();
    EXPECT_EQ(log.substr(0, 34), "MENU:Catch mes 6\nMENU:Catch mes 5\n");
    EXPECT_NE(log.find("MENU:Catch mes 99\n"), std::string::npos);
}

TEST_F(MenuTest, update_writes_the_rows_of_the_level_shown_and_blanks_the_other_lines) {
    for (C7TexturePanel* line : menu->lines) ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(menu->lines[0]->x, -0.9f);
    EXPECT_FLOAT_EQ(menu->lines[0]->y, 0.1f);
    EXPECT_FLOAT_EQ(menu->lines[24]->y, -0.74f);
    EXPECT_FLOAT_EQ(menu->lines[24]->charSize, 0.025f);
    EXPECT_FLOAT_EQ(menu->lines[24]->fadeRate, 0.0f);

    menu->Update(1.0f, 0.9f);
    EXPECT_EQ(menu->lines[0]->textLength, 0u) << "nothing is written while the menu is closed";

    Run({M::Open, M::NextRow, M::Enter, M::NextRow});  // the surfer's rows, on the second
    menu->Update(1.0f, 0.9f);
    const uint32_t rows = menu->currentNode->GetCount();
    ASSERT_EQ(rows, 8u);
    for (uint32_t i = 0; i < C8MenuUI::kLineCount; ++i) {
        SCOPED_TRACE(i);
        const C7TexturePanel* line = menu->lines[i];
        if (i < rows) {
            EXPECT_EQ(std::string(line->text), menu->currentNode->FormatLine(static_cast<int32_t>(i), 30));
            EXPECT_EQ(line->textLength, 30u);
            EXPECT_FLOAT_EQ(line->alpha, i == 1 ? 1.0f : 0.5f);
        } else {
            EXPECT_STREQ(line->text, " ");
            EXPECT_FLOAT_EQ(line->alpha, 0.0f);
        }
    }
    EXPECT_EQ(std::string(menu->lines[1]->text), "Surfer Skin Color Emissive===>");

    Run({M::Close});
    for (const C7TexturePanel* line : menu->lines) {
        EXPECT_STREQ(line->text, " ") << "closing blanks the lines at once";
        EXPECT_FLOAT_EQ(line->alpha, 0.0f);
    }
    EXPECT_EQ(menu->currentNode, MenuRoot);
}

// A device change runs InitDeviceObjects again: the menu keeps its lines and adds no more.
TEST_F(MenuTest, the_lines_are_added_to_the_world_once) {
    const int32_t count = app->world->children.count;
    C7TexturePanel* first = menu->lines[0];
    for (int change = 0; change < 3; ++change) {
        ASSERT_EQ(menu->DeleteDeviceObjects(), 0);
        ASSERT_EQ(menu->InitDeviceObjects(), 0);
    }
    EXPECT_EQ(app->world->children.count, count);
    EXPECT_EQ(menu->lines[0], first);
    EXPECT_EQ(Run({M::Open, M::Enter}), 1) << "the menu still has its tree to show";
    EXPECT_EQ(Current(), "Sky High Color");
}

TEST_F(MenuTest, a_colour_row_shows_its_swatch_until_its_level_is_left) {
    StoreWord("CloudColor", 0x0000FF00);  // no alpha of its own
    FreeSettingsTree();
    menu->currentNode = CreateSettingsTree();
    C8ColorPanel* swatch = CurrentColorPanel;
    EXPECT_EQ(swatch->visible, 0);
    EXPECT_EQ(swatch->color, 0xFFFFFFFFu);

    Run({M::Open, M::NextRow, M::Enter});  // the surfer's rows
    EXPECT_EQ(swatch->visible, 0);
    Run({M::Back, M::NextRow, M::NextRow, M::Enter});  // the clouds' rows
    ASSERT_EQ(menu->currentNode->items[0]->GetCaption(), std::string("Cloud Count"));
    Run({M::NextRow, M::NextRow, M::NextRow});
    ASSERT_EQ(Current(), "Cloud Color");
    Run({M::Enter});
    EXPECT_EQ(swatch->visible, 1);
    EXPECT_EQ(swatch->color, 0x0000FF00u) << "the colour as stored, alpha and all";
    EXPECT_EQ(Current(), "Color Red");
    Run({M::NextRow, M::Decrease, M::NextRow, M::Increase, M::Increase});
    EXPECT_EQ(swatch->color, 0xFF00FE02u);
    EXPECT_EQ(GetSetting(SettingId::CloudColor), 0xFF00FE02u) << "a step gives the colour full alpha";

    // Back leaves the colour and hides the swatch; entering it again shows it with the setting.
    Run({M::Back});
    EXPECT_EQ(swatch->visible, 0);
    Run({M::Enter});
    EXPECT_EQ(swatch->visible, 1);
    EXPECT_EQ(menu->currentNode->items[1]->GetValue(), 254u);
    // Closing from inside the colour hides it too, keeps the colour, and reopens at the root.
    EXPECT_EQ(Run({M::Close}), 0);
    EXPECT_EQ(swatch->visible, 0);
    EXPECT_EQ(GetSetting(SettingId::CloudColor), 0xFF00FE02u);
    Run({M::Open});
    EXPECT_EQ(menu->currentNode, MenuRoot);
    EXPECT_EQ(swatch->visible, 0);
}

TEST_F(MenuTest, ending_inside_a_sub_menu_stores_every_setting) {
    Run({M::Open, M::Enter, M::Enter, M::Increase});  // inside "Sky High Color", red stepped
    EXPECT_EQ(CurrentColorPanel->visible, 1);
    ASSERT_EQ(menu->DeleteDeviceObjects(), 0);
    EXPECT_EQ(StoredWord("SkyHighColor"), 0xFF0C0BAC);
    for (const char* name : {"SunHeight", "CameraMode", "QuakeCamera", "GlareIntensity", "DispInfo"})
        EXPECT_NE(StoredWord(name), -1) << name;
}

// The swatch on a real device: colour and alpha come from the texture factor, whatever texture
// and stage-0 alpha an earlier draw left, so the alpha test never cuts into it.
class SwatchDrawTest : public HeadlessDeviceTest {
   protected:
    SwatchDrawTest() : HeadlessDeviceTest("the swatch released what it made") {}
    void SetUp() override {
        HeadlessDeviceTest::SetUp();
        scratch = bttest::UseScratchDriveC("bt_swatch_");
        app = new CParameter;
        CurrentApp = app;
        app->device = dev;
        app->caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    }
    void TearDown() override {
        app->world->InvalidateDeviceObjects();
        app->world->DeleteDeviceObjects();
        app->world->FinalCleanup();
        delete app->world;
        app->world = nullptr;
        app->device = nullptr;
        CurrentApp = nullptr;
        delete app;
        unsetenv("BRINETIDE_DRIVE_C");
        std::filesystem::remove_all(scratch);
        HeadlessDeviceTest::TearDown();
    }
    // The back buffer's pixels as X8R8G8B8 words, top row first.
    std::vector<uint32_t> Frame() {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(
            dev->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
            D3D_OK);
        EXPECT_EQ(dev->GetRenderTargetData(back, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> px(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px[y * 16 + x] = static_cast<const uint32_t*>(static_cast<const void*>(
                                     static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch))[x] &
                                 0xFFFFFF;
        copy->UnlockRect();
        copy->Release();
        back->Release();
        return px;
    }

    std::filesystem::path scratch;
    CParameter* app = nullptr;
};

TEST_F(SwatchDrawTest, the_swatch_is_opaque_in_its_colour_whatever_texture_was_bound) {
    // The swatch fills the left half of the screen, the top three quarters.
    auto* swatch = new C8ColorPanel(-1.0f, 1.0f, 1.0f);
    app->world->AddChild(swatch);
    ASSERT_EQ(app->world->InitDeviceObjects(), 0);
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    SetDefaultDeviceStates();  // among them the alpha test: alpha 1 and above passes

    // A transparent black texture on stages 0 and 1, stage 0's alpha taken from it and stage 1
    // modulating, as earlier draws may leave them.
    IDirect3DTexture9* clear = nullptr;
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &clear, nullptr), D3D_OK);
    D3DLOCKED_RECT texel;
    ASSERT_EQ(clear->LockRect(0, &texel, nullptr, 0), D3D_OK);
    *static_cast<uint32_t*>(texel.pBits) = 0x00000000;
    clear->UnlockRect(0);

    struct Case {
        uint32_t color;
        int visible;
        uint32_t shown;  // at the swatch's centre; the clear colour elsewhere
    };
    const Case cases[] = {{0x00FF0000, 1, 0xFF0000}, {0x80123456, 1, 0x123456}, {0xFF00FF00, 0, 0x000040}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        dev->SetTexture(0, clear);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTexture(1, clear);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000040, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        swatch->color = c.color;
        swatch->visible = c.visible;
        app->world->sbServer->ResetCurrent();
        EXPECT_EQ(swatch->Render(), 0);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        const std::vector<uint32_t> px = Frame();
        EXPECT_EQ(px[6 * 16 + 4], c.shown);
        EXPECT_EQ(px[1 * 16 + 1], c.shown);
        EXPECT_EQ(px[6 * 16 + 12], 0x000040u) << "right of the swatch";
        EXPECT_EQ(px[14 * 16 + 4], 0x000040u) << "below the swatch";
    }
    dev->SetTexture(0, nullptr);
    dev->SetTexture(1, nullptr);
    clear->Release();
}

// The whole saver in a window with the saver's quit rules, driven by keys through the Win32
// layer's input path, as the frame loop runs it.
class KeyRunTest : public SaverTest {
   protected:
    void SetUp() override {
        SaverTest::SetUp();
        btplat::SetPerformanceCounterHook([this] { return ticks; });
    }
    void TearDown() override {
        if (accelerators) DestroyAcceleratorTable(accelerators);
        if (app->window) SendMessageA(app->window, WM_CLOSE, 0, 0);
        app->FinalCleanup();
        CurrentCamera = nullptr;
        btplat::SetPerformanceCounterHook(nullptr);
        SaverTest::TearDown();
    }
    // One turn of the frame loop: every waiting message through the accelerators, then a frame
    // 1/30 s later.
    void Turn() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                continue;
            }
            if (!app->window || !TranslateAcceleratorA(app->window, accelerators, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        ticks += 1'000'000'000 / 30;
        if (app->window && app->active) {
            ASSERT_EQ(app->RenderFrame(), S_OK);
        }
    }
    void Press(SDL_Keycode key, Uint16 mods = KMOD_NONE) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = SDL_GetWindowID(btplat::SdlWindowFromHwnd(app->window));
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = key;
            e.key.keysym.mod = mods;
            SDL_PushEvent(&e);
        }
        Turn();
    }
    std::vector<uint32_t> ReadBack(UINT* width, UINT* height) {
        IDirect3DDevice9* device = app->device;
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                      &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> px(desc.Width * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                px[y * desc.Width + x] =
                    static_cast<const uint32_t*>(static_cast<const void*>(
                        static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch))[x] &
                    0xFFFFFF;
        copy->UnlockRect();
        copy->Release();
        back->Release();
        *width = desc.Width;
        *height = desc.Height;
        return px;
    }
    void Keep(const char* name, const std::vector<uint32_t>& px, UINT w, UINT h) {
        std::vector<uint8_t> rgb;
        for (uint32_t c : px) rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        stbi_write_png((root / name).c_str(), int(w), int(h), 3, rgb.data(), int(w) * 3);
        if (const char* dir = std::getenv("BT_FRAME_DIR"))
            stbi_write_png((std::filesystem::path(dir) / name).c_str(), int(w), int(h), 3, rgb.data(),
                           int(w) * 3);
    }

    int64_t ticks = 1'000'000'000;
    HACCEL accelerators = nullptr;
    bool quit = false;
};

TEST_F(KeyRunTest, keys_drive_the_menu_over_the_scene_and_the_edits_are_stored_at_the_end) {
    app->RunMode = 1;
    app->startFullScreen = false;
    app->width = 400;
    app->height = 300;
    ASSERT_EQ(app->Create(GetModuleHandleA(nullptr)), S_OK);
    accelerators = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(113));
    ASSERT_NE(accelerators, nullptr);
    POINT cursor{};
    GetCursorPos(&cursor);
    app->cursorX = cursor.x;
    app->cursorY = cursor.y;
    for (int i = 0; i < 5; ++i) Turn();

    Press(SDLK_m);
    EXPECT_EQ(app->menuOpen, 1);
    Press(SDLK_UP);
    Press(SDLK_LEFT);  // Display Information: FPS -> off
    Press(SDLK_LEFT);  // and stays at its first option
    Press(SDLK_DOWN);
    Press(SDLK_RETURN);  // the sky's rows
    for (int i = 0; i < 3; ++i) Press(SDLK_DOWN);
    Press(SDLK_RIGHT);  // Sun Height 30 -> 31
    Press(SDLK_RIGHT);  // 32
    for (int i = 0; i < 3; ++i) Press(SDLK_UP);
    Press(SDLK_RETURN);  // into Sky High Color 0xFF0B0BAC
    Press(SDLK_RIGHT);   // red 0x0B -> 0x0C
    Press(SDLK_DOWN);
    Press(SDLK_DOWN);
    for (int i = 0; i < 3; ++i) Press(SDLK_LEFT);  // blue 0xAC -> 0xA9
    ASSERT_NE(app->window, nullptr) << "no menu key ends the saver";
    EXPECT_EQ(GetSetting(SettingId::DispInfo), 0u);
    EXPECT_EQ(GetSetting(SettingId::SunHeight), 32u);
    EXPECT_EQ(GetSetting(SettingId::SkyHighColor), 0xFF0C0BA9u);
    ASSERT_NE(CurrentColorPanel, nullptr);
    EXPECT_EQ(CurrentColorPanel->visible, 1);
    EXPECT_STREQ(app->menu->lines[2]->text, "Color Blue                 169");

    // Pausing holds the scene still, so a frame with the menu and one without differ by it alone.
    Press(SDLK_p);
    ASSERT_FALSE(app->frameMoving);
    Turn();
    UINT w = 0, h = 0;
    const std::vector<uint32_t> open = ReadBack(&w, &h);
    Keep("menu_open_over_the_scene.png", open, w, h);
    Press(SDLK_m);  // closes the menu from inside the colour
    EXPECT_EQ(app->menuOpen, 0);
    EXPECT_EQ(CurrentColorPanel->visible, 0);
    Turn();
    const std::vector<uint32_t> closed = ReadBack(&w, &h);
    Keep("menu_closed_over_the_scene.png", closed, w, h);

    // The swatch spans x -0.3 to -0.1 and y -0.3 down to -0.566 in clip space.
    auto at = [&](const std::vector<uint32_t>& px, float x, float y) {
        return px[static_cast<UINT>((1.0f - y) * 0.5f * h) * w + static_cast<UINT>((x + 1.0f) * 0.5f * w)];
    };
    EXPECT_EQ(at(open, -0.2f, -0.43f), 0x0C0BA9u) << "the swatch shows the edited colour";
    EXPECT_EQ(at(open, -0.29f, -0.31f), 0x0C0BA9u);
    EXPECT_NE(at(closed, -0.2f, -0.43f), 0x0C0BA9u);
    EXPECT_EQ(at(open, -0.05f, -0.43f), at(closed, -0.05f, -0.43f)) << "right of the swatch";
    // The three channel lines stand from y 0.1 downwards, from x -0.9.
    int differing = 0, elsewhere = 0;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            if (open[y * w + x] == closed[y * w + x]) continue;
            const float cx = 2.0f * (x + 0.5f) / w - 1.0f, cy = 1.0f - 2.0f * (y + 0.5f) / h;
            const bool lines = cx > -0.91f && cx < -0.14f && cy < 0.14f && cy > -0.06f;
            const bool swatch = cx > -0.31f && cx < -0.09f && cy < -0.29f && cy > -0.58f;
            if (lines)
                ++differing;
            else if (!swatch)
                ++elsewhere;
        }
    EXPECT_GT(differing, 300) << "the menu's glyphs";
    EXPECT_EQ(elsewhere, 0) << "the menu draws nowhere else";

    // A key the menu does not use ends the saver; the close stores the edits.
    Press(SDLK_q);
    for (int i = 0; i < 3 && !quit; ++i) Turn();
    EXPECT_EQ(app->window, nullptr);
    EXPECT_TRUE(quit);
    EXPECT_EQ(StoredWord("DispInfo"), 0);
    EXPECT_EQ(StoredWord("SunHeight"), 32);
    EXPECT_EQ(StoredWord("SkyHighColor"), 0xFF0C0BA9);
    EXPECT_NE(Log().find("get key/mouse\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(KeyRunTest, in_the_debug_run_f2_alt_enter_and_space_reach_the_shell) {
    app->RunMode = 3;
    app->startFullScreen = false;
    app->width = 320;
    app->height = 240;
    ASSERT_EQ(app->Create(GetModuleHandleA(nullptr)), S_OK);
    accelerators = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(113));
    ASSERT_NE(accelerators, nullptr);
    for (int i = 0; i < 3; ++i) Turn();
    const int32_t objects = app->world->children.count;

    Press(SDLK_SPACE);  // a single step stops the frames
    EXPECT_FALSE(app->frameMoving);
    Press(SDLK_p);
    EXPECT_TRUE(app->frameMoving);

    // The window and full-screen switch, there and back: each a device reset.
    const int32_t resets = CParameter::restoreCount;
    Press(SDLK_RETURN, KMOD_LALT);
    EXPECT_FALSE(app->windowed);
    Press(SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(app->windowed);
    EXPECT_EQ(CParameter::restoreCount, resets + 2);

    // The device dialog, confirmed: a new device, whose init pass adds no further menu lines.
    const int32_t inits = CParameter::initCount;
    setenv("BRINETIDE_DIALOG_SCRIPT", "ok", 1);
    Press(SDLK_F2);
    unsetenv("BRINETIDE_DIALOG_SCRIPT");
    EXPECT_EQ(CParameter::initCount, inits + 1);
    for (int i = 0; i < 3; ++i) Turn();
    EXPECT_EQ(app->world->children.count, objects);
    ASSERT_NE(app->window, nullptr) << "none of them closes the debug run";
    EXPECT_FALSE(quit);

    Press(SDLK_ESCAPE);
    EXPECT_EQ(app->window, nullptr) << "Esc closes the debug run's window";
}

}  // namespace
