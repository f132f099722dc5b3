// The enumeration's filters on scripted adapters: modes, device types, combinations and what
// each combination lists.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "DeviceEnumeration.h"
#include "scripted_direct3d.h"

namespace {

using shelltest::FakeAdapter;
using shelltest::HardwareCaps;
using shelltest::ScriptedDirect3D;

// Runs DeviceEnumeration against a scripted Direct3D object and checks the nested lists it builds.
// A fixture test edits the script and the enumeration's settings first, calls EnumerateAdapters,
// then walks adapterInfos, deviceInfos and deviceCombos by index. Tests driven by a table of
// scripts build a fresh script and enumeration for each row, so no row sees the results of
// another. The device callback is routed through one global function object, which SetUp clears.
// The format bit tables at the end are static functions and need no enumeration.
std::function<bool(D3DCAPS9*, VertexProcessingType)> confirm;
// Gives confirmDevice an ordinary function while each test supplies its own lambda through
// confirm. The two formats are dropped. Set confirm before installing this, because calling an
// empty std::function throws.
bool Confirm(D3DCAPS9* caps, VertexProcessingType kind, D3DFORMAT, D3DFORMAT) { return confirm(caps, kind); }

// T has to be the type the list really stores, since ListItem is told the type and cannot find it
// out. Copying into a vector lets a test compare a whole list, order included, in one expectation.
template <class T>
std::vector<T> Values(const ItemList& list) {
    std::vector<T> out;
    for (uint32_t i = 0; i < list.count; ++i) out.push_back(*ListItem<T>(list, i));
    return out;
}

// GoogleTest builds a new fixture for each test, so changes to d3d and enumeration do not carry
// over. Only the global confirm outlives a test.
class EnumerationTest : public ::testing::Test {
protected:
    void SetUp() override {
        confirm = nullptr;
        enumeration.direct3D = &d3d;
    }
    // The index is a position in the list of kept adapters, not the Direct3D ordinal. The two
    // differ once an adapter has been dropped.
    AdapterInfo* Adapter(uint32_t i) { return ListItem<AdapterInfo>(enumeration.adapterInfos, i); }
    DeviceInfo* Device(uint32_t a, uint32_t d) { return ListItem<DeviceInfo>(Adapter(a)->deviceInfos, d); }
    DeviceCombo* Combo(uint32_t a, uint32_t d, uint32_t c) {
        return ListItem<DeviceCombo>(Device(a, d)->deviceCombos, c);
    }
    // Searches only the first device of the first adapter. Returns null when no combination has
    // the wanted window mode, and the callers dereference the result directly.
    DeviceCombo* FirstCombo(bool windowed) {
        DeviceInfo* device = Device(0, 0);
        for (uint32_t c = 0; c < device->deviceCombos.count; ++c)
            if (Combo(0, 0, c)->isWindowed == windowed) return Combo(0, 0, c);
        return nullptr;
    }

    // Declared before enumeration, so it is destroyed after it and the pointer set in SetUp stays
    // valid for the enumeration's whole life.
    ScriptedDirect3D d3d;
    DeviceEnumeration enumeration;
};

TEST_F(EnumerationTest, fails_without_a_direct3d_object) {
    // A separate object is needed because SetUp has already given the fixture's enumeration a
    // Direct3D pointer.
    DeviceEnumeration empty;
    EXPECT_EQ(empty.EnumerateAdapters(), E_FAIL);
    EXPECT_EQ(empty.adapterInfos.count, 0u);
}

TEST_F(EnumerationTest, keeps_modes_of_at_least_640_by_480_in_allowed_formats_sorted) {
    // Ten modes go in and seven come out. 639 x 480 fails on width alone and 640 x 479 on height
    // alone, while 640 x 480 itself passes. The 1280 x 1024 mode is large enough but is lost
    // because its format, A8R8G8B8, is not among those asked for.
    d3d.adapters[0].modes = {
        {1024, 768, 85, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5},
        {639, 480, 60, D3DFMT_X8R8G8B8},  {640, 479, 60, D3DFMT_X8R8G8B8},  {800, 600, 75, D3DFMT_X8R8G8B8},
        {640, 480, 60, D3DFMT_X8R8G8B8},  {1024, 768, 70, D3DFMT_R5G6B5},   {800, 600, 60, D3DFMT_X1R5G5B5},
        {1280, 1024, 60, D3DFMT_A8R8G8B8},
    };
    ASSERT_EQ(enumeration.EnumerateAdapters(), S_OK);
    ASSERT_EQ(enumeration.adapterInfos.count, 1u);
    const std::vector<D3DDISPLAYMODE> modes = Values<D3DDISPLAYMODE>(Adapter(0)->displayModes);
    // The order is by size, then format, then refresh rate. At 800 x 600 the 75 Hz X8R8G8B8 mode
    // precedes the 60 Hz R5G6B5 one, so format outranks rate; within 1024 x 768 X8R8G8B8, 60 Hz
    // precedes 85 Hz.
    const std::vector<std::array<UINT, 4>> expected = {
        {640, 480, 60, D3DFMT_X8R8G8B8},  {800, 600, 75, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5},
        {800, 600, 60, D3DFMT_X1R5G5B5},  {1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 85, D3DFMT_X8R8G8B8},
        {1024, 768, 70, D3DFMT_R5G6B5},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the size of modes.
    ASSERT_EQ(modes.size(), expected.size());
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(modes[i].Width, expected[i][0]) << i;
        EXPECT_EQ(modes[i].Height, expected[i][1]) << i;
        EXPECT_EQ(modes[i].RefreshRate, expected[i][2]) << i;
        EXPECT_EQ(modes[i].Format, static_cast<D3DFORMAT>(expected[i][3])) << i;
    }
    // The fake records a format even when the adapter has no mode of it, which is why A2R10G10B10
    // appears here. Being a set, it shows which formats were asked for but not how often or in
    // what order.
    EXPECT_EQ(d3d.modeFormatsAsked,
              (std::set<D3DFORMAT>{D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10}));
    EXPECT_STREQ(Adapter(0)->identifier.Description, "Scripted Adapter");
}

TEST_F(EnumerationTest, combinations_follow_adapter_format_back_buffer_and_window_order) {
    // The default adapter has only X8R8G8B8 modes; this one adds a second adapter format. The
    // default deviceTypeOk then accepts two back buffers for X8R8G8B8 and one for R5G6B5, and each
    // pair comes full screen and windowed: 3 x 2 = 6 combinations.
    d3d.adapters[0].modes.push_back({800, 600, 60, D3DFMT_R5G6B5});
    ASSERT_EQ(enumeration.EnumerateAdapters(), S_OK);
    struct Expect {
        D3DFORMAT adapter, back;
        bool windowed;
    };
    const Expect expected[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false}, {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true},
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false}, {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true},
        {D3DFMT_R5G6B5, D3DFMT_R5G6B5, false},     {D3DFMT_R5G6B5, D3DFMT_R5G6B5, true},
    };
    ASSERT_EQ(Device(0, 0)->deviceCombos.count, std::size(expected));
    for (uint32_t c = 0; c < std::size(expected); ++c) {
        const DeviceCombo* combo = Combo(0, 0, c);
        EXPECT_EQ(combo->adapterFormat, expected[c].adapter) << c;
        EXPECT_EQ(combo->backBufferFormat, expected[c].back) << c;
        EXPECT_EQ(combo->isWindowed, expected[c].windowed) << c;
        EXPECT_EQ(combo->deviceType, D3DDEVTYPE_HAL);
    }
}

TEST_F(EnumerationTest, devices_refused_by_the_callback_disappear_with_their_adapter) {
    FakeAdapter second = shelltest::OneHalAdapter();
    second.description = "Second";
    second.devices[D3DDEVTYPE_REF] = HardwareCaps(D3DDEVTYPE_REF);
    d3d.adapters.push_back(second);
    // Copied after the REF device was added, so the third adapter offers both HAL and REF as well.
    FakeAdapter third = second;
    third.description = "Third";
    d3d.adapters.push_back(third);
    // Adapter 1 loses every device, adapter 2 only its REF device.
    confirm = [](D3DCAPS9* caps, VertexProcessingType) {
        // The ordinal can be used here because the scripted GetDeviceCaps writes the requested
        // adapter into the caps. Adapter 1 is refused for both types, while adapter 2 passes for
        // HAL and fails for REF.
        return caps->AdapterOrdinal == 0 || (caps->AdapterOrdinal == 2 && caps->DeviceType == D3DDEVTYPE_HAL);
    };
    enumeration.confirmDevice = Confirm;
    ASSERT_EQ(enumeration.EnumerateAdapters(), S_OK);
    ASSERT_EQ(enumeration.adapterInfos.count, 2u);
    EXPECT_EQ(Adapter(0)->adapterOrdinal, 0u);
    // Position 1 now holds ordinal 2: the list closes the gap left by adapter 1, but
    // adapterOrdinal keeps the number Direct3D knows.
    EXPECT_EQ(Adapter(1)->adapterOrdinal, 2u);
    ASSERT_EQ(Adapter(1)->deviceInfos.count, 1u);
    EXPECT_EQ(Device(1, 0)->deviceType, D3DDEVTYPE_HAL);
}

TEST_F(EnumerationTest, device_types_are_tried_hal_sw_ref_and_missing_ones_dropped) {
    // The fake keeps devices in a map ordered by enum value, which would give HAL, REF, SW. The
    // expected HAL, SW, REF therefore comes from the enumeration's own order of asking.
    d3d.adapters[0].devices[D3DDEVTYPE_REF] = HardwareCaps(D3DDEVTYPE_REF);
    d3d.adapters[0].devices[D3DDEVTYPE_SW] = HardwareCaps(D3DDEVTYPE_SW);
    ASSERT_EQ(enumeration.EnumerateAdapters(), S_OK);
    ASSERT_EQ(Adapter(0)->deviceInfos.count, 3u);
    EXPECT_EQ(Device(0, 0)->deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(Device(0, 1)->deviceType, D3DDEVTYPE_SW);
    EXPECT_EQ(Device(0, 2)->deviceType, D3DDEVTYPE_REF);
}

TEST_F(EnumerationTest, depth_formats_meet_the_minimum_bits_and_d16_alone_leaves_no_combination) {
    enumeration.usesDepthBuffer = true;
    // The script offers D16, D24X8 and D24S8, so a minimum of 24 bits removes just D16.
    enumeration.minDepthBits = 24;
    ASSERT_EQ(enumeration.EnumerateAdapters(), S_OK);
    EXPECT_EQ(Values<D3DFORMAT>(FirstCombo(true)->depthStencilFormats),
              (std::vector<D3DFORMAT>{D3DFMT_D24X8, D3DFMT_D24S8}));

    ScriptedDirect3D onlyD16;
    onlyD16.depthFormats = {D3DFMT_D16};
    DeviceEnumeration second;
    second.direct3D = &onlyD16;
    second.usesDepthBuffer = true;
    second.minDepthBits = 24;
    // Finding nothing usable is still a success. With no depth format left there is no
    // combination, so the device and then its adapter go too, and the caller has to look at the
    // count.
    ASSERT_EQ(second.EnumerateAdapters(), S_OK);
    EXPECT_EQ(second.adapterInfos.count, 0u);
}

TEST_F(EnumerationTest, present_intervals_by_window_use_and_caps) {
    struct Case {
        DWORD capsIntervals;
        bool windowed;
        std::vector<uint32_t> expected;
    };
    const uint32_t all = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                         D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
    // Windowed use stops at interval ONE even when the caps offer more. DEFAULT is listed even
    // with caps of 0, as it has no capability bit of its own, and it comes after IMMEDIATE and
    // before ONE.
    const Case cases[] = {
        {all, true, {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE}},
        {all, false,
         {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
          D3DPRESENT_INTERVAL_TWO, D3DPRESENT_INTERVAL_THREE, D3DPRESENT_INTERVAL_FOUR}},
        {0, false, {D3DPRESENT_INTERVAL_DEFAULT}},
        {D3DPRESENT_INTERVAL_TWO, false, {D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_TWO}},
    };
    for (const Case& c : cases) {
        ScriptedDirect3D scripted;
        scripted.adapters[0].devices[D3DDEVTYPE_HAL].PresentationIntervals = c.capsIntervals;
        DeviceEnumeration e;
        e.direct3D = &scripted;
        ASSERT_EQ(e.EnumerateAdapters(), S_OK);
        DeviceInfo* device = ListItem<DeviceInfo>(ListItem<AdapterInfo>(e.adapterInfos, 0)->deviceInfos, 0);
        for (uint32_t i = 0; i < device->deviceCombos.count; ++i) {
            DeviceCombo* combo = ListItem<DeviceCombo>(device->deviceCombos, i);
            // Each combination of the row's window mode must give the same list, so the loop
            // checks them all and not just the first.
            if (combo->isWindowed != c.windowed) continue;
            EXPECT_EQ(Values<uint32_t>(combo->presentIntervals), c.expected)
                << "caps " << c.capsIntervals << " windowed " << c.windowed;
        }
    }
}

TEST_F(EnumerationTest, vertex_processing_kinds_follow_the_device_caps) {
    struct Case {
        DWORD devCaps;
        bool mixed;
        std::vector<VertexProcessingType> expected;
    };
    // The first row asks for mixed processing without hardware transform and gets software only,
    // so the setting alone is not enough. PUREDEVICE adds the pure kind in front of hardware, and
    // software closes each list.
    const Case cases[] = {
        {0, true, {SOFTWARE_VP}},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, false, {HARDWARE_VP, SOFTWARE_VP}},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE, false, {PURE_HARDWARE_VP, HARDWARE_VP, SOFTWARE_VP}},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE, true,
         {PURE_HARDWARE_VP, HARDWARE_VP, MIXED_VP, SOFTWARE_VP}},
    };
    for (const Case& c : cases) {
        ScriptedDirect3D scripted;
        scripted.adapters[0].devices[D3DDEVTYPE_HAL].DevCaps = c.devCaps;
        DeviceEnumeration e;
        e.direct3D = &scripted;
        e.usesMixedVP = c.mixed;
        ASSERT_EQ(e.EnumerateAdapters(), S_OK);
        DeviceInfo* device = ListItem<DeviceInfo>(ListItem<AdapterInfo>(e.adapterInfos, 0)->deviceInfos, 0);
        EXPECT_EQ(Values<VertexProcessingType>(ListItem<DeviceCombo>(device->deviceCombos, 0)->vertexProcessingTypes),
                  c.expected)
            << "caps " << c.devCaps;
    }
}

TEST_F(EnumerationTest, multisample_types_keep_their_quality_counts_and_conflicting_depth_pairs) {
    // Each type is paired with the quality count the fake will report. The two result lists run in
    // parallel: index 1 holds 2_SAMPLES in one and 3 in the other.
    d3d.multiSamples = {{D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_2_SAMPLES, 3}, {D3DMULTISAMPLE_4_SAMPLES, 2}};
    // The conflict is keyed on the depth format, so 4_SAMPLES still passes for the back buffer and
    // stays listed. Of two depth formats and three types, six pairs in all, this one alone is
    // reported.
    d3d.conflicts = {{D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES}};
    enumeration.usesDepthBuffer = true;
    enumeration.minDepthBits = 24;
    ASSERT_EQ(enumeration.EnumerateAdapters(), S_OK);
    const DeviceCombo* combo = FirstCombo(false);
    EXPECT_EQ(Values<D3DMULTISAMPLE_TYPE>(combo->multiSampleTypes),
              (std::vector<D3DMULTISAMPLE_TYPE>{D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES}));
    EXPECT_EQ(Values<uint32_t>(combo->multiSampleQualities), (std::vector<uint32_t>{1, 3, 2}));
    const auto conflicts = Values<DepthStencilMultiSampleConflict>(combo->depthStencilMultiSampleConflicts);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].depthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(conflicts[0].multiSampleType, D3DMULTISAMPLE_4_SAMPLES);
}

TEST(FormatBits, tables_of_colour_alpha_depth_and_stencil_bits) {
    struct Case {
        D3DFORMAT format;
        uint32_t color, alpha, depth, stencil;
    };
    // Colour is the width of the narrowest channel: R5G6B5 gives 5 despite its 6 green bits, and
    // A8R3G3B2 gives 2 for blue. Unused X bits do not count, so D24X4S4 is 24 and 4. The
    // floating-point format yields 0 from all four functions.
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, 8, 0, 0, 0}, {D3DFMT_A8R8G8B8, 8, 8, 0, 0},    {D3DFMT_R5G6B5, 5, 0, 0, 0},
        {D3DFMT_A1R5G5B5, 5, 1, 0, 0}, {D3DFMT_A2R10G10B10, 10, 2, 0, 0}, {D3DFMT_A8R3G3B2, 2, 8, 0, 0},
        {D3DFMT_D15S1, 0, 0, 15, 1},   {D3DFMT_D24X4S4, 0, 0, 24, 4},     {D3DFMT_D32, 0, 0, 32, 0},
        {D3DFMT_A16B16G16R16F, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceEnumeration::ColorChannelBits(c.format), c.color) << c.format;
        EXPECT_EQ(DeviceEnumeration::AlphaChannelBits(c.format), c.alpha) << c.format;
        EXPECT_EQ(DeviceEnumeration::DepthBits(c.format), c.depth) << c.format;
        EXPECT_EQ(DeviceEnumeration::StencilBits(c.format), c.stencil) << c.format;
    }
}

}  // namespace
