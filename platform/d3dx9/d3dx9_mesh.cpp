// ID3DXMesh: a triangle list in a device's vertex and 16-bit index buffers, with one
// attribute a face kept in memory and an attribute table.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "d3dx9_mesh.h"

namespace d3dx9 {
namespace {

// Wraps a device's vertex and index buffers in a reference-counted mesh and copies such a mesh
// into another vertex format. D3DXCreateMeshFVF validates the counts and format, maps the mesh
// options to usage and pool, creates both buffers and hands them to a Mesh, which releases them
// when its last reference goes. CloneMeshFVF runs through the same creation and then fills the new
// mesh by way of its locks. The reference count is atomic, but the other members have no
// synchronization.
D3DPOOL PoolOf(DWORD options, DWORD systemMem, DWORD managed) {
    // System memory wins when both kinds of bit are set.
    if (options & systemMem) return D3DPOOL_SYSTEMMEM;
    if (options & managed) return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

// The caller passes the vertex or index variant of the first three flags; the remaining ones are
// read straight from options and apply to both buffers.
DWORD UsageOf(DWORD options, DWORD writeOnly, DWORD dynamic, DWORD software) {
    DWORD usage = 0;
    if (options & writeOnly) usage |= D3DUSAGE_WRITEONLY;
    if (options & dynamic) usage |= D3DUSAGE_DYNAMIC;
    if (options & software) usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (options & D3DXMESH_DONOTCLIP) usage |= D3DUSAGE_DONOTCLIP;
    if (options & D3DXMESH_POINTS) usage |= D3DUSAGE_POINTS;
    if (options & D3DXMESH_RTPATCHES) usage |= D3DUSAGE_RTPATCHES;
    if (options & D3DXMESH_NPATCHES) usage |= D3DUSAGE_NPATCHES;
    return usage;
}

class Mesh final : public ID3DXMesh {
   public:
    // Takes over the caller's references to vb and ib without adding its own, but adds one to the
    // device. The attribute array is allocated before the body runs, so if that throws, no device
    // reference leaks and the creator still owns both buffers.
    Mesh(IDirect3DDevice9* device, IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib, const FvfLayout& layout,
         DWORD faces, DWORD vertices, DWORD options)
        : device_(device), vb_(vb), ib_(ib), layout_(layout), faces_(faces), vertices_(vertices),
          options_(options), attributes_(faces, 0) {
        device_->AddRef();
    }
    virtual ~Mesh() {
        vb_->Release();
        ib_->Release();
        device_->Release();
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ID3DXBaseMesh || riid == IID_ID3DXMesh) {
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            *object = static_cast<ID3DXMesh*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because refs_ is gone after the delete.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertices_; }
    DWORD GetFVF() override { return layout_.fvf; }
    DWORD GetNumBytesPerVertex() override { return layout_.stride; }
    DWORD GetOptions() override { return options_; }
    // Like the two buffer getters below, returns an added reference that the caller has to
    // release.
    HRESULT GetDevice(IDirect3DDevice9** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *out = device_;
        return D3D_OK;
    }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        vb_->AddRef();
        *out = vb_;
        return D3D_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        ib_->AddRef();
        *out = ib_;
        return D3D_OK;
    }
    // Offset and size of zero lock the whole buffer.
    HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override { return vb_->Lock(0, 0, data, flags); }
    HRESULT UnlockVertexBuffer() override { return vb_->Unlock(); }
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override { return ib_->Lock(0, 0, data, flags); }
    HRESULT UnlockIndexBuffer() override { return ib_->Unlock(); }

    // Hands out the array itself, one DWORD a face, so writes take effect at once and unlocking
    // has nothing to do. The flags are ignored.
    HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = attributes_.data();
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return D3D_OK; }

    // *size is the room in `table` when it is given, and is set to the number of ranges.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
        if (!size) return D3DERR_INVALIDCALL;
        // Copies no more than fits: with room for 2 and 5 ranges stored, 2 are copied and *size
        // becomes 5. A null table just asks for the count.
        if (table) std::memcpy(table, ranges_.data(), sizeof(D3DXATTRIBUTERANGE) * std::min<size_t>(*size, ranges_.size()));
        *size = DWORD(ranges_.size());
        return D3D_OK;
    }
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD count) override {
        if (count && !table) return D3DERR_INVALIDCALL;
        // Every range is checked before any is stored, so a rejected table leaves the old one in
        // place.
        for (DWORD i = 0; i < count; ++i) {
            const D3DXATTRIBUTERANGE& r = table[i];
            // Comparing with the remainder avoids the overflow that start + count could have. With
            // 10 faces, start 8 and count 3 fail since 3 > 2, while start 10 with count 0 passes.
            if (r.FaceStart > faces_ || r.FaceCount > faces_ - r.FaceStart || r.VertexStart > vertices_ ||
                r.VertexCount > vertices_ - r.VertexStart)
                return D3DERR_INVALIDCALL;
        }
        ranges_.assign(table, table + count);
        return D3D_OK;
    }

    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** out) override;

   private:
    IDirect3DDevice9* device_;
    IDirect3DVertexBuffer9* vb_;
    IDirect3DIndexBuffer9* ib_;
    FvfLayout layout_;
    DWORD faces_, vertices_, options_;
    // Sized once at construction, which keeps pointers from LockAttributeBuffer valid as long as
    // the mesh lives.
    std::vector<DWORD> attributes_;
    std::vector<D3DXATTRIBUTERANGE> ranges_;
    // Starts at 1 for the reference given to the creator.
    std::atomic<ULONG> refs_{1};
};

HRESULT Mesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    ID3DXMesh* clone = nullptr;
    // The clone gets the same face and vertex counts, which is what allows the straight copies of
    // indices, attributes and ranges below.
    HRESULT hr = D3DXCreateMeshFVF(faces_, vertices_, options, fvf, device, &clone);
    if (FAILED(hr)) return hr;
    FvfLayout to;
    if (!DescribeFvf(fvf, &to)) {
        clone->Release();
        return D3DERR_INVALIDCALL;
    }

    void* src = nullptr;
    void* dst = nullptr;
    // Each unlock is nested inside its own successful lock, and hr carries the first failure
    // onward so that the later stages are skipped.
    if (SUCCEEDED(hr = LockVertexBuffer(D3DLOCK_READONLY, &src))) {
        if (SUCCEEDED(hr = clone->LockVertexBuffer(0, &dst))) {
            for (DWORD v = 0; v < vertices_; ++v)
                ConvertVertex(layout_, static_cast<const uint8_t*>(src) + size_t(v) * layout_.stride, to,
                              static_cast<uint8_t*>(dst) + size_t(v) * to.stride);
            clone->UnlockVertexBuffer();
        }
        UnlockVertexBuffer();
    }
    if (SUCCEEDED(hr) && SUCCEEDED(hr = LockIndexBuffer(D3DLOCK_READONLY, &src))) {
        if (SUCCEEDED(hr = clone->LockIndexBuffer(0, &dst))) {
            // Vertices keep their order in the conversion, so the indices hold unchanged.
            std::memcpy(dst, src, size_t(faces_) * 3 * sizeof(WORD));
            clone->UnlockIndexBuffer();
        }
        UnlockIndexBuffer();
    }
    DWORD* attributes = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(hr = clone->LockAttributeBuffer(0, &attributes))) {
        std::memcpy(attributes, attributes_.data(), attributes_.size() * sizeof(DWORD));
        clone->UnlockAttributeBuffer();
        // The ranges were checked against equal counts before, so they fit the clone too.
        hr = clone->SetAttributeTable(ranges_.data(), DWORD(ranges_.size()));
    }
    if (FAILED(hr)) {
        // Drops the half-filled clone; *out is still null at this point.
        clone->Release();
        return hr;
    }
    *out = clone;
    return D3D_OK;
}

}  // namespace
}  // namespace d3dx9

// 0x10000 vertices is the most a 16-bit index can address, 0 to 65535. The face limit keeps faces
// * 3 indices * 2 bytes within 32 bits, and the vertex byte size is tested in 64 bits for the same
// reason, so the sizes passed to the device can't wrap.
HRESULT WINAPI D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                                 ID3DXMesh** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    d3dx9::FvfLayout layout;
    // 16-bit indices only: the device has no others.
    if (!device || faces == 0 || vertices == 0 || vertices > 0x10000 || faces > 0xFFFFFFFFu / 6 ||
        (options & D3DXMESH_32BIT) || !d3dx9::DescribeFvf(fvf, &layout) ||
        uint64_t(vertices) * layout.stride > 0xFFFFFFFFu)
        return D3DERR_INVALIDCALL;

    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    // Releases whichever buffers exist so far. It must not run once a Mesh has been constructed,
    // since the mesh then owns them.
    auto fail = [&](HRESULT hr) {
        if (vb) vb->Release();
        if (ib) ib->Release();
        return hr;
    };
    // Buffers and the attribute array grow with the counts; running out of memory is a result.
    try {
        HRESULT hr = device->CreateVertexBuffer(
            vertices * layout.stride,
            d3dx9::UsageOf(options, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC, D3DXMESH_VB_SOFTWAREPROCESSING), fvf,
            d3dx9::PoolOf(options, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED), &vb, nullptr);
        if (FAILED(hr)) return fail(hr);
        hr = device->CreateIndexBuffer(
            faces * 3 * sizeof(WORD),
            d3dx9::UsageOf(options, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC, D3DXMESH_IB_SOFTWAREPROCESSING),
            D3DFMT_INDEX16, d3dx9::PoolOf(options, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED), &ib, nullptr);
        if (FAILED(hr)) return fail(hr);
        *out = new d3dx9::Mesh(device, vb, ib, layout, faces, vertices, options);
    } catch (const std::bad_alloc&) {
        return fail(E_OUTOFMEMORY);
    }
    return D3D_OK;
}
