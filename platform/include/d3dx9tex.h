// D3DX9 texture loading from file images in memory (BMP, TGA, DDS), and the FVF vertex size.
#pragma once

#include "d3d9.h"
#include "d3dx9core.h"

#ifndef D3DX_DEFAULT
// The same guarded definition stands in d3dx9mesh.h, so the two headers can be included in either
// order. The value is 0xFFFFFFFF.
#define D3DX_DEFAULT ((UINT)-1)
#endif

// The five filters are numbers, not independent bits: NONE | POINT is 1 | 2 = 3, which reads as
// LINEAR. Pass just one of them, and OR in mirror flags from the upper half if needed.
#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
// These are true bits, one an axis: 0x10000, 0x20000 and 0x40000, which MIRROR joins as 0x70000.
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)

typedef enum _D3DXIMAGE_FILEFORMAT {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    // Makes the enum span 32 bits, since its largest enumerator needs 31 of them.
    D3DXIFF_FORCE_DWORD = 0x7fffffff
} D3DXIMAGE_FILEFORMAT;

typedef struct _D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
} D3DXIMAGE_INFO;

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                                   UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                                                   D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                                   D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                                   PALETTEENTRY* pPalette, IDirect3DTexture9** ppTexture);

// A cube face is square, so one Size takes the place of Width and Height in the 2D call.
HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, LPCVOID pSrcData,
                                                       UINT SrcDataSize, UINT Size, UINT MipLevels, DWORD Usage,
                                                       D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                                       DWORD MipFilter, D3DCOLOR ColorKey,
                                                       D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                                       IDirect3DCubeTexture9** ppCubeTexture);

#ifndef BT_D3DX_FVF_VERTEX_SIZE
#define BT_D3DX_FVF_VERTEX_SIZE
// Bytes per vertex of a flexible vertex format code.
UINT WINAPI D3DXGetFVFVertexSize(DWORD FVF);
#endif
