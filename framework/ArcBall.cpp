// Mouse messages to the free camera's yaw and pitch.
#include "ArcBall.h"

#include <algorithm>

namespace {
// Turns mouse positions, scaled by the window size and radius given to SetTriple, into yaw and
// pitch angles, from which GetYawPitchMatrix builds a rotation.
constexpr float kHalfPi = 1.5707964f;
constexpr float kPitchLimit = 1.5550884f;  // 0.99 * pi / 2
}  // namespace

void ArcBall::SetTriple(int32_t width_, int32_t height_, float radius_) {
    width = width_;
    height = height_;
    radius = radius_;
}

int32_t ArcBall::HandleMouse(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN: isDragging = 1; return 1;
        case WM_LBUTTONUP: isDragging = 0; return 1;
        case WM_RBUTTONDOWN: rightButtonDown = 1; return 1;
        case WM_RBUTTONUP: rightButtonDown = 0; return 1;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: return 1;
        case WM_MOUSEMOVE: {
            if (wParam & MK_LBUTTON) isDragging = 1;
            // The signed cast keeps positions left of or above the window negative: 0xFFFF is -1,
            // not 65535.
            int x = static_cast<int16_t>(LOWORD(lParam));
            int y = static_cast<int16_t>(HIWORD(lParam));
            // Before the first SetTriple there is no window size: nothing to scale by.
            if (width <= 0 || height <= 0 || radius == 0) return 1;
            // Measured from the window's centre: with width 800 and radius 1, x = 600 gives 200 /
            // 400 = 0.5.
            float u = static_cast<float>(x - width / 2) / (static_cast<float>(width) * radius * 0.5f);
            float v = static_cast<float>(y - height / 2) / (static_cast<float>(height) * radius * 0.5f);
            // A last value of -1 means no earlier position, so the first move only records where
            // the mouse is.
            if (lastMouseU != -1.0f) yaw += u - lastMouseU;
            lastMouseU = u;
            if (lastMouseV != -1.0f) pitch += v - lastMouseV;
            lastMouseV = v;
            if (pitch >= kHalfPi) pitch = kPitchLimit;
            if (pitch <= -kHalfPi) pitch = -kPitchLimit;
            return 1;
        }
        default: return 0;
    }
}

D3DXMATRIX* ArcBall::GetYawPitchMatrix() {
    static D3DXMATRIX matrix;
    D3DXMATRIX yawMatrix, pitchMatrix;
    D3DXMatrixRotationY(&yawMatrix, yaw);
    pitch = std::clamp(pitch, -kHalfPi, kHalfPi);
    D3DXMatrixRotationX(&pitchMatrix, pitch);
    // With D3DX row vectors the left factor applies first: pitch, then yaw. The static result is
    // overwritten by the next call.
    matrix = pitchMatrix * yawMatrix;
    return &matrix;
}
