// The lens flare's sprite table, its visibility and fade-in, and its drawing without a pixel shader.
#include "C3Flare.h"

#include <Assets.h>

#include <cmath>
#include <cstring>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"
#include "SpriteTrim.h"
#include "Z9Gamma.h"

// Draws a row of additive sprites along the line through the sun's screen point and the screen
// centre. Update projects the sun, derives intensity and the fade-in value appear, and triggers
// the gamma flash; Render turns these with the table below into a place, size and alpha for each
// sprite. RestoreDeviceObjects fills a full quad and, if the images can be read, a buffer of quads
// cut to their visible parts, and Render falls back to the full quad without it. Rows 0, 1 and 16
// take their size from ElementSize instead of the table, so reordering rows means changing that
// switch too.
constinit const FlareElement FlareElementTable[kFlareElementCount] = {
    {0, 1.4f, 1, 0.2f, 0, 0},       {3, 1.6f, 1, 0.05f, 0, 0},      {1, 0.3f, 1, 0.01f, 0, 0},
    {10, 1.4f, 1, 0.1f, 0, 0},      {7, 0.3f, 0.6f, 0.2f, 0, 0},    {8, 0.2f, 0.4f, 0.2f, 0, 0},
    {1, 0.15f, 0.2f, 0.4f, 0, 0},   {6, 0.15f, 0.1f, 0.4f, 0, 0},   {6, 0.05f, 0.07f, 0.7f, 0, 0},
    {2, 0.3f, -0.13f, 0.2f, 0, 0},  {6, 0.15f, 0.14f, 0.2f, 0, 0},  {7, 0.35f, -0.15f, 0.2f, 0, 0},
    {6, 0.4f, -0.2f, 0.2f, 0, 0},   {6, 0.1f, 0.22f, 0.3f, 0, 0},   {7, 0.35f, -0.6f, 0.2f, 0, 0},
    {6, 0.4f, -0.7f, 0.3f, 0, 0},   {5, 1.7f, -1, 0.4f, 0, 0},      {5, 0.03f, -0.9f, 0.4f, 0, 0},
    {5, 0.03f, -0.87f, 0.4f, 0, 0}, {5, 0.03f, -0.7f, 0.4f, 0, 0},  {5, 0.03f, -0.6f, 0.3f, 0, 0},
    {5, 0.03f, -0.35f, 0.4f, 0, 0}, {5, 0.03f, -0.25f, 0.4f, 0, 0}, {5, 0.03f, -0.2f, 0.4f, 0, 0},
    {5, 0.03f, -0.22f, 0.3f, 0, 0}, {5, 0.05f, -0.15f, 0.4f, 0, 0}, {5, 0.05f, -0.1f, 0.4f, 0, 0},
    {5, 0.05f, -0.15f, 0.4f, 0, 0}, {5, 0.05f, 0, 0.4f, 0, 0},      {5, 0.03f, 0.1f, 0.4f, 0, 0},
    {5, 0.05f, 0.2f, 0.4f, 0, 0},   {5, 0.03f, 0.3f, 0.4f, 0, 0},   {5, 0.05f, 0.35f, 0.4f, 0, 0},
};

namespace {

// Position and coordinates make 20 bytes, which must match QuadVertex and the stride Render
// passes.
constexpr D3DVERTEXELEMENT9 kFlareDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kFlareShaders[] = {
    {2, kFlareDeclaration, FlareVertexShaderAsset.stream, FlareVertexShaderAssetSize},
};

// Added onto the picture with the texture factor's alpha; the stages are recorded on every
// device, since the flare draws without a pixel shader.
StateBlockScript flareScript[] = {
    D3DRS_ZWRITEENABLE,
    0,
    D3DRS_ALPHABLENDENABLE,
    1,
    D3DRS_SRCBLEND,
    D3DBLEND_SRCALPHA,
    D3DRS_DESTBLEND,
    D3DBLEND_ONE,
    D3DRS_FOGENABLE,
    0,
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_NONE,
    D3DRS_TEXTUREFACTOR,
    0x40000000,
    1,
    2,
    0,
    D3DTOP_SELECTARG1,
    D3DTA_TEXTURE,
    2,
    2,
    0,
    D3DTOP_SELECTARG1,
    D3DTA_TFACTOR,
    1,
    1,
    1,
    D3DTOP_DISABLE,
    2,
    1,
    1,
    D3DTOP_DISABLE,
    -1,
};

// Runs during static initialisation. Entry 11 is the value behind D3DRS_FOGCOLOR, so a state
// inserted before it moves the index.
[[maybe_unused]] const bool kScriptFilled = [] {
    flareScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    return true;
}();

struct QuadVertex {
    float x, y, z, u, v;
};
// Corners in fan order; v runs against y, so the image's top row lands at y = 1.
constexpr QuadVertex kQuad[4] = {{0, 0, 0, 0, 1}, {1, 0, 0, 1, 1}, {1, 1, 0, 1, 0}, {0, 1, 0, 0, 0}};

float Clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

// The whole quad's corners with the coordinates of a rectangle: the shader places a sprite by
// its coordinates alone, so the cut quad covers the same pixels with the same samples.
void CutQuad(const sky::UvRect& r, QuadVertex* out) {
    // Same corner order and flipped v as kQuad: a rectangle from 0 to 1 in both directions gives
    // kQuad exactly.
    const QuadVertex corners[4] = {{r.u.lo, 1 - r.v.hi, 0, r.u.lo, r.v.hi},
                                   {r.u.hi, 1 - r.v.hi, 0, r.u.hi, r.v.hi},
                                   {r.u.hi, 1 - r.v.lo, 0, r.u.hi, r.v.lo},
                                   {r.u.lo, 1 - r.v.lo, 0, r.u.lo, r.v.lo}};
    std::memcpy(out, corners, sizeof corners);
}

}  // namespace

C3Flare::C3Flare() {
    SetName("C3Flare");
    struct Image {
        const void* data;
        uint32_t size;
    };
    // The order is the numbering used by the table's texture column and by cycle, which steps
    // through images 10 to 17.
    const Image images[] = {
        {Flare00Asset.stream, Flare00AssetSize}, {Flare01Asset.stream, Flare01AssetSize},
        {Flare02Asset.stream, Flare02AssetSize}, {Flare03Asset.stream, Flare03AssetSize},
        {Flare04Asset.stream, Flare04AssetSize}, {Flare05Asset.stream, Flare05AssetSize},
        {Flare06Asset.stream, Flare06AssetSize}, {Flare07Asset.stream, Flare07AssetSize},
        {Flare08Asset.stream, Flare08AssetSize}, {Flare09Asset.stream, Flare09AssetSize},
        {Flare10Asset.stream, Flare10AssetSize}, {Flare11Asset.stream, Flare11AssetSize},
        {Flare12Asset.stream, Flare12AssetSize}, {Flare13Asset.stream, Flare13AssetSize},
        {Flare14Asset.stream, Flare14AssetSize}, {Flare15Asset.stream, Flare15AssetSize},
        {Flare16Asset.stream, Flare16AssetSize}, {Flare17Asset.stream, Flare17AssetSize},
        {Flare18Asset.stream, Flare18AssetSize}, {Flare19Asset.stream, Flare19AssetSize},
    };
    for (const Image& image : images) AddTexture(image.data, image.size);
    static_assert(sizeof images / sizeof images[0] == kTextureCount);
    shaderTable = kFlareShaders;
    shaderCount = 1;
    stateBlockScript = flareScript;
    position = D3DXVECTOR3(0, 0, 0);
    flags |= sortedPass;
    flags &= ~alwaysVisible;
}

// The cut buffer is optional, so its failure is not reported; only the full quad's creation can
// stop the restore here.
int C3Flare::RestoreDeviceObjects() {
    HRESULT hr = CurrentApp->device->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                                        D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT,
                                                        &quadBuffer, nullptr);
    if (FATAL_CHECK(hr)) return hr;
    void* to = nullptr;
    if (SUCCEEDED(quadBuffer->Lock(0, 0, &to, 0))) {
        std::memcpy(to, kQuad, sizeof kQuad);
        quadBuffer->Unlock();
    }
    MakeTrimBuffer();
    return C4VertexObject::RestoreDeviceObjects();
}

// Gives texture t the four vertices from 4t on, the offset at which Render starts its fan.
void C3Flare::MakeTrimBuffer() {
    // The images' boxes are read once; colour = texel under additive blending, so a black texel
    // adds nothing whatever the alpha.
    static QuadVertex cut[kTextureCount][4];
    // One unreadable image sets this back to false, so no texture is cut and the next restore
    // starts again from the first image.
    static bool found = false;
    if (!found) {
        found = true;
        for (int t = 0; t < kTextureCount && found; ++t) {
            sky::TexelBox box;
            found = sky::FindTexelBox(CurrentApp->device, textureSources[t], textureSizes[t],
                                      sky::kRed | sky::kGreen | sky::kBlue, &box);
            if (found) CutQuad(sky::SampleRect(box, 0), cut[t]);
        }
    }
    if (!found) return;
    if (FAILED(CurrentApp->device->CreateVertexBuffer(sizeof cut, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1,
                                                      D3DPOOL_DEFAULT, &trimBuffer, nullptr))) {
        trimBuffer = nullptr;
        return;
    }
    void* to = nullptr;
    if (SUCCEEDED(trimBuffer->Lock(0, 0, &to, 0))) {
        std::memcpy(to, cut, sizeof cut);
        trimBuffer->Unlock();
    }
}

// Both buffers are in the default pool, which must be empty before a device reset.
int C3Flare::InvalidateDeviceObjects() {
    C4VertexObject::InvalidateDeviceObjects();
    if (quadBuffer) quadBuffer->Release();
    quadBuffer = nullptr;
    if (trimBuffer) trimBuffer->Release();
    trimBuffer = nullptr;
    return 0;
}

// Without a camera all values keep their last state.
void C3Flare::Update(float now, float prev) {
    if (!CurrentCamera) return;
    const D3DXVECTOR4& l4 = CurrentApp->world->sunDirection;
    const D3DXVECTOR3 l(l4.x, l4.y, l4.z);
    D3DXVECTOR3 eye;
    CurrentCamera->GetPosition(&eye);
    // The light direction points away from the sun, so stepping against it from the eye places the
    // flare 20 units towards the sun, wherever the camera goes.
    position = eye - kDistance * l;
    speed = 0;
    C4VertexObject::Update(now, prev);
    D3DXMATRIX worldView, worldViewProj;
    D3DXMatrixMultiply(&worldView, &world, &CurrentCamera->view);
    D3DXMatrixMultiply(&worldViewProj, &worldView, &CurrentCamera->projection);
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVECTOR3 screen;
    // The object's origin ends up in normalised device coordinates, where the screen centre is (0,
    // 0) and the edges are at -1 and 1.
    D3DXVec3TransformCoord(&screen, &origin, &worldViewProj);
    sunX = screen.x;
    sunY = screen.y;
    D3DXVECTOR3 view;
    CurrentCamera->GetDirection(&view);
    const float d = -D3DXVec3Dot(&l, &view);
    // d is the cosine between the view and the sun for unit vectors: 0.7 or less gives 0, 0.8
    // gives 0.4, and 0.95 or more gives 1.
    intensity = Clamp01((d - 0.7f) * 4.0f);
    // Losing sight of the sun drops appear to 0 at once, while coming back takes one time unit to
    // reach 1. The flash fires only on the first visible update after a culled one, which is why
    // wasVisible is written last.
    if (flags & culled) {
        appear = 0;
    } else {
        appear = Clamp01(appear + (now - prev));
        if (!wasVisible && CurrentGamma) CurrentGamma->Trigger(now, kFlashLevel);
    }
    wasVisible = (flags & culled) ? 0 : 1;
}

float C3Flare::ElementSize(int row) const {
    switch (row) {
        case 0:
            return (intensity + 0.5f) * 1.4f;
        case 1:
            return (1.0f - intensity + 0.1f) * 3.0f;
        case 16:
            return (1.0f - intensity + 0.5f) * 1.2f;
        default:
            return FlareElementTable[row].size;
    }
}

uint32_t C3Flare::ElementAlpha(int row) const {
    const FlareElement& e = FlareElementTable[row];
    float a = e.alpha;
    // Sprites at the sun itself, position 1, keep their alpha when the view turns away; the others
    // fade with intensity. Row 4 at intensity 0.5 and appear 1 gives 0.2 * 0.5 * 255 = 25.5, cut
    // to 25.
    if (e.position < 0.98f) a *= intensity;
    a *= appear;
    return static_cast<uint32_t>(a * 255.0f);
}

int C3Flare::Render() {
    if (GetSetting(SettingId::Flare) == 0) return 0;
    // Advances once per drawn frame, not by time, and goes from 17 back to 10.
    if (++cycle >= 18) cycle = 10;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    w->vsServer->SetShaders(shaders[0], 0, declarations[0]);
    // The sprites ignore scene depth; the test is switched on again after the loop for whatever
    // draws next.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    for (int i = 0; i < kFlareElementCount; ++i) {
        const FlareElement& e = FlareElementTable[i];
        const int32_t texture = e.texture == 10 ? static_cast<int32_t>(cycle) : e.texture;
        device->SetTexture(0, textures[texture]);
        const uint32_t alpha = ElementAlpha(i);
        // The factor is ARGB, so the shift leaves colour 0 and puts the value in the alpha byte
        // that the stage script selects.
        device->SetRenderState(D3DRS_TEXTUREFACTOR, alpha << 24);
        const float s = ElementSize(i);
        // Negative positions land across the centre from the sun: with sunX = 0.5, position -0.6
        // gives -0.3.
        const float projPos[4] = {e.position * sunX + e.offsetX, e.position * sunY + e.offsetY, 0, 1};
        const float scaling[4] = {s, s * 1.33f, 0.5f, 1};
        device->SetVertexShaderConstantF(0, projPos, 1);
        device->SetVertexShaderConstantF(1, scaling, 1);
        const bool cut = cutFill && trimBuffer;
        w->vbServer->SetStream(0, cut ? trimBuffer : quadBuffer, 20, 1);
        // An alpha of 0 fails the alpha test everywhere and would add nothing anyway; the row's
        // texture, factor and constants are still set, as the full sequence sets them.
        if (cutFill && alpha == 0) continue;
        // The cut buffer holds one fan per texture, the full quad buffer a single one at vertex 0.
        device->DrawPrimitive(D3DPT_TRIANGLEFAN, cut ? 4 * static_cast<UINT>(texture) : 0, 2);
    }
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    return 0;
}
