// The device's life and bookkeeping: reference counts, loss and Reset, scenes, state blocks, locks, trace.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "d3d9/d3d9_test_hooks.h"
#include "d3d9_fixture.h"
#include "scratch_dir.h"

namespace d3d9test {
namespace {

using Device = DeviceTest;

// COM has no call to read a reference count, so this adds one and returns what the matching
// release reports. The count is the same afterwards.
ULONG Count(IUnknown* o) {
    o->AddRef();
    return o->Release();
}

// Follows the device's count while children come and go. Counts are compared with `base`, since
// the fixture's own objects exist before the test starts.
TEST_F(Device, references_count_getters_and_children_hold_the_device) {
    ULONG base = Count(dev);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(Count(dev), base + 1);  // an extra back-buffer reference holds the device
    // A count of 0 does not end the back buffer, which belongs to the device. What goes away is
    // the caller's hold on the device.
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(Count(dev), base);

    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(Count(dev), base + 1);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(Count(t), 2u);  // the surface's count is the texture's
    EXPECT_EQ(level->Release(), 1u);
    dev->SetTexture(0, t);  // a binding is no reference
    // The last outside reference goes while the texture is still bound. The device's count drops
    // at once, though the texture lives on for the binding.
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(Count(dev), base);
    IDirect3DBaseTexture9* bound = nullptr;
    dev->GetTexture(0, &bound);
    ASSERT_EQ(bound, t);  // still usable while bound
    // `GetTexture` raised the count from 0 to 1, so releasing it gives 0 again.
    EXPECT_EQ(bound->Release(), 0u);
    dev->SetTexture(0, nullptr);
    EXPECT_EQ(Count(dev), base);
}

TEST_F(Device, a_leaked_resource_keeps_the_device_count_above_zero) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    // Released by hand so that the vertex buffer is the only child left when the device's count is
    // read.
    colorDecl->Release();
    texDecl->Release();
    // Null members make `TearDown` skip them; the same goes for `dev` at the end, which would
    // otherwise be released a second time.
    colorDecl = texDecl = nullptr;
    EXPECT_EQ(dev->Release(), 1u);  // the buffer's reference
    EXPECT_EQ(vb->Release(), 0u);   // the last one: the device goes with it
    dev = nullptr;
}

// A failed `Reset` leaves the device unusable until one succeeds. Releasing the buffer that stood
// in the way is not enough by itself, so the cooperative level is checked again before the second
// try.
TEST_F(Device, reset_fails_while_default_pool_buffer_lives) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    Own(managed);
    // This state and the small viewport differ from the defaults, so the checks after the `Reset`
    // can tell whether both were restored.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DVIEWPORT9 small{1, 1, 4, 4, 0, 1};
    dev->SetViewport(&small);
    D3DPRESENT_PARAMETERS pp = Params();
    // A new width shows that the viewport takes its size from the new parameters: 48, not the 32
    // of the fixture or the 4 set above.
    pp.BackBufferWidth = 48;
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);  // until a Reset succeeds
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    vb->Release();
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    DWORD cull = 0;
    dev->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));  // states are back at their defaults
    D3DVIEWPORT9 vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 48u);
    EXPECT_EQ(vp.X, 0u);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);  // MANAGED survives
    managed->UnlockRect(0);
}

TEST_F(Device, reset_fails_while_a_state_block_or_back_buffer_reference_lives) {
    D3DPRESENT_PARAMETERS pp = Params();
    IDirect3DStateBlock9* sb = nullptr;
    // Nothing is recorded, yet the empty block is still an object that blocks a `Reset` until it
    // is released.
    dev->BeginStateBlock();
    dev->EndStateBlock(&sb);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    sb->Release();
    IDirect3DSurface9* back = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    back->Release();
    EXPECT_EQ(dev->Reset(&pp), D3D_OK);
}

TEST_F(Device, a_lost_device_reports_loss_until_focus_returns_then_needs_reset) {
    // Focus is taken away before the loss is forced. While it is away the device reports itself
    // lost and refuses a `Reset`; its return only moves the device on to the state that needs one.
    btd3d::test::SetFocusOverride(dev, false);
    btd3d::test::ForceDeviceLoss(dev);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    DrawColored(Quad(0xFFFFFFFF));  // drawing succeeds and does nothing
    D3DPRESENT_PARAMETERS pp = Params();
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);
    btd3d::test::SetFocusOverride(dev, true);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    for (IUnknown* o : owned) o->Release();  // the draw's DEFAULT-pool buffer
    // The objects were just released by hand, so the list has to be emptied or `TearDown` would
    // release them again.
    owned.clear();
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// `Adjust` is called before the device is created, so the device is full-screen from the start.
class FullScreen : public DeviceTest {
protected:
    void Adjust(D3DPRESENT_PARAMETERS& pp) override { pp.Windowed = FALSE; }
};

// Only a change from focused to unfocused loses the device. The first override reports no focus
// before there ever was any, and the device stays usable.
TEST_F(FullScreen, losing_focus_loses_a_full_screen_device) {
    btd3d::test::SetFocusOverride(dev, false);  // not focused yet: starting up, not lost
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    btd3d::test::SetFocusOverride(dev, true);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    btd3d::test::SetFocusOverride(dev, false);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // Regaining focus does not bring the device back by itself; it still waits for a `Reset`.
    btd3d::test::SetFocusOverride(dev, true);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
}

TEST_F(Device, scenes_pair_and_never_nest) {
    EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // The refused call leaves the open scene as it was, so a single `EndScene` then closes it.
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(dev->BeginScene(), D3D_OK);  // a second pair in the same frame
    EXPECT_EQ(dev->EndScene(), D3D_OK);
}

// Reads each state twice, before and after `Apply`. The first reads must still show the defaults,
// which proves that the calls between begin and end were recorded only.
TEST_F(Device, a_state_block_records_instead_of_applying_and_applies_only_that) {
    ASSERT_EQ(dev->BeginStateBlock(), D3D_OK);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    IDirect3DStateBlock9* sb = nullptr;
    ASSERT_EQ(dev->EndStateBlock(&sb), D3D_OK);
    Own(sb);
    DWORD v = 0;
    dev->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, DWORD(D3DZB_TRUE));  // recorded, not applied
    dev->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, DWORD(D3DTOP_MODULATE));

    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);  // not in the block: must survive Apply
    ASSERT_EQ(sb->Apply(), D3D_OK);
    dev->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, DWORD(D3DZB_FALSE));
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, DWORD(TRUE));
    dev->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, DWORD(D3DTOP_SELECTARG2));
    dev->GetSamplerState(1, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_LINEAR));
    dev->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, DWORD(D3DCULL_NONE));
    // Never touched in this test, so it must still have its default: applying a block writes
    // nothing beyond what was recorded.
    dev->GetRenderState(D3DRS_FOGENABLE, &v);
    EXPECT_EQ(v, DWORD(FALSE));
    // There is no open recording left to end. The block made above is already in `owned`, so
    // passing `sb` again cannot lose it.
    EXPECT_EQ(dev->EndStateBlock(&sb), D3DERR_INVALIDCALL);
}

TEST_F(Device, recording_a_state_block_holds_no_device_reference) {
    // Compared with the counts below to show when a block starts to hold the device: not while
    // recording, only once `EndStateBlock` has handed it out.
    ULONG base = Count(dev);
    ASSERT_EQ(dev->BeginStateBlock(), D3D_OK);
    EXPECT_EQ(Count(dev), base);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    IDirect3DStateBlock9* sb = nullptr;
    ASSERT_EQ(dev->EndStateBlock(&sb), D3D_OK);
    EXPECT_EQ(Count(dev), base + 1);  // the block handed out holds the device
    EXPECT_EQ(sb->Release(), 0u);
    EXPECT_EQ(Count(dev), base);
    ASSERT_EQ(dev->BeginStateBlock(), D3D_OK);  // never ended: the device's release deletes it
}

// The alpha reference runs the same course as the texture: recorded as 5, set to 9, captured, set
// to 0, applied. It must come back as 9, since `Capture` keeps the list of recorded states but
// takes their current values.
TEST_F(Device, capture_rereads_the_recorded_texture_bindings) {
    IDirect3DTexture9* a = nullptr;
    IDirect3DTexture9* b = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a, nullptr), D3D_OK);
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b, nullptr), D3D_OK);
    Own(a);
    Own(b);
    ASSERT_EQ(dev->BeginStateBlock(), D3D_OK);
    dev->SetTexture(0, a);
    dev->SetRenderState(D3DRS_ALPHAREF, 5);
    IDirect3DStateBlock9* sb = nullptr;
    ASSERT_EQ(dev->EndStateBlock(&sb), D3D_OK);
    dev->SetTexture(0, b);
    dev->SetRenderState(D3DRS_ALPHAREF, 9);
    ASSERT_EQ(sb->Capture(), D3D_OK);
    // Clears both states, so the values read after `Apply` can only have come from the block.
    dev->SetTexture(0, nullptr);
    dev->SetRenderState(D3DRS_ALPHAREF, 0);
    ASSERT_EQ(sb->Apply(), D3D_OK);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(dev->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, b);  // what was bound at Capture, not at recording
    if (bound) bound->Release();
    DWORD ref = 0;
    dev->GetRenderState(D3DRS_ALPHAREF, &ref);
    EXPECT_EQ(ref, 9u);
    EXPECT_EQ(sb->Release(), 0u);
    dev->SetTexture(0, nullptr);
}

TEST_F(Device, unbinding_a_stream_keeps_its_offset_and_stride) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    Own(vb);
    ASSERT_EQ(dev->SetStreamSource(0, vb, 16, 12), D3D_OK);
    ASSERT_EQ(dev->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    // Starts as a non-null value, so the null checked below must have been written by
    // `GetStreamSource`.
    IDirect3DVertexBuffer9* got = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    UINT offset = 0, stride = 0;
    ASSERT_EQ(dev->GetStreamSource(0, &got, &offset, &stride), D3D_OK);
    EXPECT_EQ(got, nullptr);
    // The values from the first call remain, although the unbinding call passed 0 for both.
    EXPECT_EQ(offset, 16u);
    EXPECT_EQ(stride, 12u);
}

TEST_F(Device, default_point_size_max_is_the_caps_max_point_size) {
    D3DCAPS9 caps;
    ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
    DWORD bits = 0;
    ASSERT_EQ(dev->GetRenderState(D3DRS_POINTSIZE_MAX, &bits), D3D_OK);
    float max;
    // The render state carries the bits of a float in a DWORD, so they are copied and not
    // converted.
    std::memcpy(&max, &bits, 4);
    EXPECT_EQ(max, caps.MaxPointSize);
}

TEST_F(Device, buffer_locks_return_current_bytes_even_write_only) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(16, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    Own(vb);
    uint8_t* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&p), 0), D3D_OK);
    for (int i = 0; i < 16; ++i) p[i] = uint8_t(i);
    vb->Unlock();
    // Locks bytes 4 to 7, so `p[0]` is byte 4 of the buffer and `p[1]` is byte 5. The write of
    // 0xAA is therefore looked for at `p[5]` in the next full lock.
    ASSERT_EQ(vb->Lock(4, 4, reinterpret_cast<void**>(&p), 0), D3D_OK);
    EXPECT_EQ(p[0], 4);  // the lock points at its offset, with the bytes as written
    p[1] = 0xAA;
    vb->Unlock();
    // Even a discarding lock is expected to show the earlier contents here.
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&p), D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(p[5], 0xAA);
    EXPECT_EQ(p[15], 15);  // bytes outside a partial lock are kept
    vb->Unlock();
    // 12 + 8 is 20, past the buffer's 16 bytes.
    EXPECT_EQ(vb->Lock(12, 8, reinterpret_cast<void**>(&p), 0), D3DERR_INVALIDCALL);
}

TEST_F(Device, indexed_draws_use_the_base_vertex_and_start_index) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Vertices 0..3 are a left quad (red), 4..7 a right quad (green); indices hold both.
    std::vector<ColorVertex> v = {{-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000},
                                  {0, -1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00},
                                  {0, -1, 0.5f, 0xFF00FF00}, {1, -1, 0.5f, 0xFF00FF00}};
    IDirect3DVertexBuffer9* vb = Buffer(v.data(), UINT(v.size() * sizeof(ColorVertex)));
    // The three leading 9s are skipped by a start index of 3. With the base vertex of 4, the
    // remaining 0..3 pick vertices 4..7, the green quad; without the base they would pick the red
    // one.
    const WORD idx[] = {9, 9, 9, 0, 1, 2, 2, 1, 3};
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(dev->CreateIndexBuffer(sizeof idx, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
    Own(ib);
    void* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    dev->SetVertexDeclaration(colorDecl);
    dev->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    dev->SetIndices(ib);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 3, 2), D3D_OK);  // the green quad
    auto img = Read();
    // The left half must stay black: red here would mean that the base vertex was ignored.
    EXPECT_EQ(At(img, 4, 4), 0xFF000000u);
    EXPECT_EQ(At(img, 20, 4), 0xFF00FF00u);
    // Two triangles from index 6 need indices 6 to 11, but the buffer ends at 8.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 6, 2), D3DERR_INVALIDCALL);  // past the end
}

// Does without the fixture, whose device would already exist before the variable is set. The
// variable is needed only while the objects are created: it is removed before the calls that the
// test looks for in the file.
TEST(DeviceTrace, every_call_is_written_with_arguments_and_result) {
    const auto dir = bttest::ScratchDir("d3d9_trace_");
    const std::string path = (dir / "d3d9_trace.txt").string();
    setenv("BRINETIDE_TRACE", path.c_str(), 1);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = DeviceTest::Params();
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    unsetenv("BRINETIDE_TRACE");
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->EndScene();
    // Both objects are released before the file is read, so the trace is complete by then.
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The trace shows numbers, not names: 7 is `D3DRS_ZENABLE`, 0 is `D3DZB_FALSE`, and the result
    // is `D3D_OK`. For the unpaired `EndScene` below, 8876086C is `D3DERR_INVALIDCALL`.
    EXPECT_NE(text.str().find("SetRenderState(7, 0) = 00000000"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("EndScene() = 8876086C"), std::string::npos) << text.str();
    in.close();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace d3d9test

namespace d3d9test {
namespace {

// Two devices from one `IDirect3D9` are used in turn, so each call has to work on its own device's
// state whichever was used last.
TEST_F(Device, devices_and_adapter_queries_interleave_without_disturbing_each_other) {
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);  // may make a short-lived context
    D3DPRESENT_PARAMETERS pp = Params();
    IDirect3DDevice9* other = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &other), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0);
    other->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1.0f, 0);
    // The other device was cleared last, so reading its 0xFF445566 here would mean that the two
    // share a target.
    EXPECT_EQ(At(Read(), 1, 1), 0xFF112233u);
    EXPECT_EQ(other->Release(), 0u);
    // Clears and reads once more, to show that destroying the second device leaves the first one
    // working.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF778899, 1.0f, 0);
    EXPECT_EQ(At(Read(), 1, 1), 0xFF778899u);
}

}  // namespace
}  // namespace d3d9test
