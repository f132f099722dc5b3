// One line of on-screen text drawn from the embedded font, with an optional fade.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "C4VertexObject.h"

class C7TexturePanel : public C4VertexObject {
public:
    static constexpr uint32_t kMaxCharacters = 64;

    struct QuadVertex {
        float x, y, z, u, v;
    };

    C7TexturePanel(float x, float y, float charSize, float fadeRate);

    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    void Update(float now, float prev) override;
    int Render() override;

    // Prints only while the display-information level is 2; shows the line at full opacity.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A negative alpha fades the line in over |alpha| / fadeRate seconds.
    void SetText(float alpha, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void StoreText(const char* text);

    IDirect3DVertexBuffer9* quadVertexBuffer = nullptr;
    QuadVertex quadVertices[kMaxCharacters * 4];
    IDirect3DIndexBuffer9* quadIndexBuffer = nullptr;
    float y;
    float x;
    float charSize;
    uint32_t textLength = 0;
    char text[72];
    float alpha = 1.0f;
    float fadeRate;
    float fadeInLevel = 0.0f;
};
