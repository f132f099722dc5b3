// The saver's full-screen choice on scripted adapters, storing the dialog's choice as indices,
// and the configure run's set-up failure.
#include <gtest/gtest.h>

#include "fake_direct3d.h"
#include "saver_fixture.h"

namespace {

// The braces follow the member order of D3DDISPLAYMODE: Width, Height, RefreshRate, Format. The
// default X8R8G8B8 has the value 22, the number that ends the MODE lines expected in the log.
D3DDISPLAYMODE Mode(UINT w, UINT h, UINT hz, D3DFORMAT f = D3DFMT_X8R8G8B8) { return {w, h, hz, f}; }

// D3DDISPLAYMODE has no operator==, so the four members are compared one by one.
bool SameModeAs(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate && a.Format == b.Format;
}

// Puts the scripted Direct3D object behind the app and fills the enumeration's lists by hand, so
// FindBestFullMode chooses among known candidates. Build from the top down: a device copies its
// ordinal from its adapter, and a combination copies ordinal and type from its device.
class FullModeTest : public SaverTest {
protected:
    void SetUp() override {
        SaverTest::SetUp();
        app->direct3D = &direct3D;
        // The enumeration keeps a Direct3D pointer of its own, so both have to be set to the same
        // object.
        app->enumeration.direct3D = &direct3D;
    }
    void TearDown() override {
        // The object belongs to this fixture, so the app must no longer point at it when the base
        // tear-down runs.
        app->direct3D = nullptr;
        // The flag is static and would otherwise carry its value into the next test.
        C8AppShell::mustExitShown = false;
        SaverTest::TearDown();
    }
    // The ordinal is the list's count before the add, and the desktop is pushed in the same call,
    // so entry i of adapterInfos and desktops[i] describe the same adapter. The second call, for
    // example, gives ordinal 1 and fills desktops[1].
    AdapterInfo* AddAdapter(D3DDISPLAYMODE desktop, std::initializer_list<D3DDISPLAYMODE> modes) {
        auto* adapter = new AdapterInfo;
        adapter->adapterOrdinal = app->enumeration.adapterInfos.count;
        for (const D3DDISPLAYMODE& m : modes) EXPECT_EQ(adapter->displayModes.Add(&m), S_OK);
        EXPECT_EQ(app->enumeration.adapterInfos.Add(adapter), S_OK);
        direct3D.desktops.push_back(desktop);
        return adapter;
    }
    // The order of the calls matters: a stored device number is the position in this list, so the
    // second device added to an adapter is number 1.
    static DeviceInfo* AddDevice(AdapterInfo* adapter, D3DDEVTYPE type) {
        auto* device = new DeviceInfo;
        device->adapterOrdinal = adapter->adapterOrdinal;
        device->deviceType = type;
        EXPECT_EQ(adapter->deviceInfos.Add(device), S_OK);
        return device;
    }
    // Depth formats and vertex processing types get two entries each, so a test can see which one
    // is picked; the first test expects the first of each pair.
    static DeviceCombo* AddCombo(DeviceInfo* device, D3DFORMAT adapterFormat, D3DFORMAT backBuffer,
                                 bool windowed = false) {
        auto* combo = new DeviceCombo;
        combo->adapterOrdinal = device->adapterOrdinal;
        combo->deviceType = device->deviceType;
        combo->adapterFormat = adapterFormat;
        combo->backBufferFormat = backBuffer;
        combo->isWindowed = windowed;
        const D3DFORMAT depth[] = {D3DFMT_D24S8, D3DFMT_D24X8};
        for (const D3DFORMAT& f : depth) EXPECT_EQ(combo->depthStencilFormats.Add(&f), S_OK);
        const D3DMULTISAMPLE_TYPE ms = D3DMULTISAMPLE_NONE;
        EXPECT_EQ(combo->multiSampleTypes.Add(&ms), S_OK);
        const VertexProcessingType vp[] = {PURE_HARDWARE_VP, SOFTWARE_VP};
        for (const VertexProcessingType& v : vp) EXPECT_EQ(combo->vertexProcessingTypes.Add(&v), S_OK);
        const uint32_t interval = D3DPRESENT_INTERVAL_IMMEDIATE;
        EXPECT_EQ(combo->presentIntervals.Add(&interval), S_OK);
        EXPECT_EQ(device->deviceCombos.Add(combo), S_OK);
        return combo;
    }
    const DeviceChoice& Full() const { return app->settings.fullscreen; }
    // Setting the count to 0 makes the next AddAdapter start at ordinal 0 and keeps the list from
    // referring to deleted adapters. The desktops go too, so that the indices still match. The
    // settings are not touched, so the pointers behind Full() must not be followed until another
    // choice has succeeded.
    void ClearAdapters() {
        ItemList& adapters = app->enumeration.adapterInfos;
        for (uint32_t i = 0; i < adapters.count; ++i) delete ListItem<AdapterInfo>(adapters, i);
        adapters.count = 0;
        direct3D.desktops.clear();
    }

    FakeDirect3D direct3D;
};

TEST_F(FullModeTest, prefers_a_hal_device_in_the_desktop_format_and_800_by_600_at_60) {
    // The R5G6B5 entry at 800x600 stands before the wanted one, so a walk that ignored the format
    // would stop at the wrong mode. The last entry equals the desktop, and 800x600 at 60 has to
    // win over that as well.
    AdapterInfo* a = AddAdapter(Mode(1024, 768, 75),
                                {Mode(640, 480, 60), Mode(800, 600, 60, D3DFMT_R5G6B5), Mode(800, 600, 60),
                                 Mode(1024, 768, 75)});
    // The reference device comes first and has a fully matching combination, so only the
    // preference for HAL can make the later device win.
    DeviceInfo* ref = AddDevice(a, D3DDEVTYPE_REF);
    AddCombo(ref, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    DeviceInfo* hal = AddDevice(a, D3DDEVTYPE_HAL);
    AddCombo(hal, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true);  // windowed: not a candidate
    AddCombo(hal, D3DFMT_R5G6B5, D3DFMT_R5G6B5);
    DeviceCombo* best = AddCombo(hal, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    AddCombo(hal, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8);  // after the search ended

    ASSERT_TRUE(app->FindBestFullMode(false, false));
    EXPECT_EQ(Full().adapterInfo, a);
    EXPECT_EQ(Full().deviceInfo, hal);
    EXPECT_EQ(Full().deviceCombo, best);
    EXPECT_FALSE(app->settings.isWindowed);
    EXPECT_TRUE(SameModeAs(Full().displayMode, Mode(800, 600, 60)));
    EXPECT_EQ(Full().depthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(Full().multisampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(Full().vertexProcessingType, PURE_HARDWARE_VP);
    // The combination lists only the IMMEDIATE interval, so DEFAULT shows that the interval is not
    // taken from that list.
    EXPECT_EQ(Full().presentInterval, static_cast<uint32_t>(D3DPRESENT_INTERVAL_DEFAULT));
    const std::string log = Log();
    EXPECT_EQ(log.find("FindBestFullMode 0 0\n"), 0u);
    // Numbers count from 0, so the third mode is 02. Mode 03 is logged too, which shows that the
    // walk goes on after 800x600 has been met.
    EXPECT_NE(log.find("MODE 02 800x600 60Hz Format 22\n"), std::string::npos);
    EXPECT_NE(log.find("MODE 03 1024x768 75Hz Format 22\n"), std::string::npos);
}

TEST_F(FullModeTest, mode_walk_without_800_by_600) {
    struct Case {
        const char* what;
        D3DDISPLAYMODE desktop;
        std::vector<D3DDISPLAYMODE> modes;
        D3DDISPLAYMODE expected;
    };
    // In the third row 1280x1024 at 85 Hz gives way to 1280x960 at 60 Hz, although only the width
    // equals the desktop's. In the last row the sole mode has another format, so the result is the
    // desktop mode itself, which is not in the list.
    const Case cases[] = {
        {"the desktop's own mode", Mode(1280, 1024, 60),
         {Mode(640, 480, 60), Mode(1280, 1024, 75), Mode(1280, 1024, 60), Mode(1600, 1200, 60)},
         Mode(1280, 1024, 60)},
        {"the desktop's size at its fastest rate", Mode(1280, 1024, 60),
         {Mode(640, 480, 60), Mode(1280, 1024, 70), Mode(1280, 1024, 85), Mode(1600, 1200, 60)},
         Mode(1280, 1024, 85)},
        {"a later mode of the desktop's width replaces it", Mode(1280, 1024, 60),
         {Mode(1280, 1024, 85), Mode(1280, 960, 60)}, Mode(1280, 960, 60)},
        {"the first mode when nothing matches", Mode(1280, 1024, 60), {Mode(640, 480, 60), Mode(1600, 1200, 60)},
         Mode(640, 480, 60)},
        {"800x600 at 60 only in X8R8G8B8", Mode(1024, 768, 60, D3DFMT_R5G6B5),
         {Mode(800, 600, 60, D3DFMT_R5G6B5), Mode(1024, 768, 60, D3DFMT_R5G6B5)},
         Mode(1024, 768, 60, D3DFMT_R5G6B5)},
        {"the desktop when no mode has the format", Mode(1024, 768, 60), {Mode(800, 600, 60, D3DFMT_R5G6B5)},
         Mode(1024, 768, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one app; an adapter left from the row before would come first in the
        // search.
        ClearAdapters();
        AdapterInfo* a = AddAdapter(c.desktop, {});
        for (const D3DDISPLAYMODE& m : c.modes) EXPECT_EQ(a->displayModes.Add(&m), S_OK);
        // The one combination uses the desktop's format throughout, so it qualifies in every row
        // and only the mode walk decides the outcome.
        AddCombo(AddDevice(a, D3DDEVTYPE_HAL), c.desktop.Format, c.desktop.Format);
        // Has to stop the test on failure, because the settings would still hold the choice of an
        // earlier row.
        ASSERT_TRUE(app->FindBestFullMode(false, false));
        const D3DDISPLAYMODE& got = Full().displayMode;
        EXPECT_TRUE(SameModeAs(got, c.expected)) << got.Width << "x" << got.Height << "@" << got.RefreshRate;
    }
}

TEST_F(FullModeTest, a_stored_choice_is_taken_when_it_lies_within_the_lists) {
    AdapterInfo* first = AddAdapter(Mode(1024, 768, 60), {Mode(800, 600, 60)});
    AddCombo(AddDevice(first, D3DDEVTYPE_HAL), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    AdapterInfo* second = AddAdapter(Mode(1024, 768, 60), {Mode(800, 600, 60), Mode(1024, 768, 60, D3DFMT_R5G6B5)});
    AddCombo(AddDevice(second, D3DDEVTYPE_HAL), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    DeviceInfo* storedDevice = AddDevice(second, D3DDEVTYPE_REF);
    DeviceCombo* storedCombo = AddCombo(storedDevice, D3DFMT_R5G6B5, D3DFMT_R5G6B5);

    // Positions count from 0: the second adapter, its REF device and its 1024x768 mode. A search
    // without them would end at the first adapter's HAL device. No number is set for the
    // combination; the stored device has just one.
    app->registryAdapter = 1;
    app->registryDevice = 1;
    app->registryDisplayMode = 1;  // its format differs from the combination's: taken all the same
    ASSERT_TRUE(app->FindBestFullMode(true, false)) << "no HAL filter for a stored device";
    EXPECT_EQ(Full().adapterInfo, second);
    EXPECT_EQ(Full().deviceInfo, storedDevice);
    EXPECT_EQ(Full().deviceCombo, storedCombo);
    EXPECT_TRUE(SameModeAs(Full().displayMode, Mode(1024, 768, 60, D3DFMT_R5G6B5)));

    // Indices beyond the lists count as not stored.
    for (auto [adapter, device, mode] : {std::tuple{2, 0, 0}, std::tuple{1, 2, 0}, std::tuple{0, 0, 5}}) {
        // Each tuple has one number too high: adapter 2 of two, device 2 of the second adapter's
        // two, mode 5 of the first adapter's one. A single bad number drops the whole choice: the
        // second tuple names the valid adapter 1, yet the first adapter is taken.
        app->registryAdapter = adapter;
        app->registryDevice = device;
        app->registryDisplayMode = mode;
        ASSERT_TRUE(app->FindBestFullMode(false, false));
        EXPECT_EQ(Full().deviceInfo->deviceType, D3DDEVTYPE_HAL);
        EXPECT_EQ(Full().adapterInfo, first) << "the first native HAL combination";
        EXPECT_TRUE(SameModeAs(Full().displayMode, Mode(800, 600, 60)));
    }
}

// The first argument demands a HAL device and the second a REF device. The HAL device here has
// only a windowed combination, so demanding HAL finds nothing, while the search without a demand
// falls through to REF.
TEST_F(FullModeTest, device_type_requirements_filter_the_candidates) {
    AdapterInfo* a = AddAdapter(Mode(1024, 768, 60), {Mode(800, 600, 60)});
    AddCombo(AddDevice(a, D3DDEVTYPE_HAL), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true);  // windowed only
    AddCombo(AddDevice(a, D3DDEVTYPE_REF), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    EXPECT_FALSE(app->FindBestFullMode(true, false));
    ASSERT_TRUE(app->FindBestFullMode(false, false));
    EXPECT_EQ(Full().deviceInfo->deviceType, D3DDEVTYPE_REF);
    ASSERT_TRUE(app->FindBestFullMode(false, true));
    EXPECT_EQ(Full().deviceInfo->deviceType, D3DDEVTYPE_REF);
    ClearAdapters();
    EXPECT_FALSE(app->FindBestFullMode(false, false));
}

TEST_F(FullModeTest, the_dialog_s_full_screen_choice_is_stored_as_indices) {
    AdapterInfo* first = AddAdapter(Mode(1024, 768, 60), {Mode(800, 600, 60)});
    AddCombo(AddDevice(first, D3DDEVTYPE_HAL), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    AdapterInfo* second = AddAdapter(Mode(1024, 768, 60), {Mode(640, 480, 60), Mode(1024, 768, 60), Mode(1024, 768, 75)});
    DeviceInfo* hal = AddDevice(second, D3DDEVTYPE_HAL);
    DeviceInfo* ref = AddDevice(second, D3DDEVTYPE_REF);
    DeviceSettings chosen{};
    chosen.isWindowed = true;
    chosen.windowed.adapterInfo = first;  // the window part is not the saver's
    chosen.windowed.deviceInfo = hal;
    chosen.fullscreen.adapterInfo = second;
    chosen.fullscreen.deviceInfo = ref;
    chosen.fullscreen.deviceCombo = AddCombo(ref, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    // This mode is number 2 in the second adapter's list. Number 1 has the same size and format at
    // 60 Hz, so the stored 2 shows that the refresh rate is compared as well.
    chosen.fullscreen.displayMode = Mode(1024, 768, 75);
    app->SaveToReg(&chosen);
    EXPECT_EQ(StoredWord("Adapter"), 1);
    EXPECT_EQ(StoredWord("DeviceInfo"), 1);
    EXPECT_EQ(StoredWord("DisplayMode"), 2);
    // Comparing the whole log also shows that the two modes that do not match leave no line.
    EXPECT_EQ(Log(), "MODE 02 1024x768 75Hz Format 22\nDevice Info No 1 : 2\n");

    // What the next run reads back picks the same device and mode.
    EXPECT_EQ(app->LoadFromReg(), 0);
    // Without the stored numbers the first adapter's HAL device would win, so getting the REF
    // device proves that they were read back.
    ASSERT_TRUE(app->FindBestFullMode(false, false));
    EXPECT_EQ(Full().deviceInfo, ref);
    EXPECT_TRUE(SameModeAs(Full().displayMode, Mode(1024, 768, 75)));
}

TEST_F(FullModeTest, configure_set_up_fails_without_devices_and_shows_the_box) {
    std::string boxes;
    // Takes the place of the real box and answers OK at once, so the run does not wait for a user.
    btplat::SetMessageBoxHook([&](HWND, const char* text, const char*, UINT) {
        boxes += text;
        return IDOK;
    });
    direct3D.desktops.push_back(Mode(1024, 768, 60));
    app->enumeration.minFullscreenWidth = 100000;  // no mode qualifies: no device survives
    app->startFullScreen = true;
    // The top bit of 0x82000003 is set, so it is negative as an HRESULT and counts as a failure;
    // the cast gives both sides the same signed type.
    EXPECT_EQ(app->CreateForConfigure(), static_cast<HRESULT>(0x82000003));
    EXPECT_EQ(app->direct3D, nullptr) << "released";
    EXPECT_NE(boxes.find("Could not find any compatible Direct3D\ndevices."), std::string::npos);
    // The hook refers to the local string, so it must be gone before the test returns.
    btplat::SetMessageBoxHook(nullptr);
}

}  // namespace
