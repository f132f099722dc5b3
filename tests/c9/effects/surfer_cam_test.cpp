// The surfer's captures: the capture point over the water, the gate, the water patch's depth in
// the face targets, the surfer in the cube clipped at the water line, the targets put back
// after every pass, and the device steps with these targets alive, a resize among them.
#include <gtest/gtest.h>

#include <cmath>

#include "C3World.h"
#include "capture_fixture.h"

namespace {

class SurferCamTest : public CaptureTest {
   protected:
    // The surfer on flat water, the sea, the captures' codec, both captures and the shadow map.
    void Scene() {
        CurrentCodecTexture = Make<Z9CodecTexture>(7);
        sea = Make<Z9WaveFace>();
        CurrentSea = sea;
        refraction = Make<C8SurferCam>();
        refraction->isRefraction = 1;
        refraction->sea = sea;
        surfer = new C7Surfer(0);
        app->world->AddChild(surfer);
        surfer->sea = sea;
        reflection = Make<C8SurferCam>();
        reflection->sea = sea;
        shadow = Make<C7ShadowMap>();
        shadow->SetShadowedObject(surfer);
        surfer->shadowMap = shadow;
        for (C8SurferCam* c : {refraction, reflection}) c->capturedObject = surfer;
        Bring();
    }
    template <typename T, typename... A>
    T* Make(A... args) {
        T* object = new T(args...);
        app->world->AddChild(object);
        return object;
    }
    // One frame's updates of the surfer, the captures and the shadow map, at scene time t.
    void Frame(float t) {
        surfer->Update(t, t - 0.02f);
        refraction->Update(t, t - 0.02f);
        reflection->Update(t, t - 0.02f);
        shadow->Update(t, t - 0.02f);
        ASSERT_EQ(shadow->PreRender(), 0);
    }
    Z9WaveFace* sea = nullptr;
    C7Surfer* surfer = nullptr;
    C8SurferCam *refraction = nullptr, *reflection = nullptr;
    C7ShadowMap* shadow = nullptr;
};

// The eye mirrored at the water plane y = h for the reflection (2h - eye y), the eye itself for
// the refraction; through Update the water height comes from the sea under the surfer.
TEST_F(SurferCamTest, the_capture_point_is_the_eye_or_its_mirror_at_the_water_plane) {
    struct Case {
        int32_t isRefraction;
        float eyeY, h, expectedY;
    } cases[] = {
        {0, 2.0f, 0.0f, -2.0f}, {0, 2.0f, 0.3f, -1.4f}, {0, 0.5f, -0.2f, -0.9f},
        {1, 2.0f, 0.0f, 2.0f},  {1, 2.0f, 0.3f, 2.0f},
    };
    // Closed gates: the point is set, nothing is drawn.
    seatest::SetSetting("Reflect", 0);
    seatest::SetSetting("Refract", 0);
    Z9WaveFace water;
    C7Surfer figure(0);
    figure.position = D3DXVECTOR3(0.5f, 0.1f, -1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "refraction " << c.isRefraction << " eye " << c.eyeY << " h " << c.h);
        C8SurferCam cam;
        cam.isRefraction = c.isRefraction;
        const D3DXVECTOR3 eye(1, c.eyeY, 3);
        const D3DXVECTOR3 point = cam.CapturePoint(eye, c.h);
        EXPECT_EQ(point.x, 1.0f);
        EXPECT_NEAR(point.y, c.expectedY, 1e-6f);
        EXPECT_EQ(point.z, 3.0f);
        water.position.y = c.h;
        cam.sea = &water;
        cam.capturedObject = &figure;
        aimed.Look(eye, D3DXVECTOR3(0, 0, 0));
        cam.Update(1, 0);
        EXPECT_NEAR(cam.position.y, c.expectedY, 1e-6f);
        EXPECT_EQ(cam.patchFaceCount, 0) << "no patch behind a closed gate";
    }
}

TEST_F(SurferCamTest, the_gate_follows_the_settings_and_keeps_the_refraction_off_a_riding_surfer) {
    C7Surfer figure(0);
    C8SurferCam reflect, refract;
    refract.isRefraction = 1;
    for (C8SurferCam* c : {&reflect, &refract}) c->capturedObject = &figure;
    struct Case {
        uint32_t reflectOn, refractOn;
        bool reflectGate, refractGate;
    } cases[] = {{1, 1, true, true}, {0, 1, false, true}, {1, 0, true, false}, {0, 0, false, false}};
    for (const Case& c : cases) {
        seatest::SetSetting("Reflect", c.reflectOn);
        seatest::SetSetting("Refract", c.refractOn);
        EXPECT_EQ(reflect.CaptureGate(), c.reflectGate) << c.reflectOn << c.refractOn;
        EXPECT_EQ(refract.CaptureGate(), c.refractGate) << c.reflectOn << c.refractOn;
    }
}

// From a capture point 2 above (refraction) or below (reflection) the flat water, the face that
// looks at the water holds its depth 2/20 at the centre and a side face sees the water in one
// half only; a face that cannot show the surfer is skipped but cleared. Targets and viewport are
// put back. Whole faces: the cut passes fill the depth only where he can be drawn (checked
// against these below).
TEST_F(SurferCamTest, each_face_target_holds_the_water_patch_depth_seen_from_the_capture_point) {
    Scene();
    for (C8SurferCam* c : {refraction, reflection}) c->boundedPasses = false;
    aimed.Look(D3DXVECTOR3(0.3f, 2.0f, -3.0f), D3DXVECTOR3(0, 0.8f, 0));
    IDirect3DDevice9* dev = recorder.real;
    const D3DVIEWPORT9 part{8, 8, 40, 30, 0, 1};
    ASSERT_EQ(dev->SetViewport(&part), D3D_OK);
    const capturetest::Bound before(dev);
    Frame(1.0f);
    const capturetest::Bound after(dev);
    EXPECT_TRUE(before == after) << "render target 0, depth surface and viewport put back";
    EXPECT_EQ(reflection->position, D3DXVECTOR3(0.3f, -2.0f, -3.0f));
    EXPECT_EQ(refraction->position, D3DXVECTOR3(0.3f, 2.0f, -3.0f));

    constexpr uint32_t kWhite = 0xFFFFFFFF;  // the depth targets' clear: the greatest depth
    const float water = 0.1f * 256.0f / 255.0f;  // the codec reads each byte b as b / 255
    struct Case {
        C8SurferCam* cam;
        const char* name;
        int facingWater, facingAway;
        bool waterInLowerHalf;
    } cases[] = {{refraction, "refraction", 3, 2, true}, {reflection, "reflection", 2, 3, false}};
    const size_t n = C8SurferCam::kFaceDepthSize, mid = n / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GT(c.cam->patchFaceCount, 0);
        EXPECT_EQ(c.cam->patchWave, nullptr) << "no wave near: the plain sea";
        const auto toward = Read<uint32_t>(c.cam->faceDepthSurfaces[c.facingWater], D3DFMT_A8R8G8B8);
        // He stands ahead along +Z; the face looking back along -Z cannot show him.
        EXPECT_TRUE(c.cam->FaceCanShow(c.facingWater));
        EXPECT_TRUE(c.cam->FaceCanShow(4));
        EXPECT_FALSE(c.cam->FaceCanShow(5));
        const auto side = Read<uint32_t>(c.cam->faceDepthSurfaces[4], D3DFMT_A8R8G8B8);
        ASSERT_EQ(toward.size(), n * n);
        EXPECT_NEAR(Decode(toward[mid * n + mid]), water, 0.01f);
        // The face looking away from the water and from him is skipped but still cleared.
        EXPECT_FALSE(c.cam->FaceCanShow(c.facingAway));
        size_t empty = 0;
        const auto cubeAway = ReadFace(c.cam->cubeTexture, c.facingAway);
        for (uint32_t t : cubeAway) empty += t == 0;
        EXPECT_EQ(empty, cubeAway.size());
        // +Z: the water below the horizon for the eye above, above it for the mirrored eye.
        const size_t lower = (n * 3 / 4) * n + mid, upper = (n / 4) * n + mid;
        EXPECT_NE(side[c.waterInLowerHalf ? lower : upper], kWhite);
        EXPECT_EQ(side[c.waterInLowerHalf ? upper : lower], kWhite);
    }
}

// The surfer stands on the water: seen from the mirrored eye below it, he shows in the cube
// (above the water line, behind the water from there); seen from the eye above for the
// refraction, all of him is in front of the water and is clipped away. Sunk to his knees, the
// refraction cube holds his legs.
TEST_F(SurferCamTest, the_cube_holds_what_lies_beyond_the_water_from_the_capture_point) {
    Scene();
    aimed.Look(D3DXVECTOR3(0.0f, 1.5f, -3.0f), D3DXVECTOR3(0, 0.8f, 0));
    Frame(1.0f);
    auto drawn = [&](C8SurferCam* cam) {
        size_t covered = 0;
        for (int face = 0; face < 6; ++face)
            for (uint32_t t : ReadFace(cam->cubeTexture, face)) covered += (t >> 24) > 16;
        return covered;
    };
    const size_t reflected = drawn(reflection), refracted = drawn(refraction);
    EXPECT_GT(reflected, 500u) << "his mirror image";
    EXPECT_LT(refracted, reflected / 20) << "nothing of him lies below the water";
    EXPECT_EQ(surfer->clipMode, 0);
    EXPECT_EQ(surfer->capturePass, 0);
    surfer->position.y = -0.4f;
    Frame(1.02f);
    EXPECT_GT(drawn(refraction), 500u) << "his legs below the water";
    EXPECT_GT(refraction->patchFaceCount, 0);
}

// The passes cut to the rectangles he can cover leave every cube face, and the overlays drawn from
// them, as the passes over whole faces do, over two frames in which he moves (so the second
// frame clears what the first drew elsewhere); the depth targets match inside the rectangles.
TEST_F(SurferCamTest, the_passes_cut_to_his_rectangles_match_the_whole_face_passes) {
    Scene();
    IDirect3DDevice9* dev = recorder.real;
    struct Case {
        const char* name;
        D3DXVECTOR3 eye, look, first, second;  // his places in the two frames
    } cases[] = {
        {"standing, moving along the water", {0.3f, 2.0f, -3.0f}, {0, 0.8f, 0}, {0, 0, 0}, {0.7f, 0, 0.5f}},
        {"sunk to his knees, seen from above", {0.0f, 1.5f, -3.0f}, {0, 0.8f, 0}, {0, -0.4f, 0}, {-0.3f, -0.4f, 0.2f}},
        {"close to the eye", {0.4f, 0.9f, -1.1f}, {0, 0.6f, 0}, {0, 0, 0}, {0.2f, 0, -0.2f}},
    };
    struct Result {
        std::vector<uint32_t> faces[2][6], depths[2][6], overlay;
        RECT depthRects[2][6];
        bool shows[2][6];
    };
    // One frame's capture and both overlays over a cleared back buffer.
    auto frame = [&](float t, const D3DXVECTOR3& at, Result& out) {
        surfer->position = at;
        Frame(t);
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(dev->GetRenderTarget(0, &back), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF305070, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        EXPECT_EQ(refraction->Render(), 0);
        EXPECT_EQ(reflection->Render(), 0);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        out.overlay = Read<uint32_t>(back, D3DFMT_X8R8G8B8);
        back->Release();
        int i = 0;
        for (C8SurferCam* c : {refraction, reflection}) {
            for (int face = 0; face < 6; ++face) {
                out.faces[i][face] = ReadFace(c->cubeTexture, face);
                out.depths[i][face] = Read<uint32_t>(c->faceDepthSurfaces[face], D3DFMT_A8R8G8B8);
                out.shows[i][face] = c->FaceCanShow(face) && c->FaceRect(face, 4, &out.depthRects[i][face]);
            }
            ++i;
        }
    };
    const size_t n = C8SurferCam::kFaceDepthSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aimed.Look(c.eye, c.look);
        Result plain[2], cut[2];
        for (bool bounded : {false, true}) {
            for (C8SurferCam* cam : {refraction, reflection}) cam->boundedPasses = bounded;
            Result* r = bounded ? cut : plain;
            frame(1.0f, c.first, r[0]);
            frame(1.02f, c.second, r[1]);
        }
        size_t covered = 0, cutAway = 0;
        for (int f = 0; f < 2; ++f) {
            ASSERT_EQ(cut[f].overlay.size(), plain[f].overlay.size());
            size_t overlayDiffer = 0;
            for (size_t k = 0; k < plain[f].overlay.size(); ++k) overlayDiffer += cut[f].overlay[k] != plain[f].overlay[k];
            EXPECT_EQ(overlayDiffer, 0u) << "the overlays of frame " << f;
            for (int i = 0; i < 2; ++i)
                for (int face = 0; face < 6; ++face) {
                    SCOPED_TRACE(testing::Message() << "frame " << f << " capture " << i << " face " << face);
                    const auto& a = plain[f].faces[i][face];
                    const auto& b = cut[f].faces[i][face];
                    ASSERT_EQ(a.size(), n * n);
                    ASSERT_EQ(b.size(), n * n);
                    size_t differ = 0;
                    for (size_t k = 0; k < a.size(); ++k) {
                        differ += a[k] != b[k];
                        covered += (a[k] >> 24) != 0;
                    }
                    EXPECT_EQ(differ, 0u);
                    if (!plain[f].shows[i][face]) continue;
                    // The depth he reads, inside the rectangle.
                    const RECT& r = plain[f].depthRects[i][face];
                    cutAway += size_t(n * n) - size_t((r.right - r.left) * (r.bottom - r.top));
                    size_t depthDiffer = 0;
                    for (LONG y = r.top; y < r.bottom; ++y)
                        for (LONG x = r.left; x < r.right; ++x)
                            depthDiffer += plain[f].depths[i][face][size_t(y) * n + size_t(x)] !=
                                           cut[f].depths[i][face][size_t(y) * n + size_t(x)];
                    EXPECT_EQ(depthDiffer, 0u);
                }
        }
        EXPECT_GT(covered, 500u) << "he shows in the faces";
        EXPECT_GT(cutAway, 0u) << "the rectangles leave part of the faces out";
    }
}

// The patch borrows the sea's (or a wave's) vertex buffer; a reset releases that buffer, and while
// the surfer rides the refraction's gate stays shut, so no update picks a new patch before it draws.
TEST_F(SurferCamTest, a_reset_forgets_the_borrowed_patch_so_a_shut_capture_draws_no_released_buffer) {
    Scene();
    aimed.Look(D3DXVECTOR3(0.3f, 2.0f, -3.0f), D3DXVECTOR3(0, 0.8f, 0));
    Frame(1.0f);
    ASSERT_NE(refraction->patchVertexBuffer, nullptr) << "the frame picked a patch of the sea";
    app->world->InvalidateDeviceObjects();
    for (C8SurferCam* c : {refraction, reflection}) {
        EXPECT_EQ(c->patchVertexBuffer, nullptr);
        EXPECT_EQ(c->patchVertexCount, 0);
        EXPECT_EQ(c->patchFaceCount, 0);
    }
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    EXPECT_EQ(refraction->Render(), 0) << "drawn without a new update, as with its gate shut";
}

TEST_F(SurferCamTest, a_device_change_and_a_resize_keep_the_objects_and_put_the_new_targets_back) {
    Scene();
    aimed.Look(D3DXVECTOR3(0.3f, 2.0f, -3.0f), D3DXVECTOR3(0, 0.8f, 0));
    Frame(1.0f);
    const int32_t count = app->world->children.count;
    // A device change: everything deleted and made again.
    app->world->InvalidateDeviceObjects();
    app->world->DeleteDeviceObjects();
    Bring();
    EXPECT_EQ(app->world->children.count, count);
    Frame(1.1f);
    // A windowed resize: a reset to another back-buffer size without a new init.
    app->world->InvalidateDeviceObjects();
    for (C8SurferCam* c : {refraction, reflection}) {
        EXPECT_EQ(c->cubeTexture, nullptr);
        EXPECT_EQ(c->savedColorSurface, nullptr);
        for (IDirect3DTexture9* t : c->faceDepthTextures) EXPECT_EQ(t, nullptr);
    }
    EXPECT_EQ(shadow->shadowTexture, nullptr);
    EXPECT_EQ(shadow->savedColorSurface, nullptr);
    Resize(96, 80);
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    EXPECT_EQ(app->world->children.count, count);
    IDirect3DDevice9* dev = recorder.real;
    const capturetest::Bound before(dev);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(before.target->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 96u);
    for (IDirect3DSurface9* saved : {shadow->savedColorSurface, reflection->savedColorSurface})
        EXPECT_EQ(saved, before.target) << "the back buffer of the new size is what is put back";
    Frame(1.2f);
    const capturetest::Bound after(dev);
    EXPECT_TRUE(before == after);
    EXPECT_EQ(after.viewport.Width, 96u);
    EXPECT_EQ(after.viewport.Height, 80u);
    EXPECT_GT(reflection->patchFaceCount, 0);
}

}  // namespace
