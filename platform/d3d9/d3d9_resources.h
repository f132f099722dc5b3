// Buffers, textures, surfaces and volumes: each keeps its recipe (description, pool, CPU copy)
// apart from its GL object, so the GL side can be dropped and rebuilt.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "d3d9_formats.h"
#include "d3d9_object.h"
#include "gl_backend.h"

namespace btd3d {

// The IDirect3DResource9 methods every resource shares.
template <class Iface>
class ResourceObject : public Object<Iface> {
public:
    using Object<Iface>::Object;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return D3DERR_NOTFOUND; }
    DWORD SetPriority(DWORD p) override {
        DWORD old = priority_;
        priority_ = p;
        return old;
    }
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}

private:
    DWORD priority_ = 0;
};

// A vertex or index buffer: the bytes live on the CPU as well, so a lock always returns them.
class BufferStore {
public:
    BufferStore(Device* device, UINT length, DWORD usage, D3DPOOL pool);
    ~BufferStore();
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    btgl::Handle Gl();  // uploads pending bytes first
    UINT Length() const { return UINT(bytes_.size()); }

    DWORD usage;
    D3DPOOL pool;

private:
    Device* device_;
    std::vector<uint8_t> bytes_;
    btgl::Handle gl_ = 0;
    bool locked_ = false;
    bool discard_ = false;
    UINT lockOffset_ = 0, lockSize_ = 0;
};

class VertexBuffer final : public ResourceObject<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return store.Lock(offset, size, data, flags); }
    HRESULT Unlock() override { return store.Unlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    BufferStore store;
    DWORD fvf;

protected:
    bool Matches(REFIID riid) const override { return riid == IID_IDirect3DVertexBuffer9 || riid == IID_IDirect3DResource9; }
};

class IndexBuffer final : public ResourceObject<IDirect3DIndexBuffer9> {
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return store.Lock(offset, size, data, flags); }
    HRESULT Unlock() override { return store.Unlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    BufferStore store;
    D3DFORMAT format;

protected:
    bool Matches(REFIID riid) const override { return riid == IID_IDirect3DIndexBuffer9 || riid == IID_IDirect3DResource9; }
};

// The images of a texture, a render target or a depth surface: the GL texture and, for lockable
// pools, a CPU copy of every face and level in Direct3D's memory layout.
class ImageStore {
public:
    ImageStore(Device* device, btgl::TexKind kind, const FormatInfo& format, UINT width, UINT height, UINT depth,
               UINT levels, DWORD usage, D3DPOOL pool);
    ~ImageStore();
    [[nodiscard]] bool Create();  // makes the GL object; false when GL cannot
    HRESULT Lock(UINT face, UINT level, const RECT* rect, const D3DBOX* box, DWORD flags, INT* rowPitch,
                 INT* slicePitch, void** bits);
    HRESULT Unlock(UINT face, UINT level);
    btgl::Handle Gl();  // uploads locked levels first
    UINT Width(UINT level) const { return std::max(1u, recipe.width >> level); }
    UINT Height(UINT level) const { return std::max(1u, recipe.height >> level); }
    UINT Depth(UINT level) const { return std::max(1u, recipe.depth >> level); }
    UINT Faces() const { return recipe.kind == btgl::TexKind::Cube ? 6 : 1; }
    bool HasCpuCopy() const { return !cpu_.empty(); }
    // Reads one face and level back from GL as packed texels.
    std::vector<uint8_t> ReadBack(UINT face, UINT level);
    // The least and greatest byte of each channel (B, G, R, A) of 8-bit texels over every face and
    // level as GL holds them after Gl(); false when unknown (no CPU copy, another texel format).
    [[nodiscard]] bool ChannelBytes(std::array<uint8_t, 4>& lo, std::array<uint8_t, 4>& hi);

    const FormatInfo* format;
    btgl::TextureRecipe recipe;
    DWORD usage;
    D3DPOOL pool;

private:
    struct Level {
        std::vector<uint8_t> bytes;
        uint32_t pitch = 0, slicePitch = 0;
        bool locked = false, dirty = false;
        bool scanned = false;  // lo/hi hold the channel bytes of the last upload
        std::array<uint8_t, 4> lo{}, hi{};
    };
    Level& At(UINT face, UINT level) { return cpu_[face * recipe.levels + level]; }
    Device* device_;
    std::vector<Level> cpu_;
    btgl::Handle gl_ = 0;
    bool anyDirty_ = false;
};

class Surface final : public ResourceObject<IDirect3DSurface9> {
public:
    // A surface of its own (render target, depth, offscreen plain, back buffer).
    Surface(Device* device, const FormatInfo& format, UINT width, UINT height, DWORD usage, D3DPOOL pool,
            D3DMULTISAMPLE_TYPE ms, uint32_t initialRefs);
    // A face and level of a texture's images; counts go to the texture.
    Surface(Device* device, Lifetime* container, IUnknown* containerIface, ImageStore* images, UINT face, UINT level);
    HRESULT GetContainer(REFIID riid, void** out) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetDC(HDC*) override { return D3DERR_INVALIDCALL; }
    HRESULT ReleaseDC(HDC) override { return D3DERR_INVALIDCALL; }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }

    ImageStore* images;  // the images this surface is part of
    UINT face, level;
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    Lifetime* Keeper() { return container_ ? container_ : this; }  // what a binding must keep alive

protected:
    bool Matches(REFIID riid) const override { return riid == IID_IDirect3DSurface9 || riid == IID_IDirect3DResource9; }

private:
    std::unique_ptr<ImageStore> own_;
    Lifetime* container_ = nullptr;
    IUnknown* containerIface_ = nullptr;
};

// The three texture kinds share one implementation of the base-texture part.
template <class Iface>
class TextureBase : public ResourceObject<Iface> {
public:
    TextureBase(Device* device, btgl::TexKind kind, const FormatInfo& format, UINT w, UINT h, UINT d, UINT levels,
                DWORD usage, D3DPOOL pool);
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    DWORD GetLevelCount() override { return images.recipe.levels; }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override { return D3DERR_INVALIDCALL; }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_NONE; }
    void GenerateMipSubLevels() override {}
    ImageStore images;
};

// What SetTexture needs of any texture kind.
struct TextureView {
    Lifetime* keeper;
    ImageStore* images;
};
TextureView ViewOf(IDirect3DBaseTexture9* texture);

class Texture final : public TextureBase<IDirect3DTexture9> {
public:
    Texture(Device* device, const FormatInfo& format, UINT w, UINT h, UINT levels, DWORD usage, D3DPOOL pool);
    ~Texture() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** out) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override { return images.Unlock(0, level); }
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }

protected:
    bool Matches(REFIID riid) const override {
        return riid == IID_IDirect3DTexture9 || riid == IID_IDirect3DBaseTexture9 || riid == IID_IDirect3DResource9;
    }

private:
    std::vector<Surface*> surfaces_;
};

class CubeTexture final : public TextureBase<IDirect3DCubeTexture9> {
public:
    CubeTexture(Device* device, const FormatInfo& format, UINT edge, UINT levels, DWORD usage, D3DPOOL pool);
    ~CubeTexture() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** out) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override { return images.Unlock(face, level); }
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }

protected:
    bool Matches(REFIID riid) const override {
        return riid == IID_IDirect3DCubeTexture9 || riid == IID_IDirect3DBaseTexture9 || riid == IID_IDirect3DResource9;
    }

private:
    std::vector<Surface*> surfaces_;
};

class Volume;

class VolumeTexture final : public TextureBase<IDirect3DVolumeTexture9> {
public:
    VolumeTexture(Device* device, const FormatInfo& format, UINT w, UINT h, UINT d, UINT levels, DWORD usage,
                  D3DPOOL pool);
    ~VolumeTexture() override;
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** out) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override { return images.Unlock(0, level); }
    HRESULT AddDirtyBox(const D3DBOX*) override { return D3D_OK; }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }

protected:
    bool Matches(REFIID riid) const override {
        return riid == IID_IDirect3DVolumeTexture9 || riid == IID_IDirect3DBaseTexture9 ||
               riid == IID_IDirect3DResource9;
    }

private:
    std::vector<Volume*> volumes_;
};

class Volume final : public Object<IDirect3DVolume9> {
public:
    Volume(Device* device, VolumeTexture* owner, UINT level);
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return D3DERR_NOTFOUND; }
    HRESULT GetContainer(REFIID riid, void** out) override { return owner_->QueryInterface(riid, out); }
    HRESULT GetDesc(D3DVOLUME_DESC* desc) override { return owner_->GetLevelDesc(level_, desc); }
    HRESULT LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override {
        return owner_->LockBox(level_, locked, box, flags);
    }
    HRESULT UnlockBox() override { return owner_->UnlockBox(level_); }

protected:
    bool Matches(REFIID riid) const override { return riid == IID_IDirect3DVolume9; }

private:
    VolumeTexture* owner_;
    UINT level_;
};

}  // namespace btd3d
