// The settings menu's colour swatch: a flat quad in screen space filled with the colour under
// edit, drawn in the world's ordinary pass while a colour row is open.
//
// The quad's buffers live between RestoreDeviceObjects and InvalidateDeviceObjects; `visible` and
// `color` are written by the colour rows' callback and survive device changes.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C4VertexObject.h"

class C8ColorPanel : public C4VertexObject {
   public:
    struct Vertex {
        float x, y, z, u, v;
    };

    // left and top in clip-space units (y up); the height is size * 1.33.
    C8ColorPanel(float left, float top, float size);

    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int Render() override;
    // Clears CurrentColorPanel when it names this swatch, so no callback writes into a freed one.
    int FinalCleanup() override;

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    float top;
    float left;
    float size;
    int32_t visible = 0;
    uint32_t color = 0xFFFFFFFF;
};

// The one swatch of the menu, made by the scene assembly; null until then.
extern C8ColorPanel* CurrentColorPanel;
