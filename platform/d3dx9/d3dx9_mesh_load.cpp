// D3DXLoadSkinMeshFromXof: reads a Mesh data object and its children through the DirectX file
// component into plain mesh data, then builds the mesh from it.
#if __has_include(<dxfile.h>)

#include <dxfile.h>

#include <cstring>
#include <new>

#include "d3dx9_mesh_build.h"

namespace d3dx9 {
namespace {

// The skinning templates, declared by the files that use them.
DEFINE_GUID(kXSkinMeshHeader, 0x3cf169ce, 0xff7c, 0x44ab, 0x93, 0xc0, 0xf7, 0x8f, 0x62, 0xd1, 0x72, 0xe2);
DEFINE_GUID(kVertexDuplicationIndices, 0xb8d65549, 0xd7c9, 0x4995, 0x89, 0xcf, 0x53, 0xa9, 0xa8, 0xb0, 0x31, 0xe3);
DEFINE_GUID(kSkinWeights, 0x6f0d123b, 0xbad2, 0x4167, 0xa0, 0xd0, 0x80, 0x22, 0x4f, 0x25, 0xfa, 0xbb);

// Reads GetData's packed members in order; any read past the end marks the data bad.
class Packed {
   public:
    // Keeps a pointer into the caller's bytes and copies nothing, so they must stay valid for as
    // long as it reads.
    Packed(const void* data, DWORD size) : at_(static_cast<const uint8_t*>(data)), left_(size) {}
    bool ok() const { return ok_; }

    // A read longer than what is left yields a zero value, leaves the cursor where it is and
    // clears ok_ for good, so a caller can read a whole record and test ok() once at the end.
    template <class T>
    T Take() {
        T v{};
        if (left_ < sizeof(T)) {
            ok_ = false;
            return v;
        }
        // Packed members have no padding, so a value may sit at an unaligned address; memcpy reads
        // it from there without needing alignment.
        std::memcpy(&v, at_, sizeof(T));
        at_ += sizeof(T);
        left_ -= sizeof(T);
        return v;
    }
    DWORD Dword() { return Take<DWORD>(); }
    float Float() { return Take<float>(); }
    // A count of items of `bytes` each that the rest of the data must be able to hold.
    DWORD Count(size_t bytes) {
        const DWORD n = Dword();
        // The product is taken in 64 bits so that a huge count cannot wrap. With 20 bytes left, a
        // count of 2 vectors needs 24 and is refused; the 0 returned then keeps the caller from
        // allocating for items the data cannot hold.
        if (ok_ && uint64_t(n) * bytes > left_) ok_ = false;
        return ok_ ? n : 0;
    }
    // Braced initialisers are evaluated left to right, so x, y and z come in file order; function
    // arguments would give no such promise.
    D3DVECTOR Vector() { return {Float(), Float(), Float()}; }
    std::vector<std::vector<DWORD>> Faces() {
        // A face takes at least 4 bytes, its own corner count, and that bounds the outer list. The
        // values 1, 3, 0, 1, 2 give one triangle with corners 0, 1 and 2.
        std::vector<std::vector<DWORD>> faces(Count(4));
        for (auto& face : faces) {
            face.resize(Count(4));
            for (DWORD& i : face) i = Dword();
        }
        return faces;
    }
    std::string String() {
        // The record holds a pointer to the text, not its characters, so this moves the cursor by
        // the size of a pointer.
        const char* s = Take<const char*>();
        return s ? std::string(s) : std::string();
    }

   private:
    const uint8_t* at_;
    size_t left_;
    bool ok_ = true;
};

// Naming no member makes GetData return all members as one block. The block is borrowed: callers
// copy what they need and free nothing.
HRESULT DataOf(IDirectXFileData* object, const void** data, DWORD* size) {
    void* p = nullptr;
    HRESULT hr = object->GetData(nullptr, size, &p);
    *data = p;
    return hr;
}

// Calls visit(child data object) for each child, following references when `resolve`.
template <class Visit>
HRESULT EachChild(IDirectXFileData* parent, bool resolve, Visit visit) {
    for (;;) {
        IDirectXFileObject* child = nullptr;
        HRESULT hr = parent->GetNextObject(&child);
        if (hr == DXFILEERR_NOMOREOBJECTS) return D3D_OK;
        if (FAILED(hr)) return hr;
        IDirectXFileData* data = nullptr;
        IDirectXFileDataReference* reference = nullptr;
        // A child that is neither data nor a followed reference is passed over, with hr still
        // holding the success of GetNextObject.
        if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data)))) {
            // The visitor only borrows the object, which is released right after, so it must copy
            // whatever it keeps.
            hr = visit(data);
            data->Release();
        } else if (resolve && SUCCEEDED(child->QueryInterface(IID_IDirectXFileDataReference,
                                                              reinterpret_cast<void**>(&reference)))) {
            if (SUCCEEDED(hr = reference->Resolve(&data))) {
                hr = visit(data);
                data->Release();
            }
            reference->Release();
        }
        child->Release();
        // Tested after the releases, so a failing visit ends the walk without leaking the child.
        if (FAILED(hr)) return hr;
    }
}

// A failed GetType counts as no match, so such a child is skipped like one of an unknown type.
bool TypeIs(IDirectXFileData* object, REFGUID type) {
    const GUID* got = nullptr;
    return SUCCEEDED(object->GetType(&got)) && got && *got == type;
}

HRESULT ReadMaterial(IDirectXFileData* object, XMaterial* out) {
    const void* data = nullptr;
    DWORD size = 0;
    HRESULT hr = DataOf(object, &data, &size);
    if (FAILED(hr)) return hr;
    Packed p(data, size);
    D3DMATERIAL9& m = out->material;
    // The record is eleven floats, 44 bytes: four diffuse, one power, three specular, three
    // emissive. These statements must keep that order, which is not the member order of
    // D3DMATERIAL9. Ambient is not in the record and stays zero.
    m.Diffuse = {p.Float(), p.Float(), p.Float(), p.Float()};
    m.Power = p.Float();
    m.Specular = {p.Float(), p.Float(), p.Float(), 1.0f};
    m.Emissive = {p.Float(), p.Float(), p.Float(), 1.0f};
    if (!p.ok()) return D3DXERR_INVALIDDATA;
    return EachChild(object, true, [&](IDirectXFileData* child) -> HRESULT {
        if (!TypeIs(child, TID_D3DRMTextureFilename)) return D3D_OK;
        const void* name = nullptr;
        DWORD bytes = 0;
        HRESULT r = DataOf(child, &name, &bytes);
        if (FAILED(r)) return r;
        Packed n(name, bytes);
        // Taken as a raw pointer, not through String(), because a null name must leave the
        // material untextured while an empty one still counts as textured.
        const char* text = n.Take<const char*>();
        if (!n.ok()) return D3DXERR_INVALIDDATA;
        out->textured = text != nullptr;
        out->texture = text ? text : "";
        return D3D_OK;
    });
}

// One child of the Mesh object.
HRESULT ReadMeshChild(IDirectXFileData* child, XMesh* x) {
    const void* data = nullptr;
    DWORD size = 0;
    if (TypeIs(child, TID_D3DRMMeshNormals)) {
        HRESULT hr = DataOf(child, &data, &size);
        if (FAILED(hr)) return hr;
        Packed p(data, size);
        x->normals.resize(p.Count(12));
        for (D3DVECTOR& n : x->normals) n = p.Vector();
        x->normalFaces = p.Faces();
        x->hasNormals = true;
        return p.ok() ? D3D_OK : D3DXERR_INVALIDDATA;
    }
    if (TypeIs(child, TID_D3DRMMeshTextureCoords)) {
        HRESULT hr = DataOf(child, &data, &size);
        if (FAILED(hr)) return hr;
        Packed p(data, size);
        // Each pair takes 8 bytes and becomes two floats, so 3 pairs make a list of 6.
        x->texcoords.resize(2 * size_t(p.Count(8)));
        for (float& f : x->texcoords) f = p.Float();
        x->hasTexcoords = true;
        return p.ok() ? D3D_OK : D3DXERR_INVALIDDATA;
    }
    if (TypeIs(child, TID_D3DRMMeshMaterialList)) {
        HRESULT hr = DataOf(child, &data, &size);
        if (FAILED(hr)) return hr;
        Packed p(data, size);
        (void)p.Dword();  // nMaterials: the Material children are what counts
        x->faceMaterials.resize(p.Count(4));
        for (DWORD& m : x->faceMaterials) m = p.Dword();
        if (!p.ok()) return D3DXERR_INVALIDDATA;
        x->hasMaterialList = true;
        return EachChild(child, true, [&](IDirectXFileData* material) -> HRESULT {
            if (!TypeIs(material, TID_D3DRMMaterial)) return D3D_OK;
            // The entry is added first and filled in place. The reference stays good because
            // nothing grows the list during ReadMaterial, and a failure there ends the whole load,
            // so a half-read material is not built from.
            x->materials.emplace_back();
            return ReadMaterial(material, &x->materials.back());
        });
    }
    if (TypeIs(child, kVertexDuplicationIndices)) {
        HRESULT hr = DataOf(child, &data, &size);
        if (FAILED(hr)) return hr;
        Packed p(data, size);
        // Count checks against all bytes behind it, including the DWORD skipped next. A list that
        // is one entry short passes here, but its last read runs out and clears ok().
        const DWORD count = p.Count(4);
        (void)p.Dword();  // nOriginalVertices
        x->duplicates.resize(count);
        for (DWORD& d : x->duplicates) d = p.Dword();
        return p.ok() ? D3D_OK : D3DXERR_INVALIDDATA;
    }
    if (TypeIs(child, kSkinWeights)) {
        HRESULT hr = DataOf(child, &data, &size);
        if (FAILED(hr)) return hr;
        Packed p(data, size);
        XBone bone;
        bone.name = p.String();
        // Each influence takes 8 bytes, an index and a weight, but all indices come before all
        // weights, hence the two loops. The matrix behind them is covered by the later ok() test.
        const DWORD count = p.Count(8);
        bone.vertices.resize(count);
        for (DWORD& v : bone.vertices) v = p.Dword();
        bone.weights.resize(count);
        for (float& w : bone.weights) w = p.Float();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) bone.offset.m[r][c] = p.Float();
        if (!p.ok()) return D3DXERR_INVALIDDATA;
        x->bones.push_back(std::move(bone));
        return D3D_OK;
    }
    return D3D_OK;  // XSkinMeshHeader and others: nothing the mesh needs
}

}  // namespace
}  // namespace d3dx9

HRESULT WINAPI D3DXLoadSkinMeshFromXof(IDirectXFileData* object, DWORD options, IDirect3DDevice9* device,
                                       ID3DXBuffer** adjacency, ID3DXBuffer** materials, ID3DXBuffer** effects,
                                       DWORD* materialCount, ID3DXSkinInfo** skin, ID3DXMesh** mesh) try {
    // Outputs are cleared before any check, so a caller finds null or 0 in them even when the
    // arguments are refused.
    if (effects) *effects = nullptr;
    if (mesh) *mesh = nullptr;
    if (skin) *skin = nullptr;
    if (adjacency) *adjacency = nullptr;
    if (materials) *materials = nullptr;
    if (materialCount) *materialCount = 0;
    if (!object || !device || !mesh || !d3dx9::TypeIs(object, TID_D3DRMMesh)) return D3DERR_INVALIDCALL;

    d3dx9::XMesh x;
    const void* data = nullptr;
    DWORD size = 0;
    HRESULT hr = d3dx9::DataOf(object, &data, &size);
    if (FAILED(hr)) return hr;
    d3dx9::Packed p(data, size);
    x.positions.resize(p.Count(12));
    for (D3DVECTOR& v : x.positions) v = p.Vector();
    x.faces = p.Faces();
    if (!p.ok()) return D3DXERR_INVALIDDATA;
    // References directly under the mesh are not followed, unlike those under a material list or a
    // material.
    if (FAILED(hr = d3dx9::EachChild(object, false, [&](IDirectXFileData* child) { return d3dx9::ReadMeshChild(child, &x); })))
        return hr;
    return d3dx9::BuildSkinMesh(x, options, device, adjacency, materials, materialCount, skin, mesh);
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;  // what was made is released by its owners
}

#endif
