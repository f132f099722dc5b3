// The application object's engine side on the scripted device: the device steps' trace lines in
// the log, the world's end at the close, the pixel-shader refusal and the running-instance lookup.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "scratch_dir.h"
#include "CParameter.h"
#include "saver_fakes.h"
#include "scripted_direct3d.h"
#include "win32/win32_hooks.h"

namespace {

using shelltest::ScriptedDirect3D;

// The application with an empty scene: the scripted device creates no buffers or textures.
class EmptySceneApplication : public CParameter {
public:
    HRESULT OneTimeSceneInit() override { return S_OK; }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = bttest::UseScratchDriveC("bt_app_");
        btplat::SetMessageBoxHook([this](HWND, const char* text, const char*, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        C8AppShell::pauseCount = 0;
        C8AppShell::mustExitShown = false;
        CParameter::initCount = CParameter::restoreCount = CParameter::invalidateCount = CParameter::deleteCount = 0;
        app = std::make_unique<EmptySceneApplication>();
        CurrentApp = app.get();
        app->DebugLogLevel = 1;
        app->direct3D = &d3d;
    }
    void TearDown() override {
        if (app->window) SendMessageA(app->window, WM_CLOSE, 0, 0);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        app.reset();
        CurrentApp = nullptr;
        btplat::SetMessageBoxHook(nullptr);
        unsetenv("BRINETIDE_DRIVE_C");
        std::filesystem::remove_all(root);
    }
    // The log's texts without their date and time.
    std::vector<std::string> LogTexts() {
        std::ifstream in(root / "log" / "Z9log.txt", std::ios::binary);
        std::vector<std::string> texts;
        std::string line;
        const std::regex record(R"(\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d\] (.*)\r)");
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_match(line, m, record)) texts.push_back(m[1]);
        }
        return texts;
    }

    std::filesystem::path root;
    std::vector<std::string> boxes;
    ScriptedDirect3D d3d;
    std::unique_ptr<CParameter> app;
};

TEST_F(ApplicationTest, device_steps_log_their_counts_through_a_start_a_reset_and_the_close) {
    EXPECT_STREQ(app->title, "Z9 Engine Brine Tide");
    EXPECT_STREQ(app->className, "Z9_Engine_KZ1_CLASS");
    EXPECT_TRUE(app->enumeration.usesDepthBuffer);
    EXPECT_EQ(app->enumeration.minDepthBits, 24u);
    ASSERT_EQ(app->Create(GetModuleHandleA(nullptr)), S_OK);
    EXPECT_EQ(app->arcBall.width, 800);
    EXPECT_EQ(app->arcBall.height, 600);

    d3d.LastDevice()->cooperativeLevels = {D3DERR_DEVICENOTRESET};
    app->deviceLost = true;
    ASSERT_EQ(app->RenderFrame(), S_OK);
    EXPECT_EQ(d3d.LastDevice()->fogColorSets, 2);  // the default states after every restore

    SendMessageA(app->window, WM_CLOSE, 0, 0);
    EXPECT_EQ(app->world, nullptr);
    app->FinalCleanup();  // the entry's own, after Run: only the trace line
    // The device steps' lines among the saver's own (mode choice, scene assembly, settings).
    std::vector<std::string> steps;
    for (const std::string& t : LogTexts())
        if (t.find(" device objects ") != std::string::npos || t == "final clean up.") steps.push_back(t);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"init device objects 1.", "restore device objects 1.",
                                        "invalidate device objects 1.", "restore device objects 2.",
                                        "invalidate device objects 2.", "delete device objects 1.",
                                        "final clean up.", "final clean up."}));
}

TEST_F(ApplicationTest, a_device_without_pixel_shader_2_is_refused_with_its_box) {
    // Pixel shaders 1.4 pass the device test with software vertex processing only, and the
    // created device is then refused.
    d3d.adapters[0].devices[D3DDEVTYPE_HAL].PixelShaderVersion = D3DPS_VERSION(1, 4);
    EXPECT_EQ(app->Create(GetModuleHandleA(nullptr)), static_cast<HRESULT>(0x82000010));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "This Hardware not support Pixel Shader 2.0.\n\nThis application will now exit.");
    EXPECT_EQ(app->device, nullptr);
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(app->world, nullptr);
}

TEST_F(ApplicationTest, a_running_instance_is_found_only_by_class_and_title_together) {
    // A private window directory: windows of other processes on this machine stay out of sight.
    std::filesystem::create_directories(root / "run");
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    WNDCLASSA own{};
    own.lpfnWndProc = DefWindowProcA;
    own.lpszClassName = "Z9_Engine_KZ1_CLASS";
    // Classes stay registered for the life of the process (there is no UnregisterClassA): when an
    // earlier case of this process has run the application's Create, the class is already there.
    RegisterClassA(&own);
    EXPECT_EQ(app->FindRunningInstance(), nullptr);
    HWND other = CreateWindowA("Z9_Engine_KZ1_CLASS", "Another title", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(app->FindRunningInstance(), nullptr);
    HWND running = CreateWindowA("Z9_Engine_KZ1_CLASS", "Z9 Engine Brine Tide", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(app->FindRunningInstance(), running);
    DestroyWindow(running);
    DestroyWindow(other);
}

}  // namespace
