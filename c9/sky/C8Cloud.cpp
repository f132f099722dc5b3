// A cloud's drift and respawn, its billboard placement, its nine-point visibility test and its
// two shadings (main pass and glare pass).
#include "C8Cloud.h"

#include <Assets.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "ImageTables.h"
#include "Log.h"
#include "SkyColors.h"
#include "SpriteTrim.h"

namespace {

// Moves one billboard across the field, turns it towards the origin and draws it as a trimmed
// quad. Update drifts the position, respawns the cloud past the far edge, then sets the world
// matrix, the culled flag and the backlight. GlareHull and Render depend on the matrices it left,
// and Render on the backlight too. Render picks the pixel shader by the glarePass flag and refills
// the vertex buffer when the modulation has changed since the last cut.
constexpr D3DVERTEXELEMENT9 kCloudDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kCloudShaders[] = {
    {2, kCloudDeclaration, CloudVertexShaderAsset.stream, CloudVertexShaderAssetSize},
    {4, kCloudDeclaration, CloudPixelShaderAsset.stream, CloudPixelShaderAssetSize},
    {4, kCloudDeclaration, CloudGlareShaderAsset.stream, CloudGlareShaderAssetSize},
};

// Blended over the sky by the image's opacity, no fog, both sides.
StateBlockScript cloudScript[] = {
    D3DRS_ZWRITEENABLE,
    1,
    D3DRS_ALPHABLENDENABLE,
    1,
    D3DRS_SRCBLEND,
    D3DBLEND_SRCALPHA,
    D3DRS_DESTBLEND,
    D3DBLEND_INVSRCALPHA,
    D3DRS_FOGENABLE,
    0,
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_NONE,
    -1,
};

// Slot 11 is the value after D3DRS_FOGCOLOR. It comes from a call, so it is written during static
// initialization; an entry inserted before it shifts this index.
[[maybe_unused]] const bool kScriptFilled = [] {
    cloudScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    return true;
}();

// Both ends can occur: 32767, the largest rand() of the Microsoft runtime, gives exactly 1.
float Random01() { return static_cast<float>(rand()) / 32767.0f; }

struct QuadVertex {
    float x, y, z, u, v;
};

// The opacity (red) box of the cloud image, read once; null while it cannot be read.
const sky::TexelBox* CloudImageBox() {
    static sky::TexelBox box;
    static bool found = false;
    // A failed read is tried again at the next call. A success is shared by the clouds and kept
    // across device resets, since the box is plain data.
    if (!found && CurrentApp && CurrentApp->device)
        found = sky::FindTexelBox(CurrentApp->device, CloudTextureTable.data[0], CloudTextureTable.size[0], sky::kRed,
                                  &box);
    return found ? &box : nullptr;
}

// The quad's sample offset reach: the noise moves the lookup by its red and green (0 to 1)
// times the modulation.
float CloudReach() {
    const sky::TexelBox* box = C8Cloud::cutFill ? CloudImageBox() : nullptr;
    return box ? static_cast<float>(GetSetting(SettingId::CloudModulation)) * 0.01f : -1.0f;
}

}  // namespace

C8Cloud::C8Cloud() {
    SetName("C8Cloud");
    // Render binds these by position: 0 is the image, 1 the perturbation.
    AddTexture(CloudTextureTable.data[0], CloudTextureTable.size[0]);
    AddTexture(CloudPerturbationAsset.stream, CloudPerturbationAssetSize);
    shaderTable = kCloudShaders;
    shaderCount = 3;
    stateBlockScript = cloudScript;
}

int C8Cloud::InitDeviceObjects() { return C4VertexObject::InitDeviceObjects(); }

void C8Cloud::Respawn(int32_t fromEdge) {
    position.x = fromEdge ? -range : Random01() * 2 * range - range;
    position.z = Random01() * 2 * range - range;
    position.y = (Random01() + 1) * 50.0f;
    // Low clouds stay out of the middle: with range 500 a z of 100 becomes 350 and a z of -100
    // becomes -350, so |z| runs from 250 to 750.
    if (variant >= 3) position.z += position.z > 0 ? range / 2 : -range / 2;
}

float C8Cloud::Size() const { return static_cast<float>(GetSetting(SettingId::CloudSize)) * scale * 0.01f; }

int C8Cloud::RestoreDeviceObjects() {
    // Four vertices of 20 bytes. Default-pool buffers must be released before a device reset,
    // which InvalidateDeviceObjects does.
    HRESULT hr = CurrentApp->device->CreateVertexBuffer(80, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                                        &quadBuffer, nullptr);
    if (FATAL_CHECK(hr)) return hr;
    FillQuad(CloudReach());
    return C4VertexObject::RestoreDeviceObjects();
}

void C8Cloud::FillQuad(float reach) {
    if (!quadBuffer) return;
    // The square (-1, b)-(1, 1) carries u = (x + 1) / 2 and v = (1 - y) / (1 - b).
    sky::Span su, sv;
    const sky::TexelBox* box = reach >= 0 ? CloudImageBox() : nullptr;
    if (box) {
        const sky::UvRect r = sky::SampleRect(*box, reach);
        su = r.u;
        sv = r.v;
    }
    const float b = Bottom();
    const float x0 = su.lo * 2 - 1, x1 = su.hi * 2 - 1;
    // The positions are derived from the cut coordinates so that the image stays in place: v from
    // 0.25 to 1 gives y from 0.5 to -1 for a full cloud and from 0.75 to 0 for a low one.
    const float yTop = 1 - sv.lo * (1 - b), yBottom = 1 - sv.hi * (1 - b);
    const QuadVertex quad[4] = {{x0, yBottom, 0, su.lo, sv.hi},
                                {x1, yBottom, 0, su.hi, sv.hi},
                                {x1, yTop, 0, su.hi, sv.lo},
                                {x0, yTop, 0, su.lo, sv.lo}};
    void* to = nullptr;
    if (SUCCEEDED(quadBuffer->Lock(0, 0, &to, 0))) {
        std::memcpy(to, quad, sizeof quad);
        quadBuffer->Unlock();
    }
    quadReach = box ? reach : -1.0f;
}

int C8Cloud::InvalidateDeviceObjects() {
    if (quadBuffer) quadBuffer->Release();
    quadBuffer = nullptr;
    C4VertexObject::InvalidateDeviceObjects();
    return 0;
}

void C8Cloud::Update(float now, float prev) {
    position.x += static_cast<float>(GetSetting(SettingId::CloudSpeed)) * (now - prev);
    if (position.x > range) Respawn(1);
    // Clouds beyond the count have drifted already, so raising the setting shows them at their
    // current places.
    if (index >= GetSetting(SettingId::CloudCount) || !CurrentCamera) return;

    const D3DXVECTOR3 p = position;
    // Both vectors are normals of the quad, which lies in z = 0. Taking the one on the same side
    // as -p keeps the turn at 90 degrees or less, away from the opposite-vector case where no
    // rotation axis is defined.
    const D3DXVECTOR3 facing = p.z <= 0 ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 0, -1);
    RotationFromTo(&rotation, facing, -p);
    const float s = Size();
    D3DXMATRIX scaling, translation, rotated;
    D3DXMatrixScaling(&scaling, s, s, s);
    D3DXMatrixTranslation(&translation, p.x, p.y, p.z);
    D3DXMatrixMultiply(&rotated, &rotation, &scaling);
    // The translation comes last; before the scaling, it would be multiplied by the size as well.
    D3DXMatrixMultiply(&world, &rotated, &translation);

    D3DXMATRIX projection;
    const float aspect = static_cast<float>(CurrentApp->backBufferDesc.Width) /
                         static_cast<float>(CurrentApp->backBufferDesc.Height);
    D3DXMatrixPerspectiveFovLH(&projection, CurrentCamera->GetFOV(), aspect, 10.0f, 1000.0f);
    SetMatrices(&CurrentCamera->view, &projection);

    // Visible when any of nine points of the quad lies inside all four side planes.
    flags |= culled;
    const float b = Bottom(), mid = (b + 1) / 2;
    const D3DXVECTOR3 samples[9] = {{-1, b, 0},  {1, b, 0}, {1, 1, 0},    {-1, 1, 0}, {0, b, 0},
                                    {1, mid, 0}, {0, 1, 0}, {-1, mid, 0}, {0, mid, 0}};
    D3DXVECTOR3 eye;
    CurrentCamera->GetPosition(&eye);
    for (const D3DXVECTOR3& sample : samples) {
        D3DXVECTOR3 at;
        D3DXVec3TransformCoord(&at, &sample, &world);
        const D3DXVECTOR3 d = at - eye;
        bool inside = true;
        // The planes pass through the eye and their normals point outwards, so the sign of the dot
        // product decides without a distance term. A point exactly on a plane counts as inside.
        for (const D3DXVECTOR3& n : CurrentCamera->sidePlanes)
            if (D3DXVec3Dot(&d, &n) > 0) inside = false;
        if (inside) {
            flags &= ~culled;
            break;
        }
    }

    const D3DXVECTOR4& l4 = CurrentApp->world->sunDirection;
    const D3DXVECTOR3 l(l4.x, l4.y, l4.z);
    D3DXVECTOR3 v = eye - p;
    D3DXVec3Normalize(&v, &v);
    // The sun direction points away from the sun, so the dot product nears 1 when the cloud stands
    // between sun and eye. A cosine of 0.5 or less gives 0, 0.75 gives 0.5 and 1 gives 1.
    const float back = 2 * D3DXVec3Dot(&l, &v) - 1;
    backlight = back < 0 ? 0 : (back > 1 ? 1 : back);
}

int C8Cloud::GlareHull(D3DXVECTOR4 out[kMaxHullPoints]) {
    if (index >= GetSetting(SettingId::CloudCount)) return 0;
    D3DXMATRIX worldViewProj;
    // The matrix is kept transposed for the shader constants and is turned back here. The corners
    // are those of the whole square, so the hull also encloses a trimmed quad.
    D3DXMatrixTranspose(&worldViewProj, &worldViewProjT);
    const float b = Bottom();
    const D3DXVECTOR4 corners[4] = {{-1, b, 0, 1}, {1, b, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
    for (int i = 0; i < 4; ++i) out[i] = Transform(corners[i], worldViewProj);
    return 4;
}

int C8Cloud::Render() {
    if (index >= GetSetting(SettingId::CloudCount)) return 0;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    // The cut follows the modulation setting, which the menu may change.
    if (const float reach = CloudReach(); reach != quadReach) FillQuad(reach);
    device->SetVertexShaderConstantF(1, worldViewProjT, 4);
    w->sbServer->SetSB(stateBlock);
    FATAL_CHECK(device->SetStreamSource(0, quadBuffer, 0, 20));
    w->vsServer->SetShaders(shaders[0], (flags & glarePass) ? shaders[2] : shaders[1], declarations[0]);
    device->SetTexture(0, textures[0]);
    device->SetTexture(1, textures[1]);
    // A size of 0 (the settings load keeps it at 50 or more) would divide by 0.
    const float s = Size();
    // The third value is the drift measured in half-widths of the quad: x = 150 at size 75 gives
    // 2.
    const float perturb[4] = {1.5f, 1.5f, s > 0 ? position.x / s : 0.0f, 0};
    device->SetVertexShaderConstantF(0, perturb, 1);
    float back[4], front[4];
    sky::UnpackColor(GetSetting(SettingId::CloudShadowColor), back);
    sky::UnpackColor(GetSetting(SettingId::CloudColor), front);
    for (float& f : front) f *= 0.9f;
    const float modulation = static_cast<float>(GetSetting(SettingId::CloudModulation)) * 0.01f;
    // This scale must agree with CloudReach, or the quad would be cut for a different sample
    // offset than the shader applies.
    const float coef[4] = {modulation, modulation, 0, backlight};
    device->SetPixelShaderConstantF(3, back, 1);
    device->SetPixelShaderConstantF(0, front, 1);
    device->SetPixelShaderConstantF(1, coef, 1);
    // The script does not hold this state, so it is switched off by hand and back on after the
    // draw.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    FATAL_CHECK(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2));
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    return 0;
}
