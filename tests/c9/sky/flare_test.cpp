// The gamma flash's ramps and their hand-over to the device, and the lens flare's visibility,
// intensity, sprites and flash trigger.
#include <gtest/gtest.h>

#include <cmath>

#include "C3Flare.h"
#include "C8MenuData.h"
#include "Z9Gamma.h"
#include "sky_fixture.h"

namespace {

// The tests follow a flash from the sun's visibility to the screen: the flare's Update notices the
// sun coming into view and triggers the gamma object, whose Update builds a ramp and marks it
// dirty, and whose Render sends it to the device. The ramp arithmetic is checked first without a
// device, then the hand-over and the return of the earlier ramp, and last the flare with its
// sprites. The order Trigger, Update, Render matters, as each step uses what the one before left
// in the object.
TEST(GammaRamp, the_normal_ramp_is_the_identity_and_the_flash_lifts_the_dark_end) {
    Z9Gamma g;
    struct RampCase {
        int32_t p;
        int i;
        int value;
    };
    // Above 255 the dark end rises by 255 for each step of p: p 331 gives (331 - 255) * 255 =
    // 19380 in entry 0, and p 512 gives 257 * 255 = 65535, the most a 16-bit entry holds. Brighter
    // entries are clamped there. The identity at p 255 uses 257 * i instead, so that entry 255
    // reaches 65535 exactly.
    const RampCase cases[] = {
        {255, 0, 0},       {255, 1, 257},     {255, 128, 32896}, {255, 255, 65535},  // identity
        {331, 0, 19380},   {331, 255, 65535}, {512, 0, 65535},   {512, 100, 65535},
        {128, 255, 32640}, {256, 0, 255},
    };
    for (const RampCase& c : cases) {
        g.BuildRamp(c.p);
        EXPECT_EQ(g.ramp.red[c.i], c.value) << "p " << c.p << " i " << c.i;
        EXPECT_EQ(g.ramp.green[c.i], c.value);
        EXPECT_EQ(g.ramp.blue[c.i], c.value);
    }
}

TEST(GammaRamp, a_flash_falls_back_over_three_seconds_and_ends_on_the_identity_once) {
    Z9Gamma g;
    g.Update(5, 4);
    EXPECT_EQ(g.dirty, 0) << "never triggered";
    g.Trigger(10, 0.3f);
    struct Step {
        float now;
        int darkest;  // ramp entry 0
        int top;      // ramp entry 255
        int dirty;
        float flash;
    };
    // The flash falls in a line from 1 to 0 over three seconds, and p is 255 + 255 * level *
    // flash, cut to a whole number. At 10 that is 255 + 76.5, so 331; at 11.5 the flash is 0.5 and
    // 255 + 38.25 gives 293.
    const Step steps[] = {
        {10.0f, 19380, 65535, 1, 1.0f},  // p 331
        {11.5f, 65535 - (512 - 293) * 255, 65535, 1, 0.5f},
        {13.0f, 0, 65535, 1, 0.0f},  // the final frame: the identity
        {14.0f, 0, 65535, 0, 0.0f},  // nothing more
    };
    for (const Step& s : steps) {
        // Cleared by hand in place of Render, so that each step shows whether this Update alone
        // marked the ramp as changed.
        g.dirty = 0;
        g.Update(s.now, s.now - 0.1f);
        EXPECT_EQ(g.ramp.red[0], s.darkest) << s.now;
        EXPECT_EQ(g.ramp.red[255], s.top) << s.now;
        EXPECT_EQ(g.dirty, s.dirty) << s.now;
        EXPECT_FLOAT_EQ(g.flash, s.flash) << s.now;
    }
    // Entry 128 tells the two apart: 128 * 257 = 32896 against 128 * 255 = 32640. Entry 0 would be
    // 0 either way.
    EXPECT_EQ(g.ramp.red[128], 128 * 257) << "the identity, not 255 * i";
}

class GammaDeviceTest : public SkyTest {};

TEST_F(GammaDeviceTest, the_ramp_reaches_the_device_only_when_changed_and_the_original_returns) {
    D3DGAMMARAMP custom;
    // A ramp that differs from the identity, with 200 * 255 = 51000 at the top instead of 65535,
    // so the checks can tell which of the two the device holds.
    for (int i = 0; i < 256; ++i) custom.red[i] = custom.green[i] = custom.blue[i] = WORD(200 * i);
    recorder.real->SetGammaRamp(0, D3DSGR_CALIBRATE, &custom);
    // The gamma object works on the real device here, the same one the test reads the ramp from.
    // The recorder is put back at the end, before the fixture is torn down.
    app->device = recorder.real;
    Z9Gamma* g = new Z9Gamma;
    app->world->AddChild(g);
    Bring();
    g->Render();
    D3DGAMMARAMP seen;
    recorder.real->GetGammaRamp(0, &seen);
    EXPECT_EQ(seen.red[255], custom.red[255]) << "nothing sent before the first flash";
    g->Trigger(0, 0.3f);
    g->Update(0, 0);
    g->Render();
    recorder.real->GetGammaRamp(0, &seen);
    EXPECT_EQ(seen.red[0], 19380);
    // Render clears the mark once the ramp is sent, so an unchanged ramp is not sent again.
    EXPECT_EQ(g->dirty, 0);
    g->Update(3, 2.9f);
    g->Render();
    recorder.real->GetGammaRamp(0, &seen);
    EXPECT_EQ(seen.red[0], 0);
    EXPECT_EQ(seen.red[255], 65535) << "the flash ends on the identity";
    // Releasing the device objects hands back the ramp that was on the device before the flash,
    // not the identity the flash ended on.
    app->world->InvalidateDeviceObjects();
    recorder.real->GetGammaRamp(0, &seen);
    EXPECT_EQ(seen.red[255], custom.red[255]) << "the ramp found before the first flash is back";
    EXPECT_EQ(seen.red[1], custom.red[1]);
    app->device = &recorder;
}

// ---- the flare ----

class FlareTest : public SkyTest {
   protected:
    // CurrentGamma must point at this test's object before the flare updates, because the flare is
    // not handed a gamma object and the tests look for its flashes in this one.
    void SetUp() override {
        SkyTest::SetUp();
        gamma = new Z9Gamma;
        CurrentGamma = gamma;
        app->world->AddChild(gamma);
        flare = new C3Flare;
        app->world->AddChild(flare);
        Look(D3DXVECTOR3(0, 2, -30));
    }
    Z9Gamma* gamma = nullptr;
    C3Flare* flare = nullptr;
};

TEST_F(FlareTest, looking_into_the_sun_puts_it_at_the_centre_at_full_intensity_and_starts_a_flash) {
    D3DXVECTOR3 view(0, -2, 30);
    SunTowards(view);
    // The view vector runs from the eye at (0, 2, -30) to the origin, so the sun falls on the
    // screen's centre. Half a second has passed since the previous time, which brings appear to
    // 0.5; the next step of one second would make 1.5 and is held at 1.
    flare->Update(5, 4.5f);
    EXPECT_FALSE(flare->flags & C3Object::culled);
    EXPECT_NEAR(flare->sunX, 0, 1e-4f);
    EXPECT_NEAR(flare->sunY, 0, 1e-4f);
    EXPECT_FLOAT_EQ(flare->intensity, 1.0f);
    EXPECT_FLOAT_EQ(flare->ElementSize(0), 2.1f);
    EXPECT_NEAR(flare->ElementSize(1), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(flare->appear, 0.5f);
    EXPECT_FLOAT_EQ(gamma->start, 5.0f) << "the sun came into view";
    EXPECT_FLOAT_EQ(gamma->level, 0.3f);
    // A start time no update here would produce: if it survives the next Update, no second flash
    // was triggered.
    gamma->start = -10;
    flare->Update(6, 5);
    EXPECT_FLOAT_EQ(flare->appear, 1.0f);
    EXPECT_FLOAT_EQ(gamma->start, -10.0f) << "no new flash while it stays in view";
}

TEST_F(FlareTest, the_sun_behind_the_eye_hides_every_sprite_and_its_return_flashes_again) {
    SunTowards(D3DXVECTOR3(0, 0.2f, 1));
    flare->Update(1, 0);
    EXPECT_EQ(flare->wasVisible, 1);
    SunTowards(D3DXVECTOR3(0, 0.2f, -1));
    flare->Update(2, 1);
    EXPECT_TRUE(flare->flags & C3Object::culled);
    // Losing the sun sets appear to 0 at once, without a fade. Clearing wasVisible is what lets
    // the next sight of the sun count as a new appearance and flash at time 3.
    EXPECT_EQ(flare->appear, 0.0f);
    EXPECT_EQ(flare->wasVisible, 0);
    for (int row = 0; row < kFlareElementCount; ++row) EXPECT_EQ(flare->ElementAlpha(row), 0u) << row;
    SunTowards(D3DXVECTOR3(0, 0.2f, 1));
    flare->Update(3, 2);
    EXPECT_FLOAT_EQ(gamma->start, 3.0f);
}

TEST_F(FlareTest, fifty_degrees_off_the_sun_only_the_sprites_at_the_sun_add_light) {
    // The sun 50 degrees to the side of the view, fully faded in.
    const float a = 50.0f * 3.14159265f / 180;
    D3DXVECTOR3 view(0, -2, 30);
    D3DXVec3Normalize(&view, &view);
    // With a unit view vector that has no x part, sin(a) sideways and cos(a) along the view make a
    // unit vector exactly 50 degrees off.
    SunTowards(D3DXVECTOR3(std::sin(a), view.y * std::cos(a), view.z * std::cos(a)));
    flare->Update(1, 0);
    // Appear is set to full so that the alphas below depend only on the table and the intensity.
    flare->appear = 1;
    EXPECT_FLOAT_EQ(flare->intensity, 0.0f);
    EXPECT_FLOAT_EQ(flare->ElementSize(0), 0.7f);
    EXPECT_FLOAT_EQ(flare->ElementSize(1), 3.3f);
    for (int row = 0; row < kFlareElementCount; ++row) {
        // Rows 0 to 3 keep their table alpha even at intensity 0, while the later rows go dark
        // with it.
        if (row <= 3)
            EXPECT_EQ(flare->ElementAlpha(row), uint32_t(FlareElementTable[row].alpha * 255)) << row;
        else
            EXPECT_EQ(flare->ElementAlpha(row), 0u) << row;
    }
}

TEST_F(FlareTest, the_sparkle_cycles_with_every_drawn_frame_and_the_setting_off_draws_nothing) {
    Bring();
    SunTowards(D3DXVECTOR3(0, -2, 30));
    flare->Update(1, 0);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 9; ++i) {
        flare->Render();
        seen.push_back(flare->cycle);
    }
    // The cycle runs from 10 to 17 and wraps: the seventh frame gives 17, the eighth 10 and the
    // ninth 11.
    EXPECT_EQ(seen, (std::vector<uint32_t>{11, 12, 13, 14, 15, 16, 17, 10, 11}));
    skytest::SetSetting("Flare", 0);
    recorder.trace.clear();
    flare->Render();
    // With the setting off Render leaves before it advances the cycle, which keeps the 11 of the
    // last drawn frame.
    EXPECT_EQ(flare->cycle, 11u);
    EXPECT_TRUE(recorder.Calls("SetTexture").empty());
    // The flash still follows the visibility test.
    SunTowards(D3DXVECTOR3(0, 0.2f, -1));
    flare->Update(2, 1);
    SunTowards(D3DXVECTOR3(0, -2, 30));
    flare->Update(3, 2);
    EXPECT_FLOAT_EQ(gamma->start, 3.0f);
}

// The sprites lie on the line from the sun's screen point through the centre: light at the sun,
// light at the mirrored point (the large ring at position -1), dark across that line.
TEST_F(FlareTest, the_sprites_light_the_sun_point_and_its_mirror_through_the_centre) {
    Bring();
    D3DXVECTOR3 view(0, -2, 30);
    D3DXVec3Normalize(&view, &view);
    // About 12 degrees up and to the right of the view axis: full intensity.
    D3DXVECTOR3 toSun = view + D3DXVECTOR3(0.15f, 0.15f, 0);
    SunTowards(toSun);
    flare->Update(1, 0);
    flare->Update(2, 1);
    ASSERT_FLOAT_EQ(flare->intensity, 1.0f);
    ASSERT_FLOAT_EQ(flare->appear, 1.0f);
    ASSERT_GT(flare->sunX, 0.1f);
    ASSERT_GT(flare->sunY, 0.1f);
    const std::vector<uint32_t> px = Frame("flare_towards_sun.png", [&] { flare->Render(); });
    // Maps -1..1 to pixels, with y turned over because rows count downwards; (0, 0) lands on the
    // middle pixel. There is no bounds check, so both coordinates must stay inside that range.
    auto at = [&](float ndcX, float ndcY) {
        const int x = int((ndcX + 1) * 0.5f * kFrame), y = int((1 - ndcY) * 0.5f * kFrame);
        return Lum(px[size_t(y) * kFrame + x]);
    };
    const int sunPoint = at(flare->sunX, flare->sunY);
    const int mirror = at(-0.7f * flare->sunX, -0.7f * flare->sunY);  // the orange ring's row
    // (y, -x) is at right angles to (x, y), so this point lies off the line of sprites and serves
    // as the dark reference.
    const int across = at(0.8f * flare->sunY, -0.8f * flare->sunX);
    EXPECT_GT(sunPoint, 150);
    EXPECT_GT(sunPoint, across + 60);
    EXPECT_GT(mirror, across);
    // Behind the eye: nothing at all.
    SunTowards(-toSun);
    flare->Update(3, 2);
    // Render is called although the flare is culled, so the empty frame shows that it draws
    // nothing even without the caller testing the flag.
    const std::vector<uint32_t> hidden = Frame("flare_hidden.png", [&] { flare->Render(); });
    int lit = 0;
    for (uint32_t c : hidden) lit += Lum(c) > 0;
    EXPECT_EQ(lit, 0);
}

}  // namespace
