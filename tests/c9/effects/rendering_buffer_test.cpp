// The render-target base: targets and quad sized from the back buffer, the target switch and its
// restore, and the targets across a reset, a windowed resize and a device loss.
#include <gtest/gtest.h>

#include <cmath>

#include "Z9RenderingBuffer.h"
#include "d3d9/d3d9_test_hooks.h"
#include "post_fixture.h"

namespace {

// The base is never made alone; a derived class with its own steps and nothing else.
class TestBuffer : public Z9RenderingBuffer {
   public:
    TestBuffer(uint32_t targets, int32_t depth) {
        targetCount = targets;
        useDepth = depth;
    }
};

class RenderingBufferTest : public PostTest {
   protected:
    // The quad's four vertices as the buffer holds them.
    std::vector<Z9RenderingBuffer::QuadVertex> Quad(Z9RenderingBuffer* b) {
        std::vector<Z9RenderingBuffer::QuadVertex> q(4);
        void* p = nullptr;
        if (b->quadVertexBuffer && b->quadVertexBuffer->Lock(0, 0, &p, D3DLOCK_READONLY) == D3D_OK) {
            std::memcpy(q.data(), p, sizeof(Z9RenderingBuffer::QuadVertex) * 4);
            b->quadVertexBuffer->Unlock();
        }
        return q;
    }
    static void ExpectSize(IDirect3DTexture9* t, UINT w, UINT h) {
        ASSERT_NE(t, nullptr);
        D3DSURFACE_DESC d;
        ASSERT_EQ(t->GetLevelDesc(0, &d), D3D_OK);
        EXPECT_EQ(d.Width, w);
        EXPECT_EQ(d.Height, h);
        EXPECT_EQ(d.Usage & D3DUSAGE_RENDERTARGET, DWORD(D3DUSAGE_RENDERTARGET));
        EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
    }
};

TEST_F(RenderingBufferTest, targets_and_quad_follow_the_back_buffer_with_only_the_right_and_top_edges_moved) {
    ASSERT_EQ(ResetDevice(800, 600), D3D_OK);
    TestBuffer* b = new TestBuffer(3, 1);
    app->world->AddChild(b);
    Bring();
    EXPECT_EQ(b->targetWidth, 800u);
    EXPECT_EQ(b->targetHeight, 600u);
    for (int i = 0; i < 3; ++i) {
        ExpectSize(b->targetTextures[i], 800, 600);
        EXPECT_NE(b->targetSurfaces[i], nullptr);
    }
    EXPECT_EQ(b->targetTextures[3], nullptr);
    EXPECT_EQ(b->targetSurfaces[3], nullptr);
    ASSERT_NE(b->depthSurface, nullptr);
    D3DSURFACE_DESC d;
    b->depthSurface->GetDesc(&d);
    EXPECT_EQ(d.Width, 800u);
    EXPECT_EQ(d.Format, D3DFMT_D24X8);
    const auto q = Quad(b);
    const float x[4] = {-1, -1, 0.99875f, 0.99875f}, y[4] = {1.0016667f, -1, 1.0016667f, -1};
    const float u[4] = {0, 0, 1, 1}, v[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q[i].x, x[i], 1e-6) << i;
        EXPECT_NEAR(q[i].y, y[i], 1e-6) << i;
        EXPECT_EQ(q[i].z, 0.0f);
        EXPECT_EQ(q[i].u, u[i]);
        EXPECT_EQ(q[i].v, v[i]);
    }
    // A reset without a change of size rebuilds the same quad and targets.
    app->world->InvalidateDeviceObjects();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b->targetTextures[i], nullptr);
    EXPECT_EQ(b->depthSurface, nullptr);
    EXPECT_EQ(b->savedColorSurface, nullptr);
    EXPECT_EQ(b->quadVertexBuffer, nullptr);
    ASSERT_EQ(ResetDevice(800, 600), D3D_OK) << "no target or reference of the buffer outlives Invalidate";
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    const auto again = Quad(b);
    EXPECT_EQ(std::memcmp(q.data(), again.data(), sizeof(Z9RenderingBuffer::QuadVertex) * 4), 0);
    ExpectSize(b->targetTextures[2], 800, 600);
}

// useDepth decides what SetTargets binds as depth; RestoreTargets always puts everything back.
TEST_F(RenderingBufferTest, set_targets_binds_the_own_target_and_restore_puts_back_target_depth_and_viewport) {
    for (int32_t depth : {1, 0}) {
        SCOPED_TRACE(depth);
        TestBuffer* b = new TestBuffer(1, depth);
        app->world->AddChild(b);
        Bring();
        EXPECT_EQ(b->savedColorSurface, BackBuffer());
        EXPECT_EQ(b->depthSurface != nullptr, depth == 1);
        ExpectTargetsPutBack(
            [&] {
                EXPECT_EQ(b->SetTargets(), D3D_OK);
                EXPECT_EQ(BoundTarget(), b->targetSurfaces[0]);
                EXPECT_EQ(BoundDepth(), depth ? b->depthSurface : nullptr);
                D3DVIEWPORT9 vp;
                dev->GetViewport(&vp);
                EXPECT_EQ(vp.Width, kWidth) << "the whole own target";
                EXPECT_EQ(vp.X, 0u);
                EXPECT_EQ(b->RestoreTargets(), D3D_OK);
            },
            "SetTargets then RestoreTargets");
        app->world->InvalidateDeviceObjects();
        app->world->DeleteDeviceObjects();
    }
}

TEST_F(RenderingBufferTest, a_windowed_resize_gives_targets_and_quad_of_the_new_back_buffer) {
    TestBuffer* b = new TestBuffer(1, 1);
    app->world->AddChild(b);
    Bring();
    ExpectSize(b->targetTextures[0], kWidth, kHeight);
    Resize(200, 100);
    EXPECT_EQ(b->targetWidth, 200u);
    EXPECT_EQ(b->targetHeight, 100u);
    ExpectSize(b->targetTextures[0], 200, 100);
    D3DSURFACE_DESC d;
    b->depthSurface->GetDesc(&d);
    EXPECT_EQ(d.Width, 200u);
    EXPECT_EQ(d.Height, 100u);
    EXPECT_NEAR(Quad(b)[2].x, 1.0f - 1.0f / 200, 1e-6);
    EXPECT_NEAR(Quad(b)[0].y, 1.0f + 1.0f / 100, 1e-6);
    EXPECT_EQ(b->savedColorSurface, BackBuffer()) << "the new back buffer is the one put back";
}

// A lost device keeps the targets until the shell invalidates; the reset is refused while they
// live and succeeds once they are released; the buffer then switches as before.
TEST_F(RenderingBufferTest, a_lost_device_is_reset_only_after_the_targets_are_released) {
    TestBuffer* b = new TestBuffer(3, 1);
    app->world->AddChild(b);
    Bring();
    btd3d::test::ForceDeviceLoss(dev);
    EXPECT_NE(dev->TestCooperativeLevel(), D3D_OK);
    // While lost, the switch still answers and puts the targets back.
    ExpectTargetsPutBack(
        [&] {
            EXPECT_EQ(b->SetTargets(), D3D_OK);
            EXPECT_EQ(b->RestoreTargets(), D3D_OK);
        },
        "while lost");
    EXPECT_EQ(ResetDevice(kWidth, kHeight), D3DERR_INVALIDCALL) << "the targets still live";
    app->world->InvalidateDeviceObjects();
    ASSERT_EQ(ResetDevice(kWidth, kHeight), D3D_OK);
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    ExpectTargetsPutBack(
        [&] {
            EXPECT_EQ(b->SetTargets(), D3D_OK);
            EXPECT_EQ(BoundTarget(), b->targetSurfaces[0]);
            EXPECT_EQ(b->RestoreTargets(), D3D_OK);
        },
        "after the reset");
}

}  // namespace
