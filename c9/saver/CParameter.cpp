// The application object's engine side: its construction, the world's ownership, and the
// shell's device-object and frame steps handed on to the world with their trace lines.
#include "CParameter.h"

#include <new>

#include "Log.h"

// Passes the shell's device and frame steps to one world object, which the constructor creates and
// FinalCleanup destroys. The steps in between use the world without a null check, so they must run
// between those two calls.
CParameter* CurrentApp = nullptr;
int32_t CParameter::initCount = 0;
int32_t CParameter::restoreCount = 0;
int32_t CParameter::invalidateCount = 0;
int32_t CParameter::deleteCount = 0;

CParameter::CParameter() {
    LogLine("constructor.\n");
    GetWindowNames(title, className);
    enumeration.usesDepthBuffer = true;
    enumeration.minDepthBits = 24;
    startFullScreen = false;
    world = new (std::nothrow) C3World;
}

HRESULT CParameter::InitDeviceObjects() {
    LogLine("init device objects %d.\n", ++initCount);
    // Tested first: on a nonzero result such as 0x82000010 the world's objects are not initialised
    // for this device.
    if (HRESULT hr = CheckPixelShader20(); hr != 0) return hr;
    world->InitDeviceObjects();
    return S_OK;
}

HRESULT CParameter::RestoreDeviceObjects() {
    LogLine("restore device objects %d.\n", ++restoreCount);
    if (int hr = world->RestoreDeviceObjects(); hr != 0) return hr;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // A Direct3D 9 reset discards transforms and render states, so they are set again on every
    // restore.
    device->SetTransform(D3DTS_WORLD, &identity);
    SetDefaultDeviceStates();
    // Uses the current back-buffer size, which can differ after a reset.
    arcBall.SetTriple(static_cast<int32_t>(backBufferDesc.Width), static_cast<int32_t>(backBufferDesc.Height), 0.2f);
    return S_OK;
}

HRESULT CParameter::InvalidateDeviceObjects() {
    LogLine("invalidate device objects %d.\n", ++invalidateCount);
    world->InvalidateDeviceObjects();
    return S_OK;
}

HRESULT CParameter::DeleteDeviceObjects() {
    LogLine("delete device objects %d.\n", ++deleteCount);
    world->DeleteDeviceObjects();
    return S_OK;
}

HRESULT CParameter::FrameMove() {
    world->FrameMove(elapsedTime);
    return S_OK;
}

HRESULT CParameter::Render() {
    world->PreRender();
    world->Render();
    return S_OK;
}

HRESULT CParameter::FinalCleanup() {
    LogLine("final clean up.\n");
    // Clearing the pointer makes a repeated call only log.
    if (world) {
        world->FinalCleanup();
        delete world;
        world = nullptr;
    }
    return S_OK;
}

// Both names must match. Call it before this instance creates its own window, which would match
// too.
HWND CParameter::FindRunningInstance() { return FindWindowA(className, title); }
