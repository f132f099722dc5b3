// A headless device on a small back buffer, and helpers to draw and read frames back.
#pragma once

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace d3d9test {

// The layout has to match `kColorDecl`: three floats take 12 bytes, so the colour sits at offset
// 12 and the stride is 16.
struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};

// Matches `kTexDecl`: the coordinates start at offset 12 and the stride is 20.
struct TexVertex {
    float x, y, z;
    float u, v;
};

// Clip-space positions drawn through the identity transforms of the fixed-function path.
inline const D3DVERTEXELEMENT9 kColorDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};
inline const D3DVERTEXELEMENT9 kTexDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Each test gets its own `IDirect3D9`, device and pair of vertex declarations, all released again
// in `TearDown`. Objects a test makes go through `Own`, which keeps them until then. The draw
// helpers build a fresh vertex buffer per call and set the stream, declaration and stage 0
// themselves; `Read` copies a target into memory and `At` picks one pixel from it.
class DeviceTest : public ::testing::Test {
public:
    // An even size puts clip-space 0 on a pixel edge: x -1..0 covers pixels 0..15.
    static constexpr UINT kW = 32, kH = 32;

protected:
    // The first failed assertion ends the set-up and leaves the later members null, which is why
    // `TearDown` checks each one.
    void SetUp() override {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = Params();
        Adjust(pp);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
        ASSERT_EQ(dev->CreateVertexDeclaration(kColorDecl, &colorDecl), D3D_OK);
        ASSERT_EQ(dev->CreateVertexDeclaration(kTexDecl, &texDecl), D3D_OK);
    }

    void TearDown() override {
        // Resources hold a reference on the device, so they go first; only then can the device's
        // last release be expected to return 0. A test that releases one of these members itself
        // has to set it to null.
        for (IUnknown* o : owned) o->Release();
        if (colorDecl) colorDecl->Release();
        if (texDecl) texDecl->Release();
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u) << "device objects leaked";
        }
        if (d3d) d3d->Release();
    }

    // Lets a derived fixture change the parameters before the device is created. It is called from
    // `SetUp`, where the override is already in effect, as it would not be in the constructor.
    virtual void Adjust(D3DPRESENT_PARAMETERS&) {}

public:
    // Static and public, so a test without this fixture can create a matching device, and others
    // can start from it for a `Reset`. Fields not set here are zero.
    static D3DPRESENT_PARAMETERS Params() {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kW;
        pp.BackBufferHeight = kH;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24X8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return pp;
    }

protected:
    // Keeps an object until the end of the test.
    template <class T>
    T* Own(T* object) {
        // Takes over the caller's reference without adding one, so the caller must not release the
        // object as well.
        owned.push_back(object);
        return object;
    }

    // Renders into an A8R8G8B8 texture of the back buffer's size, with no depth surface; returns
    // its level 0 for reading back.
    IDirect3DSurface9* UseTextureTarget() {
        IDirect3DTexture9* target = nullptr;
        EXPECT_EQ(dev->CreateTexture(kW, kH, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                     nullptr),
                  D3D_OK);
        if (!target) return nullptr;
        Own(target);
        IDirect3DSurface9* s = nullptr;
        // This adds a reference of its own, so texture and surface are both handed to `Own`.
        target->GetSurfaceLevel(0, &s);
        Own(s);
        dev->SetRenderTarget(0, s);
        dev->SetDepthStencilSurface(nullptr);
        return s;
    }

    // The buffer is in the DEFAULT pool and lives until the end of the test. A test that draws and
    // then calls `Reset` must first release and empty `owned`, or the `Reset` fails.
    IDirect3DVertexBuffer9* Buffer(const void* data, UINT bytes) {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(dev->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
        void* p = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, data, bytes);
        vb->Unlock();
        return Own(vb);
    }

    // Draws a triangle list of coloured vertices with the fixed-function path.
    void DrawColored(const std::vector<ColorVertex>& v) {
        IDirect3DVertexBuffer9* vb = Buffer(v.data(), UINT(v.size() * sizeof(ColorVertex)));
        dev->SetVertexDeclaration(colorDecl);
        dev->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
        // Takes the vertex colour and alpha as they are, where stage 0 would by default modulate.
        // These stages count only while no pixel shader is bound, and this helper does not unbind
        // one.
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(v.size() / 3)), D3D_OK);
    }

    // A full-target quad (two triangles) of one colour at depth z.
    static std::vector<ColorVertex> Quad(D3DCOLOR c, float z = 0.5f, float x0 = -1, float y0 = -1, float x1 = 1,
                                         float y1 = 1) {
        // Clip-space y points up, so (x0, y1) is the top-left corner.
        return {{x0, y1, z, c}, {x1, y1, z, c}, {x0, y0, z, c}, {x0, y0, z, c}, {x1, y1, z, c}, {x1, y0, z, c}};
    }

    // Reads a render target back as 0xAARRGGBB texels, top row first.
    std::vector<uint32_t> Read(IDirect3DSurface9* rt = nullptr) {
        IDirect3DSurface9* target = rt;
        if (!target) {
            // `GetRenderTarget` adds a reference, which is released below only when the target was
            // fetched here and not passed in.
            EXPECT_EQ(dev->GetRenderTarget(0, &target), D3D_OK);
        }
        D3DSURFACE_DESC d;
        target->GetDesc(&d);
        IDirect3DSurface9* sys = nullptr;
        EXPECT_EQ(dev->CreateOffscreenPlainSurface(d.Width, d.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr),
                  D3D_OK);
        EXPECT_EQ(dev->GetRenderTargetData(target, sys), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(sys->LockRect(&lr, nullptr, 0), D3D_OK);
        std::vector<uint32_t> out(size_t(d.Width) * d.Height);
        // Copied row by row because the locked pitch may be larger than the row; `out` has no gaps
        // between rows.
        for (UINT y = 0; y < d.Height; ++y)
            std::memcpy(&out[y * d.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, d.Width * 4);
        sys->UnlockRect();
        sys->Release();
        if (!rt) target->Release();
        // Remembered for `At`, which gets only the texels and not their width.
        width = d.Width;
        return out;
    }

    // Uses the width of the latest `Read`, so an image from an earlier `Read` of another width
    // must not be indexed after it. With a width of 32, (20, 4) is element 148.
    uint32_t At(const std::vector<uint32_t>& img, UINT x, UINT y) const { return img[y * width + x]; }

    // A MANAGED texture filled row by row from `texels` (0xAARRGGBB, or the format's own bytes).
    IDirect3DTexture9* MakeTexture(UINT w, UINT h, D3DFORMAT format, const void* bytes, UINT rowBytes, UINT rows) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // `rowBytes` and `rows` describe the source data and are not derived from `w` and `h`, so
        // the caller has to give values that fit the format. The target advances by its own pitch.
        for (UINT y = 0; y < rows; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, static_cast<const uint8_t*>(bytes) + y * rowBytes,
                        rowBytes);
        t->UnlockRect(0);
        return Own(t);
    }

    // Draws a full-target quad textured from stage 0 (uv 0,0 at the top left), point-sampled.
    void DrawTextured(IDirect3DBaseTexture9* texture) {
        // u grows to the right and v downwards, while clip-space y grows upwards, so v is 0 where
        // y is 1.
        const TexVertex v[] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1},
                               {-1, -1, 0.5f, 0, 1}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}};
        IDirect3DVertexBuffer9* vb = Buffer(v, sizeof v);
        dev->SetVertexDeclaration(texDecl);
        dev->SetStreamSource(0, vb, 0, sizeof(TexVertex));
        dev->SetTexture(0, texture);
        // Overwrites the colour and alpha settings of stage 0 on every call. A test that wants
        // another argument has to set it afterwards and draw again.
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DVertexDeclaration9* colorDecl = nullptr;
    IDirect3DVertexDeclaration9* texDecl = nullptr;
    std::vector<IUnknown*> owned;
    UINT width = kW;
};

// Channels of two colours differ by at most `tol`.
inline ::testing::AssertionResult Near(uint32_t got, uint32_t want, int tol = 2) {
    // Goes through the four channels, alpha included, and fails at the first one too far apart.
    // With the default tolerance 0x80 matches 0x82 but not 0x83.
    for (int s = 0; s < 32; s += 8) {
        int a = int((got >> s) & 255), b = int((want >> s) & 255);
        if (std::abs(a - b) > tol)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace d3d9test
