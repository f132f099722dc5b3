// Every scene image through the real D3DX loaders on a headless device: its file's size and
// format, and what it must show where that is stated in numbers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <d3dx9.h>

#include <Assets.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "headless_device.h"

namespace {

// The engine inflates every texture into one buffer of this size.
constexpr uint32_t kInflateBuffer = 2107392;
// Passed as both the image filter and the mip filter in the size test and the DXT test. The
// triangle filter weighs every source texel, and the mirror flag reflects samples past an edge
// instead of wrapping them to the opposite side.
constexpr DWORD kCacheFilter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR;

// A view of one compressed asset. The stream pointer is borrowed, so a Record may be copied freely
// but must not outlive the asset it points into.
struct Record {
    std::string name;
    const uint8_t* stream;
    uint32_t compressedSize, expandedSize;
};

// The # operator turns the argument into its own text, so failure messages carry the asset's
// identifier. The argument appears four times in the expansion, so pass a plain name and not an
// expression with side effects.
#define BT_RECORD(asset) Record{#asset, asset.stream, asset.compressedSize, asset.expandedSize}

// Expands one record into a buffer of exactly expandedSize bytes. zlib reads length as the
// capacity on entry, so a stream that expands to more than that gives Z_BUF_ERROR and fails here.
// The check is an EXPECT because gtest's ASSERT macros need a function returning void; after a
// failure the buffer is still returned at full size.
std::vector<uint8_t> Inflate(const Record& r) {
    std::vector<uint8_t> out(r.expandedSize);
    uLongf length = r.expandedSize;
    EXPECT_EQ(uncompress(out.data(), &length, r.stream, r.compressedSize), Z_OK) << r.name;
    return out;
}

// One row of expectations. The last two members have defaults, so a row for a flat image loaded in
// its own format can stop after the height.
struct ImageCase {
    Record record;
    D3DXIMAGE_FILEFORMAT fileFormat;
    D3DFORMAT format;  // the file's own format as the loader reports it
    uint32_t width, height;
    bool cube = false;
    D3DFORMAT requested = D3DFMT_UNKNOWN;  // what the scene asks the loader for
};

// Builds 46 cases: 16 listed by hand, 20 flares that share one size, and 10 clouds with a size
// each. Both the loading test and the DXT test walk this list, so a new image added here is
// covered by both.
std::vector<ImageCase> AllImages() {
    constexpr auto BMP = D3DXIFF_BMP, DDS = D3DXIFF_DDS;
    constexpr auto X8 = D3DFMT_X8R8G8B8, A8 = D3DFMT_A8R8G8B8;
    // Sizes are those stored in the file, not those of the texture made from it: 600x600 and
    // 640x480 are kept as they are although D3DX_DEFAULT rounds a texture up to powers of two. The
    // fog ramp is the one row whose requested format differs from the file's.
    std::vector<ImageCase> cases = {
        {BT_RECORD(SkyGradientAsset), BMP, X8, 256, 256},
        {BT_RECORD(SunRaysAsset), BMP, X8, 512, 512},
        {BT_RECORD(SunDiscAsset), BMP, X8, 512, 512},
        {BT_RECORD(SunGlowAsset), BMP, X8, 512, 512},
        {BT_RECORD(CloudPerturbationAsset), BMP, X8, 512, 512},
        {BT_RECORD(SandAsset), DDS, D3DFMT_DXT1, 512, 512},
        {BT_RECORD(SandBumpAsset), DDS, D3DFMT_DXT1, 512, 512},
        {BT_RECORD(FoamAsset), DDS, D3DFMT_DXT1, 512, 512},
        {BT_RECORD(RainbowAsset), DDS, D3DFMT_DXT1, 256, 256},
        {BT_RECORD(PalmBarkAsset), DDS, D3DFMT_DXT1, 600, 600},
        {BT_RECORD(PalmFrondAsset), DDS, D3DFMT_DXT2, 640, 480},
        {BT_RECORD(PalmFrondStripAsset), DDS, D3DFMT_DXT1, 128, 512},
        {BT_RECORD(PalmCrownAsset), DDS, D3DFMT_DXT3, 640, 480},
        {BT_RECORD(FogRampAsset), DDS, A8, 1024, 16, false, D3DFMT_A8B8G8R8},
        {BT_RECORD(SeaEnvironmentAsset), DDS, D3DFMT_DXT1, 512, 512, true},
        {BT_RECORD(DistortionAsset), BMP, X8, 512, 512},
    };
    // Each asset is a separate named object, so the list has to be spelled out and cannot be built
    // from a number.
    const Record flares[20] = {
        BT_RECORD(Flare00Asset), BT_RECORD(Flare01Asset), BT_RECORD(Flare02Asset), BT_RECORD(Flare03Asset),
        BT_RECORD(Flare04Asset), BT_RECORD(Flare05Asset), BT_RECORD(Flare06Asset), BT_RECORD(Flare07Asset),
        BT_RECORD(Flare08Asset), BT_RECORD(Flare09Asset), BT_RECORD(Flare10Asset), BT_RECORD(Flare11Asset),
        BT_RECORD(Flare12Asset), BT_RECORD(Flare13Asset), BT_RECORD(Flare14Asset), BT_RECORD(Flare15Asset),
        BT_RECORD(Flare16Asset), BT_RECORD(Flare17Asset), BT_RECORD(Flare18Asset), BT_RECORD(Flare19Asset)};
    for (const Record& r : flares) cases.push_back({r, BMP, X8, 128, 128});
    const Record clouds[10] = {BT_RECORD(Cloud0Asset), BT_RECORD(Cloud1Asset), BT_RECORD(Cloud2Asset),
                               BT_RECORD(Cloud3Asset), BT_RECORD(Cloud4Asset), BT_RECORD(Cloud5Asset),
                               BT_RECORD(Cloud6Asset), BT_RECORD(Cloud7Asset), BT_RECORD(Cloud8Asset),
                               BT_RECORD(Cloud9Asset)};
    // Paired with the clouds array by index as width, height; the two must stay in the same order.
    // Entry 6, for example, gives Cloud6Asset 256 by 128.
    constexpr uint32_t kCloudSizes[10][2] = {{512, 512}, {512, 512}, {256, 256}, {512, 256}, {512, 256},
                                             {512, 256}, {256, 128}, {512, 256}, {512, 256}, {512, 256}};
    for (int i = 0; i < 10; ++i) cases.push_back({clouds[i], BMP, X8, kCloudSizes[i][0], kCloudSizes[i][1]});
    return cases;
}

// The frame tables' records, in table order.
std::vector<Record> BlendFrames() {
    // The order matters: the looping test compares each frame with the one before it, and the last
    // with the first.
    return {BT_RECORD(BlendFrame00Asset), BT_RECORD(BlendFrame01Asset), BT_RECORD(BlendFrame02Asset),
            BT_RECORD(BlendFrame03Asset), BT_RECORD(BlendFrame04Asset), BT_RECORD(BlendFrame05Asset),
            BT_RECORD(BlendFrame06Asset), BT_RECORD(BlendFrame07Asset), BT_RECORD(BlendFrame08Asset),
            BT_RECORD(BlendFrame09Asset), BT_RECORD(BlendFrame10Asset), BT_RECORD(BlendFrame11Asset),
            BT_RECORD(BlendFrame12Asset), BT_RECORD(BlendFrame13Asset), BT_RECORD(BlendFrame14Asset),
            BT_RECORD(BlendFrame15Asset), BT_RECORD(BlendFrame16Asset), BT_RECORD(BlendFrame17Asset),
            BT_RECORD(BlendFrame18Asset), BT_RECORD(BlendFrame19Asset), BT_RECORD(BlendFrame20Asset),
            BT_RECORD(BlendFrame21Asset), BT_RECORD(BlendFrame22Asset), BT_RECORD(BlendFrame23Asset),
            BT_RECORD(BlendFrame24Asset), BT_RECORD(BlendFrame25Asset), BT_RECORD(BlendFrame26Asset),
            BT_RECORD(BlendFrame27Asset), BT_RECORD(BlendFrame28Asset), BT_RECORD(BlendFrame29Asset),
            BT_RECORD(BlendFrame30Asset), BT_RECORD(BlendFrame31Asset)};
}

// Holds 79 records, and the position in the vector equals the number in the asset's name. The
// spray test relies on that when it picks frames by index.
std::vector<Record> AniFrames() {
    return {BT_RECORD(AniFrame00Asset), BT_RECORD(AniFrame01Asset), BT_RECORD(AniFrame02Asset), BT_RECORD(AniFrame03Asset),
            BT_RECORD(AniFrame04Asset), BT_RECORD(AniFrame05Asset), BT_RECORD(AniFrame06Asset), BT_RECORD(AniFrame07Asset),
            BT_RECORD(AniFrame08Asset), BT_RECORD(AniFrame09Asset), BT_RECORD(AniFrame10Asset), BT_RECORD(AniFrame11Asset),
            BT_RECORD(AniFrame12Asset), BT_RECORD(AniFrame13Asset), BT_RECORD(AniFrame14Asset), BT_RECORD(AniFrame15Asset),
            BT_RECORD(AniFrame16Asset), BT_RECORD(AniFrame17Asset), BT_RECORD(AniFrame18Asset), BT_RECORD(AniFrame19Asset),
            BT_RECORD(AniFrame20Asset), BT_RECORD(AniFrame21Asset), BT_RECORD(AniFrame22Asset), BT_RECORD(AniFrame23Asset),
            BT_RECORD(AniFrame24Asset), BT_RECORD(AniFrame25Asset), BT_RECORD(AniFrame26Asset), BT_RECORD(AniFrame27Asset),
            BT_RECORD(AniFrame28Asset), BT_RECORD(AniFrame29Asset), BT_RECORD(AniFrame30Asset), BT_RECORD(AniFrame31Asset),
            BT_RECORD(AniFrame32Asset), BT_RECORD(AniFrame33Asset), BT_RECORD(AniFrame34Asset), BT_RECORD(AniFrame35Asset),
            BT_RECORD(AniFrame36Asset), BT_RECORD(AniFrame37Asset), BT_RECORD(AniFrame38Asset), BT_RECORD(AniFrame39Asset),
            BT_RECORD(AniFrame40Asset), BT_RECORD(AniFrame41Asset), BT_RECORD(AniFrame42Asset), BT_RECORD(AniFrame43Asset),
            BT_RECORD(AniFrame44Asset), BT_RECORD(AniFrame45Asset), BT_RECORD(AniFrame46Asset), BT_RECORD(AniFrame47Asset),
            BT_RECORD(AniFrame48Asset), BT_RECORD(AniFrame49Asset), BT_RECORD(AniFrame50Asset), BT_RECORD(AniFrame51Asset),
            BT_RECORD(AniFrame52Asset), BT_RECORD(AniFrame53Asset), BT_RECORD(AniFrame54Asset), BT_RECORD(AniFrame55Asset),
            BT_RECORD(AniFrame56Asset), BT_RECORD(AniFrame57Asset), BT_RECORD(AniFrame58Asset), BT_RECORD(AniFrame59Asset),
            BT_RECORD(AniFrame60Asset), BT_RECORD(AniFrame61Asset), BT_RECORD(AniFrame62Asset), BT_RECORD(AniFrame63Asset),
            BT_RECORD(AniFrame64Asset), BT_RECORD(AniFrame65Asset), BT_RECORD(AniFrame66Asset), BT_RECORD(AniFrame67Asset),
            BT_RECORD(AniFrame68Asset), BT_RECORD(AniFrame69Asset), BT_RECORD(AniFrame70Asset), BT_RECORD(AniFrame71Asset),
            BT_RECORD(AniFrame72Asset), BT_RECORD(AniFrame73Asset), BT_RECORD(AniFrame74Asset), BT_RECORD(AniFrame75Asset),
            BT_RECORD(AniFrame76Asset), BT_RECORD(AniFrame77Asset), BT_RECORD(AniFrame78Asset)};
}

// Texels of level 0 as 0xAARRGGBB, read back through a lock.
struct Texels {
    // Zero sizes and an empty vector are what a failed load leaves behind, so check the width
    // before calling at().
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    // Rows are stored tightly, top row first, with no bounds check. The cast makes the
    // multiplication happen in size_t.
    uint32_t at(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
    static uint32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
    static uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
    static uint32_t Blue(uint32_t c) { return c & 0xFF; }
    static uint32_t Alpha(uint32_t c) { return c >> 24; }
    // Adds the three colour channels and leaves alpha out, so an opaque black image sums to 0. An
    // empty image also sums to 0, which lets a check for a sum above 0 catch a failed load.
    uint64_t Sum() const {
        uint64_t s = 0;
        for (uint32_t c : argb) s += Red(c) + Green(c) + Blue(c);
        return s;
    }
    // Whether f holds for every texel of the outermost ring.
    template <typename F>
    bool AllOnBorder(F f) const {
        // The first loop covers the top and bottom rows, the second the left and right columns, so
        // corners are tested twice. With no texels neither loop runs and the answer is true;
        // callers therefore pair this with a check on Sum().
        for (uint32_t x = 0; x < width; ++x)
            if (!f(at(x, 0)) || !f(at(x, height - 1))) return false;
        for (uint32_t y = 0; y < height; ++y)
            if (!f(at(0, y)) || !f(at(width - 1, y))) return false;
        return true;
    }
};

// Expects a lockable surface with 4 bytes per texel in A8R8G8B8 layout, which on a little-endian
// machine reads back as 0xAARRGGBB. It returns void so that ASSERT can leave it; if the lock
// fails, out keeps its old contents.
void Read(IDirect3DSurface9* surface, Texels* out) {
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    D3DLOCKED_RECT rect;
    ASSERT_EQ(surface->LockRect(&rect, nullptr, D3DLOCK_READONLY), D3D_OK);
    out->width = desc.Width;
    out->height = desc.Height;
    out->argb.resize(size_t(desc.Width) * desc.Height);
    // Rows are copied one at a time because the driver's Pitch may be larger than width * 4, while
    // argb has no padding between rows.
    for (uint32_t y = 0; y < desc.Height; ++y)
        std::memcpy(&out->argb[size_t(y) * desc.Width], static_cast<const uint8_t*>(rect.pBits) + size_t(y) * rect.Pitch,
                    desc.Width * 4);
    surface->UnlockRect();
}

// The file's own description, as the loader reports it beside the texture it makes.
D3DXIMAGE_INFO Describe(IDirect3DDevice9* dev, const std::vector<uint8_t>& file) {
    // Zeroed first, so a load that fails yields zero sizes rather than leftover stack contents.
    D3DXIMAGE_INFO info{};
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0,
                                                  &info, nullptr, &texture),
              D3D_OK);
    // The texture is only a by-product of asking for the description and is dropped at once. The
    // null test covers a failed load, since the EXPECT above does not stop the function.
    if (texture) texture->Release();
    return info;
}

// The base class supplies dev, the device on which the tests create their textures. Code here
// releases each texture and surface it obtains before a test ends normally.
class SceneImages : public HeadlessDeviceTest {
protected:
    SceneImages() : HeadlessDeviceTest("textures leaked") {}

    // Level 0 at the file's own size as A8R8G8B8 texels, unfiltered.
    Texels Load(const Record& r) {
        // Two loads are needed. The first finds the file's size; the second passes that size
        // explicitly, because D3DX_DEFAULT would round 600 up to 1024 and resample. With equal
        // sizes and no filter, texels are only converted to A8R8G8B8, which also unpacks DXT
        // blocks.
        const std::vector<uint8_t> file = Inflate(r);
        const D3DXIMAGE_INFO info = Describe(dev, file);
        IDirect3DTexture9* texture = nullptr;
        Texels texels;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), info.Width, info.Height, 1, 0,
                                                      D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE,
                                                      0, nullptr, nullptr, &texture),
                  D3D_OK)
            << r.name;
        // An empty Texels is returned after a failed load, so a test that indexes texels should
        // first assert the expected width.
        if (!texture) return texels;
        IDirect3DSurface9* surface = nullptr;
        texture->GetSurfaceLevel(0, &surface);
        Read(surface, &texels);
        // GetSurfaceLevel adds a reference of its own, so the surface needs its own Release
        // besides the texture's.
        surface->Release();
        texture->Release();
        return texels;
    }

};

// A level of DXT1 blocks in which every block is in the four-colour mode.
bool AllFourColour(const uint8_t* blocks, size_t bytes, size_t blockBytes) {
    // The colour half is the last 8 bytes of a block: offset 0 in an 8-byte DXT1 block, offset 8
    // in a 16-byte DXT2 or DXT3 block, where alpha comes first. It begins with two little-endian
    // 16-bit colours, and DXT1 uses four-colour mode only when the first is greater. Bytes 00 F8
    // 1F 00 give 0xF800 > 0x001F and pass; equal colours select three-colour mode and fail.
    for (size_t at = blockBytes - 8; at + 8 <= bytes; at += blockBytes)
        if ((blocks[at] | (blocks[at + 1] << 8)) <= (blocks[at + 2] | (blocks[at + 3] << 8))) return false;
    return true;
}

// Inflates each image, loads it with its flat or cube loader, and compares the description the
// loader fills in with the table row. The created texture matters only for its level count in the
// cube case.
TEST_F(SceneImages, every_image_loads_as_the_scene_loads_it_with_its_size_and_format) {
    for (const ImageCase& c : AllImages()) {
        SCOPED_TRACE(c.record.name);
        // The two header bytes of a zlib stream with a 32K window and default compression. Read as
        // one big-endian number they must divide by 31: 0x789C is 30876, or 31 * 996.
        EXPECT_EQ(c.record.stream[0], 0x78);
        EXPECT_EQ(c.record.stream[1], 0x9C);
        EXPECT_LE(c.record.expandedSize, kInflateBuffer);
        const std::vector<uint8_t> file = Inflate(c.record);
        D3DXIMAGE_INFO info{};
        // Cube maps have their own D3DX entry point and interface type, so they cannot share the
        // flat path.
        if (c.cube) {
            IDirect3DCubeTexture9* cube = nullptr;
            // Asks for 5 levels, which from an edge of 512 are 512, 256, 128, 64 and 32. This is
            // an ASSERT because the lines below dereference cube, which is null after a failure.
            ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), D3DX_DEFAULT, 5, 0,
                                                              D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR,
                                                              D3DX_FILTER_LINEAR, 0, &info, nullptr, &cube),
                      D3D_OK);
            EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
            EXPECT_EQ(cube->GetLevelCount(), 5u);
            cube->Release();
        } else {
            IDirect3DTexture9* texture = nullptr;
            // D3DX_DEFAULT for the level count asks for the full mip chain. The requested format
            // is D3DFMT_UNKNOWN, meaning the file's own, unless the row names another.
            ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 0, c.requested, D3DPOOL_DEFAULT, kCacheFilter,
                                                          kCacheFilter, 0, &info, nullptr, &texture),
                      D3D_OK);
            EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
            texture->Release();
        }
        // info describes the source file, so neither rounding nor conversion shows up in it: the
        // palm bark still reports 600 by 600, and the fog ramp still reports A8R8G8B8 although it
        // was converted to A8B8G8R8.
        EXPECT_EQ(info.ImageFileFormat, c.fileFormat);
        EXPECT_EQ(info.Format, c.format);
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
    }
}

// Only the description is needed here, so Describe does the loading and no texels are read back.
// The blend frames must be 64x64 TGA files with alpha, the others 128x128 BMP files.
TEST_F(SceneImages, frames_load_as_the_frame_tables_describe_them) {
    for (const Record& r : BlendFrames()) {
        const std::vector<uint8_t> file = Inflate(r);
        const D3DXIMAGE_INFO info = Describe(dev, file);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA) << r.name;
        EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8) << r.name;
        EXPECT_EQ(info.Width, 64u) << r.name;
        EXPECT_EQ(info.Height, 64u) << r.name;
    }
    for (const Record& r : AniFrames()) {
        const std::vector<uint8_t> file = Inflate(r);
        const D3DXIMAGE_INFO info = Describe(dev, file);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP) << r.name;
        EXPECT_EQ(info.Width, 128u) << r.name;
        EXPECT_EQ(info.Height, 128u) << r.name;
    }
}

TEST_F(SceneImages, dxt_files_and_the_levels_the_loader_encodes_use_only_four_colour_blocks) {
    for (const ImageCase& c : AllImages()) {
        // Leaves only DXT1, DXT2 and DXT3 files; the fog ramp is a DDS file too but holds plain
        // texels with no blocks to inspect.
        if (c.fileFormat != D3DXIFF_DDS || c.format == D3DFMT_A8R8G8B8) continue;
        SCOPED_TRACE(c.record.name);
        const std::vector<uint8_t> file = Inflate(c.record);
        const size_t blockBytes = c.format == D3DFMT_DXT1 ? 8 : 16;
        // A DDS file starts with a 4-byte magic and a 124-byte header, 128 bytes together. What
        // follows is whole blocks, level after level and, in the cube, face after face, so one
        // scan covers them all.
        EXPECT_TRUE(AllFourColour(file.data() + 128, file.size() - 128, blockBytes));
        if (c.cube) continue;
        // Sizes that are no power of two, and every smaller level, are encoded by the loader.
        IDirect3DTexture9* texture = nullptr;
        // Uses the managed pool, unlike the loading test, because the levels have to be locked
        // below and a plain default-pool texture cannot be. The format stays the file's own, so
        // the result is still made of DXT blocks.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, kCacheFilter,
                                                      kCacheFilter, 0, nullptr, nullptr, &texture),
                  D3D_OK);
        for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT rect;
            ASSERT_EQ(texture->LockRect(level, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
            // Counts in 4x4 blocks, rounded up, since even a 1x1 level occupies one block: (1 + 3)
            // / 4 = 1. For a DXT1 level 1024 wide, row is 256 * 8 = 2048 bytes. Passing row rather
            // than the pitch keeps any padding at the end of a row out of the scan.
            const size_t rows = std::max(1u, (desc.Height + 3) / 4), row = std::max(1u, (desc.Width + 3) / 4) * blockBytes;
            bool fourColour = true;
            for (size_t y = 0; y < rows; ++y)
                fourColour &= AllFourColour(static_cast<const uint8_t*>(rect.pBits) + y * rect.Pitch, row, blockBytes);
            // An EXPECT, so that a bad level is reported while the unlock, the remaining levels
            // and the release still run.
            EXPECT_TRUE(fourColour) << "level " << level;
            texture->UnlockRect(level);
        }
        texture->Release();
    }
}

TEST_F(SceneImages, sky_gradient_rises_in_red_from_the_centre_and_in_green_past_seven_tenths) {
    const Texels sky = Load(BT_RECORD(SkyGradientAsset));
    ASSERT_EQ(sky.width, 256u);
    // The image's centre lies between texels 127 and 128. Texel 128 + 89 = 217 has its middle 89.5
    // texels from it, and 89.5 / 128 = 0.699, just inside the radius where green begins.
    const uint32_t centre = sky.at(128, 128), inner = sky.at(128 + 89, 128), ring = sky.at(255, 128);
    EXPECT_LE(Texels::Red(centre), 2u);
    EXPECT_EQ(Texels::Green(centre), 0u);
    // Radius 0.7 (89 texels out): green still 0, red part way.
    EXPECT_LE(Texels::Green(inner), 1u);
    // A wide band: red must have clearly started to rise but must not yet be near its full value.
    EXPECT_GT(Texels::Red(inner), 60u);
    EXPECT_LT(Texels::Red(inner), 220u);
    EXPECT_GE(Texels::Red(ring), 250u);
    EXPECT_GE(Texels::Green(ring), 245u);
    // The same along every direction: the gradient is round.
    EXPECT_EQ(sky.at(128, 128 + 89), inner);
    // Texel 127 - 89 = 38 is the mirror image of 217, because 255 - 217 = 38. The comparison is
    // exact, alpha included.
    EXPECT_EQ(sky.at(127 - 89, 128), inner);
}

TEST_F(SceneImages, sun_layers_and_flare_sprites_are_black_at_their_borders) {
    const Record records[] = {BT_RECORD(SunRaysAsset), BT_RECORD(SunDiscAsset), BT_RECORD(SunGlowAsset),
                              BT_RECORD(RainbowAsset)};
    for (const Record& r : records) {
        const Texels t = Load(r);
        // The mask drops alpha, so the border may have any opacity as long as its colour is
        // exactly zero.
        EXPECT_TRUE(t.AllOnBorder([](uint32_t c) { return (c & 0xFFFFFF) == 0; })) << r.name;
        // Keeps a wholly black or unloaded image from passing on its border alone.
        EXPECT_GT(t.Sum(), 0u) << r.name;
    }
    // The disc is white and a quarter of the width across.
    const Texels disc = Load(BT_RECORD(SunDiscAsset));
    // A quarter of 512 is 128 across, so the radius is 64. The texel 58 from the centre must be
    // pure white, and the one at 72 must have fallen below half brightness.
    EXPECT_EQ(disc.at(256, 256) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(disc.at(256 + 58, 256) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_LT(Texels::Green(disc.at(256 + 72, 256)), 128u);
    // The glow is yellow: red and green, hardly any blue.
    const Texels glow = Load(BT_RECORD(SunGlowAsset));
    EXPECT_GT(Texels::Red(glow.at(256, 256)), 200u);
    EXPECT_GT(Texels::Green(glow.at(256, 256)), 150u);
    EXPECT_LT(Texels::Blue(glow.at(256, 256)), 100u);
}

TEST_F(SceneImages, flare_sprites_are_symmetric_top_to_bottom_and_black_at_the_border) {
    const Record flares[] = {
        BT_RECORD(Flare00Asset), BT_RECORD(Flare01Asset), BT_RECORD(Flare02Asset), BT_RECORD(Flare03Asset),
        BT_RECORD(Flare04Asset), BT_RECORD(Flare05Asset), BT_RECORD(Flare06Asset), BT_RECORD(Flare07Asset),
        BT_RECORD(Flare08Asset), BT_RECORD(Flare09Asset), BT_RECORD(Flare10Asset), BT_RECORD(Flare11Asset),
        BT_RECORD(Flare12Asset), BT_RECORD(Flare13Asset), BT_RECORD(Flare14Asset), BT_RECORD(Flare15Asset),
        BT_RECORD(Flare16Asset), BT_RECORD(Flare17Asset), BT_RECORD(Flare18Asset), BT_RECORD(Flare19Asset)};
    // Keeps the ten images from Flare10Asset on for comparison after the loop. Entry i there is
    // flare i + 10, hence the offset in the failure message.
    std::vector<Texels> sparkles;
    for (const Record& r : flares) {
        SCOPED_TRACE(r.name);
        const Texels t = Load(r);
        ASSERT_EQ(t.width, 128u);
        bool symmetric = true;
        // Half the rows are enough, because each is compared with its mirror row 127 - y. Whole
        // texels are compared, alpha included.
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 128; ++x) symmetric &= t.at(x, y) == t.at(x, 127 - y);
        EXPECT_TRUE(symmetric);
        EXPECT_TRUE(t.AllOnBorder([](uint32_t c) { return (c & 0xFFFFFF) == 0; }));
        EXPECT_GT(t.Sum(), 0u);
        // Finds the index by comparing addresses, which works only because r is a reference into
        // flares; a loop variable held by value would break it.
        if (&r >= &flares[10]) sparkles.push_back(t);
    }
    // The sparkle frames differ from one another, so cycling them twinkles.
    for (size_t i = 1; i < sparkles.size(); ++i) EXPECT_NE(sparkles[i].argb, sparkles[i - 1].argb) << "frame " << i + 10;
}

TEST_F(SceneImages, clouds_have_no_opacity_at_their_borders_and_some_inside) {
    const Record clouds[10] = {BT_RECORD(Cloud0Asset), BT_RECORD(Cloud1Asset), BT_RECORD(Cloud2Asset),
                               BT_RECORD(Cloud3Asset), BT_RECORD(Cloud4Asset), BT_RECORD(Cloud5Asset),
                               BT_RECORD(Cloud6Asset), BT_RECORD(Cloud7Asset), BT_RECORD(Cloud8Asset),
                               BT_RECORD(Cloud9Asset)};
    for (const Record& r : clouds) {
        SCOPED_TRACE(r.name);
        const Texels t = Load(r);
        // Opacity is red; none within a twentieth of the size from any edge.
        bool clearMargin = true;
        // Rounded down: a width of 512 gives a margin of 25 texels, 256 gives 12, and a height of
        // 128 gives 6.
        const uint32_t mx = t.width / 20, my = t.height / 20;
        for (uint32_t y = 0; y < t.height; ++y)
            for (uint32_t x = 0; x < t.width; ++x)
                if (x < mx || y < my || x >= t.width - mx || y >= t.height - my) clearMargin &= Texels::Red(t.at(x, y)) == 0;
        EXPECT_TRUE(clearMargin);
        // Also rules out an image that is empty of cloud, which would pass the margin check.
        EXPECT_EQ(Texels::Red(t.at(t.width / 2, t.height / 2)), 255u) << "the middle is solid cloud";
    }
}

TEST_F(SceneImages, blend_frames_are_opaque_and_loop_from_the_last_frame_to_the_first) {
    std::vector<Texels> frames;
    for (const Record& r : BlendFrames()) frames.push_back(Load(r));
    // Sums the absolute red differences texel by texel. Both frames must have the same number of
    // texels, as b is indexed by a's size.
    auto difference = [&](const Texels& a, const Texels& b) {
        uint64_t d = 0;
        for (size_t i = 0; i < a.argb.size(); ++i) d += uint64_t(std::abs(int(Texels::Red(a.argb[i])) - int(Texels::Red(b.argb[i]))));
        return d;
    };
    uint64_t largestStep = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(frames[f].width, 64u);
        bool opaque = true;
        uint32_t darkest = 255;
        // One pass does two jobs through the comma operator: it clears opaque if any alpha is
        // below 255 and tracks the lowest red value.
        for (uint32_t c : frames[f].argb) opaque &= Texels::Alpha(c) == 255, darkest = std::min(darkest, Texels::Red(c));
        EXPECT_TRUE(opaque);
        EXPECT_GE(darkest, 160u) << "bright, so the product of four frames stays bright";
        // Skips frame 0, which has no predecessor; its step from the last frame is judged after
        // the loop.
        if (f > 0) largestStep = std::max(largestStep, difference(frames[f - 1], frames[f]));
    }
    // Without this, a set of identical frames would satisfy the loop check below with zero on both
    // sides.
    EXPECT_GT(largestStep, 0u);
    // The wrap may exceed the largest ordinary step by a quarter: if that step is 4000, up to 5000
    // is accepted.
    EXPECT_LE(difference(frames.back(), frames.front()), largestStep + largestStep / 4);
}

TEST_F(SceneImages, spray_puff_frames_are_black_at_the_border_grow_and_fade) {
    const std::vector<Record> frames = AniFrames();
    std::vector<Texels> puff;
    // Takes frames 10 to 59, so puff has 50 entries and puff[k] is frame k + 10.
    for (size_t i = 10; i < 60; ++i) {
        SCOPED_TRACE(frames[i].name);
        puff.push_back(Load(frames[i]));
        EXPECT_TRUE(puff.back().AllOnBorder([](uint32_t c) { return (c & 0xFFFFFF) == 0; }));
        EXPECT_GT(puff.back().Sum(), 0u);
    }
    // Grows: the lit area widens; fades: the brightest texel dims.
    auto litTexels = [](const Texels& t) { return std::count_if(t.argb.begin(), t.argb.end(), [](uint32_t c) { return (c & 0xFF) > 8; }); };
    // Reads the low byte, blue, as the brightness, the same channel the lit-texel count uses.
    auto brightest = [](const Texels& t) {
        uint32_t m = 0;
        for (uint32_t c : t.argb) m = std::max(m, c & 0xFFu);
        return m;
    };
    // Compares frame 35 with frame 10, and the next line frame 10 with frame 59. Growth is tested
    // only up to the middle of the run, as a fading puff can lose lit texels later.
    EXPECT_GT(litTexels(puff[25]), litTexels(puff[0]));
    EXPECT_GT(brightest(puff[0]), 2 * brightest(puff[49]));
    // Samples frames outside the puff run, including those right beside it, and asks only that
    // they are not black.
    for (size_t i : {size_t(0), size_t(9), size_t(60), size_t(78)}) EXPECT_GT(Load(frames[i]).Sum(), 0u) << frames[i].name;
}

TEST_F(SceneImages, beach_images_show_what_their_shaders_read) {
    // The bump map's normals face outwards: blue, the z of 0.5 n + 0.5, above one half.
    const Texels bump = Load(BT_RECORD(SandBumpAsset));
    // Solving 0.5 n + 0.5 for a blue of 160 gives z = 2 * 160 / 255 - 1, about 0.25, so every
    // normal must lean outwards by more than that.
    EXPECT_TRUE(std::all_of(bump.argb.begin(), bump.argb.end(), [](uint32_t c) { return Texels::Blue(c) > 160; }));
    // Sand is light and warm.
    const Texels sand = Load(BT_RECORD(SandAsset));
    // The sum covers three channels, so the limit of 450 per texel means an average of 150 per
    // channel.
    EXPECT_GT(sand.Sum() / sand.argb.size(), 3u * 150);
    EXPECT_GT(Texels::Red(sand.at(100, 100)), Texels::Blue(sand.at(100, 100)));
    // The premultiplied frond: no colour brighter than its alpha.
    const Texels frond = Load(BT_RECORD(PalmFrondAsset));
    // Block compression moves a colour a little; a straight (not premultiplied) image would put
    // full leaf colour under most of its half-transparent edge texels.
    const auto overAlpha = std::count_if(frond.argb.begin(), frond.argb.end(), [](uint32_t c) {
        // Allows 24 steps of compression error: with alpha 100, a channel of 124 is accepted and
        // 125 is counted.
        return std::max({Texels::Red(c), Texels::Green(c), Texels::Blue(c)}) > Texels::Alpha(c) + 24;
    });
    // At 640x480 there are 307200 texels, so the limit is 307 and at most 306 may break the rule.
    EXPECT_LT(overAlpha, std::ptrdiff_t(frond.argb.size() / 1000)) << overAlpha;
    const auto transparent = [](const Texels& t) {
        return std::count_if(t.argb.begin(), t.argb.end(), [](uint32_t c) { return Texels::Alpha(c) == 0; });
    };
    EXPECT_GT(transparent(frond), 0);
    EXPECT_GT(transparent(Load(BT_RECORD(PalmCrownAsset))), 0);
    // The fog ramp: no fog for no thickness, thicker fog to the right.
    const Texels fog = Load(BT_RECORD(FogRampAsset));
    // Samples row 8, the middle of an image 16 rows high; thickness runs along x.
    EXPECT_LE(Texels::Alpha(fog.at(0, 8)), 2u);
    EXPECT_GE(Texels::Alpha(fog.at(1023, 8)), 200u);
    // Equal neighbours are allowed, so the ramp may level off, but it must not drop anywhere.
    for (uint32_t x = 1; x < 1024; ++x) EXPECT_GE(Texels::Alpha(fog.at(x, 8)), Texels::Alpha(fog.at(x - 1, 8))) << x;
}

TEST_F(SceneImages, repeating_images_run_on_across_their_edges) {
    // Across a seam the step between the last and the first column (or row) is no larger than
    // the steps between neighbours inside the image.
    const Record repeating[] = {BT_RECORD(SandAsset),        BT_RECORD(SandBumpAsset),   BT_RECORD(FoamAsset),
                                BT_RECORD(PalmBarkAsset),    BT_RECORD(DistortionAsset), BT_RECORD(CloudPerturbationAsset),
                                BT_RECORD(BlendFrame00Asset), BT_RECORD(BlendFrame17Asset)};
    for (const Record& r : repeating) {
        SCOPED_TRACE(r.name);
        const Texels t = Load(r);
        // The distance between two texels as the sum of their red, green and blue differences;
        // alpha is ignored.
        auto step = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
            const uint32_t a = t.at(x0, y0), b = t.at(x1, y1);
            return std::abs(int(Texels::Red(a)) - int(Texels::Red(b))) + std::abs(int(Texels::Green(a)) - int(Texels::Green(b))) +
                   std::abs(int(Texels::Blue(a)) - int(Texels::Blue(b)));
        };
        uint64_t seamU = 0, insideU = 0, seamV = 0, insideV = 0;
        // The seam pairs the last column with the first, and the reference pairs the two middle
        // columns, such as 255 and 256 in a width of 512. The next line does the same for rows.
        for (uint32_t y = 0; y < t.height; ++y) seamU += step(t.width - 1, y, 0, y), insideU += step(t.width / 2 - 1, y, t.width / 2, y);
        for (uint32_t x = 0; x < t.width; ++x) seamV += step(x, t.height - 1, x, 0), insideV += step(x, t.height / 2 - 1, x, t.height / 2);
        // The seam may be up to twice as rough as the middle, plus 2 per row. That allowance, 1024
        // for 512 rows, keeps a smooth image, whose middle step is close to 0, from failing over
        // tiny differences.
        EXPECT_LE(seamU, 2 * insideU + t.height * 2);
        EXPECT_LE(seamV, 2 * insideV + t.width * 2);
    }
}

TEST_F(SceneImages, the_environment_cube_shows_the_sun_towards_minus_z_at_thirty_degrees) {
    const std::vector<uint8_t> file = Inflate(BT_RECORD(SeaEnvironmentAsset));
    IDirect3DCubeTexture9* cube = nullptr;
    // Loads at the stored edge of 512 with one level and no filter, so texels are converted but
    // not resampled and the positions below hold.
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), 512, 1, 0, D3DFMT_A8R8G8B8,
                                                      D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr,
                                                      nullptr, &cube),
              D3D_OK);
    Texels faces[6];
    // The D3DCUBEMAP_FACES values run from 0 to 5 as +X, -X, +Y, -Y, +Z, -Z, so f serves both as
    // the enum value and as the index into faces.
    for (int f = 0; f < 6; ++f) {
        IDirect3DSurface9* surface = nullptr;
        cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 0, &surface);
        Read(surface, &faces[f]);
        surface->Release();
    }
    // Read has copied the texels out, so the cube is no longer needed for the checks.
    cube->Release();
    // Direction (0, 0.5, -0.866) lands on -Z at the middle column, 0.577 above the centre.
    const uint32_t sun = faces[D3DCUBEMAP_FACE_NEGATIVE_Z].at(256, 108);
    // Rows count downwards from the top, so 0.577 above the centre is row 256 - 0.577 * 256, about
    // 108. Red and blue are both high there, which sets the pale sun apart from blue sky.
    EXPECT_GE(Texels::Red(sun), 235u);
    EXPECT_GE(Texels::Blue(sun), 235u);
    // The same spot looking the other way is blue sky.
    const uint32_t away = faces[D3DCUBEMAP_FACE_POSITIVE_Z].at(256, 108);
    EXPECT_LT(Texels::Red(away), 100u);
    // Blue must lead red by more than 60, so a dark grey would not pass as sky.
    EXPECT_GT(Texels::Blue(away), Texels::Red(away) + 60);
    // The zenith is the deep high colour, the far sea below the horizon darker than the sky.
    const uint32_t zenith = faces[D3DCUBEMAP_FACE_POSITIVE_Y].at(256, 256);
    EXPECT_LT(Texels::Red(zenith), 40u);
    EXPECT_GT(Texels::Blue(zenith), 140u);
    const Texels& below = faces[D3DCUBEMAP_FACE_NEGATIVE_Y];
    // Compares whole faces, which have equal texel counts, so the sums order them by average
    // brightness.
    EXPECT_LT(below.Sum(), faces[D3DCUBEMAP_FACE_POSITIVE_Y].Sum());
}

}  // namespace
