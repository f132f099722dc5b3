// D3DX texture and cube-texture creation from file images in memory: decode, build levels, upload.
#include <d3dx9tex.h>

#include <algorithm>
#include <cstring>

#include "d3dx9_tex_decode.h"

namespace {

// Turns an image file held in memory into a Direct3D 9 texture or cube texture. Both entry points
// take the same path: decode the file, fill defaulted size and format from it, build the bytes of
// each mip level, then lock each level and copy its rows in. The level count is settled before the
// Direct3D object is created, so the object and the built levels agree. The output pointer is
// nulled early and set only at the end, and a failure after creation releases the object first.
bool Writable(D3DFORMAT f) { return btdx::RowBytes(f, 4) != 0; }

// Copies a level's bytes into a locked rectangle row by row (block rows for DXTn).
void CopyRows(const std::vector<uint8_t>& level, D3DFORMAT format, uint32_t width, uint32_t height,
              const D3DLOCKED_RECT& rect) {
    // Source rows are tightly packed while the locked rectangle advances by its own Pitch, so one
    // memcpy of the whole level would skew the image. A 10x10 DXT1 level has 3 block rows of 3 * 8
    // = 24 bytes.
    const uint32_t row = btdx::RowBytes(format, width);
    const uint32_t rows = btdx::IsBlockFormat(format) ? std::max(1u, (height + 3) / 4) : height;
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(static_cast<uint8_t*>(rect.pBits) + size_t(r) * rect.Pitch, level.data() + size_t(r) * row, row);
}

// Reports the file's own size, format and stored level count, not those of the texture made from
// it, which may be rounded up or converted.
void FillInfo(const btdx::DecodedFile& file, D3DRESOURCETYPE type, D3DXIMAGE_INFO* info) {
    if (!info) return;
    info->Width = file.width;
    info->Height = file.height;
    info->Depth = 1;
    info->MipLevels = static_cast<UINT>(file.faces.empty() ? 0 : file.faces[0].stored.size());
    info->Format = file.format;
    info->ResourceType = type;
    info->ImageFileFormat = file.fileFormat;
}

}  // namespace

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT width,
                                                   UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                                   D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR,
                                                   D3DXIMAGE_INFO* info, PALETTEENTRY*, IDirect3DTexture9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!device) return D3DERR_INVALIDCALL;
    btdx::DecodedFile file;
    if (HRESULT hr = btdx::DecodeFile(data, size, &file); FAILED(hr)) return hr;
    if (file.cube) return D3DXERR_INVALIDDATA;
    // A defaulted size is rounded up, so a file 100 texels wide gives a 128-wide texture; an
    // explicit size is used as passed.
    if (width == 0 || width == D3DX_DEFAULT) width = btdx::RoundUpToPowerOfTwo(file.width);
    if (height == 0 || height == D3DX_DEFAULT) height = btdx::RoundUpToPowerOfTwo(file.height);
    if (format == D3DFMT_UNKNOWN) format = file.format;
    if (!Writable(format)) return D3DERR_NOTAVAILABLE;
    // Zero or D3DX_DEFAULT asks for the full chain, and larger requests are capped to it: 256x64
    // gives at most 9 levels.
    const uint32_t levels = btdx::LevelCount(width, height, mipLevels);
    std::vector<std::vector<uint8_t>> bytes;
    // Built before the texture exists, so a failure here has nothing to release.
    if (!btdx::BuildLevels(file, 0, width, height, levels, format, filter, mipFilter, &bytes))
        return D3DXERR_INVALIDDATA;
    IDirect3DTexture9* texture = nullptr;
    if (HRESULT hr = device->CreateTexture(width, height, levels, usage, format, pool, &texture, nullptr); FAILED(hr))
        return hr;
    for (uint32_t level = 0; level < levels; ++level) {
        D3DLOCKED_RECT rect;
        if (HRESULT hr = texture->LockRect(level, &rect, nullptr, 0); FAILED(hr)) {
            texture->Release();
            return hr;
        }
        // The shorter side reaches zero first: for 256x64, level 7 is 2 by 64 >> 7 = 0, which must
        // count as 1.
        CopyRows(bytes[level], format, std::max(1u, width >> level), std::max(1u, height >> level), rect);
        texture->UnlockRect(level);
    }
    FillInfo(file, D3DRTYPE_TEXTURE, info);
    *out = texture;
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT edge,
                                                       UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                       DWORD filter, DWORD mipFilter, D3DCOLOR, D3DXIMAGE_INFO* info,
                                                       PALETTEENTRY*, IDirect3DCubeTexture9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!device) return D3DERR_INVALIDCALL;
    btdx::DecodedFile file;
    if (HRESULT hr = btdx::DecodeFile(data, size, &file); FAILED(hr)) return hr;
    if (!file.cube) return D3DXERR_INVALIDDATA;
    // Width alone is enough, since the decoder refuses cube files whose faces are not square.
    if (edge == 0 || edge == D3DX_DEFAULT) edge = btdx::RoundUpToPowerOfTwo(file.width);
    if (format == D3DFMT_UNKNOWN) format = file.format;
    if (!Writable(format)) return D3DERR_NOTAVAILABLE;
    const uint32_t levels = btdx::LevelCount(edge, edge, mipLevels);
    IDirect3DCubeTexture9* cube = nullptr;
    if (HRESULT hr = device->CreateCubeTexture(edge, levels, usage, format, pool, &cube, nullptr); FAILED(hr))
        return hr;
    // Levels are built one face at a time, so only one face's converted bytes are held at once.
    // The cube already exists by then, hence the Release on failure.
    for (size_t face = 0; face < 6; ++face) {
        std::vector<std::vector<uint8_t>> bytes;
        if (!btdx::BuildLevels(file, face, edge, edge, levels, format, filter, mipFilter, &bytes)) {
            cube->Release();
            return D3DXERR_INVALIDDATA;
        }
        for (uint32_t level = 0; level < levels; ++level) {
            D3DLOCKED_RECT rect;
            // The face enumeration runs from 0 to 5 in the order DDS files store their faces, so
            // the index converts directly.
            const auto faceType = static_cast<D3DCUBEMAP_FACES>(face);
            if (HRESULT hr = cube->LockRect(faceType, level, &rect, nullptr, 0); FAILED(hr)) {
                cube->Release();
                return hr;
            }
            const uint32_t s = std::max(1u, edge >> level);
            CopyRows(bytes[level], format, s, s, rect);
            cube->UnlockRect(faceType, level);
        }
    }
    FillInfo(file, D3DRTYPE_CUBETEXTURE, info);
    *out = cube;
    return D3D_OK;
}
