// ID3DXSkinInfo: bone names, offset matrices and influences.
#include "d3dx9_skin.h"

#include <algorithm>
#include <new>

namespace d3dx9 {

// Stores, for each bone, a name, an offset matrix and the vertices it pulls, and answers how many
// bones act on a vertex or a face. Influences are set and kept by bone; VertexInfluences turns
// them round into lists by vertex, which both maximum queries build afresh on each call.
// SetBoneInfluence checks vertex numbers on entry, so later code can index by them directly. Bones
// start with an identity offset and no name.
SkinInfo::SkinInfo(DWORD vertices, DWORD fvf, DWORD bones) : vertices_(vertices), fvf_(fvf), bones_(bones) {
    for (Bone& b : bones_) D3DXMatrixIdentity(&b.offset);
}

HRESULT SkinInfo::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ID3DXSkinInfo) {
        AddRef();
        *object = static_cast<ID3DXSkinInfo*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG SkinInfo::Release() {
    // The count is kept in a local because the member is gone once the object deletes itself.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT SkinInfo::SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const FLOAT* weights) {
    // A count of 0 may come with null arrays and clears the bone's influences.
    if (bone >= bones_.size() || (count && (!vertices || !weights))) return D3DERR_INVALIDCALL;
    // All vertices are checked before anything is stored, so a refused call leaves the old
    // influences whole.
    for (DWORD i = 0; i < count; ++i)
        if (vertices[i] >= vertices_) return D3DERR_INVALIDCALL;
    bones_[bone].vertices.assign(vertices, vertices + count);
    bones_[bone].weights.assign(weights, weights + count);
    return D3D_OK;
}

DWORD SkinInfo::GetNumBoneInfluences(DWORD bone) {
    return bone < bones_.size() ? DWORD(bones_[bone].vertices.size()) : 0;
}

HRESULT SkinInfo::GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) {
    if (bone >= bones_.size() || !vertices || !weights) return D3DERR_INVALIDCALL;
    // Writes as many entries as GetNumBoneInfluences reports; the caller must provide that much
    // room in both arrays.
    std::copy(bones_[bone].vertices.begin(), bones_[bone].vertices.end(), vertices);
    std::copy(bones_[bone].weights.begin(), bones_[bone].weights.end(), weights);
    return D3D_OK;
}

std::vector<std::vector<Influence>> SkinInfo::VertexInfluences() const {
    std::vector<std::vector<Influence>> out(vertices_);
    for (DWORD b = 0; b < bones_.size(); ++b) {
        const Bone& bone = bones_[b];
        for (size_t i = 0; i < bone.vertices.size(); ++i) {
            if (!(bone.weights[i] > 0.0f)) continue;  // no pull, no influence (NaN too)
            std::vector<Influence>& list = out[bone.vertices[i]];
            // A bone may list a vertex twice. Weights 0.25 and 0.25 then become one entry of 0.5,
            // so list sizes count distinct bones.
            auto same = std::find_if(list.begin(), list.end(), [&](const Influence& x) { return x.bone == b; });
            if (same != list.end())
                same->weight += bone.weights[i];
            else
                list.push_back({b, bone.weights[i]});
        }
    }
    return out;
}

HRESULT SkinInfo::GetMaxVertexInfluences(DWORD* out) {
    if (!out) return D3DERR_INVALIDCALL;
    size_t most = 0;
    for (const auto& list : VertexInfluences()) most = std::max(most, list.size());
    *out = DWORD(most);
    return D3D_OK;
}

HRESULT SkinInfo::GetMaxFaceInfluences(IDirect3DIndexBuffer9* ib, DWORD faces, DWORD* out) {
    if (!ib || !out) return D3DERR_INVALIDCALL;
    D3DINDEXBUFFER_DESC desc;
    HRESULT hr = ib->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    // The 64-bit product matters: 715827883 faces need 4294967298 bytes, which would wrap to 2 in
    // 32 bits and pass.
    if (desc.Format != D3DFMT_INDEX16 || uint64_t(faces) * 3 * sizeof(WORD) > desc.Size) return D3DERR_INVALIDCALL;
    void* data = nullptr;
    if (FAILED(hr = ib->Lock(0, 0, &data, D3DLOCK_READONLY))) return hr;
    const auto* indices = static_cast<const WORD*>(data);
    const auto influences = VertexInfluences();
    std::vector<DWORD> seen(bones_.size(), ~0u);  // face that last counted each bone
    size_t most = 0;
    // A bone shared by corners counts once a face: corners pulled by bones {0, 1}, {1, 2} and {0}
    // give 3. Marking with the face number saves clearing the list between faces.
    for (DWORD f = 0; f < faces && SUCCEEDED(hr); ++f) {
        size_t count = 0;
        for (int corner = 0; corner < 3; ++corner) {
            const WORD v = indices[3 * f + corner];
            // The break leaves only the corner loop; the failed hr then ends the face loop, so the
            // buffer is still unlocked below.
            if (v >= vertices_) {
                hr = D3DERR_INVALIDCALL;
                break;
            }
            for (const Influence& i : influences[v])
                if (seen[i.bone] != f) seen[i.bone] = f, ++count;
        }
        most = std::max(most, count);
    }
    ib->Unlock();
    if (SUCCEEDED(hr)) *out = DWORD(most);
    return hr;
}

HRESULT SkinInfo::SetBoneName(DWORD bone, LPCSTR name) {
    if (bone >= bones_.size() || !name) return D3DERR_INVALIDCALL;
    bones_[bone].name = name;
    bones_[bone].named = true;
    return D3D_OK;
}

LPCSTR SkinInfo::GetBoneName(DWORD bone) {
    // A bone never named gives null, one named with an empty string gives that string. The pointer
    // refers to the stored name and may go stale when the bone is renamed.
    return bone < bones_.size() && bones_[bone].named ? bones_[bone].name.c_str() : nullptr;
}

HRESULT SkinInfo::SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* m) {
    if (bone >= bones_.size() || !m) return D3DERR_INVALIDCALL;
    bones_[bone].offset = *m;
    return D3D_OK;
}

// Hands out the stored matrix itself, so writing through the pointer changes the bone.
D3DXMATRIX* SkinInfo::GetBoneOffsetMatrix(DWORD bone) { return bone < bones_.size() ? &bones_[bone].offset : nullptr; }

}  // namespace d3dx9

HRESULT WINAPI D3DXCreateSkinInfoFVF(DWORD vertices, DWORD fvf, DWORD bones, ID3DXSkinInfo** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    try {
        *out = new d3dx9::SkinInfo(vertices, fvf, bones);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The new object already holds one reference, which passes to the caller.
    return D3D_OK;
}
