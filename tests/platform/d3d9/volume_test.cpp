// Volume textures: LockBox pitches, offsets and refusals, and what the sampler sees afterwards;
// the same bounds checks for LockRect.
#include "d3d9_fixture.h"

namespace d3d9test {
namespace {

// Checks D3D9 volume textures from both ends: what a lock hands the CPU, and what a draw then
// reads back from the same texels. Tests create a managed volume through the fixture, write it
// through a locked box, and must unlock before drawing. The drawn colour is read from a shared
// render target, which has to exist before any sampling and has to be made anew after a device
// reset. Bad boxes, levels and lock orders are expected to fail without disturbing the lock state.
// The last test applies the same bounds rules to a two-level 2D texture.
class Volume : public DeviceTest {
protected:
    IDirect3DVolumeTexture9* Make(UINT w, UINT h, UINT d) {
        IDirect3DVolumeTexture9* vol = nullptr;
        // EXPECT rather than ASSERT, because ASSERT's bare return cannot compile in a function
        // that returns a value. A failed creation therefore comes back as null.
        EXPECT_EQ(dev->CreateVolumeTexture(w, h, d, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &vol, nullptr), D3D_OK);
        return vol ? Own(vol) : nullptr;
    }

    // Every texel of level 0 := colour.
    static void Fill(IDirect3DVolumeTexture9* vol, uint32_t colour) {
        D3DVOLUME_DESC d{};
        vol->GetLevelDesc(0, &d);
        D3DLOCKED_BOX lb{};
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(vol->LockBox(0, &lb, nullptr, 0), D3D_OK);
        for (UINT z = 0; z < d.Depth; ++z)
            for (UINT y = 0; y < d.Height; ++y)
                for (UINT x = 0; x < d.Width; ++x) Texel(lb, x, y, z) = colour;
        ASSERT_EQ(vol->UnlockBox(0), D3D_OK);
    }

    // Coordinates count from the corner of the locked box, since pBits points there, not from the
    // volume's origin. The sum is in bytes, so (1, 2, 3) lies at 3 * SlicePitch + 2 * RowPitch +
    // 4. Nothing is range-checked, and the reference is good only until UnlockBox.
    static uint32_t& Texel(const D3DLOCKED_BOX& lb, UINT x, UINT y, UINT z) {
        return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lb.pBits) + size_t(z) * lb.SlicePitch +
                                            size_t(y) * lb.RowPitch + size_t(x) * 4);
    }

    // The colour the fixed-function stage samples at (u, v, w), point-filtered.
    uint32_t Sample(IDirect3DVolumeTexture9* vol, float u, float v, float w) {
        static const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                                 {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                                 D3DDECL_END()};
        // Created on first use and kept for later calls. It is not passed to Own, so the release
        // loop in the reset test leaves it alone and TearDown has to free it.
        if (!uvwDecl) {
            EXPECT_EQ(dev->CreateVertexDeclaration(decl, &uvwDecl), D3D_OK);
        }
        struct V {
            float x, y, z, u, v, w;
        };
        std::vector<V> q;
        // Two triangles make one quad. All six vertices carry the same u, v, w, so interpolation
        // cannot move the sample point and the pixel read back does not depend on its place in the
        // quad. The first entry names std::pair to fix the element type for the braced ones after
        // it.
        for (auto [x, y] : {std::pair{-1.f, 1.f}, {1.f, 1.f}, {-1.f, -1.f}, {-1.f, -1.f}, {1.f, 1.f}, {1.f, -1.f}})
            q.push_back({x, y, 0.5f, u, v, w});
        IDirect3DVertexBuffer9* vb = Buffer(q.data(), UINT(q.size() * sizeof(V)));
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetVertexDeclaration(uvwDecl);
        dev->SetStreamSource(0, vb, 0, sizeof(V));
        dev->SetTexture(0, vol);
        // Selecting the texture for both colour and alpha passes the texel through untouched.
        // Stage 0 otherwise modulates colour with the current colour, and the exact comparisons
        // would fail.
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        dev->SetTexture(0, nullptr);
        return At(Read(target), 4, 4);
    }

    void SetUp() override {
        DeviceTest::SetUp();
        target = UseTextureTarget();  // A8R8G8B8, so alpha reads back as sampled
    }
    void TearDown() override {
        // Still null if the test never sampled.
        if (uvwDecl) uvwDecl->Release();
        DeviceTest::TearDown();
    }

    IDirect3DSurface9* target = nullptr;
    IDirect3DVertexDeclaration9* uvwDecl = nullptr;
};

TEST_F(Volume, the_sizes_the_system_makes_lock_whole_with_rows_and_slices_apart) {
    for (UINT n : {128u, 32u}) {
        SCOPED_TRACE(n);
        IDirect3DVolumeTexture9* vol = Make(n, n, n);
        ASSERT_NE(vol, nullptr);
        D3DVOLUME_DESC d{};
        ASSERT_EQ(vol->GetLevelDesc(0, &d), D3D_OK);
        EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(d.Type, D3DRTYPE_VOLUME);
        EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(d.Width, n);
        EXPECT_EQ(d.Height, n);
        EXPECT_EQ(d.Depth, n);
        D3DLOCKED_BOX lb{};
        ASSERT_EQ(vol->LockBox(0, &lb, nullptr, 0), D3D_OK);
        ASSERT_NE(lb.pBits, nullptr);
        // Only lower bounds, as a driver may pad rows and slices. For n = 128 a row needs at least
        // 512 bytes, and a slice at least 128 times the row pitch actually returned.
        EXPECT_GE(lb.RowPitch, INT(n * 4));
        EXPECT_GE(lb.SlicePitch, lb.RowPitch * INT(n));
        // The last texel is writable: the whole box is there.
        Texel(lb, n - 1, n - 1, n - 1) = 0xFF123456;
        EXPECT_EQ(vol->UnlockBox(0), D3D_OK);
    }
}

TEST_F(Volume, slices_rows_and_texels_land_where_the_pitches_say) {
    IDirect3DVolumeTexture9* vol = Make(4, 4, 4);
    D3DLOCKED_BOX lb{};
    ASSERT_EQ(vol->LockBox(0, &lb, nullptr, 0), D3D_OK);
    // Each axis gets its own channel in steps of 0x40: x in red, y in green, z in blue. Texel (1,
    // 2, 3) becomes 0xFF4080C0, so swapped axes or a wrong pitch show up as a wrong colour.
    for (UINT z = 0; z < 4; ++z)
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x) Texel(lb, x, y, z) = 0xFF000000u | (x * 0x40) << 16 | (y * 0x40) << 8 | z * 0x40;
    ASSERT_EQ(vol->UnlockBox(0), D3D_OK);
    const struct {
        UINT x, y, z;
    } probes[] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {1, 2, 3}, {3, 3, 3}};
    for (const auto& p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y << "," << p.z);
        uint32_t want = 0xFF000000u | (p.x * 0x40) << 16 | (p.y * 0x40) << 8 | p.z * 0x40;
        // The added half aims at the texel's centre, e.g. x = 1 gives 0.375, well away from the
        // edges where rounding could pick a neighbour.
        EXPECT_EQ(Sample(vol, (p.x + 0.5f) / 4, (p.y + 0.5f) / 4, (p.z + 0.5f) / 4), want);
    }
}

TEST_F(Volume, a_sub_box_lock_starts_at_its_corner_and_changes_only_it) {
    IDirect3DVolumeTexture9* vol = Make(4, 4, 4);
    Fill(vol, 0xFFFF0000);
    // D3DBOX lists Left, Top, Right, Bottom, Front, Back, and the far sides are exclusive.
    const D3DBOX box{1, 1, 3, 3, 2, 3};  // x 1-2, y 1-2, z 2
    D3DLOCKED_BOX lb{};
    ASSERT_EQ(vol->LockBox(0, &lb, &box, 0), D3D_OK);
    // Indices restart at the box's corner: (0, 0, 0) here is texel (1, 1, 2) of the volume.
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 2; ++x) Texel(lb, x, y, 0) = 0xFF00FF00;
    ASSERT_EQ(vol->UnlockBox(0), D3D_OK);
    // Two opposite corners of the box must be green; the texel to its left and those in the slices
    // before and behind must still be red.
    EXPECT_EQ(Sample(vol, 1.5f / 4, 1.5f / 4, 2.5f / 4), 0xFF00FF00u);
    EXPECT_EQ(Sample(vol, 2.5f / 4, 2.5f / 4, 2.5f / 4), 0xFF00FF00u);
    EXPECT_EQ(Sample(vol, 0.5f / 4, 1.5f / 4, 2.5f / 4), 0xFFFF0000u);
    EXPECT_EQ(Sample(vol, 1.5f / 4, 1.5f / 4, 1.5f / 4), 0xFFFF0000u);
    EXPECT_EQ(Sample(vol, 1.5f / 4, 1.5f / 4, 3.5f / 4), 0xFFFF0000u);
}

TEST_F(Volume, lock_box_refuses_what_it_cannot_give) {
    IDirect3DVolumeTexture9* vol = Make(4, 4, 4);
    D3DLOCKED_BOX lb{};
    const D3DBOX outside[] = {
        {0, 0, 5, 4, 0, 4},  // past the right edge
        {0, 0, 4, 5, 0, 4},  // past the bottom
        {0, 0, 4, 4, 0, 5},  // past the back
        {2, 0, 2, 4, 0, 4},  // empty
        {0, 3, 4, 1, 0, 4},  // upside down
    };
    for (const D3DBOX& b : outside) {
        SCOPED_TRACE(::testing::Message() << b.Left << "," << b.Top << "," << b.Right << "," << b.Bottom << ","
                                          << b.Front << "," << b.Back);
        EXPECT_EQ(vol->LockBox(0, &lb, &b, 0), D3DERR_INVALIDCALL);
    }
    EXPECT_EQ(vol->LockBox(1, &lb, nullptr, 0), D3DERR_INVALIDCALL);  // one level only
    EXPECT_EQ(vol->LockBox(0, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
    // Also shows that none of the refused locks above left the level locked.
    EXPECT_EQ(vol->UnlockBox(0), D3DERR_INVALIDCALL);  // not locked
    ASSERT_EQ(vol->LockBox(0, &lb, nullptr, 0), D3D_OK);
    D3DLOCKED_BOX again{};
    EXPECT_EQ(vol->LockBox(0, &again, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    EXPECT_EQ(vol->UnlockBox(0), D3D_OK);
    // The refused second lock must not count: a single unlock ends the first one, and another has
    // nothing to release.
    EXPECT_EQ(vol->UnlockBox(0), D3DERR_INVALIDCALL);
}

TEST_F(Volume, a_managed_volume_keeps_its_texels_across_reset) {
    IDirect3DVolumeTexture9* vol = Make(2, 2, 2);
    Fill(vol, 0xFF3060A0);
    // Draws once before the reset, so the volume has already been used by the device when the
    // reset comes.
    EXPECT_EQ(Sample(vol, 0.25f, 0.25f, 0.25f), 0xFF3060A0u);
    // Reset needs every DEFAULT-pool object gone: the fixture's target and buffers.
    dev->SetStreamSource(0, nullptr, 0, 0);
    // The device holds its own reference to the bound render target, so the back buffer takes its
    // place before the target is released. GetBackBuffer adds a reference, which is dropped once
    // the buffer is bound.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    dev->SetRenderTarget(0, back);
    back->Release();
    // Iterates by reference so released slots can be nulled in place; erasing them after the loop
    // keeps its iterators valid and leaves no dangling pointers in the list.
    for (IUnknown*& o : owned)
        if (o != vol) {
            o->Release();
            o = nullptr;
        }
    std::erase(owned, nullptr);
    target = nullptr;
    D3DPRESENT_PARAMETERS pp = Params();
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    target = UseTextureTarget();
    // Reset puts device state back to defaults, which is harmless here because Sample sets its
    // stream, declaration, texture and stage states on each call.
    EXPECT_EQ(Sample(vol, 0.75f, 0.75f, 0.75f), 0xFF3060A0u);
}

TEST_F(Volume, lock_rect_refuses_rectangles_outside_the_level_and_offsets_the_inside_ones) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    Own(t);
    D3DLOCKED_RECT lr{};
    const RECT outside[] = {
        {0, 0, 9, 4},   // past the right edge
        {0, 0, 8, 5},   // past the bottom
        {-1, 0, 8, 4},  // before the left edge
        {3, 0, 3, 4},   // empty
        {0, 3, 8, 1},   // upside down
    };
    for (const RECT& r : outside) {
        SCOPED_TRACE(::testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        EXPECT_EQ(t->LockRect(0, &lr, &r, 0), D3DERR_INVALIDCALL);
    }
    // The second rectangle fits level 0 exactly, so it is refused only if the check uses the size
    // of the level being locked.
    const RECT level1Whole{0, 0, 4, 2}, level1Past{0, 0, 8, 4};
    EXPECT_EQ(t->LockRect(1, &lr, &level1Past, 0), D3DERR_INVALIDCALL);  // level 1 is 4 x 2
    ASSERT_EQ(t->LockRect(1, &lr, &level1Whole, 0), D3D_OK);
    ASSERT_EQ(t->UnlockRect(1), D3D_OK);

    // A rectangle's lock starts at its top-left texel and keeps the level's pitch.
    D3DLOCKED_RECT whole{};
    ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), D3D_OK);
    // Each texel stores its own position, y in the second byte and x in the lowest.
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(whole.pBits) + y * whole.Pitch)[x] = y << 8 | x;
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    const RECT inside{2, 1, 8, 4};
    ASSERT_EQ(t->LockRect(0, &lr, &inside, 0), D3D_OK);
    // The level's pitch, not the 24 bytes that six texels of the rectangle would need.
    EXPECT_EQ(lr.Pitch, whole.Pitch);
    // The corner is x = 2, y = 1, hence 0x102. Two rows down and five texels along is x = 7, y =
    // 3, the rectangle's last texel, hence 0x307.
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0], 0x102u);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + 2 * lr.Pitch)[5], 0x307u);
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
}

}  // namespace
}  // namespace d3d9test
