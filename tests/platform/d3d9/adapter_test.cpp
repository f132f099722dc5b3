// IDirect3D9 with no window and no device: adapters, modes, caps and the format checks.
#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Creates an IDirect3D9 object for each test and queries it directly, checking both the answers a
// program may rely on and the error codes for what is refused. Indexes past the end give
// D3DERR_INVALIDCALL, while device types and formats that are not offered give
// D3DERR_NOTAVAILABLE. Teardown requires the last Release to return 0, so a query that kept a
// reference to the object would fail its test.
class Adapter : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override {
        // An ASSERT that fails in SetUp still leads here, with a null pointer.
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }
    IDirect3D9* d3d = nullptr;
};

TEST(Direct3DCreate9, refuses_other_sdk_versions) { EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION - 1), nullptr); }

TEST_F(Adapter, identifier_describes_the_adapter_in_bounds) {
    ASSERT_GE(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 id;
    // Filling with a byte other than zero means a terminator found below was written by the call
    // and not left from before.
    std::memset(&id, 0x7F, sizeof id);
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    size_t len = strnlen(id.Description, sizeof id.Description);
    EXPECT_GT(len, 0u);
    // strnlen returns the full size when there is no terminator, so staying strictly below it
    // proves that the text ends inside the array.
    EXPECT_LT(len, sizeof id.Description);
    // The count itself is the first ordinal out of range.
    EXPECT_EQ(d3d->GetAdapterIdentifier(d3d->GetAdapterCount(), 0, &id), D3DERR_INVALIDCALL);
}

// The four sizes may come in any order and beside others, but each mode listed has to be X8R8G8B8
// at 60 Hz.
TEST_F(Adapter, headless_modes_are_the_fixed_list) {
    UINT n = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    bool found[4] = {};
    const UINT want[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
    for (UINT i = 0; i < n; ++i) {
        D3DDISPLAYMODE m{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
        EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(m.RefreshRate, 60u);
        // The |= keeps a size marked once it has been seen, whatever modes follow.
        for (int k = 0; k < 4; ++k) found[k] |= m.Width == want[k][0] && m.Height == want[k][1];
    }
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(found[k]) << want[k][0] << "x" << want[k][1];
    D3DDISPLAYMODE m;
    // With n modes the last valid index is n - 1.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, n, &m), D3DERR_INVALIDCALL);
    // An unsupported display format has zero modes, which is a plain count and not an error.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A2R10G10B10), 0u);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &m), D3D_OK);
    EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
    EXPECT_GT(m.Width, 0u);
}

TEST_F(Adapter, caps_are_a_shader_model_2_hal_and_no_other_type) {
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(caps.AdapterOrdinal, 0u);
    EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
    EXPECT_FALSE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE) << "the device renders";
    EXPECT_TRUE(caps.PresentationIntervals & D3DPRESENT_INTERVAL_ONE);
    EXPECT_TRUE(caps.PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_GE(caps.MaxVertexShaderConst, 256u);
    // The other device types are refused as not available, so a program that enumerates devices
    // finds the HAL alone.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);
}

// The flag ok stands for D3D_OK or anything else, so a refused row does not fix which error code
// comes back.
struct FormatCase {
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    bool ok;
};

TEST_F(Adapter, check_device_format_accepts_what_gl_can_render_or_sample) {
    // Asks for blending on top of rendering. The R32F rows show the difference: it is accepted as
    // a plain render target texture but refused once blending is required.
    const DWORD rtBlend = D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING;
    const FormatCase cases[] = {
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, false},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X4S4, false},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, false},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, false},
        {rtBlend, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, true},
        {rtBlend, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, true},
        {rtBlend, D3DRTYPE_SURFACE, D3DFMT_R32F, false},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R32F, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8, true},
        {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, false},
        {0, D3DRTYPE_TEXTURE, D3DFMT_P8, false},
        {0, D3DRTYPE_TEXTURE, D3DFMT_L8, true},
    };
    // The rows share one loop, so the message names format, usage and type to tell which one
    // failed.
    for (const FormatCase& c : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format) == D3D_OK, c.ok)
            << "format " << c.format << " usage " << c.usage << " type " << c.type;
    // The format is fine for the HAL as a render target above; here the device type alone causes
    // the refusal.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
}

TEST_F(Adapter, device_type_depth_match_and_multisample_checks) {
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE), D3D_OK);
    // A back buffer of another colour layout is refused in full screen and accepted in a window,
    // as the next line shows. A8R8G8B8 passes in full screen because it differs from the display
    // format in alpha alone.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, TRUE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24X8), D3D_OK);
    // D32 is refused here just as it is as a depth format in the table above, so the two checks
    // agree.
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D32),
              D3DERR_NOTAVAILABLE);
    // Starts at 0 so that the 1 expected below must have been written by the call.
    DWORD quality = 0;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, &quality),
              D3D_OK);
    EXPECT_EQ(quality, 1u);
    // The quality pointer may be null when only the yes or no matters.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24X8, TRUE, D3DMULTISAMPLE_4_SAMPLES, nullptr),
              D3DERR_NOTAVAILABLE);
}

}  // namespace
