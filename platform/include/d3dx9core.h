// D3DX core: the ID3DXBuffer blob that shader assembly and other D3DX calls hand back, and the
// renderer into cube-map faces.
#pragma once

#include "d3d9.h"
#include "unknwn.h"

#ifndef D3DXERR_INVALIDDATA
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59u)
#endif

// {8BA5FB08-5195-40E2-AC58-0D989C3A0102}
DEFINE_GUID(IID_ID3DXBuffer, 0x8ba5fb08, 0x5195, 0x40e2, 0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02);

// A reference-counted block of bytes; released with Release.
struct ID3DXBuffer : public IUnknown {
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

   protected:
    ~ID3DXBuffer() = default;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// ---- rendering into the faces of a cube texture ----

typedef struct _D3DXRTE_DESC {
    UINT Size;
    UINT MipLevels;
    D3DFORMAT Format;
    BOOL DepthStencil;
    D3DFORMAT DepthStencilFormat;
} D3DXRTE_DESC, *LPD3DXRTE_DESC;

// Renders the six faces of a cube texture in turn. Call order: BeginCube, then Face for each face
// (it ends the previous face's scene, binds the face and the object's own depth surface, and begins
// a scene), then End, which ends the scene and restores the render target, depth surface and
// viewport that BeginCube found. The depth surface is D3DPOOL_DEFAULT: release the object (or call
// OnLostDevice) before a Reset, and OnResetDevice after it.
struct ID3DXRenderToEnvMap : public IUnknown {
    virtual HRESULT GetDevice(LPDIRECT3DDEVICE9* ppDevice) = 0;
    virtual HRESULT GetDesc(D3DXRTE_DESC* pDesc) = 0;
    virtual HRESULT BeginCube(LPDIRECT3DCUBETEXTURE9 pCubeTex) = 0;
    virtual HRESULT BeginSphere(LPDIRECT3DTEXTURE9 pTex) = 0;
    virtual HRESULT BeginHemisphere(LPDIRECT3DTEXTURE9 pTexZPos, LPDIRECT3DTEXTURE9 pTexZNeg) = 0;
    virtual HRESULT BeginParabolic(LPDIRECT3DTEXTURE9 pTexZPos, LPDIRECT3DTEXTURE9 pTexZNeg) = 0;
    virtual HRESULT Face(D3DCUBEMAP_FACES Face, DWORD MipFilter) = 0;
    virtual HRESULT End(DWORD MipFilter) = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;

   protected:
    ~ID3DXRenderToEnvMap() = default;
};
typedef ID3DXRenderToEnvMap* LPD3DXRENDERTOENVMAP;

// Size is the cube's edge; MipLevels must be 1. With DepthStencil TRUE the object makes its own
// Size x Size depth surface of DepthStencilFormat. On failure *ppRenderToEnvMap is NULL.
HRESULT WINAPI D3DXCreateRenderToEnvMap(LPDIRECT3DDEVICE9 pDevice, UINT Size, UINT MipLevels, D3DFORMAT Format,
                                 BOOL DepthStencil, D3DFORMAT DepthStencilFormat,
                                 LPD3DXRENDERTOENVMAP* ppRenderToEnvMap);
