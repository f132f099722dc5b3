// The free camera's mouse controls: yaw and pitch that follow the pointer, and the button state.
#pragma once

#include <windows.h>
#include <d3dx9math.h>

class ArcBall {
public:
    ArcBall() = default;

    void SetTriple(int32_t width, int32_t height, float radius);
    // 1 when the message is a mouse message it handles, else 0.
    int32_t HandleMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Pitch (clamped to +-pi/2 and stored back), then yaw. One process-wide matrix, overwritten by
    // every call.
    D3DXMATRIX* GetYawPitchMatrix();

    int32_t width = 0;
    int32_t height = 0;
    float radius = 0.2f;
    int32_t isDragging = 0;
    float yaw = 0;
    float pitch = 0;
    float lastMouseU = -1.0f;
    float lastMouseV = -1.0f;
    int32_t rightButtonDown = 0;
};
