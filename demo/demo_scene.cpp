// The demo's scene objects: a quad in clip space whose corners turn with the scene clock, in a
// dynamic vertex buffer rebuilt after every reset, and text lines drawn through the caches, one
// fading in and out and one counting the scene time.
#include "demo_scene.h"

#include <cmath>
#include <new>

#include "C3Camera.h"
#include "C7TexturePanel.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"

namespace {

struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};

constexpr D3DVERTEXELEMENT9 kColorDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

constexpr D3DCOLOR kCornerColors[4] = {0xFFFF8040, 0xFFFFE080, 0xFF2080C0, 0xFF40C0A0};

class SpinningQuad : public C3Object {
public:
    SpinningQuad() {
        SetName("SpinningQuad");
        flags = alwaysVisible;
    }
    int InitDeviceObjects() override {
        return FATAL_CHECK(CurrentApp->device->CreateVertexDeclaration(kColorDecl, &declaration));
    }
    int RestoreDeviceObjects() override {
        // Default-pool buffers do not survive a reset, so the buffer lives from restore to invalidate.
        return FATAL_CHECK(CurrentApp->device->CreateVertexBuffer(sizeof(ColorVertex) * 4,
                                                                  D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                                                  D3DPOOL_DEFAULT, &buffer, nullptr));
    }
    int InvalidateDeviceObjects() override {
        if (buffer) buffer->Release();
        buffer = nullptr;
        return 0;
    }
    int DeleteDeviceObjects() override {
        if (declaration) declaration->Release();
        declaration = nullptr;
        return 0;
    }
    void Update(float now, float) override { angle = now * 0.8f; }
    int Render() override {
        ColorVertex* v = nullptr;
        if (FAILED(buffer->Lock(0, 0, reinterpret_cast<void**>(&v), D3DLOCK_DISCARD))) return 0;
        for (int i = 0; i < 4; ++i) {
            const float a = angle + 1.5707964f * static_cast<float>(i);
            v[i] = {0.6f * std::cos(a), 0.6f * std::sin(a), 0.5f, kCornerColors[i]};
        }
        buffer->Unlock();
        IDirect3DDevice9* device = CurrentApp->device;
        // No shaders (the text lines leave theirs set) and no texture: the stage takes the vertex colour.
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetVertexDeclaration(declaration);
        device->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
        device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        return 0;
    }

private:
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    float angle = 0;
};

// Writes the scene time into one line and starts the fading line again once it has gone.
class DemoCaptions : public C3Object {
public:
    DemoCaptions(C7TexturePanel* clockLine, C7TexturePanel* fadingLine) : clock(clockLine), fading(fadingLine) {
        SetName("DemoCaptions");
    }
    void Update(float now, float) override {
        // Once gone, the line fades in over 5 s and out over the next 5.
        if (fading->alpha == 0) fading->SetText(-1.0f, "A line that fades in and out");
        clock->SetText(1.0f, "scene time %6.2f s", now);
    }

private:
    C7TexturePanel* clock;
    C7TexturePanel* fading;
};

void AddTextLines(C3World* world) {
    const char* lines[] = {"BrineTide engine demo", "Text lines drawn through the caches:",
                           "state block, shader, buffers, font texture.", "0123456789 !\"#$%&'()*+,-./:;<=>?@"};
    for (int i = 0; i < 4; ++i) {
        C7TexturePanel* line = new (std::nothrow) C7TexturePanel(-0.9f, 0.9f - 0.1f * static_cast<float>(i), 0.04f, 0);
        if (!line) return;
        line->SetText(1.0f, "%s", lines[i]);
        world->AddChild(line);
    }
    C7TexturePanel* fading = new (std::nothrow) C7TexturePanel(-0.6f, 0.0f, 0.06f, 0.2f);
    C7TexturePanel* clock = new (std::nothrow) C7TexturePanel(-0.9f, -0.8f, 0.035f, 0);
    if (!fading || !clock) return;
    fading->alpha = 0;
    world->AddChild(fading);
    world->AddChild(clock);
    if (DemoCaptions* captions = new (std::nothrow) DemoCaptions(clock, fading)) world->AddChild(captions);
}

}  // namespace

void BuildTestScene(C3World* world) {
    CreateSettingsTree();  // the saver's settings give the sky's clear and fog colour
    C3Camera* camera = new (std::nothrow) C3Camera;
    if (camera) {
        camera->position = D3DXVECTOR3(0, 2, -10);
        world->AddChild(camera);
        CurrentCamera = camera;
    }
    if (SpinningQuad* quad = new (std::nothrow) SpinningQuad) world->AddChild(quad);
    AddTextLines(world);
}
