// The volume textures: the animation volume's slices against the frames they come from, the
// frame loader and its inflation check, and the noise volume from a fixed seed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "C8AniPanel.h"
#include "C8NoiseVolume.h"
#include "ImageTables.h"
#include "cache_fixture.h"

namespace {

// Checks the texels of two volume textures on a real device: the animation volume, filled from a
// table of compressed frames, and the noise volume, filled from rand(). SetUp hangs both objects
// under the world, so a restore or invalidate of the world reaches them; some tests call them
// directly instead. Slice reads one layer back from a volume, while FrameTexels loads a table
// frame and passes it through SliceTexel, so the two results can be compared as they are. The
// loader's failures are checked by the returned code, the output pointer and the lines in the log.
class VolumeTest : public CacheTest {
   protected:
    void SetUp() override {
        CacheTest::SetUp();
        app->device = recorder.real;
        panel = new C8AniPanel;
        noise = new C8NoiseVolume;
        app->world->AddChild(panel);
        app->world->AddChild(noise);
    }
    // The texels of one slice of a locked volume.
    static std::vector<uint32_t> Slice(IDirect3DVolumeTexture9* volume, int z) {
        D3DVOLUME_DESC desc;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do
        // not compile in a function that returns one. A failed lock gives an empty vector.
        EXPECT_EQ(volume->GetLevelDesc(0, &desc), D3D_OK);
        std::vector<uint32_t> out;
        D3DLOCKED_BOX box;
        if (volume->LockBox(0, &box, nullptr, D3DLOCK_READONLY) != D3D_OK) return out;
        for (UINT y = 0; y < desc.Height; ++y) {
            // The pitches are in bytes and may exceed the width of the texels, so the offset is
            // taken on a byte pointer before the cast. Stepping by desc.Width would go wrong on
            // padded rows.
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(box.pBits) +
                                                  size_t(z) * box.SlicePitch + size_t(y) * box.RowPitch);
            out.insert(out.end(), row, row + desc.Width);
        }
        volume->UnlockBox(0);
        return out;
    }
    // A frame of the table as the loader gives it, its texels as the slice should hold them.
    std::vector<uint32_t> FrameTexels(int entry) {
        IDirect3DTexture9* frame = nullptr;
        std::vector<uint32_t> out;
        EXPECT_EQ(C8AniPanel::LoadFrameTexture(recorder.real, AniFrameTable.data[entry],
                                               AniFrameTable.size[entry], &frame),
                  D3D_OK);
        if (!frame) return out;
        D3DSURFACE_DESC desc;
        EXPECT_EQ(frame->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        D3DLOCKED_RECT rect;
        EXPECT_EQ(frame->LockRect(0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < desc.Height; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rect.pBits) + y * rect.Pitch);
            // The opacity rule is applied here, so the result compares directly with a slice of
            // the volume.
            for (UINT x = 0; x < desc.Width; ++x) out.push_back(C8AniPanel::SliceTexel(row[x]));
        }
        frame->UnlockRect(0);
        // The loader hands its caller a reference, which has to be released here.
        frame->Release();
        return out;
    }
    C8AniPanel* panel = nullptr;
    C8NoiseVolume* noise = nullptr;
};

TEST(VolumeFacts, slices_repeat_the_fifty_frames_from_entry_ten) {
    // The entry is 10 + z % 50. The 128 slices hold two whole runs and 28 slices of a third, so
    // slice 127 gives 10 + 27 = 37.
    const std::pair<int, int> slices[] = {{0, 10}, {49, 59}, {50, 10}, {99, 59}, {100, 10}, {127, 37}};
    for (const auto& [z, entry] : slices) EXPECT_EQ(C8AniPanel::FrameOfSlice(z), entry) << "slice " << z;
}

TEST(VolumeFacts, a_slice_texel_keeps_the_colour_and_takes_the_grey_level_as_its_opacity) {
    // The opacity comes from the lowest byte and the source's own alpha is dropped: 0x12345678
    // becomes 0x78345678. In a grey texel the three colour bytes are equal, so that byte is the
    // grey level.
    const std::pair<uint32_t, uint32_t> texels[] = {{0xFF404040u, 0x40404040u},
                                                    {0x00404040u, 0x40404040u},
                                                    {0xFF000000u, 0x00000000u},
                                                    {0xFFFFFFFFu, 0xFFFFFFFFu},
                                                    {0x12345678u, 0x78345678u}};
    for (const auto& [source, slice] : texels)
        EXPECT_EQ(C8AniPanel::SliceTexel(source), slice) << std::hex << source;
}

TEST_F(VolumeTest, the_animation_volume_holds_each_slices_frame_with_the_grey_as_opacity) {
    ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    ASSERT_NE(panel->volume, nullptr);
    D3DVOLUME_DESC desc;
    ASSERT_EQ(panel->volume->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 128u);
    EXPECT_EQ(desc.Depth, 128u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(panel->volume->GetLevelCount(), 1u);
    // These are the slices on both sides of each wrap, and the two ends of the volume.
    for (int z : {0, 49, 50, 99, 100, 127}) {
        const std::vector<uint32_t> slice = Slice(panel->volume, z);
        ASSERT_EQ(slice, FrameTexels(C8AniPanel::FrameOfSlice(z))) << "slice " << z;
    }
    // Across the wraps the picture jumps from the last frame back to the first, and at the top
    // from entry 37 to slice 0's entry 10.
    EXPECT_NE(Slice(panel->volume, 49), Slice(panel->volume, 50));
    EXPECT_EQ(Slice(panel->volume, 50), Slice(panel->volume, 0));
    EXPECT_NE(Slice(panel->volume, 127), Slice(panel->volume, 0));
    // Grey frames: every texel's opacity is its grey level, so black is clear.
    int lit = 0;
    // Slice 20 holds entry 30. An all-black slice would pass both equality checks, so the bright
    // texels are counted as well.
    for (uint32_t t : Slice(panel->volume, 20)) {
        ASSERT_EQ(t >> 24, t & 0xFF);
        ASSERT_EQ((t >> 16) & 0xFF, t & 0xFF);
        lit += (t & 0xFF) > 0x20;
    }
    EXPECT_GT(lit, 500) << "the frame shows a puff";
    app->world->InvalidateDeviceObjects();
    EXPECT_EQ(panel->volume, nullptr);
}

TEST_F(VolumeTest, a_frame_of_another_size_is_copied_within_both_sizes_and_the_rest_cleared) {
    IDirect3DVolumeTexture9* volume = nullptr;
    // Three slices: one for the small frame, one for the large frame, and one that must stay as it
    // was.
    ASSERT_EQ(recorder.real->CreateVolumeTexture(128, 128, 3, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume,
                                                 nullptr),
              D3D_OK);
    D3DLOCKED_BOX box;
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    // The fill makes leftovers visible. Texels outside the small frame must turn from 0xABABABAB
    // to 0, and the third slice must keep the pattern.
    std::memset(box.pBits, 0xAB, size_t(box.SlicePitch) * 3);
    // A small frame and a large one, each a single grey level.
    struct Case {
        UINT side;
        uint32_t texel;
        int z;
    };
    // The 64 frame covers only the corner where x and y are below 64, and the 200 frame is cut at
    // 128. A row or column too many from the large one would run over into other rows or the next
    // slice.
    for (const Case& c : {Case{64, 0xFF303030u, 0}, Case{200, 0xFF606060u, 1}}) {
        IDirect3DTexture9* frame = nullptr;
        ASSERT_EQ(recorder.real->CreateTexture(c.side, c.side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &frame,
                                               nullptr),
                  D3D_OK);
        D3DLOCKED_RECT rect;
        ASSERT_EQ(frame->LockRect(0, &rect, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < c.side; ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch),
                        c.side, c.texel);
        frame->UnlockRect(0);
        // CopyFrame takes the locked box and not the volume, so one lock serves several slices.
        EXPECT_EQ(panel->CopyFrame(frame, box, c.z), D3D_OK);
        frame->Release();
    }
    // Slice locks level 0 itself, so this lock has to be given back first.
    volume->UnlockBox(0);
    const std::vector<uint32_t> small = Slice(volume, 0), large = Slice(volume, 1),
                                untouched = Slice(volume, 2);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            ASSERT_EQ(small[y * 128 + x], x < 64 && y < 64 ? 0x30303030u : 0u) << x << "," << y;
            ASSERT_EQ(large[y * 128 + x], 0x60606060u) << x << "," << y;
            ASSERT_EQ(untouched[y * 128 + x], 0xABABABABu) << "the next slice is not written";
        }
    volume->Release();
}

TEST_F(VolumeTest, a_frame_that_does_not_inflate_whole_is_logged_and_not_loaded) {
    const auto* stream = static_cast<const uint8_t*>(AniFrameTable.data[10]);
    const uint32_t size = AniFrameTable.size[10];
    std::vector<uint8_t> damaged(stream, stream + size);
    // Damage in the middle leaves the start of the stream intact, so the data is still recognised
    // as zlib and fails during inflation. With a broken header it could be taken for plain data,
    // as in the last part of this test.
    damaged[size / 2] ^= 0xFF;
    damaged[size / 2 + 1] ^= 0x5A;
    // Cut short: zlib's "buffer error"; damaged: its "data error".
    struct Case {
        const void* data;
        uint32_t size;
    };
    for (const Case& c : {Case{stream, size / 2}, Case{damaged.data(), size}}) {
        // A pointer that is not null shows that the loader itself clears the output on failure.
        IDirect3DTexture9* frame = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_NE(C8AniPanel::LoadFrameTexture(recorder.real, c.data, c.size, &frame), D3D_OK);
        EXPECT_EQ(frame, nullptr);
    }
    EXPECT_EQ(Occurrences(LogFile(), "VIRU texture expansion."), 2u);
    // Data that is no zlib stream is taken as it is: the inflated frame loads.
    std::vector<uint8_t> plain(kTextureInflateBytes);
    // uncompress reads this as the room in the buffer and writes back the inflated size. Only that
    // many bytes go to the loader, not the unused tail.
    uLongf length = plain.size();
    ASSERT_EQ(uncompress(plain.data(), &length, stream, size), Z_OK);
    IDirect3DTexture9* frame = nullptr;
    ASSERT_EQ(C8AniPanel::LoadFrameTexture(recorder.real, plain.data(), uint32_t(length), &frame), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(frame->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    frame->Release();
    // Still two lines, one for each failed case; the successful load adds none.
    EXPECT_EQ(Occurrences(LogFile(), "VIRU texture expansion."), 2u);
}

TEST_F(VolumeTest, the_noise_volume_is_opaque_random_colour_drawn_anew_at_each_restore) {
    srand(1234);
    // The noise object is restored directly, not through the world, so no other object's restore
    // comes between the seed and the fill.
    ASSERT_EQ(noise->RestoreDeviceObjects(), 0);
    ASSERT_NE(noise->volume, nullptr);
    D3DVOLUME_DESC desc;
    ASSERT_EQ(noise->volume->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Depth, 32u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // The same seed gives the same texels: r, g, b drawn in that order, slice by slice.
    srand(1234);
    // The division maps 0 to 32767 onto 0 to 255 and the cast cuts the fraction: 16384 gives 127,
    // and only 32767 gives 255.
    auto channel = [] { return uint32_t(float(rand()) / 32767.0f * 255.0f); };
    std::vector<uint32_t> first;
    for (int z = 0; z < 32; ++z) {
        const std::vector<uint32_t> slice = Slice(noise->volume, z);
        for (uint32_t t : slice) {
            // Declarators in one declaration are evaluated from left to right, so the draws are
            // surely r, g, b. Written as arguments of one call, their order would not be fixed.
            const uint32_t r = channel(), g = channel(), b = channel();
            ASSERT_EQ(t, 0xFF000000u | (r << 16) | (g << 8) | b) << "slice " << z;
        }
        first.insert(first.end(), slice.begin(), slice.end());
    }
    // The next restore goes on with the sequence.
    ASSERT_EQ(noise->InvalidateDeviceObjects(), 0);
    EXPECT_EQ(noise->volume, nullptr);
    // No new seed is set here. The replay above drew as many numbers as the first fill, so rand()
    // stands where that fill left it and this one takes the numbers that follow.
    ASSERT_EQ(noise->RestoreDeviceObjects(), 0);
    std::vector<uint32_t> second;
    for (int z = 0; z < 32; ++z) {
        const std::vector<uint32_t> slice = Slice(noise->volume, z);
        second.insert(second.end(), slice.begin(), slice.end());
    }
    EXPECT_NE(first, second);
}

}  // namespace
