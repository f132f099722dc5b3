// The glare buffer: its kernel, the glare pass, the two blur passes and the composite.
#include "Z9GlareBuffer.h"

#include <Assets.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"

Z9GlareBuffer* CurrentGlareBuffer = nullptr;

namespace {

constinit const ShaderDescriptor kGlareShaders[] = {
    {2, Z9RenderingBuffer::kQuadDeclaration, GlareQuadVertexShaderAsset.stream, GlareQuadVertexShaderAssetSize},
    {4, Z9RenderingBuffer::kQuadDeclaration, GlareCopyPixelShaderAsset.stream, GlareCopyPixelShaderAssetSize},
    // The blur: all the kernel's taps in one draw over the screen quad (entry 0 gives its coordinate).
    {4, Z9RenderingBuffer::kQuadDeclaration, GlareBlurPixelShaderAsset.stream, GlareBlurPixelShaderAssetSize},
};
constexpr int32_t kBlurShader = 2;

// Added (ONE / ONE) over the picture, no depth writes, no fog, both sides; stage 0 passes the
// texture for devices that draw it without the pixel shader.
StateBlockScript glareScript[] = {
    D3DRS_ZWRITEENABLE,
    0,
    D3DRS_ALPHABLENDENABLE,
    1,
    D3DRS_SRCBLEND,
    D3DBLEND_ONE,
    D3DRS_DESTBLEND,
    D3DBLEND_ONE,
    D3DRS_FOGENABLE,
    0,
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_NONE,
    1, 2, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
    2, 2, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
    1, 1, 1, D3DTOP_DISABLE,
    2, 1, 1, D3DTOP_DISABLE,
    -1,
};

[[maybe_unused]] const bool kScriptFilled = [] {
    glareScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    return true;
}();

// The blur shader's taps: register t holds tap t's offset (x, y) and its weight (w).
constexpr int32_t kBlurShaderTaps = 28;
static_assert(kBlurShaderTaps <= GlareKernel::kMaxTaps);

// How far the blur can carry light from a lit texel: 13 steps of two texels, the linear filter's
// neighbour and the quad's half-texel drift along the blur; a texel across it.
constexpr int32_t kBlurReach = 26 + 2;
constexpr int32_t kBlurSpread = 2;

bool HasAlpha(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A2R10G10B10; }

uint32_t AlphaByte(float a) { return static_cast<uint32_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f)); }

// The quad over rect of a width x height surface with the full-screen quad's texture coordinates
// at every pixel. In pixels (centres on integers) the full quad, built for targets of tw x th,
// spans X from 0 to w - w / 2tw and Y from -h / 2th to h, u and v running 0 to 1 across it. This
// quad's edges lie between pixels, or on the full quad's own edges where the rectangle reaches them,
// so it covers the pixels of the rectangle the full quad covers and no other.
void RectQuad(const GlareRect& rect, uint32_t width, uint32_t height, uint32_t tw, uint32_t th,
              Z9RenderingBuffer::QuadVertex out[4]) {
    const float fw = float(width), fh = float(height);
    const float right = fw - fw / (2.0f * float(tw)), top = -fh / (2.0f * float(th));
    const float x0 = std::max(float(rect.left) - 0.5f, 0.0f), x1 = std::min(float(rect.right) - 0.5f, right);
    const float y0 = std::max(float(rect.top) - 0.5f, top), y1 = std::min(float(rect.bottom) - 0.5f, fh);
    auto cx = [&](float x) { return 2.0f * x / fw - 1.0f; };
    auto cy = [&](float y) { return 1.0f - 2.0f * y / fh; };
    auto u = [&](float x) { return x / right; };
    auto v = [&](float y) { return (y - top) / (fh - top); };
    out[0] = {cx(x0), cy(y0), 0, u(x0), v(y0)};
    out[1] = {cx(x0), cy(y1), 0, u(x0), v(y1)};
    out[2] = {cx(x1), cy(y0), 0, u(x1), v(y0)};
    out[3] = {cx(x1), cy(y1), 0, u(x1), v(y1)};
}

// The whole buffer in one discarding lock, so no draw of an earlier frame is waited for.
void FillQuads(IDirect3DVertexBuffer9* buffer, const Z9RenderingBuffer::QuadVertex* quads, size_t count) {
    void* locked = nullptr;
    FATAL_CHECK(buffer->Lock(0, 0, &locked, D3DLOCK_DISCARD));
    std::memcpy(locked, quads, count * 4 * sizeof(Z9RenderingBuffer::QuadVertex));
    buffer->Unlock();
}

}  // namespace

void GlareRect::Join(const GlareRect& o) {
    if (o.Empty()) return;
    if (Empty()) {
        *this = o;
        return;
    }
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
}

GlareRect GlareRect::Grown(int32_t dx, int32_t dy, int32_t width, int32_t height) const {
    if (Empty()) return {};
    return {std::max(left - dx, 0), std::max(top - dy, 0), std::min(right + dx, width), std::min(bottom + dy, height)};
}

GlareRect GlareRect::FromHull(const D3DXVECTOR4* points, int count, int32_t width, int32_t height) {
    const GlareRect whole{0, 0, width, height};
    // The hull cut to z >= 0 is the hull of the points in front and of the crossings of every
    // segment from a point in front to one behind.
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    bool any = false;
    auto add = [&](double x, double y, double w) {
        if (!(w > 0)) return false;
        const double sx = (x / w + 1) * 0.5 * width, sy = (1 - y / w) * 0.5 * height;
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
        any = true;
        return true;
    };
    for (int i = 0; i < count; ++i) {
        const D3DXVECTOR4& p = points[i];
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z) || std::isnan(p.w)) return whole;
        if (p.z < 0) continue;
        if (!add(p.x, p.y, p.w)) return whole;
        for (int j = 0; j < count; ++j) {
            const D3DXVECTOR4& q = points[j];
            if (!(q.z < 0)) continue;
            const double t = double(p.z) / (double(p.z) - double(q.z));
            const double x = p.x + t * (q.x - p.x), y = p.y + t * (q.y - p.y), w = p.w + t * (q.w - p.w);
            // On the near plane w is the near distance; a crossing at w <= 0 is no perspective view.
            if (!add(x, y, w)) return whole;
        }
    }
    if (!any) return {};
    // Screen coordinates put pixel centres on integers; a pixel to spare for the rasteriser's rules.
    const double lo = -4, hiX = width + 4.0, hiY = height + 4.0;
    minX = std::clamp(minX, lo, hiX);
    maxX = std::clamp(maxX, lo, hiX);
    minY = std::clamp(minY, lo, hiY);
    maxY = std::clamp(maxY, lo, hiY);
    GlareRect r{int32_t(std::floor(minX)) - 1, int32_t(std::floor(minY)) - 1, int32_t(std::ceil(maxX)) + 2,
                int32_t(std::ceil(maxY)) + 2};
    r = r.Grown(0, 0, width, height);
    return r;
}

void GlareKernel::Build() {
    for (Tap& t : taps) t = {};
    tapCount = 0;
    const float half = static_cast<float>(sampleCount - 1) * 0.5f;
    for (int i = 0; i < sampleCount && i < kMaxTaps; ++i) {
        const float offset = static_cast<float>(i) - half;
        const float d = offset * offset / (half * half);
        float weight = 0;
        for (int l = 0; l < lobeCount && l < 2; ++l) weight += lobes[l].amplitude * std::exp(-lobes[l].falloff * d);
        taps[tapCount++] = {offset, 0.0f, weight};
    }
    // The blur draws four taps a quad; the padding taps weigh nothing.
    while (tapCount % 4 != 0 && tapCount < kMaxTaps) ++tapCount;
}

Z9GlareBuffer::Z9GlareBuffer() {
    SetName("Z9GlareBuffer");
    flags |= alwaysVisible;
    shaderTable = kGlareShaders;
    shaderCount = 3;
    stateBlockScript = glareScript;
    targetCount = 3;
    useDepth = 1;
    targetScale = 0.5f;
    kernel.Build();
}

int Z9GlareBuffer::RestoreDeviceObjects() {
    IDirect3DDevice9* device = CurrentApp->device;
    FATAL_CHECK(device->CreateVertexBuffer(8 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kQuadFVF,
                                           D3DPOOL_DEFAULT, &rectVertexBuffer, nullptr));
    FATAL_CHECK(device->CreateVertexBuffer(4 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kQuadFVF,
                                           D3DPOOL_DEFAULT, &compositeVertexBuffer, nullptr));
    return Z9RenderingBuffer::RestoreDeviceObjects();
}

int Z9GlareBuffer::InvalidateDeviceObjects() {
    for (IDirect3DVertexBuffer9** b : {&rectVertexBuffer, &compositeVertexBuffer}) {
        if (*b) (*b)->Release();
        *b = nullptr;
    }
    return Z9RenderingBuffer::InvalidateDeviceObjects();
}

void Z9GlareBuffer::AddGlareObject(C3Object* object) {
    if (!object) return;
    if (members.count >= kMaxMembers) {
        LogLine("VIRU MAX GLARE OBJECT\n");
        return;
    }
    members.Add(object);
}

bool Z9GlareBuffer::Skipped(C3Object* member) const {
    if (member->distanceCulled) return true;
    if ((member->flags & culled) && !(member->flags & alwaysVisible)) return true;
    if (CurrentCamera && member == CurrentCamera->GetFollowedObject()) return true;
    return (member->flags & debugRunOnly) && !(CurrentApp && CurrentApp->RunMode == 3);
}

void Z9GlareBuffer::Update(float now, float prev) {
    C4VertexObject::Update(now, prev);
    if (!targetSurfaces[0]) return;
    IDirect3DDevice9* device = CurrentApp->device;
    SetTargets();
    FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
    if (SUCCEEDED(device->BeginScene())) {
        GlarePass();
        device->EndScene();
    }
    if (SUCCEEDED(device->BeginScene())) {
        Blur();
        device->EndScene();
    }
    // Render target 0, the depth surface and the viewport as they were.
    RestoreTargets();
}

void Z9GlareBuffer::GlarePass() {
    const GlareRect whole{0, 0, int32_t(targetWidth), int32_t(targetHeight)};
    litRect = limitToLitRect ? GlareRect{} : whole;
    for (int32_t i = 0; i < members.count; ++i) {
        C3Object* member = members.items[i];
        if (Skipped(member)) continue;
        if (litRect != whole) {
            auto* bounded = dynamic_cast<Z9GlareBounded*>(member);
            D3DXVECTOR4 hull[Z9GlareBounded::kMaxHullPoints];
            const int n = bounded ? bounded->GlareHull(hull) : -1;
            if (n < 0) litRect = whole;
            else litRect.Join(GlareRect::FromHull(hull, n, whole.right, whole.bottom));
        }
        member->flags |= glarePass;
        member->Render();
        member->flags &= ~glarePass;
    }
}

void Z9GlareBuffer::Blur() {
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    for (DWORD s = 0; s < 4; ++s) {
        device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    w->vsServer->SetShaders(shaders[0], shaders[kBlurShader], declarations[0]);
    // Outside the lit rectangle's reach every tap reads the cleared black; there the passes'
    // results are the clear colours below, so only the reach is drawn.
    const int32_t tw = int32_t(targetWidth), th = int32_t(targetHeight);
    horizontalRect = litRect.Grown(kBlurReach, kBlurSpread, tw, th);
    verticalRect = horizontalRect.Grown(kBlurSpread, kBlurReach, tw, th);
    QuadVertex quads[2][4];
    RectQuad(horizontalRect, targetWidth, targetHeight, targetWidth, targetHeight, quads[0]);
    RectQuad(verticalRect, targetWidth, targetHeight, targetWidth, targetHeight, quads[1]);
    FillQuads(rectVertexBuffer, quads[0], 2);
    // Offsets are in steps of two texels of the half-size target.
    BlurPass(targetTextures[0], 1, 2.0f / static_cast<float>(targetWidth), 0, horizontalRect, HorizontalClearAlpha());
    BlurPass(targetTextures[1], 2, 0, 2.0f / static_cast<float>(targetHeight), verticalRect, VerticalClearAlpha());
    for (DWORD s = 0; s < 4; ++s) {
        device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}

float Z9GlareBuffer::TapWeight(int i) const {
    // The setting is read for every tap, so a menu change shows in the next frame.
    const float intensity = static_cast<float>(GetSetting(SettingId::GlareIntensity));
    return intensity * kernel.taps[i].weight * kernel.gain * blurScale * 0.1f;
}

// The shader's sum, in its order, of every tap reading alpha 1 (the cleared target 0).
uint32_t Z9GlareBuffer::HorizontalClearAlpha() const {
    float a = 0;
    for (int32_t i = 0; i < kernel.tapCount && i < kBlurShaderTaps; ++i) a = i ? 1.0f * TapWeight(i) + a : 1.0f * TapWeight(i);
    return AlphaByte(a);
}

uint32_t Z9GlareBuffer::VerticalClearAlpha() const {
    const float in = static_cast<float>(HorizontalClearAlpha()) / 255.0f;
    float a = 0;
    for (int32_t i = 0; i < kernel.tapCount && i < kBlurShaderTaps; ++i) a = i ? in * TapWeight(i) + a : in * TapWeight(i);
    return AlphaByte(a);
}


void Z9GlareBuffer::BlurPass(IDirect3DTexture9* source, int into, float ux, float uy, const GlareRect& rect,
                             uint32_t alpha) {
    IDirect3DDevice9* device = CurrentApp->device;
    const GlareRect whole{0, 0, int32_t(targetWidth), int32_t(targetHeight)};
    FATAL_CHECK(device->SetRenderTarget(0, targetSurfaces[into]));
    FATAL_CHECK(device->SetDepthStencilSurface(nullptr));
    FATAL_CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET, rect == whole ? 0 : alpha << 24, 1.0f, 0));
    if (rect.Empty()) return;
    FATAL_CHECK(device->SetStreamSource(0, quadVertexBuffer, 0, sizeof(QuadVertex)));
    device->SetTexture(0, source);
    // One draw sums every tap in the shader: the same sum as groups of four taps added by the
    // blending, for a seventh of the draws and the target's fill, rounded once.
    float taps[kBlurShaderTaps][4] = {};
    for (int32_t i = 0; i < kernel.tapCount && i < kBlurShaderTaps; ++i) {
        const GlareKernel::Tap& t = kernel.taps[i];
        taps[i][0] = t.offset * ux;
        taps[i][1] = t.offset * uy;
        taps[i][3] = TapWeight(i);
    }
    device->SetPixelShaderConstantF(0, &taps[0][0], kBlurShaderTaps);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (rect == whole) FATAL_CHECK(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    else {
        FATAL_CHECK(device->SetStreamSource(0, rectVertexBuffer, UINT(into - 1) * 4 * sizeof(QuadVertex),
                                            sizeof(QuadVertex)));
        FATAL_CHECK(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    }
    // Blending on again, as the state block has it.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

int Z9GlareBuffer::Render() {
    if (!targetTextures[2]) return 0;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    w->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);
    device->SetTexture(0, targetTextures[2]);
    const D3DSURFACE_DESC& bb = CurrentApp->backBufferDesc;
    const GlareRect whole{0, 0, int32_t(bb.Width), int32_t(bb.Height)};
    const GlareRect rect = CompositeRect();
    if (rect.Empty()) return 0;
    // The quad lies at depth 0 and the state block writes no depth: a test of LESSEQUAL or ALWAYS
    // passes every pixel, so the test is left out of the draw.
    DWORD zEnable = FALSE, zFunc = D3DCMP_ALWAYS, zWrite = TRUE;
    device->GetRenderState(D3DRS_ZENABLE, &zEnable);
    device->GetRenderState(D3DRS_ZFUNC, &zFunc);
    device->GetRenderState(D3DRS_ZWRITEENABLE, &zWrite);
    const bool depthIdle = limitToLitRect && zEnable && !zWrite && (zFunc == D3DCMP_LESSEQUAL || zFunc == D3DCMP_ALWAYS);
    if (depthIdle) device->SetRenderState(D3DRS_ZENABLE, FALSE);
    if (rect == whole) {
        DrawQuad();
    } else {
        QuadVertex quad[4];
        RectQuad(rect, bb.Width, bb.Height, targetWidth, targetHeight, quad);
        FillQuads(compositeVertexBuffer, quad, 1);
        FATAL_CHECK(device->SetStreamSource(0, compositeVertexBuffer, 0, sizeof(QuadVertex)));
        FATAL_CHECK(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    }
    if (depthIdle) device->SetRenderState(D3DRS_ZENABLE, zEnable);
    return 0;
}

GlareRect Z9GlareBuffer::CompositeRect() const {
    IDirect3DDevice9* device = CurrentApp->device;
    const D3DSURFACE_DESC& bb = CurrentApp->backBufferDesc;
    const GlareRect whole{0, 0, int32_t(bb.Width), int32_t(bb.Height)};
    // Outside the vertical pass's rectangle target 2 is black with the clear alpha: it adds
    // nothing to a picture without alpha. The composite must be drawing into that back buffer.
    IDirect3DSurface9* bound = nullptr;
    D3DSURFACE_DESC desc{};
    const bool ownPicture = SUCCEEDED(device->GetRenderTarget(0, &bound)) && bound && bound == savedColorSurface &&
                            SUCCEEDED(bound->GetDesc(&desc)) && desc.Width == bb.Width && desc.Height == bb.Height;
    if (bound) bound->Release();
    if (!limitToLitRect || !ownPicture || HasAlpha(desc.Format)) return whole;
    if (verticalRect.Empty()) return {};
    // Texels the sampler can reach from outside the rectangle: its filter's neighbour, and with
    // wrapping the far edge; any other address mode (a border colour) reaches every edge pixel.
    const int32_t tw = int32_t(targetWidth), th = int32_t(targetHeight);
    GlareRect texels = verticalRect.Grown(2, 2, tw, th);
    DWORD modes[2] = {};
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &modes[0]);
    device->GetSamplerState(0, D3DSAMP_ADDRESSV, &modes[1]);
    for (int axis = 0; axis < 2; ++axis) {
        int32_t& lo = axis ? texels.top : texels.left;
        int32_t& hi = axis ? texels.bottom : texels.right;
        const int32_t size = axis ? th : tw;
        const DWORD m = modes[axis];
        const bool atEdge = lo == 0 || hi == size;
        if (m == D3DTADDRESS_CLAMP || m == D3DTADDRESS_MIRROR || m == D3DTADDRESS_MIRRORONCE) continue;
        if (m == D3DTADDRESS_WRAP && !atEdge) continue;
        lo = 0;
        hi = size;
    }
    // Target texel t spans back-buffer pixels up to about 2t - 1 .. 2t + 2; two pixels to spare.
    const double sx = double(bb.Width) / tw, sy = double(bb.Height) / th;
    GlareRect r{int32_t(std::floor(texels.left * sx)) - 3, int32_t(std::floor(texels.top * sy)) - 3,
                int32_t(std::ceil(texels.right * sx)) + 3, int32_t(std::ceil(texels.bottom * sy)) + 3};
    if (texels.left == 0) r.left = 0;
    if (texels.top == 0) r.top = 0;
    if (texels.right == tw) r.right = whole.right;
    if (texels.bottom == th) r.bottom = whole.bottom;
    return r.Grown(0, 0, whole.right, whole.bottom);
}
