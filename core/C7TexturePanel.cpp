// The text line: 64 quads over the font's 32 x 32 cells, a wobble, and a fade in and out.
#include "C7TexturePanel.h"

#include <Assets.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CParameter.h"
#include "Log.h"

namespace {

constexpr D3DVERTEXELEMENT9 kTextLineDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kTextLineShaders[] = {
    {2, kTextLineDeclaration, TextLineShaderAsset.stream, TextLineShaderAssetSize},
};

// Z write on, source-alpha blending, no fog, no culling; stage 0 shows the texture with its
// alpha scaled by the texture factor; stage 1 off.
StateBlockScript textLineScript[] = {
    D3DRS_ZWRITEENABLE, 1, D3DRS_ALPHABLENDENABLE, 1, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA,
    D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, D3DRS_FOGENABLE, 0, D3DRS_CULLMODE, D3DCULL_NONE,
    1, 2, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
    2, 3, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR,
    1, 1, 1, D3DTOP_DISABLE,
    2, 1, 1, D3DTOP_DISABLE,
    -1,
};

constexpr float kCellHeight = 1.33f;
constexpr float kCellUV = 32.0f / 512.0f;

}  // namespace

C7TexturePanel::C7TexturePanel(float left, float top, float size, float rate)
    : y(top), x(left), charSize(size), fadeRate(rate) {
    SetName("C7TexturePanel");
    text[0] = '\0';
    AddTexture(FontAsset.stream, FontAssetSize);
    shaderTable = kTextLineShaders;
    shaderCount = 1;
    stateBlockScript = textLineScript;
    flags |= latePass | alwaysVisible;
}

void C7TexturePanel::StoreText(const char* from) {
    // Longer texts keep their first 64 characters, one per quad.
    const size_t n = strnlen(from, kMaxCharacters);
    std::memcpy(text, from, n);
    text[n] = '\0';
    textLength = static_cast<uint32_t>(n);
}

void C7TexturePanel::Printf(const char* format, ...) {
    if (GetDisplayInfoLevel() != 2) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    StoreText(buffer);
    alpha = 1.0f;
}

void C7TexturePanel::SetText(float newAlpha, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    StoreText(buffer);
    if (fadeRate != 0) {
        // Only a larger magnitude restarts the fade; a smaller one keeps the opacity shown, which
        // during a fade-in is the level gathered so far.
        if (std::fabs(newAlpha) > std::fabs(alpha)) {
            alpha = newAlpha;
            fadeInLevel = 0;
        }
    } else {
        fadeInLevel = 0;
        alpha = newAlpha;
    }
}

int C7TexturePanel::RestoreDeviceObjects() {
    IDirect3DDevice9* device = CurrentApp->device;
    HRESULT hr = device->CreateVertexBuffer(sizeof quadVertices, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x102,
                                            D3DPOOL_DEFAULT, &quadVertexBuffer, nullptr);
    if (FATAL_CHECK(hr)) return hr;
    hr = device->CreateIndexBuffer(kMaxCharacters * 6 * sizeof(uint16_t), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                   D3DPOOL_DEFAULT, &quadIndexBuffer, nullptr);
    if (FATAL_CHECK(hr)) return hr;
    void* locked = nullptr;
    hr = quadIndexBuffer->Lock(0, 0, &locked, 0);
    if (FATAL_CHECK(hr)) return hr;
    auto* indices = static_cast<uint16_t*>(locked);
    const float bottom = y - kCellHeight * charSize;
    for (uint32_t k = 0; k < kMaxCharacters; ++k) {
        const float left = x + k * charSize, right = left + charSize;
        QuadVertex* q = &quadVertices[k * 4];
        q[0] = {left, y, 0, 0, 0};
        q[1] = {left, bottom, 0, 0, 1};
        q[2] = {right, y, 0, 1, 0};
        q[3] = {right, bottom, 0, 1, 1};
        const uint16_t b = static_cast<uint16_t>(4 * k);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)};
        std::memcpy(indices + 6 * k, quad, sizeof quad);
    }
    quadIndexBuffer->Unlock();
    FATAL_CHECK(hr);
    return C4VertexObject::RestoreDeviceObjects();
}

int C7TexturePanel::InvalidateDeviceObjects() {
    // Safe also when the buffers were never made.
    if (quadVertexBuffer) quadVertexBuffer->Release();
    if (quadIndexBuffer) quadIndexBuffer->Release();
    quadVertexBuffer = nullptr;
    quadIndexBuffer = nullptr;
    return C4VertexObject::InvalidateDeviceObjects();
}

void C7TexturePanel::Update(float now, float prev) {
    if (fadeRate != 0) {
        const float d = now - prev;
        if (alpha > 0) {
            alpha -= fadeRate * d;
            if (alpha < 0) alpha = 0;
        } else if (alpha < 0) {
            const float t = fadeRate * d;
            alpha += t;
            fadeInLevel += t;
            // The fade-in is over: the fade-out starts from the level reached.
            if (alpha > 0) alpha = fadeInLevel;
        }
    }
    if (textLength == 0 || alpha == 0) return;
    const float wobble = 0.1f * std::sin(now * 0.033333335f);
    const float top = y + wobble, bottom = y - kCellHeight * charSize + wobble;
    for (uint32_t i = 0; i < textLength; ++i) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        if (c >= 32 && c <= 122) {
            u0 = (c % 16) * kCellUV;
            v0 = (c / 16) * kCellUV;
            u1 = u0 + 0.0625f;
            v1 = v0 + 0.0625f;
        }
        QuadVertex* q = &quadVertices[i * 4];
        q[0].u = u0, q[0].v = v0, q[0].y = top;
        q[1].u = u0, q[1].v = v1, q[1].y = bottom;
        q[2].u = u1, q[2].v = v0, q[2].y = top;
        q[3].u = u1, q[3].v = v1, q[3].y = bottom;
    }
    if (!quadVertexBuffer) return;
    void* locked = nullptr;
    const UINT bytes = textLength * 4 * sizeof(QuadVertex);
    const HRESULT hr = quadVertexBuffer->Lock(0, bytes, &locked, D3DLOCK_DISCARD);
    if (FATAL_CHECK(hr)) return;
    std::memcpy(locked, quadVertices, bytes);
    quadVertexBuffer->Unlock();
    FATAL_CHECK(hr);
}

int C7TexturePanel::Render() {
    if (textLength == 0 || alpha == 0) return 0;
    C3World* w = CurrentApp->world;
    IDirect3DDevice9* device = CurrentApp->device;
    w->sbServer->SetSB(stateBlock);
    w->vsServer->SetShaders(shaders[0], kNoPixelShader, declarations[0]);
    w->vbServer->SetStream(0, quadVertexBuffer, sizeof(QuadVertex), 1);
    w->vbServer->SetIndices(quadIndexBuffer, 1);
    device->SetTexture(0, textures[0]);
    const float opacity = alpha > 0 ? alpha : fadeInLevel;
    long factor = static_cast<long>(opacity * 255);
    // A step past full opacity must not spill into the neighbouring bytes.
    if (factor > 255) factor = 255;
    if (factor < 0) factor = 0;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(factor) * 0x01010101u);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    // A line shows each 32-texel cell a few pixels wide: read from the top level alone, the
    // samples fall between thin strokes and a letter such as 'r' drops out. The font's mip chain
    // keeps every stroke; the previous filter is put back for the objects drawn after.
    DWORD mipFilter = D3DTEXF_NONE;
    const bool haveMipFilter = SUCCEEDED(device->GetSamplerState(0, D3DSAMP_MIPFILTER, &mipFilter));
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, textLength * 4, 0, textLength * 2);
    if (haveMipFilter) device->SetSamplerState(0, D3DSAMP_MIPFILTER, mipFilter);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    return 0;
}
