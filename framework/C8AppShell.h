// The application shell: the Direct3D object and device, the window and the frame loop. The
// application class derives from it.
#pragma once

#include <windows.h>
#include <d3d9.h>

class C8AppShell {
public:
    C8AppShell() = default;
    virtual ~C8AppShell() = default;
    C8AppShell(const C8AppShell&) = delete;
    C8AppShell& operator=(const C8AppShell&) = delete;

    IDirect3DDevice9* device = nullptr;
    IDirect3D9* direct3D = nullptr;
    // Back buffer 0 after creation and every reset: its size is the render size objects read.
    D3DSURFACE_DESC backBufferDesc{};
};
