// Inside the skin code: the ID3DXSkinInfo object and the per-vertex view of its influences.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "d3dx9mesh.h"

namespace d3dx9 {

// One bone's influence on one vertex.
struct Influence {
    // Index into the bones of the SkinInfo that made the entry.
    DWORD bone;
    float weight;
};

// Reference counted: it is born with one reference and deletes itself when Release drops the last,
// so it must be created with new.
class SkinInfo final : public ID3DXSkinInfo {
   public:
    SkinInfo(DWORD vertices, DWORD fvf, DWORD bones);
    virtual ~SkinInfo() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    // Returns the count after the increment, taken in one atomic step.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    HRESULT SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const FLOAT* weights) override;
    DWORD GetNumBoneInfluences(DWORD bone) override;
    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) override;
    HRESULT GetMaxVertexInfluences(DWORD* out) override;
    DWORD GetNumBones() override { return DWORD(bones_.size()); }
    HRESULT GetMaxFaceInfluences(IDirect3DIndexBuffer9* ib, DWORD faces, DWORD* out) override;
    HRESULT SetBoneName(DWORD bone, LPCSTR name) override;
    LPCSTR GetBoneName(DWORD bone) override;
    HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* m) override;
    D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) override;
    DWORD GetFVF() override { return fvf_; }
    HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize, const DWORD* adjacencyIn,
                                        DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                        DWORD* maxVertexInfluences, DWORD* combinationCount,
                                        ID3DXBuffer** combinations, ID3DXMesh** out) override;

    // Each vertex's influences with a weight above 0, one entry a bone.
    std::vector<std::vector<Influence>> VertexInfluences() const;

   private:
    // Entry i of vertices belongs to entry i of weights, so both lists must keep the same length.
    struct Bone {
        std::string name;
        // Tells a bone that was given an empty name from one that was never named.
        bool named = false;
        D3DXMATRIX offset;
        std::vector<DWORD> vertices;
        std::vector<float> weights;
    };
    // Upper bound for vertex numbers: influences at or above it are refused, and VertexInfluences
    // makes this many lists.
    DWORD vertices_;
    // Kept as given to the constructor and returned by GetFVF.
    DWORD fvf_;
    // Sized by the constructor; a bone's number is its position here.
    std::vector<Bone> bones_;
    // Starts at 1 for the creator, who therefore needs no AddRef.
    std::atomic<ULONG> refs_{1};
};

}  // namespace d3dx9
