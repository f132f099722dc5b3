// The device life cycle on a scripted adapter list: start settings, the window-mode choice,
// resets after resizes and window switches, the error boxes and the one close after a must-exit.
#include "shell_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "saver_fakes.h"
#include "scratch_dir.h"

namespace {

using namespace shelltest;

// The tests script the adapters, capabilities and call results of a fake Direct3D, run a TestShell
// against it, and then compare what was recorded. Shell steps and device calls go into one event
// list, so their relative order can be checked, while message boxes are collected in boxes. Tests
// of the choice logic only enumerate; the others go through Create or Open, and Open leaves a
// running window with an empty event list. Scripted values must be set before the call that reads
// them. The pause count and the must-exit flag are static and outlive a shell, so a test that
// builds several shells for such failures resets them.
class DeviceLifeCycleTest : public ShellTest {
protected:
    // Enumerates without a window, as the configure run does.
    void Enumerate() {
        // The shell and its enumeration each hold a Direct3D pointer. Create is not run here, so
        // both are set by hand.
        shell->direct3D = &d3d;
        shell->enumeration.direct3D = &d3d;
        ASSERT_EQ(shell->enumeration.EnumerateAdapters(), S_OK);
    }
    // Takes the wanted client size and derives the outer size from the window's current style.
    // AdjustWindowRect moves the left and top edges below zero, so width and height are
    // differences and not just right and bottom. The enter and exit messages around the move
    // imitate a user dragging the frame.
    void ResizeClient(int w, int h) {
        RECT outer{0, 0, w, h};
        AdjustWindowRect(&outer, static_cast<DWORD>(GetWindowLongA(shell->window, GWL_STYLE)), FALSE);
        SendMessageA(shell->window, WM_ENTERSIZEMOVE, 0, 0);
        SetWindowPos(shell->window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        SendMessageA(shell->window, WM_EXITSIZEMOVE, 0, 0);
    }
};

TEST_F(DeviceLifeCycleTest, start_settings_prefer_full_screen_only_when_asked_and_available) {
    struct Case {
        bool offersWindowed, offersFull, startFullScreen;
        HRESULT result;
        bool windowed;
    };
    // When only one kind of mode is offered, it is taken whatever was asked for: windowed only
    // with full screen requested still gives a window, and full screen only without a request
    // still gives full screen. With neither, the call fails and the windowed field is not
    // compared.
    const Case cases[] = {
        {true, true, true, S_OK, false},  {true, true, false, S_OK, true},
        {true, false, true, S_OK, true},  {false, true, false, S_OK, false},
        {false, false, false, apperr::kNoCompatibleDevices, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "windowed " << c.offersWindowed << " full " << c.offersFull << " start full "
                                        << c.startFullScreen);
        // The case is captured by copy because d3d belongs to the fixture and keeps this function
        // after the loop's data is gone. Requiring equal adapter and back buffer formats leaves
        // just the combinations without a format conversion.
        d3d.deviceTypeOk = [c](D3DDEVTYPE, D3DFORMAT adapter, D3DFORMAT back, bool windowed) {
            return adapter == back && (windowed ? c.offersWindowed : c.offersFull);
        };
        // A new shell for each case keeps the lists and settings of the previous one out. The
        // device test above has to be in place before Enumerate, which asks it for every
        // combination.
        shell = std::make_unique<TestShell>();
        Enumerate();
        shell->startFullScreen = c.startFullScreen;
        EXPECT_EQ(shell->ChooseStartSettings(), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(shell->settings.isWindowed, c.windowed);
        }
    }
}

TEST_F(DeviceLifeCycleTest, window_mode_prefers_hal_and_stops_at_a_hal_rendering_in_the_desktop_format) {
    FakeAdapter reference = OneHalAdapter();
    // With its HAL entry removed, the first adapter offers nothing but the reference device.
    reference.devices.clear();
    reference.devices[D3DDEVTYPE_REF] = HardwareCaps(D3DDEVTYPE_REF);
    d3d.adapters = {reference, OneHalAdapter(), OneHalAdapter()};
    Enumerate();
    ASSERT_TRUE(shell->FindBestWindowMode(false, false));
    const DeviceChoice& chosen = shell->settings.windowed;
    // The REF adapter comes first; the HAL of adapter 1 replaces it, and its native combination
    // (X8R8G8B8 into X8R8G8B8, after A8R8G8B8) ends the search before adapter 2.
    EXPECT_EQ(chosen.adapterInfo->adapterOrdinal, 1u);
    EXPECT_EQ(chosen.deviceInfo->deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(chosen.deviceCombo->backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_TRUE(chosen.deviceCombo->isWindowed);
    EXPECT_TRUE(shell->settings.isWindowed);
    EXPECT_EQ(chosen.displayMode.Width, 1024u);
    EXPECT_EQ(chosen.presentInterval, D3DPRESENT_INTERVAL_IMMEDIATE);  // the first of the list
    EXPECT_EQ(chosen.vertexProcessingType, HARDWARE_VP);

    // The settings are emptied so that the earlier HAL choice cannot pass for a new result. With
    // the second argument true the reference device is chosen, although two adapters offer a HAL.
    shell->settings = {};
    EXPECT_TRUE(shell->FindBestWindowMode(false, true));
    EXPECT_EQ(shell->settings.windowed.deviceInfo->deviceType, D3DDEVTYPE_REF);
}

// The windowed size is copied from the client rectangle, which has no content until a window
// exists. A choice made this early therefore gives 0 by 0 and not a default size.
TEST_F(DeviceLifeCycleTest, window_mode_without_a_window_reads_a_zeroed_client_rectangle) {
    Enumerate();
    EXPECT_EQ(shell->clientRect.right, 0);
    ASSERT_TRUE(shell->FindBestWindowMode(false, false));
    EXPECT_EQ(shell->settings.windowedWidth, 0);
    EXPECT_EQ(shell->settings.windowedHeight, 0);
    EXPECT_EQ(shell->settings.fullscreen.deviceCombo, nullptr);  // untouched parts stay zeroed
}

TEST_F(DeviceLifeCycleTest, create_fills_present_parameters_and_starts_objects_in_order) {
    // The depth needs are set before Create because the enumeration inside it uses them to choose
    // formats. A minimum of 24 bits leads to the D24X8 format checked below.
    shell->enumeration.usesDepthBuffer = true;
    shell->enumeration.minDepthBits = 24;
    shell->direct3D = &d3d;
    ASSERT_EQ(shell->Create(GetModuleHandleA(nullptr)), S_OK);
    // The scene's one-time setup runs before there is a device, so it cannot create device
    // objects. Those come in Init and Restore, after CreateDevice.
    EXPECT_EQ(Events(), (std::vector<std::string>{"OneTimeSceneInit", "CreateDevice", "Init", "Restore"}));
    ASSERT_EQ(d3d.created.size(), 1u);
    const D3DPRESENT_PARAMETERS& pp = d3d.created[0].params;
    EXPECT_TRUE(pp.Windowed);
    EXPECT_EQ(pp.BackBufferWidth, 800u);
    EXPECT_EQ(pp.BackBufferHeight, 600u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_TRUE(pp.EnableAutoDepthStencil);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24X8);
    EXPECT_EQ(pp.Flags, static_cast<DWORD>(D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL));
    // Direct3D requires a refresh rate of 0 for a windowed device; the full-screen switch in a
    // later test has a real rate.
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(pp.hDeviceWindow, shell->window);
    EXPECT_EQ(d3d.created[0].flags, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
    EXPECT_EQ(shell->backBufferDesc.Width, 800u);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(shell->window, GWL_STYLE));
    EXPECT_EQ(style & 0x10CF0000u, 0x10CF0000u);  // overlapped and visible (the system may add bits)
    EXPECT_EQ(shell->windowStyle, style);
    EXPECT_TRUE(shell->objectsInitialized && shell->objectsRestored);
}

TEST_F(DeviceLifeCycleTest, a_resize_resets_to_the_new_client_size_and_the_same_size_does_not_reset) {
    Open();
    // Create made the client area 800 by 600, so this move ends at the size the back buffer
    // already has.
    ResizeClient(800, 600);
    EXPECT_EQ(Count("Reset"), 0);
    ResizeClient(640, 400);
    // Direct3D 9 refuses a reset while resources in the default pool are alive, so Invalidate has
    // to come first. Init and Delete are absent because the device itself stays.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Invalidate", "Reset", "Restore"}));
    EXPECT_EQ(Device().params.BackBufferWidth, 640u);
    EXPECT_EQ(Device().params.BackBufferHeight, 400u);
    EXPECT_EQ(shell->backBufferDesc.Width, 640u);
    EXPECT_TRUE(shell->active);
}

TEST_F(DeviceLifeCycleTest, switching_window_and_full_screen_on_one_adapter_resets_instead_of_recreating) {
    Open();
    // The toggle needs a full-screen choice to switch to, so one is found first. The shell is
    // still running in a window, and isWindowed is set to say so before the command.
    ASSERT_TRUE(shell->FindBestFullMode(false, false));
    shell->settings.isWindowed = true;
    Command(ShellCommand::ToggleFullScreen);
    EXPECT_FALSE(shell->windowed);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Invalidate", "Reset", "Restore"}));
    EXPECT_FALSE(Device().params.Windowed);
    EXPECT_EQ(Device().params.BackBufferWidth, 1024u);
    EXPECT_EQ(Device().params.FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(shell->window, GWL_STYLE)), 0x90080000u);
    // In full screen each point counts as client area, so there is no frame or caption by which
    // the window could be dragged or resized.
    EXPECT_EQ(SendMessageA(shell->window, WM_NCHITTEST, 0, 0), HTCLIENT);

    Events().clear();
    Command(ShellCommand::ToggleFullScreen);
    EXPECT_TRUE(shell->windowed);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Invalidate", "Reset", "Restore"}));
    EXPECT_TRUE(Device().params.Windowed);
    // Both switches kept the device that Open created.
    EXPECT_EQ(d3d.created.size(), 1u);
    EXPECT_TRUE(shell->active);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DeviceLifeCycleTest, switching_to_another_adapter_recreates_the_device) {
    // The second adapter has to be in the list before Open, because the enumeration happens there.
    d3d.adapters.push_back(OneHalAdapter());
    Open();
    ASSERT_TRUE(shell->FindBestFullMode(false, false));
    // The three pointers are changed together: a combination belongs to a device, and a device to
    // an adapter, so a mixed set would describe something that was never enumerated.
    shell->settings.fullscreen.adapterInfo = ListItem<AdapterInfo>(shell->enumeration.adapterInfos, 1);
    shell->settings.fullscreen.deviceInfo = ListItem<DeviceInfo>(shell->settings.fullscreen.adapterInfo->deviceInfos, 0);
    shell->settings.fullscreen.deviceCombo = ListItem<DeviceCombo>(shell->settings.fullscreen.deviceInfo->deviceCombos, 0);
    shell->settings.isWindowed = true;
    Command(ShellCommand::ToggleFullScreen);
    // A reset cannot move a device to another adapter. The objects are therefore invalidated and
    // deleted, the old device released, and everything built again on the new one.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Invalidate", "Delete", "Release device", "CreateDevice", "Init",
                                                  "Restore"}));
    ASSERT_EQ(d3d.created.size(), 2u);
    EXPECT_EQ(d3d.created[1].adapter, 1u);
}

TEST_F(DeviceLifeCycleTest, every_code_shows_its_own_text_and_unknown_codes_the_generic_one) {
    struct Case {
        uint32_t code;
        const char* text;
    };
    const char* media = "Could not load required media.";
    const char* generic = "Generic application error. Enable\ndebug output for detailed information.";
    const Case cases[] = {
        {0x82000001, "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is "
                     "correctly installed on your\nsystem.  Also make sure that this program\nwas compiled with "
                     "header files that match\nthe installed DirectX DLLs."},
        {0x82000003, "Could not find any compatible Direct3D\ndevices."},
        {0x82000004, "This application cannot run in a desktop\nwindow with the current display settings.\nPlease "
                     "change your desktop settings to a\n16- or 32-bit display mode and re-run this\napplication."},
        {0x82000005, "No hardware-accelerated Direct3D devices\nwere found."},
        {0x82000006, "This application requires functionality that is\nnot available on your Direct3D "
                     "hardware\naccelerator."},
        {0x82000007, "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the app is "
                     "running to see a\nlist of available devices and modes."},
        {0x82000008, "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop "
                     "display settings.\nPress F2 while the app is running to see a\nlist of available devices and "
                     "modes."},
        {0x82000009, "This application requires functionality that is\nnot available on your Direct3D "
                     "hardware\naccelerator with the current desktop display\nsettings.\nPress F2 while the app is "
                     "running to see a\nlist of available devices and modes."},
        {0x8200000A, "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up)."},
        {0x8200000B, media},
        {0x80070002, media},
        {0x8200000C, "Could not reset the Direct3D device."},
        {0x8200000D, "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but "
                     "your\ncomputer only has a reduced-functionality reference device\ninstalled.  Install the "
                     "DirectX SDK to get the full\nreference device.\n"},
        {0x82000010, "This Hardware not support Pixel Shader 2.0."},
        {0x8007000E, "Not enough memory."},
        {0x8876017C, "Not enough video memory."},
        {0x82000002, generic},
        {0x8200000E, generic},
        {0x8200000F, generic},
        {0x8876086C, generic},
    };
    for (const Case& c : cases) {
        boxes.clear();
        const HRESULT code = static_cast<HRESULT>(c.code);
        // The code passed in comes back unchanged, so a caller can show the box and return the
        // error in one statement.
        EXPECT_EQ(shell->ShowErrorMessage(code, ErrorKind::Warning), code);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text) << std::hex << c.code;
        EXPECT_EQ(boxes[0].caption, "V8Arizod KZ1");
        // A plain warning carries the text alone, without the sentence about exiting that the
        // must-exit kind adds.
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
    }
    boxes.clear();
    // This kind appends its own paragraph to the code's text.
    shell->ShowErrorMessage(apperr::kNoHardwareDevice, ErrorKind::SwitchedToReference);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No hardware-accelerated Direct3D devices\nwere found.\n\nSwitching to the reference "
                             "rasterizer,\na software device that implements the entire\nDirect3D feature set, but "
                             "runs very slowly.");
    // None of these boxes is a must-exit one, so the flag stays clear. Had it been set by the
    // first, the later ones would not have been shown.
    EXPECT_FALSE(C8AppShell::mustExitShown);
}

TEST_F(DeviceLifeCycleTest, the_must_exit_box_is_shown_once_and_every_later_box_is_suppressed) {
    const HRESULT internal = D3DERR_DRIVERINTERNALERROR;
    EXPECT_EQ(shell->ShowErrorMessage(internal, ErrorKind::Warning), internal);  // must exit whatever the kind
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "A serious problem occured inside the display driver.\n\nThis application will now exit.");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR));
    // Suppression covers all three kinds, and each call still returns its own code and not that of
    // the first failure.
    for (ErrorKind kind : {ErrorKind::MustExit, ErrorKind::Warning, ErrorKind::SwitchedToReference})
        EXPECT_EQ(shell->ShowErrorMessage(apperr::kNonZeroRefCount, kind), apperr::kNonZeroRefCount);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(DeviceLifeCycleTest, a_failed_device_change_closes_once_after_the_change_has_returned) {
    // The emergency save goes to a registry file of this test's own.
    const auto scratch = bttest::ScratchDir("bt_emergency_");
    const std::string registry = (scratch / "registry.reg").string();
    // The variable is set before Open, so that both the start and the emergency save use this
    // file.
    setenv("BRINETIDE_REGISTRY", registry.c_str(), 1);
    // The script answers the device dialog with OK, so the command goes on to the change without a
    // user.
    setenv("BRINETIDE_DIALOG_SCRIPT", "ok", 1);
    Open();
    // The failure is scripted after Open, whose own device creation has to succeed.
    d3d.createResults = {E_FAIL};
    Command(ShellCommand::ChangeDevice);
    unsetenv("BRINETIDE_DIALOG_SCRIPT");
    // The change is over and the box shown, but nothing was released under the change's feet.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could not reset the Direct3D device.\n\nThis application will now exit.");
    // The close is only posted while the command is still running. Cleaning up at this point would
    // free objects that the code further up the call stack goes on using, so the window is still
    // there and FinalCleanup has not run.
    EXPECT_EQ(Count("FinalCleanup"), 0);
    EXPECT_NE(shell->window, nullptr);
    EXPECT_EQ(shell->device, nullptr);
    // The stored value shows that the settings were written when the change failed, before the
    // close is handled.
    EXPECT_EQ(fakes::StoredRegistryWord("SurferCount"), 1);
    unsetenv("BRINETIDE_REGISTRY");
    std::filesystem::remove_all(scratch);
    EXPECT_EQ(shell->Run(), 0);  // the posted close ends the loop before any frame
    EXPECT_EQ(Count("FinalCleanup"), 1);
    EXPECT_EQ(Count("Release Direct3D"), 1);
    // The list is cut at the failed creation, so a Render after it would be found here.
    const std::vector<std::string> afterFailure = EventsFrom("CreateDevice");
    EXPECT_EQ(std::count(afterFailure.begin(), afterFailure.end(), "Render"), 0);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(DeviceLifeCycleTest, a_failing_create_step_shows_one_box_and_closes_once) {
    // Restore is the last step of a start, so its failure makes Create undo everything that came
    // before it.
    shell->restoreResult = E_OUTOFMEMORY;
    shell->direct3D = &d3d;
    EXPECT_EQ(shell->Create(GetModuleHandleA(nullptr)), E_OUTOFMEMORY);
    // The unwinding follows the normal close: Invalidate runs even though Restore failed, then
    // Delete, the device, Direct3D and finally FinalCleanup. Each appears once, so the failure
    // path and the window's close do not both clean up.
    EXPECT_EQ(Events(), (std::vector<std::string>{"OneTimeSceneInit", "CreateDevice", "Init", "Restore",
                                                  "Invalidate", "Delete", "Release device", "Release Direct3D",
                                                  "FinalCleanup"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Not enough memory.\n\nThis application will now exit.");
    EXPECT_EQ(shell->window, nullptr);
    EXPECT_EQ(shell->direct3D, nullptr);
    EXPECT_EQ(d3d.refs, 0u);
}

TEST_F(DeviceLifeCycleTest, create_without_direct3d_shows_the_must_exit_box_and_returns_its_code) {
    // Direct3D cannot start when the video system cannot: a process of its own, so that no earlier
    // case has started it already.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style starts the test binary afresh for the child, where Direct3D has not
    // been started yet. A plain fork would inherit whatever earlier cases had set up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, so the changed video driver variable does not reach the
    // other tests. The parent sees only the exit code and the standard error text, so the checks
    // are folded into one result, and a failure prints the code and the number of boxes.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no_such_video_driver", 1);
            const HRESULT hr = shell->Create(GetModuleHandleA(nullptr));
            const bool shown =
                boxes.size() == 1 &&
                boxes[0].text ==
                    "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is "
                    "correctly installed on your\nsystem.  Also make sure that this program\nwas compiled with header "
                    "files that match\nthe installed DirectX DLLs.\n\nThis application will now exit." &&
                boxes[0].type == static_cast<UINT>(MB_ICONERROR);
            const bool ok = hr == apperr::kNoDirect3D && shown && !shell->direct3D && !shell->window &&
                            Count("OneTimeSceneInit") == 0;
            std::fprintf(stderr, ok ? "refused without Direct3D\n" : "result %08X, %zu boxes\n",
                         static_cast<unsigned>(hr), boxes.size());
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "refused without Direct3D");
    // The style is a global flag of the test library, so the previous value is put back for the
    // tests that follow.
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(DeviceLifeCycleTest, a_failed_enumeration_releases_direct3d_and_shows_its_code_as_must_exit) {
    // A value list that cannot take an item: the enumeration's first Add fails.
    shell->enumeration.allowedAdapterFormats.itemSize = 0;
    shell->direct3D = &d3d;
    // E_FAIL has no text of its own and gets the generic one. The enumeration comes before the
    // scene's setup and the window, so releasing Direct3D is the only event.
    EXPECT_EQ(shell->Create(GetModuleHandleA(nullptr)), E_FAIL);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Release Direct3D"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Generic application error. Enable\ndebug output for detailed information.\n\nThis application will "
              "now exit.");
    EXPECT_EQ(shell->direct3D, nullptr);
    EXPECT_EQ(shell->window, nullptr);
    EXPECT_EQ(d3d.refs, 0u);
}

TEST_F(DeviceLifeCycleTest, a_failed_reset_after_a_resize_is_shown_as_must_exit) {
    struct Case {
        HRESULT resetResult, shown;
        const char* text;
    };
    // A general reset failure is replaced by the shell's own code, while running out of video
    // memory keeps its code and its more precise text.
    const Case cases[] = {
        {E_FAIL, apperr::kResetFailed, "Could not reset the Direct3D device.\n\nThis application will now exit."},
        {D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory.\n\nThis application will now exit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old shell is destroyed before the static values are reset, so nothing it does on the
        // way out can change them for the next case. Without the reset of mustExitShown the second
        // case would show no box.
        shell.reset();
        C8AppShell::pauseCount = 0;
        C8AppShell::mustExitShown = false;
        boxes.clear();
        shell = std::make_unique<TestShell>();
        Open();
        // The result is scripted on the device that Open has just created, so only the reset
        // caused by the new size meets it.
        Device().resetResults = {c.resetResult};
        RECT outer{0, 0, 640, 400};
        AdjustWindowRect(&outer, static_cast<DWORD>(GetWindowLongA(shell->window, GWL_STYLE)), FALSE);
        SetWindowPos(shell->window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        // The size check is called directly, without the messages of a drag, so that its return
        // value can be compared.
        EXPECT_EQ(shell->CheckSizeChange(), c.shown);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(C8AppShell::pauseCount, 0) << "the pause around the reset is undone";
        // The box's close ends the program through the normal close path.
        DrainMessages();
        EXPECT_EQ(shell->window, nullptr);
        EXPECT_EQ(Count("FinalCleanup"), 1);
    }
}

TEST_F(DeviceLifeCycleTest, a_device_still_referenced_at_release_is_reported) {
    Open();
    // Two references mean that one is left after the shell's own release, and this remaining count
    // is what gets reported.
    Device().refs = 2;
    shell->ReleaseDevice();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).\n\n"
              "This application will now exit.");
    // The shell drops its pointer even when the count is not zero, so it does not go on using a
    // device it has given up.
    EXPECT_EQ(shell->device, nullptr);
}

TEST_F(DeviceLifeCycleTest, a_null_reference_device_only_warns_and_the_device_starts) {
    // This capability marks a reference device that draws nothing. It is put on the HAL entry
    // because that is the device Open will choose.
    d3d.adapters[0].devices[D3DDEVTYPE_HAL].PrimitiveMiscCaps = D3DPMISCCAPS_NULLREFERENCE;
    Open();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
    // A search backwards from position 0 can match only at the start, so this checks the beginning
    // of the text and leaves the rest open.
    EXPECT_EQ(boxes[0].text.rfind("Warning: Nothing will be rendered.", 0), 0u);
    EXPECT_NE(shell->device, nullptr);
}

}  // namespace
