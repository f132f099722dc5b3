// The settings dialog's cascade on a scripted enumeration, driven by the headless dialog script:
// what each list offers and selects, what OK hands back, and Cancel changing nothing.
#include "shell_fixture.h"

#include <cstdlib>
#include <map>

#include "DeviceSettingsDialog.h"
#include "win32/win32_state.h"

namespace {

using namespace shelltest;

// Runs the settings dialog modally under a text script passed in an environment variable and
// checks the result from two sides. SnapshotProc stands in as the dialog procedure: when OK
// arrives it copies the controls into the file-wide atOk, then hands the message on to the dialog
// object. The fixture first enumerates two scripted adapters and lets the shell pick its best
// modes, since the dialogs are built from that enumeration and those settings. A case adjusts the
// settings, constructs a dialog, runs a script, then compares atOk with the expected lists and
// dialog.settings with the expected choice. Each OK overwrites atOk, so it has to be read before
// the next run.
struct ControlState {
    std::vector<std::string> items;
    int selection = -1;
    bool enabled = true;
};

// The controls as they stand when OK is pressed.
std::map<int, ControlState> atOk;

// Ids without a control get no map entry. Reading such an id later through atOk[id] creates a
// default state: no items, selection -1, enabled.
std::map<int, ControlState> Snapshot(HWND dialog) {
    std::map<int, ControlState> out;
    for (int id = 1000; id <= 1011; ++id) {
        HWND control = GetDlgItem(dialog, id);
        if (!control) continue;
        ControlState& state = out[id];
        const int count = static_cast<int>(SendMessageA(control, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // CB_GETLBTEXT is given no buffer size, so an entry has to fit in 255 characters and
            // its terminator.
            char text[256];
            SendMessageA(control, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            state.items.push_back(text);
        }
        // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected, the same value as the
        // default.
        state.selection = static_cast<int>(SendMessageA(control, CB_GETCURSEL, 0, 0));
        state.enabled = btplat::LookupWindow(control)->enabled;
    }
    return out;
}

// The copy is taken before HandleMessage sees IDOK, while the lists still stand as the user left
// them. The low word alone is compared because the high word of WM_COMMAND carries the
// notification code.
INT_PTR CALLBACK SnapshotProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) atOk = Snapshot(hwnd);
    return CurrentSettingsDialog->HandleMessage(hwnd, message, wParam, lParam);
}

using Items = std::vector<std::string>;

class SettingsDialogTest : public ShellTest {
protected:
    // The order matters: the adapters and the three rules about formats, samples and conflicts
    // must be in place before EnumerateAdapters reads them, and the two FindBest calls need the
    // finished enumeration. Both modes are found here, so a dialog can switch between windowed and
    // full screen with a choice ready for each.
    void SetUp() override {
        ShellTest::SetUp();
        atOk.clear();
        btplat::SetDebugOutputSink([this](const char* text) { traces += text; });
        FakeAdapter& a = d3d.adapters[0];
        a.description = "Adapter Zero";
        // 800 x 600 comes at 60, 75 and 0 Hz and again in a second format. This lets the cases
        // check that a size is listed once, that rates are sorted, and that rate 0 is shown as
        // "Default Rate".
        a.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8},
                   {800, 600, 0, D3DFMT_X8R8G8B8},   {1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}};
        a.devices[D3DDEVTYPE_REF] = HardwareCaps(D3DDEVTYPE_REF);
        FakeAdapter b = OneHalAdapter();
        b.description = "Adapter One";
        d3d.adapters.push_back(b);
        // The REF device renders only full screen.
        d3d.deviceTypeOk = [](D3DDEVTYPE type, D3DFORMAT adapter, D3DFORMAT back, bool windowed) {
            if (type == D3DDEVTYPE_REF && windowed) return false;
            // A back buffer may match the display format or add alpha to X8R8G8B8. An X8R8G8B8
            // desktop therefore offers two back buffer formats.
            return back == adapter || (adapter == D3DFMT_X8R8G8B8 && back == D3DFMT_A8R8G8B8);
        };
        // The second number is the count of quality levels: 3 for two samples gives the entries 0,
        // 1 and 2.
        d3d.multiSamples = {{D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_2_SAMPLES, 3}, {D3DMULTISAMPLE_4_SAMPLES, 2}};
        // D24S8 cannot be combined with four samples, so choosing that depth format shortens the
        // multisample list.
        d3d.conflicts = {{D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES}};
        shell->enumeration.usesDepthBuffer = true;
        shell->enumeration.minDepthBits = 24;
        shell->direct3D = &d3d;
        shell->enumeration.direct3D = &d3d;
        ASSERT_EQ(shell->enumeration.EnumerateAdapters(), S_OK);
        ASSERT_TRUE(shell->FindBestFullMode(false, false));
        ASSERT_TRUE(shell->FindBestWindowMode(false, false));
    }
    // The sink captures this fixture and the script variable belongs to the whole process, so both
    // are cleared before the next case can meet them.
    void TearDown() override {
        unsetenv("BRINETIDE_DIALOG_SCRIPT");
        btplat::SetDebugOutputSink(nullptr);
        ShellTest::TearDown();
    }
    // Runs the dialog most recently constructed with the given user script.
    INT_PTR RunDialog(const char* script) {
        setenv("BRINETIDE_DIALOG_SCRIPT", script, 1);
        return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(144), nullptr, SnapshotProc, 0);
    }
    // Gives the enumeration's own entry, so a case can compare pointers and prove that the dialog
    // chose that very object and not an equal one.
    AdapterInfo* Adapter(uint32_t i) { return ListItem<AdapterInfo>(shell->enumeration.adapterInfos, i); }
    DeviceInfo* DeviceOf(uint32_t a, uint32_t d) { return ListItem<DeviceInfo>(Adapter(a)->deviceInfos, d); }

    std::string traces;
};

TEST_F(SettingsDialogTest, windowed_use_shows_one_disabled_entry_each_from_the_desktop_mode) {
    DeviceSettingsDialog dialog(&shell->enumeration, &shell->settings);
    ASSERT_EQ(RunDialog("ok"), IDOK);
    EXPECT_EQ(atOk[1002].items, (Items{"Adapter Zero", "Adapter One"}));
    EXPECT_EQ(atOk[1000].items, (Items{"D3DDEVTYPE_HAL", "D3DDEVTYPE_REF"}));
    // A control that was never found would read as enabled, the default, and so fail here too.
    for (int id : {1003, 1004, 1006}) EXPECT_FALSE(atOk[id].enabled) << id;
    EXPECT_EQ(atOk[1003].items, (Items{"D3DFMT_X8R8G8B8"}));
    // The adapter has three sizes, yet a window can use just the desktop's, so the list shrinks to
    // that one.
    EXPECT_EQ(atOk[1004].items, (Items{"1024 by 768"}));
    EXPECT_EQ(atOk[1006].items, (Items{"60 Hz"}));
    EXPECT_EQ(atOk[1007].items, (Items{"D3DFMT_A8R8G8B8", "D3DFMT_X8R8G8B8"}));
    EXPECT_EQ(atOk[1007].selection, 1);  // the shell's windowed combination renders X8R8G8B8
    EXPECT_EQ(atOk[1008].items, (Items{"D3DFMT_D24X8", "D3DFMT_D24S8"}));
    EXPECT_EQ(atOk[1009].items, (Items{"HARDWARE_VP", "SOFTWARE_VP"}));
    EXPECT_EQ(atOk[1010].items, (Items{"D3DPRESENT_INTERVAL_IMMEDIATE", "D3DPRESENT_INTERVAL_DEFAULT",
                                       "D3DPRESENT_INTERVAL_ONE"}));
    EXPECT_EQ(atOk[1005].items, (Items{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_2_SAMPLES", "D3DMULTISAMPLE_4_SAMPLES"}));
    EXPECT_TRUE(dialog.settings.isWindowed);
    // Pressing OK without a change keeps the very combination the shell had chosen.
    EXPECT_EQ(dialog.settings.windowed.deviceCombo, shell->settings.windowed.deviceCombo);
    // The whole string is compared, so each handler must run exactly once and in cascade order,
    // from the adapter down to the multisample quality. A handler that fires twice or too early
    // breaks the match.
    EXPECT_EQ(traces,
              "AdapterChanged\nDeviceChanged\nAdapterFormatChanged\nResolutionChanged\nRefreshRateChanged\n"
              "BackBufferFormatChanged\nDepthStencilBufferFormatChanged\nVertexProcessingChanged\n"
              "PresentIntervalChanged\nMultiSampleTypeChanged\nMultiSampleQualityChanged\n");
}

TEST_F(SettingsDialogTest, full_screen_lists_formats_sizes_and_rates_once_and_ok_returns_the_choice) {
    shell->settings.isWindowed = false;
    // Neither the first size nor the first rate, so the selections checked below show that the
    // current mode was looked up and not merely defaulted.
    shell->settings.fullscreen.displayMode = {800, 600, 75, D3DFMT_X8R8G8B8};
    DeviceSettingsDialog dialog(&shell->enumeration, &shell->settings);
    // First the settled lists, then the user takes 1024 x 768.
    ASSERT_EQ(RunDialog("ok"), IDOK);
    EXPECT_EQ(atOk[1003].items, (Items{"D3DFMT_X8R8G8B8", "D3DFMT_R5G6B5"}));
    EXPECT_EQ(atOk[1004].items, (Items{"640 by 480", "800 by 600", "1024 by 768"}));
    EXPECT_EQ(atOk[1004].selection, 1);
    EXPECT_EQ(atOk[1006].items, (Items{"Default Rate", "60 Hz", "75 Hz"}));
    // The rates sort as 0, 60, 75, which puts 75 Hz at index 2.
    EXPECT_EQ(atOk[1006].selection, 2);
    for (int id : {1003, 1004, 1006}) EXPECT_TRUE(atOk[id].enabled) << id;
    EXPECT_EQ(atOk[1010].items.size(), 6u);  // full screen offers every interval the caps have

    // RunDialog drives the dialog constructed last, so this one takes over although the first
    // still exists.
    DeviceSettingsDialog second(&shell->enumeration, &shell->settings);
    ASSERT_EQ(RunDialog("select 1004 2; ok"), IDOK);
    // 1024 x 768 exists at 60 Hz alone, so the 75 Hz of the old mode cannot be kept and the rate
    // falls to the one on offer.
    EXPECT_EQ(atOk[1006].items, (Items{"60 Hz"}));
    const D3DDISPLAYMODE& mode = second.settings.fullscreen.displayMode;
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.Height, 768u);
    EXPECT_EQ(mode.RefreshRate, 60u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_FALSE(second.settings.isWindowed);
}

TEST_F(SettingsDialogTest, a_device_with_only_full_screen_combinations_forces_full_screen) {
    ASSERT_TRUE(shell->settings.isWindowed);
    DeviceSettingsDialog dialog(&shell->enumeration, &shell->settings);
    // Entry 1 of the device list is the REF device, which SetUp allows in full screen only.
    // Choosing it must flip the windowed setting without the user touching it.
    ASSERT_EQ(RunDialog("select 1000 1; ok"), IDOK);
    EXPECT_FALSE(dialog.settings.isWindowed);
    EXPECT_EQ(dialog.settings.fullscreen.deviceInfo->deviceType, D3DDEVTYPE_REF);
    // Asserted, not expected, because the next lines read through the pointer.
    ASSERT_NE(dialog.settings.fullscreen.deviceCombo, nullptr);
    EXPECT_EQ(dialog.settings.fullscreen.deviceCombo->deviceType, D3DDEVTYPE_REF);
    EXPECT_FALSE(dialog.settings.fullscreen.deviceCombo->isWindowed);
    EXPECT_EQ(IsDlgButtonChecked(nullptr, 1016), 0u);
    EXPECT_TRUE(atOk[1004].enabled);
}

// Ordinal 7 and the SW type match nothing in an enumeration of two adapters with HAL and REF
// devices, so each lookup misses. The zeroed isWindowed makes the dialog open in full screen.
TEST_F(SettingsDialogTest, settings_of_an_unlisted_adapter_open_on_the_first_entries) {
    DeviceCombo stranger;
    stranger.adapterOrdinal = 7;
    stranger.deviceType = D3DDEVTYPE_SW;
    DeviceSettings unknown{};
    unknown.fullscreen.deviceCombo = &stranger;
    DeviceSettingsDialog dialog(&shell->enumeration, &unknown);
    ASSERT_EQ(RunDialog("ok"), IDOK);
    const DeviceChoice& chosen = dialog.settings.fullscreen;
    EXPECT_EQ(chosen.adapterInfo, Adapter(0));
    EXPECT_EQ(chosen.deviceInfo, DeviceOf(0, 0));
    // The smallest mode, 640 x 480 at 60 Hz, heads the lists, and the zeroed display mode matches
    // none of their sizes.
    EXPECT_EQ(chosen.displayMode.Width, 640u);
    EXPECT_EQ(chosen.displayMode.RefreshRate, 60u);
    EXPECT_EQ(chosen.deviceCombo->backBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(chosen.depthStencilFormat, D3DFMT_D24X8);
    // Zeroed values that the lists offer are kept: software processing, the default interval.
    EXPECT_EQ(chosen.vertexProcessingType, SOFTWARE_VP);
    EXPECT_EQ(chosen.presentInterval, D3DPRESENT_INTERVAL_DEFAULT);
}

// The three values are written to the shell's settings before the dialog is constructed, since it
// takes its starting choice from there. Quality 1 lies inside the three levels of two samples and
// must survive the cascade.
TEST_F(SettingsDialogTest, conflicting_multisample_types_are_left_out_and_qualities_follow_the_type) {
    DeviceChoice& windowed = shell->settings.windowed;
    windowed.depthStencilFormat = D3DFMT_D24S8;
    windowed.multisampleType = D3DMULTISAMPLE_2_SAMPLES;
    windowed.multisampleQuality = 1;
    DeviceSettingsDialog dialog(&shell->enumeration, &shell->settings);
    ASSERT_EQ(RunDialog("ok"), IDOK);
    EXPECT_EQ(atOk[1008].selection, 1);
    // Four samples is missing because of its conflict with D24S8; the first case, on D24X8, lists
    // all three types.
    EXPECT_EQ(atOk[1005].items, (Items{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_2_SAMPLES"}));
    EXPECT_EQ(atOk[1011].items, (Items{"0", "1", "2"}));
    EXPECT_EQ(atOk[1011].selection, 1);
    EXPECT_EQ(dialog.settings.windowed.multisampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(dialog.settings.windowed.multisampleQuality, 1u);
}

TEST_F(SettingsDialogTest, without_a_depth_buffer_the_depth_box_is_unused_and_the_format_kept) {
    // Cleared after SetUp has enumerated, so the combinations already exist and only the dialog
    // reacts to the flag.
    shell->enumeration.usesDepthBuffer = false;
    shell->settings.windowed.depthStencilFormat = D3DFMT_D24S8;
    DeviceSettingsDialog dialog(&shell->enumeration, &shell->settings);
    ASSERT_EQ(RunDialog("ok"), IDOK);
    EXPECT_EQ(atOk[1008].items, (Items{"(not used)"}));
    EXPECT_FALSE(atOk[1008].enabled);
    EXPECT_EQ(dialog.settings.windowed.depthStencilFormat, D3DFMT_D24S8);
}

TEST_F(SettingsDialogTest, cancel_changes_nothing_and_ok_restarts_the_device_with_the_choice) {
    // SetUp's shell has already enumerated without being created, so a new one goes through
    // Create. The pause count is static and outlives the old shell; a remainder would keep the new
    // one inactive after Create.
    shell.reset();
    C8AppShell::pauseCount = 0;
    shell = std::make_unique<TestShell>();
    Open();
    const DeviceSettings before = shell->settings;
    // The variable stays set, so the same script cancels both the direct ShowModal below and the
    // dialog opened by the command.
    setenv("BRINETIDE_DIALOG_SCRIPT", "select 1002 1; cancel", 1);
    {
        DeviceSettingsDialog dialog(&shell->enumeration, &shell->settings);
        EXPECT_EQ(dialog.ShowModal(shell->window), IDCANCEL);
    }
    Command(ShellCommand::ChangeDevice);
    EXPECT_EQ(shell->settings.windowed.adapterInfo, before.windowed.adapterInfo);
    // Open cleared the events, so the device made by Create does not count here.
    EXPECT_EQ(Count("CreateDevice"), 0);
    EXPECT_EQ(Count("Release device"), 0);

    setenv("BRINETIDE_DIALOG_SCRIPT", "select 1002 1; ok", 1);
    Command(ShellCommand::ChangeDevice);
    EXPECT_EQ(Count("Release device"), 1);
    // One entry is the device from Open, the other its replacement after the restart.
    ASSERT_EQ(d3d.created.size(), 2u);
    EXPECT_EQ(d3d.created[1].adapter, 1u);
    EXPECT_TRUE(d3d.created[1].params.Windowed);
    EXPECT_EQ(shell->settings.windowed.adapterInfo->adapterOrdinal, 1u);
    // The pauses around the dialog and the restart have to balance, or the shell would stay
    // inactive.
    EXPECT_TRUE(shell->active);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
