// The application's device steps: the device test offered to the enumeration and the default
// states each restore sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_device.h"
#include "fake_direct3d.h"
#include "saver_fixture.h"

namespace {

// Records sampler and render states in call order.
class StateDevice : public FakeDevice {
public:
    // An entry reads S, sampler, colon, type, equals, value, all in decimal: S0:6=2 sets type 6 of
    // sampler 0 to 2. The call is recorded and not passed on to FakeDevice.
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        states.push_back("S" + std::to_string(sampler) + ":" + std::to_string(type) + "=" + std::to_string(value));
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        states.push_back("R" + std::to_string(state) + "=" + std::to_string(value));
        return D3D_OK;
    }
    // Both setters append to this one list, so the order between sampler and render states can be
    // checked too. It grows until a test clears it.
    std::vector<std::string> states;
};

class DeviceStepsTest : public SaverTest {
protected:
    // The base set-up comes first; after it, app is pointed at the two fakes owned by this
    // fixture.
    void SetUp() override {
        SaverTest::SetUp();
        app->direct3D = &direct3D;
        app->device = &device;
    }
    // The fakes are members of the fixture, not objects app may release, so its pointers are
    // cleared before the base tear-down runs.
    void TearDown() override {
        app->direct3D = nullptr;
        app->device = nullptr;
        SaverTest::TearDown();
    }
    FakeDirect3D direct3D;
    StateDevice device;
};

TEST_F(DeviceStepsTest, device_test_wants_shader_versions_with_hardware_vertex_processing) {
    struct Case {
        DWORD behavior;
        DWORD vs, ps;
        HRESULT blending;
        HRESULT expected;
        bool formatChecked;
    };
    const DWORD hw = D3DCREATE_HARDWARE_VERTEXPROCESSING, mixed = D3DCREATE_MIXED_VERTEXPROCESSING,
                sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // Hardware and mixed processing need both shader versions: pixel shader 1.4 fails the second
    // row, and vertex shader 0.0 fails the third although its pixel version is enough. These
    // refusals come before the format query, so formatChecked is false. The pure device flag
    // beside the hardware flag does not alter the outcome. Software processing skips the version
    // test, so its result rests on the blending query alone.
    const Case cases[] = {
        {hw, D3DVS_VERSION(1, 1), D3DPS_VERSION(2, 0), D3D_OK, S_OK, true},
        {hw, D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 4), D3D_OK, E_FAIL, false},
        {mixed, D3DVS_VERSION(0, 0), D3DPS_VERSION(2, 0), D3D_OK, E_FAIL, false},
        {hw | D3DCREATE_PUREDEVICE, D3DVS_VERSION(2, 0), D3DPS_VERSION(3, 0), D3D_OK, S_OK, true},
        {sw, D3DVS_VERSION(0, 0), D3DPS_VERSION(1, 1), D3D_OK, S_OK, true},  // refused later
        {hw, D3DVS_VERSION(1, 1), D3DPS_VERSION(2, 0), D3DERR_NOTAVAILABLE, E_FAIL, true},
        {sw, 0, 0, D3DERR_NOTAVAILABLE, E_FAIL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.behavior << " vs " << c.vs << " ps " << c.ps);
        D3DCAPS9 caps{};
        // A non-zero ordinal shows that the query uses the adapter from the caps: a default of 0
        // would fail the check below.
        caps.AdapterOrdinal = 1;
        caps.DeviceType = D3DDEVTYPE_HAL;
        caps.VertexShaderVersion = c.vs;
        caps.PixelShaderVersion = c.ps;
        direct3D.formatResult = c.blending;
        direct3D.formatChecks.clear();
        EXPECT_EQ(app->CheckDeviceCaps(&caps, c.behavior, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8), c.expected);
        // Fatal on a mismatch, because formatChecks[0] is read below and must exist.
        ASSERT_EQ(direct3D.formatChecks.size(), c.formatChecked ? 1u : 0u);
        if (!c.formatChecked) continue;
        const auto& f = direct3D.formatChecks[0];
        EXPECT_EQ(f.adapter, 1u);
        EXPECT_EQ(f.type, D3DDEVTYPE_HAL);
        EXPECT_EQ(f.adapterFormat, D3DFMT_X8R8G8B8);
        EXPECT_EQ(f.usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING));
        EXPECT_EQ(f.resource, D3DRTYPE_SURFACE);
        EXPECT_EQ(f.format, D3DFMT_A8R8G8B8);
    }
}

TEST_F(DeviceStepsTest, default_states_are_set_in_order_with_the_horizon_fog_colour) {
    // The settings tree must exist first, since the fog colour is taken from its values.
    CreateSettingsTree();
    SetDefaultDeviceStates();
    std::vector<std::string> expected;
    // The minification filter precedes the magnification filter within each sampler, giving 6 x 2
    // = 12 entries ahead of the render states.
    for (int s = 0; s < 6; ++s) {
        expected.push_back("S" + std::to_string(s) + ":6=2");  // MINFILTER = LINEAR
        expected.push_back("S" + std::to_string(s) + ":5=2");  // MAGFILTER = LINEAR
    }
    const std::pair<D3DRENDERSTATETYPE, DWORD> render[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ALPHAREF, 1},               {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_FOGENABLE, TRUE},
        {D3DRS_FOGCOLOR, 0xFF9FFFFF},      {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_DITHERENABLE, TRUE},
    };
    for (const auto& [state, value] : render)
        expected.push_back("R" + std::to_string(state) + "=" + std::to_string(value));
    EXPECT_EQ(device.states, expected);

    // The fog colour follows the sky settings of the moment.
    MenuRoot->items[0]->subNode->items[1]->value = 0x40102030;
    // With this value at zero, the expected fog colour is the other setting unchanged, 0x40102030.
    MenuRoot->items[0]->subNode->items[2]->value = 0x00000000;
    // Without clearing, the index below would still point into the first call's entries.
    device.states.clear();
    SetDefaultDeviceStates();
    // Twelve sampler entries come first and the fog colour is at index 6 of the render states, so
    // it is entry 18. Adding or moving a default state shifts this index.
    EXPECT_EQ(device.states[12 + 6], "R" + std::to_string(D3DRS_FOGCOLOR) + "=" + std::to_string(0x40102030u));
}

TEST_F(DeviceStepsTest, pixel_shader_tests_read_the_created_device_s_caps) {
    struct Case {
        DWORD version;
        bool ps10, ps20;
    };
    // The versions sit on both sides of each limit: 1.0 is the first to pass the lower test, 1.4
    // still fails the upper one, and 3.0 shows that newer versions pass both.
    const Case cases[] = {
        {0, false, false},
        {D3DPS_VERSION(1, 0), true, false},
        {D3DPS_VERSION(1, 4), true, false},
        {D3DPS_VERSION(2, 0), true, true},
        {D3DPS_VERSION(3, 0), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        // The functions take no arguments and look at app->caps on each call, so changing the
        // field is enough to switch cases.
        app->caps.PixelShaderVersion = c.version;
        EXPECT_EQ(SupportsPixelShader10(), c.ps10);
        EXPECT_EQ(SupportsPixelShader20(), c.ps20);
        // The cast is needed because HRESULT is signed: 0x82000010 has its top bit set and becomes
        // a negative value, which counts as a failure.
        EXPECT_EQ(CheckPixelShader20(), c.ps20 ? S_OK : static_cast<HRESULT>(0x82000010));
    }
}

}  // namespace
