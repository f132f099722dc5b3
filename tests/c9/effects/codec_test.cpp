// The depth codec: its vectors, the contents of its three textures, and depths written through
// the textures and read back through the decode vector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Z9CodecTexture.h"
#include "fog_fixture.h"

namespace {

struct CodecCase {
    int exponent;
    D3DXVECTOR4 decode, encode;
};
const CodecCase kCodecs[] = {
    {7, {2.0f, 1.0f / 64, 1.0f / 8192, 1}, {1, 128, 16384, 0}},
    {6, {4.0f, 1.0f / 16, 1.0f / 1024, 1}, {1, 64, 4096, 0}},
    {4, {16.0f, 1.0f, 1.0f / 16, 1}, {1, 16, 256, 0}},
};

class CodecTest : public FogTest {
   protected:
    // Level 0 of a managed texture as words, with its size.
    std::vector<uint32_t> Texels(IDirect3DTexture9* t, UINT* w, UINT* h) {
        std::vector<uint32_t> px;
        D3DSURFACE_DESC desc;
        if (!t || t->GetLevelDesc(0, &desc) != D3D_OK) return px;
        *w = desc.Width;
        *h = desc.Height;
        D3DLOCKED_RECT lr;
        if (t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK) return px;
        px.resize(size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&px[size_t(y) * desc.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, desc.Width * 4);
        t->UnlockRect(0);
        return px;
    }
    // A point-filtered, wrapping lookup of a square texture, as the volume pass samples it.
    static uint32_t Sample(const std::vector<uint32_t>& px, UINT n, float u, float v) {
        auto index = [n](float c) { return UINT(std::floor((c - std::floor(c)) * float(n))) % n; };
        return px[size_t(index(v)) * n + index(u)];
    }
    // The colour the volume pass writes for a depth: the two lookups summed per channel.
    static uint32_t Encode(const std::vector<uint32_t>& xy, const std::vector<uint32_t>& x, UINT n,
                           const D3DXVECTOR4& enc, float d) {
        const uint32_t a = Sample(xy, n, d * enc.x, d * enc.y), b = Sample(x, n, d * enc.z, 0.5f);
        return (a & 0x00FFFF00u) + (b & 0xFFu);
    }
};

TEST_F(CodecTest, vectors_follow_the_exponent) {
    for (const CodecCase& c : kCodecs) {
        Z9CodecTexture codec(c.exponent);
        EXPECT_EQ(codec.exponent, c.exponent);
        EXPECT_EQ(codec.decodeVector, c.decode) << c.exponent;
        EXPECT_EQ(codec.encodeVector, c.encode) << c.exponent;
        EXPECT_EQ(Z9CodecTexture::DecodeVectorFor(c.exponent), c.decode);
    }
}

TEST_F(CodecTest, textures_hold_the_channel_tables_and_go_with_invalidate) {
    for (const CodecCase& c : kCodecs) {
        Z9CodecTexture codec(c.exponent);
        ASSERT_EQ(codec.RestoreDeviceObjects(), 0);
        const UINT n = 1u << c.exponent;
        UINT w = 0, h = 0;
        const std::vector<uint32_t> xy = Texels(codec.codecXY, &w, &h);
        ASSERT_EQ(w, n);
        ASSERT_EQ(h, n);
        const std::vector<uint32_t> x = Texels(codec.codecX, &w, &h);
        ASSERT_EQ(w, n);
        ASSERT_EQ(h, n);
        for (UINT row = 0; row < n; ++row)
            for (UINT col = 0; col < n; ++col) {
                ASSERT_EQ(xy[row * n + col], 0xFF000000u | col << 16 | row << 8) << col << "," << row;
                ASSERT_EQ(x[row * n + col], 0xFF000000u | col) << col << "," << row;
            }
        const std::vector<uint32_t> ramp = Texels(codec.codecRamp, &w, &h);
        ASSERT_EQ(w, 256u);
        ASSERT_EQ(h, 1u);
        for (UINT i = 0; i < 256; ++i) ASSERT_EQ(ramp[i], 0xFF000000u | i * 0x010101u);

        EXPECT_EQ(codec.GetTexture(0), &codec.codecX);
        EXPECT_EQ(codec.GetTexture(1), &codec.codecXY);
        EXPECT_EQ(codec.GetTexture(2), &codec.codecRamp);
        EXPECT_EQ(codec.GetTexture(3), nullptr);
        EXPECT_EQ(codec.GetTexture(-1), nullptr);
        codec.InvalidateDeviceObjects();
        EXPECT_EQ(codec.codecX, nullptr);
        EXPECT_EQ(codec.codecXY, nullptr);
        EXPECT_EQ(codec.codecRamp, nullptr);
        codec.InvalidateDeviceObjects();  // a second one has nothing to release
    }
}

TEST_F(CodecTest, an_exponent_beyond_a_channel_makes_no_textures) {
    for (int a : {0, 9, -3}) {
        Z9CodecTexture codec(a);
        EXPECT_EQ(codec.RestoreDeviceObjects(), 0);
        EXPECT_EQ(codec.codecXY, nullptr) << a;
        EXPECT_EQ(codec.codecX, nullptr) << a;
        EXPECT_EQ(codec.codecRamp, nullptr) << a;
        codec.InvalidateDeviceObjects();
    }
}

// Written through the textures and read back through the decode vector, a depth in [0, 1) comes
// back scaled by 256/255 (a byte b reads as b / 255 against power-of-two weights), to within the
// lowest channel's step; sums decode to sums; depth 1 lies on the wrap and reads as 0.
TEST_F(CodecTest, depths_round_trip_over_the_unit_range_with_the_byte_scale) {
    const float depths[] = {0.0f, 1e-6f, 0.001f, 0.1f, 0.25f, 1.0f / 3, 0.5f, 0.61803f, 0.77f, 0.9f, 0.999f, 0.99999f};
    for (const CodecCase& c : kCodecs) {
        Z9CodecTexture codec(c.exponent);
        ASSERT_EQ(codec.RestoreDeviceObjects(), 0);
        const UINT n = 1u << c.exponent;
        UINT w, h;
        const std::vector<uint32_t> xy = Texels(codec.codecXY, &w, &h), x = Texels(codec.codecX, &w, &h);
        const float step = std::ldexp(1.0f, -3 * c.exponent) * 256.0f / 255.0f;
        for (float d : depths) {
            const uint32_t colour = Encode(xy, x, n, codec.encodeVector, d);
            const float back = fogtest::Decoded(colour, codec.decodeVector).x;
            EXPECT_LE(back, d * 256.0f / 255.0f + 1e-6f) << "a=" << c.exponent << " d=" << d;
            EXPECT_GT(back, d * 256.0f / 255.0f - step - 1e-6f) << "a=" << c.exponent << " d=" << d;
            // Every channel keeps to a bits.
            EXPECT_LT((colour >> 16) & 0xFF, n);
            EXPECT_LT((colour >> 8) & 0xFF, n);
            EXPECT_LT(colour & 0xFF, n);
        }
        // Two depths summed channel by channel, as the additive passes sum them.
        const float d1 = 0.3f, d2 = 0.45f;
        const uint32_t sum = Encode(xy, x, n, codec.encodeVector, d1) + Encode(xy, x, n, codec.encodeVector, d2);
        EXPECT_NEAR(fogtest::Decoded(sum, codec.decodeVector).x, (d1 + d2) * 256.0f / 255.0f, 2 * step);
        // The top of the range wraps.
        EXPECT_EQ(Encode(xy, x, n, codec.encodeVector, 1.0f), 0u);
        codec.InvalidateDeviceObjects();
    }
}

}  // namespace
