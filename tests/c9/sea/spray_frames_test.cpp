// Frames of the sprays drawn by the real device and read back: camera-facing squares of the
// right size from every side, white additive puffs of the animation volume, the crest spray
// off a breaking lip and the surfer's spray riding the face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "C8SprayGenerator.h"
#include "C8SurferSprays.h"
#include "Z9WaveForm.h"
#include "sea_frames.h"
#include "spray_device_fixture.h"
#include "spray_fixture.h"

namespace {

class SprayFrameTest : public SprayDeviceTest {
   protected:
    static constexpr int kFrame = 128;
    void SetUp() override {
        SprayDeviceTest::SetUp();
        app->device = recorder.real;
        app->backBufferDesc.Width = kFrame;
        app->backBufferDesc.Height = kFrame;
        camera->RestoreDeviceObjects();
        Bring();
    }
    void TearDown() override {
        if (white) white->Release();
        SprayDeviceTest::TearDown();
    }
    void Look(const D3DXVECTOR3& from) {
        camera->position = from;
        camera->Update(0, 0);
    }
    std::vector<uint32_t> Frame(const char* name, const std::function<void()>& draw) {
        const std::vector<uint32_t> px = seatest::DrawFrame(recorder.real, kFrame, draw);
        seatest::KeepFrame(root, name, px, kFrame, kFrame);
        return px;
    }
    // A small volume of opaque white, to see the squares' shape alone.
    IDirect3DVolumeTexture9** WhiteVolume() {
        EXPECT_EQ(recorder.real->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white,
                                                     nullptr),
                  D3D_OK);
        D3DLOCKED_BOX box;
        EXPECT_EQ(white->LockBox(0, &box, nullptr, 0), D3D_OK);
        for (int z = 0; z < 4; ++z)
            for (int y = 0; y < 4; ++y)
                std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(box.pBits) +
                                                        z * box.SlicePitch + y * box.RowPitch),
                            4, 0xFFFFFFFFu);
        white->UnlockBox(0);
        return &white;
    }
    static int Lum(uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); }

    IDirect3DVolumeTexture9* white = nullptr;
};

TEST_F(SprayFrameTest, a_square_faces_the_camera_from_every_side_with_its_side_in_world_units) {
    sprays->volumeTexture = WhiteVolume();
    SprayParticle p;
    p.position = D3DXVECTOR3(0, 0, 0);
    // Side 2 at a distance of 10 under a 60 degree view: 2 / 10 / tan(30 degrees) half frames.
    const float expected = 2.0f / 10.0f / std::tan(0.5235988f) * kFrame / 2;
    const D3DXVECTOR3 eyes[] = {
        {0, 0, -10}, {10, 0, 0}, {0, 6, 8}, {-6, -8, 0}, {5.7735f, 5.7735f, -5.7735f}};
    int view = 0;
    for (const D3DXVECTOR3& eye : eyes) {
        Look(eye);
        sprays->drawnCount = 0;
        ASSERT_TRUE(sprays->WriteSquare(p, D3DXVECTOR3(0, 0.5f, 2)));
        const std::string name = "square_view_" + std::to_string(view++) + ".png";
        const std::vector<uint32_t> px = Frame(name.c_str(), [&] { sprays->Render(); });
        int left = kFrame, right = -1, top = kFrame, bottom = -1, lit = 0;
        for (int y = 0; y < kFrame; ++y)
            for (int x = 0; x < kFrame; ++x) {
                const uint32_t c = px[y * kFrame + x];
                if (Lum(c) == 0) continue;
                ++lit;
                // Half of opaque white, the same in every channel.
                EXPECT_NEAR(int(c & 0xFF), 128, 2);
                EXPECT_EQ((c >> 16) & 0xFF, c & 0xFF);
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        ASSERT_GT(lit, 0) << name;
        EXPECT_NEAR(right - left + 1, expected, 1.5f) << name;
        EXPECT_NEAR(bottom - top + 1, expected, 1.5f) << name;
        EXPECT_NEAR((left + right) * 0.5f, kFrame / 2 - 0.5f, 1.0f) << name;
        EXPECT_NEAR((top + bottom) * 0.5f, kFrame / 2 - 0.5f, 1.0f) << name;
        // Filled: a square, not a triangle or a rotated shape.
        EXPECT_NEAR(lit, (right - left + 1) * (bottom - top + 1), 2 * expected) << name;
    }
}

TEST_F(SprayFrameTest, squares_add_onto_the_picture) {
    sprays->volumeTexture = WhiteVolume();
    Look(D3DXVECTOR3(0, 0, -10));
    SprayParticle p;
    sprays->drawnCount = 0;
    ASSERT_TRUE(sprays->WriteSquare(p, D3DXVECTOR3(0, 0.25f, 2)));
    const std::vector<uint32_t> once = Frame("square_once.png", [&] { sprays->Render(); });
    const std::vector<uint32_t> twice = Frame("square_twice.png", [&] {
        sprays->Render();
        sprays->Render();
    });
    const uint32_t centre = kFrame / 2 * kFrame + kFrame / 2;
    EXPECT_NEAR(int(once[centre] & 0xFF), 64, 2);
    EXPECT_NEAR(int(twice[centre] & 0xFF), 128, 3);
}

TEST_F(SprayFrameTest, wave_spray_puffs_are_white_and_only_add_light_to_the_sea) {
    Look(D3DXVECTOR3(0, 3, 20));
    // A cloud of particles of several ages in front of the camera, over the sea.
    srand(3);
    auto r = [] { return float(rand()) / 32767.0f; };
    for (int i = 0; i < 400; ++i) {
        const float x = 8 * r() - 4, y = 3 * r(), z = 8 * r() - 4;
        sprays->particles[i]->Spawn(D3DXVECTOR3(x, y, z), D3DXVECTOR3(0, 0.5f, 0), -2 * r(), 5);
        sprays->particles[i]->phase = 40 * r();
    }
    sprays->BuildWaveSprayVertices(0);
    ASSERT_GT(sprays->drawnCount, 300);
    sea->C4VertexObject::Update(0, 0);
    const std::vector<uint32_t> sea0 = Frame("puffs_sea_alone.png", [&] { sea->Render(); });
    const std::vector<uint32_t> puffs = Frame("puffs_over_the_sea.png", [&] {
        sea->Render();
        sprays->Render();
    });
    int brighter = 0;
    for (size_t i = 0; i < puffs.size(); ++i) {
        for (int shift : {0, 8, 16}) ASSERT_GE((puffs[i] >> shift) & 0xFF, (sea0[i] >> shift) & 0xFF) << i;
        brighter += Lum(puffs[i]) > Lum(sea0[i]) + 15;
        // What the puffs add is grey: the same in every channel (within rounding).
        const int add[3] = {int((puffs[i] >> 16) & 0xFF) - int((sea0[i] >> 16) & 0xFF),
                            int((puffs[i] >> 8) & 0xFF) - int((sea0[i] >> 8) & 0xFF),
                            int(puffs[i] & 0xFF) - int(sea0[i] & 0xFF)};
        const bool clipped =
            ((puffs[i] >> 16) & 0xFF) == 255 || ((puffs[i] >> 8) & 0xFF) == 255 || (puffs[i] & 0xFF) == 255;
        if (!clipped) {
            ASSERT_NEAR(add[0], add[2], 2) << i;
            ASSERT_NEAR(add[1], add[2], 2) << i;
        }
    }
    EXPECT_GT(brighter, kFrame * kFrame / 40);
}

TEST_F(SprayFrameTest, a_breaking_lip_throws_crest_spray_above_the_wave) {
    seatest::SetSetting("WaveSpray", 1);
    // Born at time 0 twenty-six units out: at 26 s its centre stands at the origin at age 6,
    // broken along a dozen units of its crest.
    sea->waves[0]->StartWave(D3DXVECTOR3(0, 0, -26), D3DXVECTOR3(0, 0, 1));
    // From the beach, off along the crest, looking out at the wave's centre.
    Look(D3DXVECTOR3(7, 1.5f, 7));
    Run(0, 26, 4 * kStep);
    ASSERT_GT(Living(*sprays), 100);
    const std::vector<uint32_t> bare = Frame("breaking_lip_without_spray.png", [&] { sea->Render(); });
    const std::vector<uint32_t> spray = Frame("breaking_lip_with_spray.png", [&] {
        sea->Render();
        sprays->Render();
    });
    int added = 0, aboveHorizon = 0;
    long rows = 0;
    for (int y = 0; y < kFrame; ++y)
        for (int x = 0; x < kFrame; ++x) {
            const int i = y * kFrame + x;
            if (Lum(spray[i]) <= Lum(bare[i]) + 12) continue;
            ++added;
            rows += y;
            aboveHorizon += Lum(bare[i]) == 0;
        }
    EXPECT_GT(added, kFrame * kFrame / 20) << "the spray shows";
    // The spray flies up off the lip: some of it stands against the sky, and its weight lies in
    // the upper half of the frame where the lip stands.
    EXPECT_GT(aboveHorizon, kFrame * kFrame / 200);
    EXPECT_LT(rows / std::max(added, 1), kFrame / 2);
}

TEST_F(SprayFrameTest, the_board_spray_lands_on_the_ridden_wave_and_rides_its_face) {
    C8SurferSprays* board = new C8SurferSprays;
    board->sea = sea;
    board->volumeTexture = &panel->volume;
    app->world->AddChild(board);
    ASSERT_EQ(board->InitDeviceObjects(), 0);
    ASSERT_EQ(board->RestoreDeviceObjects(), 0);
    Z9WaveForm* wave = sea->waves[0];
    wave->StartWave(D3DXVECTOR3(0, 0, -26), D3DXVECTOR3(0, 0, 1));
    board->currentWave = wave;
    // A rail generator that runs along the face with the surfer, throwing spray up and back.
    C8SprayGenerator* rail = new C8SprayGenerator;
    rail->pool = board;
    rail->interpolate = 1;
    rail->launchDirection = D3DXVECTOR3(0.5f, 1.5f, -1);
    rail->launchSpeed = 1.5f;
    rail->particleLife = 3;
    app->world->AddChild(rail);
    // The camera first: every object takes its matrices for it in its own step.
    Look(D3DXVECTOR3(7, 1.5f, 7));
    Run(0, 23, 4 * kStep);
    float now = 23;
    for (int f = 0; f < 48; ++f, now += 4 * kStep) {
        rail->emissionRate = 300;
        rail->position = wave->GetWavePoint(-3 + 0.1f * f, -0.6f, now) + D3DXVECTOR3(0, 0.3f, 0);
        Run(now, now + 4 * kStep, 4 * kStep);
    }
    int riding = 0;
    for (const SprayParticle* p : board->particles) riding += p->alive == SurferSprayParticle::kRiding;
    EXPECT_GT(riding, 100) << "spray that met the water rides the face";
    const std::vector<uint32_t> bare = Frame("board_spray_without.png", [&] { sea->Render(); });
    const std::vector<uint32_t> spray = Frame("board_spray_on_the_face.png", [&] {
        sea->Render();
        board->Render();
    });
    int added = 0;
    for (size_t i = 0; i < spray.size(); ++i) added += Lum(spray[i]) > Lum(bare[i]) + 6;
    EXPECT_GT(added, kFrame * kFrame / 400);
}

}  // namespace
