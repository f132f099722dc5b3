// The engine's demo: a world of text lines drawn through the caches in a window, one of them
// fading in and out, another counting the scene time.
//
// Usage: engine_demo [frames]   (600 frames, about ten seconds, when none is given)
#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "C3Camera.h"
#include "C7TexturePanel.h"
#include "CParameter.h"

namespace {

LRESULT CALLBACK DemoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DemoWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BrineTideEngineDemo";
    RegisterClassA(&wc);
    return CreateWindowA("BrineTideEngineDemo", "BrineTide engine demo", WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                         CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, nullptr, nullptr, wc.hInstance, nullptr);
}

// False when a quit message arrived.
bool PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return false;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 600;
    CParameter app;
    CurrentApp = &app;
    HWND window = MakeWindow();
    app.direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24X8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    if (!app.direct3D || FAILED(app.direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                                           D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &app.device))) {
        std::fprintf(stderr, "engine_demo: no device\n");
        return 1;
    }
    app.device->GetDeviceCaps(&app.caps);
    app.backBufferDesc.Width = pp.BackBufferWidth;
    app.backBufferDesc.Height = pp.BackBufferHeight;

    C3Camera* camera = new (std::nothrow) C3Camera;
    camera->position = D3DXVECTOR3(0, 2, -10);
    app.world->AddChild(camera);
    CurrentCamera = camera;

    const char* lines[] = {"BrineTide engine demo", "Text lines drawn through the caches:",
                           "state block, shader, buffers, font texture.", "0123456789 !\"#$%&'()*+,-./:;<=>?@"};
    for (int i = 0; i < 4; ++i) {
        C7TexturePanel* line = new (std::nothrow) C7TexturePanel(-0.9f, 0.9f - 0.1f * i, 0.04f, 0);
        line->SetText(1.0f, "%s", lines[i]);
        app.world->AddChild(line);
    }
    C7TexturePanel* fading = new (std::nothrow) C7TexturePanel(-0.6f, 0.0f, 0.06f, 0.2f);
    fading->alpha = 0;
    app.world->AddChild(fading);
    C7TexturePanel* clock = new (std::nothrow) C7TexturePanel(-0.9f, -0.8f, 0.035f, 0);
    app.world->AddChild(clock);

    app.world->InitDeviceObjects();
    if (app.world->RestoreDeviceObjects() != 0) {
        std::fprintf(stderr, "engine_demo: restore failed\n");
        return 1;
    }
    for (int frame = 1; frame <= frames && PumpMessages(); ++frame) {
        // Once gone, the line fades in over 5 s and out over the next 5.
        if (fading->alpha == 0) fading->SetText(-1.0f, "A line that fades in and out");
        clock->SetText(1.0f, "scene time %6.2f s  frame %d", app.world->sceneClock.GetNow(), frame);
        app.world->FrameMove(1.0f / 60.0f);
        app.world->Render();
        app.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    app.world->InvalidateDeviceObjects();
    app.world->DeleteDeviceObjects();
    CurrentCamera = nullptr;
    app.world->FinalCleanup();
    delete app.world;
    app.world = nullptr;
    app.device->Release();
    app.device = nullptr;
    app.direct3D->Release();
    app.direct3D = nullptr;
    if (window) DestroyWindow(window);
    CurrentApp = nullptr;
    return 0;
}
