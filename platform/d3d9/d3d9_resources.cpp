// Reference counts, locks and uploads of buffers, textures, surfaces and volumes.
#include "d3d9_resources.h"

#include <algorithm>
#include <cstring>

#include "d3d9_device.h"

namespace btd3d {

// Counts references to device objects and moves the contents of buffers and images between
// lockable CPU memory and GL. A lock hands out a pointer into the CPU copy. Buffers upload the
// locked range on Unlock, whereas images only mark the level dirty and upload when ImageStore::Gl
// is next called. Surfaces and volumes of a texture are views: they lock the texture's ImageStore
// and forward their counts to the texture, which deletes them. Other objects go away once both
// their references and their bindings are zero, unless the device owns them.
Lifetime::Lifetime(Device* device, bool countsForReset, uint32_t initialRefs)
    : device_(device), refs_(initialRefs), countsForReset_(countsForReset) {
    // Objects that start at zero, such as the surfaces of a texture, take nothing from the device
    // yet.
    if (refs_ > 0) {
        device_->ChildAddRef();
        if (countsForReset_) device_->ResettableAlive(+1);
    }
}

// An object with no references may still exist because it is bound or owned by the device. Going
// from 0 to 1 therefore takes the device reference again, mirroring what ReleaseImpl gave back.
ULONG Lifetime::AddRefImpl() {
    if (container_) return container_->AddRefImpl();
    if (refs_++ == 0) {
        device_->ChildAddRef();
        if (countsForReset_) device_->ResettableAlive(+1);
    }
    return refs_;
}

ULONG Lifetime::ReleaseImpl() {
    if (container_) return container_->ReleaseImpl();
    // An extra Release at zero must not wrap the unsigned count or give back the device reference
    // twice.
    if (refs_ == 0) return 0;
    ULONG r = --refs_;
    if (r == 0) {
        // Kept in a local because `delete this` ends the life of device_. ChildRelease has to come
        // last: destructors run by the delete still use the device to free their GL objects.
        Device* device = device_;
        if (countsForReset_) device->ResettableAlive(-1);
        // A bound object outlives its last reference; Unbind then deletes it.
        if (binds_ == 0 && !ownedByDevice_) delete this;
        device->ChildRelease();  // may delete the device, which unbinds (and so deletes) this object
    }
    return r;
}

void Lifetime::Bind() {
    if (container_) return container_->Bind();
    ++binds_;
}

// Example: a texture is created (refs 1), bound (binds 1) and released (refs 0, still alive).
// Dropping the binding deletes it here. The device is not told, since ReleaseImpl already gave
// back its reference.
void Lifetime::Unbind() {
    if (container_) return container_->Unbind();
    if (--binds_ == 0 && refs_ == 0 && !ownedByDevice_) delete this;
}

// The caller gets its own reference on the device and has to release it.
template <class Iface>
HRESULT ResourceObject<Iface>::GetDevice(IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = this->device_;
    this->device_->AddRef();
    return D3D_OK;
}

// ---- buffers ----

BufferStore::BufferStore(Device* device, UINT length, DWORD usage_, D3DPOOL pool_)
    : usage(usage_), pool(pool_), device_(device), bytes_(length) {}

// The GL buffer is created on first need, so a buffer neither unlocked nor drawn from has none to
// destroy.
BufferStore::~BufferStore() {
    if (gl_) device_->Gl().DestroyBuffer(gl_);
}

HRESULT BufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    if (offset > bytes_.size() || (size && offset + size > bytes_.size())) return D3DERR_INVALIDCALL;
    // In a 100-byte buffer, offset 40 with size 0 locks bytes 40 to 99.
    if (size == 0) size = UINT(bytes_.size()) - offset;  // 0 = to the end (also for DISCARD)
    // The merged range also covers any gap: bytes 10 to 19 followed by bytes 30 to 39 become
    // offset 10, size 30.
    if (locked_) {  // nested locks merge into one upload range
        UINT end = std::max(lockOffset_ + lockSize_, offset + size);
        lockOffset_ = std::min(lockOffset_, offset);
        lockSize_ = end - lockOffset_;
    } else {
        lockOffset_ = offset;
        lockSize_ = size;
    }
    locked_ = true;
    // Once one lock of a nested group asks for DISCARD, the upload stays a discarding one until
    // Unlock clears the flag.
    discard_ = discard_ || (flags & D3DLOCK_DISCARD);
    *data = bytes_.data() + offset;
    return D3D_OK;
}

// Uploads at once from the CPU copy, so that copy stays complete and later partial locks can build
// on it.
HRESULT BufferStore::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    if (!gl_) gl_ = device_->Gl().CreateBuffer(UINT(bytes_.size()), usage & D3DUSAGE_DYNAMIC);
    // A discard lock covers the whole buffer: the content before it is undefined anyway.
    if (discard_)
        device_->Gl().UploadBuffer(gl_, 0, UINT(bytes_.size()), bytes_.data(), true, UINT(bytes_.size()));
    else if (lockSize_)
        device_->Gl().UploadBuffer(gl_, lockOffset_, lockSize_, bytes_.data() + lockOffset_, false,
                                   UINT(bytes_.size()));
    discard_ = false;
    return D3D_OK;
}

// Covers a buffer used before its first Unlock: the whole CPU copy is sent. Afterwards the handle
// is returned as it is, because Unlock keeps GL up to date.
btgl::Handle BufferStore::Gl() {
    if (!gl_) {
        gl_ = device_->Gl().CreateBuffer(UINT(bytes_.size()), usage & D3DUSAGE_DYNAMIC);
        device_->Gl().UploadBuffer(gl_, 0, UINT(bytes_.size()), bytes_.data(), false, UINT(bytes_.size()));
    }
    return gl_;
}

// Only buffers in D3DPOOL_DEFAULT count as resettable, as Direct3D wants those released before a
// device Reset. Index buffers, textures and standalone surfaces follow the same rule.
VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf_, D3DPOOL pool)
    : ResourceObject(device, pool == D3DPOOL_DEFAULT), store(device, length, usage, pool), fvf(fvf_) {}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, store.usage, store.pool, store.Length(), fvf};
    return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format_, D3DPOOL pool)
    : ResourceObject(device, pool == D3DPOOL_DEFAULT), store(device, length, usage, pool), format(format_) {}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {format, D3DRTYPE_INDEXBUFFER, store.usage, store.pool, store.Length()};
    return D3D_OK;
}

// ---- images ----

ImageStore::ImageStore(Device* device, btgl::TexKind kind, const FormatInfo& f, UINT w, UINT h, UINT d, UINT levels,
                       DWORD usage_, D3DPOOL pool_)
    : format(&f), usage(usage_), pool(pool_), device_(device) {
    recipe = {kind, f.texel, f.swizzle, w, h, d, levels};
    // Render targets and depth surfaces live in GL only; everything else keeps a lockable copy.
    bool gpuOnly = (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0;
    // For images that live in GL only, cpu_ stays empty, and Lock, Unlock and ChannelBytes use
    // that as their sign to refuse.
    if (!gpuOnly) {
        cpu_.resize(Faces() * levels);
        for (UINT face = 0; face < Faces(); ++face)
            for (UINT l = 0; l < levels; ++l) {
                Level& lv = At(face, l);
                lv.pitch = RowPitch(f, Width(l));
                lv.slicePitch = lv.pitch * RowCount(f, Height(l));
                // A 256x256 DXT1 level has a pitch of 64 * 8 = 512 bytes and 64 block rows, so it
                // takes 32768 bytes. Volumes hold one such slice per depth step.
                lv.bytes.assign(size_t(lv.slicePitch) * (kind == btgl::TexKind::Volume ? Depth(l) : 1), 0);
                // Starting dirty makes the first Gl call upload the zeroed content and record the
                // channel ranges of every level, even those the application never locks.
                lv.dirty = true;
            }
        anyDirty_ = true;
    }
}

ImageStore::~ImageStore() {
    if (gl_) {
        // The device has to forget this image while the object and its handle are still valid,
        // hence before DestroyTexture.
        device_->ForgetImages(this);
        device_->Gl().DestroyTexture(gl_);
    }
}

// Separate from the constructor so that a failed GL creation can be reported. For system memory
// and scratch images success leaves gl_ at 0, and Gl then returns 0.
bool ImageStore::Create() {
    if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH) return true;  // never on the GPU
    gl_ = device_->Gl().CreateTexture(recipe);
    return gl_ != 0;
}

// Returns a pointer into the CPU copy of one level. The flags are not looked at, and the outputs
// are written only on success.
HRESULT ImageStore::Lock(UINT face, UINT level, const RECT* rect, const D3DBOX* box, DWORD, INT* rowPitch,
                         INT* slicePitch, void** bits) {
    if (cpu_.empty() || face >= Faces() || level >= recipe.levels) return D3DERR_INVALIDCALL;
    Level& lv = At(face, level);
    // Unlike buffers, a level takes one lock at a time; other levels and faces can be locked
    // meanwhile.
    if (lv.locked) return D3DERR_INVALIDCALL;
    // A rectangle or box must be non-empty and lie inside the level: the offset below trusts it.
    UINT w = Width(level), h = Height(level), d = recipe.kind == btgl::TexKind::Volume ? Depth(level) : 1;
    if (rect && (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
                 UINT(rect->right) > w || UINT(rect->bottom) > h))
        return D3DERR_INVALIDCALL;
    if (box && (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back || box->Right > w ||
                box->Bottom > h || box->Back > d))
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    // Rectangles are given in texels, but block formats are addressed in whole blocks: left 4, top
    // 8 in DXT1 lies 2 * pitch + 8 bytes in.
    uint32_t bw = format->block ? 4 : 1;
    if (rect) offset = size_t(rect->top / bw) * lv.pitch + size_t(rect->left / bw) * format->bytes;
    // No division by the block size is needed, as no block format in the table has kUseVolume.
    if (box)
        offset = size_t(box->Front) * lv.slicePitch + size_t(box->Top) * lv.pitch + size_t(box->Left) * format->bytes;
    lv.locked = true;
    *rowPitch = INT(lv.pitch);
    if (slicePitch) *slicePitch = INT(lv.slicePitch);
    *bits = lv.bytes.data() + offset;
    return D3D_OK;
}

// Marks the whole level, whatever rectangle was locked. Several locks before the next use thus
// cost a single upload.
HRESULT ImageStore::Unlock(UINT face, UINT level) {
    if (cpu_.empty() || face >= Faces() || level >= recipe.levels) return D3DERR_INVALIDCALL;
    Level& lv = At(face, level);
    if (!lv.locked) return D3DERR_INVALIDCALL;
    lv.locked = false;
    lv.dirty = true;
    anyDirty_ = true;
    return D3D_OK;
}

// Brings GL up to date before handing out the handle, so callers should fetch it here for each
// use. A level still locked is uploaded as it stands and becomes dirty again on Unlock.
btgl::Handle ImageStore::Gl() {
    if (anyDirty_ && gl_) {
        std::vector<uint8_t> texels;
        for (UINT face = 0; face < Faces(); ++face)
            for (UINT l = 0; l < recipe.levels; ++l) {
                Level& lv = At(face, l);
                if (!lv.dirty) continue;
                UINT w = Width(l), h = Height(l), d = recipe.kind == btgl::TexKind::Volume ? Depth(l) : 1;
                size_t slice = size_t(w) * h * btgl::TexelBytes(recipe.format);
                // One scratch buffer serves all levels; slices lie packed one after another,
                // without the pitch of the CPU copy.
                texels.resize(slice * d);
                for (UINT z = 0; z < d; ++z)
                    ToTexels(*format, lv.bytes.data() + size_t(z) * lv.slicePitch, lv.pitch, w, h,
                             texels.data() + z * slice);
                device_->Gl().UploadTexture(gl_, recipe, face, l, texels.data());
                lv.dirty = false;
                if (recipe.format == btgl::TexelFormat::Bgra8) {
                    // The range starts inverted, so the first texel sets both ends. Entries are in
                    // the texel's byte order: B, G, R, A.
                    lv.lo.fill(255), lv.hi.fill(0);
                    for (size_t i = 0; i + 3 < texels.size(); i += 4)
                        for (int c = 0; c < 4; ++c)
                            lv.lo[c] = std::min(lv.lo[c], texels[i + c]), lv.hi[c] = std::max(lv.hi[c], texels[i + c]);
                    lv.scanned = true;
                }
            }
        anyDirty_ = false;
    }
    return gl_;
}

// Gives the smallest and largest byte of each channel over all faces and levels: alpha 10 to 200
// in one level and 50 to 255 in another yield 10 to 255. The call to Gl matters, because the
// ranges are gathered during upload; images without a GL texture get false.
bool ImageStore::ChannelBytes(std::array<uint8_t, 4>& lo, std::array<uint8_t, 4>& hi) {
    if (cpu_.empty() || recipe.format != btgl::TexelFormat::Bgra8 || !Gl()) return false;
    lo.fill(255), hi.fill(0);
    for (const Level& lv : cpu_) {
        if (!lv.scanned) return false;
        for (int c = 0; c < 4; ++c) lo[c] = std::min(lo[c], lv.lo[c]), hi[c] = std::max(hi[c], lv.hi[c]);
    }
    return true;
}

// Calling Gl first sends pending CPU writes, so the result includes them. Without a GL texture the
// returned texels are all zero.
std::vector<uint8_t> ImageStore::ReadBack(UINT face, UINT level) {
    std::vector<uint8_t> texels(size_t(Width(level)) * Height(level) * btgl::TexelBytes(recipe.format));
    if (Gl()) device_->Gl().ReadTexture(gl_, recipe, face, level, texels.data());
    return texels;
}

// ---- surfaces ----

Surface::Surface(Device* device, const FormatInfo& f, UINT w, UINT h, DWORD usage, D3DPOOL pool,
                 D3DMULTISAMPLE_TYPE ms, uint32_t initialRefs)
    : ResourceObject(device, pool == D3DPOOL_DEFAULT, initialRefs), face(0), level(0), multiSample(ms) {
    // A standalone surface owns its one-level image. This only describes it; the GL texture comes
    // from ImageStore::Create.
    own_ = std::make_unique<ImageStore>(device, btgl::TexKind::Tex2D, f, w, h, 1, 1, usage, pool);
    images = own_.get();
}

// A view of one face and level of a texture. It starts with no references and does not count for
// Reset, because the texture is counted instead. With the container set, its own counts stay at
// zero and it never deletes itself.
Surface::Surface(Device* device, Lifetime* container, IUnknown* containerIface, ImageStore* images_, UINT face_,
                 UINT level_)
    : ResourceObject(device, false, 0), images(images_), face(face_), level(level_), container_(container),
      containerIface_(containerIface) {
    SetContainer(container);
}

// A standalone surface names the device as its container. QueryInterface adds the reference the
// caller receives.
HRESULT Surface::GetContainer(REFIID riid, void** out) {
    if (!out) return D3DERR_INVALIDCALL;
    if (containerIface_) return containerIface_->QueryInterface(riid, out);
    return device_->QueryInterface(riid, out);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {images->format->format, D3DRTYPE_SURFACE, images->usage, images->pool, multiSample, 0,
             images->Width(level), images->Height(level)};
    return D3D_OK;
}

// The null check comes first because the addresses of the structure's members are passed on.
HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked) return D3DERR_INVALIDCALL;
    return images->Lock(face, level, rect, nullptr, flags, &locked->Pitch, nullptr, &locked->pBits);
}

HRESULT Surface::UnlockRect() { return images->Unlock(face, level); }

// ---- textures ----

template <class Iface>
TextureBase<Iface>::TextureBase(Device* device, btgl::TexKind kind, const FormatInfo& f, UINT w, UINT h, UINT d,
                                UINT levels, DWORD usage, D3DPOOL pool)
    : ResourceObject<Iface>(device, pool == D3DPOOL_DEFAULT), images(device, kind, f, w, h, d, levels, usage, pool) {}

// GetType tells which class stands behind the interface. The casts go down through the matching
// interface so that the pointer is adjusted correctly for a class with several bases. A null
// texture gives a pair of nulls.
TextureView ViewOf(IDirect3DBaseTexture9* texture) {
    if (!texture) return {nullptr, nullptr};
    switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE: {
        auto* t = static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture));
        return {t, &t->images};
    }
    case D3DRTYPE_CUBETEXTURE: {
        auto* t = static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture));
        return {t, &t->images};
    }
    case D3DRTYPE_VOLUMETEXTURE: {
        auto* t = static_cast<VolumeTexture*>(static_cast<IDirect3DVolumeTexture9*>(texture));
        return {t, &t->images};
    }
    default: return {nullptr, nullptr};
    }
}

// Surfaces are made once and live as long as the texture, so repeated GetSurfaceLevel calls return
// the same pointer. `images` belongs to the base class and is already built here.
Texture::Texture(Device* device, const FormatInfo& f, UINT w, UINT h, UINT levels, DWORD usage, D3DPOOL pool)
    : TextureBase(device, btgl::TexKind::Tex2D, f, w, h, 1, levels, usage, pool) {
    for (UINT l = 0; l < levels; ++l) surfaces_.push_back(new Surface(device, this, this, &images, 0, l));
}

// Deleted directly, since Release would be forwarded to the texture being destroyed.
Texture::~Texture() {
    for (Surface* s : surfaces_) delete s;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= surfaces_.size()) return D3DERR_INVALIDCALL;
    return surfaces_[level]->GetDesc(desc);
}

// AddRef lands on the texture, so holding one level keeps the whole texture alive.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** out) {
    if (!out || level >= surfaces_.size()) return D3DERR_INVALIDCALL;
    *out = surfaces_[level];
    surfaces_[level]->AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked) return D3DERR_INVALIDCALL;
    return images.Lock(0, level, rect, nullptr, flags, &locked->Pitch, nullptr, &locked->pBits);
}

// Surfaces are stored face by face, with all levels of a face together; GetCubeMapSurface relies
// on this order.
CubeTexture::CubeTexture(Device* device, const FormatInfo& f, UINT edge, UINT levels, DWORD usage, D3DPOOL pool)
    : TextureBase(device, btgl::TexKind::Cube, f, edge, edge, 1, levels, usage, pool) {
    for (UINT face = 0; face < 6; ++face)
        for (UINT l = 0; l < levels; ++l) surfaces_.push_back(new Surface(device, this, this, &images, face, l));
}

CubeTexture::~CubeTexture() {
    for (Surface* s : surfaces_) delete s;
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= images.recipe.levels) return D3DERR_INVALIDCALL;
    // The index without a face part picks face 0, which stands for the others because all faces
    // share the same sizes.
    return surfaces_[level]->GetDesc(desc);
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** out) {
    // The unsigned cast makes a negative face value large, so one comparison covers both ends.
    if (!out || UINT(face) >= 6 || level >= images.recipe.levels) return D3DERR_INVALIDCALL;
    // With 3 levels, face 2 level 1 is entry 2 * 3 + 1 = 7.
    Surface* s = surfaces_[face * images.recipe.levels + level];
    *out = s;
    s->AddRef();
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
    if (!locked) return D3DERR_INVALIDCALL;
    // The face needs no check here; ImageStore::Lock rejects one that is out of range.
    return images.Lock(face, level, rect, nullptr, flags, &locked->Pitch, nullptr, &locked->pBits);
}

VolumeTexture::VolumeTexture(Device* device, const FormatInfo& f, UINT w, UINT h, UINT d, UINT levels, DWORD usage,
                             D3DPOOL pool)
    : TextureBase(device, btgl::TexKind::Volume, f, w, h, d, levels, usage, pool) {
    for (UINT l = 0; l < levels; ++l) volumes_.push_back(new Volume(device, this, l));
}

VolumeTexture::~VolumeTexture() {
    for (Volume* v : volumes_) delete v;
}

HRESULT VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
    if (!desc || level >= images.recipe.levels) return D3DERR_INVALIDCALL;
    *desc = {images.format->format, D3DRTYPE_VOLUME, images.usage, images.pool, images.Width(level),
             images.Height(level), images.Depth(level)};
    return D3D_OK;
}

HRESULT VolumeTexture::GetVolumeLevel(UINT level, IDirect3DVolume9** out) {
    if (!out || level >= volumes_.size()) return D3DERR_INVALIDCALL;
    *out = volumes_[level];
    volumes_[level]->AddRef();
    return D3D_OK;
}

// Volumes have a single face, so 0 is passed, and the slice pitch is returned as well as the row
// pitch.
HRESULT VolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
    if (!locked) return D3DERR_INVALIDCALL;
    return images.Lock(0, level, nullptr, box, flags, &locked->RowPitch, &locked->SlicePitch, &locked->pBits);
}

// Starts at zero references and forwards its counts to the owning texture, just as a texture's
// surfaces do.
Volume::Volume(Device* device, VolumeTexture* owner, UINT level) : Object(device, false, 0), owner_(owner), level_(level) {
    SetContainer(owner);
}

// Volume does not derive from ResourceObject, so the owner answers and adds the device reference.
HRESULT Volume::GetDevice(IDirect3DDevice9** out) { return owner_->GetDevice(out); }

// The template members are defined in this source file, so the versions other files link against
// have to be instantiated here. A new interface type needs its own line.
template class ResourceObject<IDirect3DVertexBuffer9>;
template class ResourceObject<IDirect3DIndexBuffer9>;
template class ResourceObject<IDirect3DSurface9>;
template class TextureBase<IDirect3DTexture9>;
template class TextureBase<IDirect3DCubeTexture9>;
template class TextureBase<IDirect3DVolumeTexture9>;

}  // namespace btd3d
