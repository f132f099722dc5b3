// ConvertToIndexedBlendedMesh: faces grouped into bone combinations whose bones fit one
// matrix palette, vertices copied per combination with weights and packed palette indices.
#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <utility>

#include "d3dx9_buffer.h"
#include "d3dx9_mesh.h"
#include "d3dx9_skin.h"

namespace d3dx9 {
namespace {

// The blend format carries four packed indices, so at most four bones move a vertex.
constexpr size_t kMaxVertexBones = 4;
// Options above these bits ask for optimisations, not for buffer pools and usages.
constexpr DWORD kMeshCreationBits = 0x1FFFF;

struct Combination {
    DWORD attribute;
    std::vector<DWORD> faces;    // source faces, in source order
    std::vector<DWORD> palette;  // bone ids, ascending
    std::vector<DWORD> vertices; // source vertices, ascending
    DWORD faceStart = 0, vertexStart = 0;
};

// Keeps the largest weights a vertex can carry and scales them to a sum of 1.
void LimitAndNormalise(std::vector<Influence>& list) {
    std::sort(list.begin(), list.end(), [](const Influence& a, const Influence& b) {
        return a.weight != b.weight ? a.weight > b.weight : a.bone < b.bone;
    });
    if (list.size() > kMaxVertexBones) list.resize(kMaxVertexBones);
    float sum = 0.0f;
    for (const Influence& i : list) sum += i.weight;
    for (Influence& i : list) i.weight /= sum;
}

// The bones of one face, ascending and without repeats.
std::vector<DWORD> FaceBones(const std::vector<std::vector<Influence>>& influences, const WORD* corners) {
    std::vector<DWORD> bones;
    for (int c = 0; c < 3; ++c)
        for (const Influence& i : influences[corners[c]]) bones.push_back(i.bone);
    std::sort(bones.begin(), bones.end());
    bones.erase(std::unique(bones.begin(), bones.end()), bones.end());
    return bones;
}

size_t UnionSize(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    size_t n = 0;
    for (size_t i = 0, j = 0; i < a.size() || j < b.size(); ++n) {
        if (j == b.size() || (i < a.size() && a[i] < b[j]))
            ++i;
        else if (i == a.size() || b[j] < a[i])
            ++j;
        else
            ++i, ++j;
    }
    return n;
}

// Faces of one attribute, first fit in source order: a face whose bones do not fit the open
// palette waits for the next combination.
void GroupFaces(DWORD attribute, std::vector<DWORD> pending, const std::vector<std::vector<DWORD>>& faceBones,
                DWORD paletteSize, std::vector<Combination>* out) {
    while (!pending.empty()) {
        Combination c{attribute, {}, {}, {}};
        std::vector<DWORD> later;
        for (DWORD f : pending) {
            const std::vector<DWORD>& bones = faceBones[f];
            if (UnionSize(c.palette, bones) > paletteSize) {
                later.push_back(f);
                continue;
            }
            std::vector<DWORD> merged;
            std::set_union(c.palette.begin(), c.palette.end(), bones.begin(), bones.end(), std::back_inserter(merged));
            c.palette.swap(merged);
            c.faces.push_back(f);
        }
        out->push_back(std::move(c));
        pending.swap(later);
    }
}

// Unlocks the three source locks on every path.
struct SourceLocks {
    ID3DXMesh* mesh;
    const uint8_t* vertices = nullptr;
    const WORD* indices = nullptr;
    const DWORD* attributes = nullptr;
    ~SourceLocks() {
        if (vertices) mesh->UnlockVertexBuffer();
        if (indices) mesh->UnlockIndexBuffer();
        if (attributes) mesh->UnlockAttributeBuffer();
    }
    HRESULT Lock() {
        void* v = nullptr;
        void* i = nullptr;
        DWORD* a = nullptr;
        HRESULT hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &v);
        if (FAILED(hr)) return hr;
        vertices = static_cast<const uint8_t*>(v);
        if (FAILED(hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &i))) return hr;
        indices = static_cast<const WORD*>(i);
        if (FAILED(hr = mesh->LockAttributeBuffer(D3DLOCK_READONLY, &a))) return hr;
        attributes = a;
        return D3D_OK;
    }
};

// Releases what the conversion made unless it is handed out.
struct Made {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* table = nullptr;
    ID3DXBuffer* remap = nullptr;
    ~Made() {
        if (mesh) mesh->Release();
        if (table) table->Release();
        if (remap) remap->Release();
    }
};

}  // namespace

// A function try block: locks and objects are released by their owners before E_OUTOFMEMORY.
HRESULT SkinInfo::ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize,
                                              const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                              ID3DXBuffer** vertexRemap, DWORD* maxVertexInfluences,
                                              DWORD* combinationCount, ID3DXBuffer** combinations,
                                              ID3DXMesh** out) try {
    if (out) *out = nullptr;
    if (vertexRemap) *vertexRemap = nullptr;
    if (combinations) *combinations = nullptr;
    if (!mesh || !out || paletteSize == 0 || bones_.empty() || (adjacencyOut && !adjacencyIn))
        return D3DERR_INVALIDCALL;
    const DWORD vertexCount = mesh->GetNumVertices(), faceCount = mesh->GetNumFaces();
    FvfLayout from;
    if (vertexCount != vertices_ || !DescribeFvf(mesh->GetFVF(), &from) || from.positionBytes != 12 ||
        (mesh->GetOptions() & D3DXMESH_32BIT))
        return D3DERR_INVALIDCALL;

    std::vector<std::vector<Influence>> influences = VertexInfluences();
    size_t blendBones = 1;
    for (auto& list : influences) {
        LimitAndNormalise(list);
        blendBones = std::max(blendBones, list.size());
    }
    FvfLayout to;
    if (!DescribeFvf(BlendedFvf(from.fvf, UINT(blendBones)), &to)) return D3DERR_INVALIDCALL;

    SourceLocks source{mesh};
    HRESULT hr = source.Lock();
    if (FAILED(hr)) return hr;

    // Every face's bones must fit one palette; a packed index addresses 256 slots at most.
    const DWORD usableSlots = std::min<DWORD>(paletteSize, 256);
    std::vector<std::vector<DWORD>> faceBones(faceCount);
    for (DWORD f = 0; f < faceCount; ++f) {
        const WORD* corners = source.indices + 3 * f;
        if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount)
            return D3DERR_INVALIDCALL;
        faceBones[f] = FaceBones(influences, corners);
        if (faceBones[f].size() > usableSlots) return D3DERR_INVALIDCALL;
    }

    // Combinations by ascending attribute.
    std::vector<DWORD> order(faceCount);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](DWORD a, DWORD b) { return source.attributes[a] < source.attributes[b]; });
    std::vector<Combination> groups;
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        while (j < order.size() && source.attributes[order[j]] == source.attributes[order[i]]) ++j;
        GroupFaces(source.attributes[order[i]], std::vector<DWORD>(order.begin() + i, order.begin() + j), faceBones,
                   usableSlots, &groups);
        i = j;
    }

    // Each combination's vertices in one contiguous range; a vertex shared by two
    // combinations is copied into both. Vertices no face uses follow at the end.
    std::vector<bool> used(vertexCount, false);
    DWORD vertexTotal = 0, faceTotal = 0;
    for (Combination& c : groups) {
        for (DWORD f : c.faces)
            for (int k = 0; k < 3; ++k) c.vertices.push_back(source.indices[3 * f + k]);
        std::sort(c.vertices.begin(), c.vertices.end());
        c.vertices.erase(std::unique(c.vertices.begin(), c.vertices.end()), c.vertices.end());
        for (DWORD v : c.vertices) used[v] = true;
        c.vertexStart = vertexTotal;
        c.faceStart = faceTotal;
        vertexTotal += DWORD(c.vertices.size());
        faceTotal += DWORD(c.faces.size());
    }
    std::vector<DWORD> unused;
    for (DWORD v = 0; v < vertexCount; ++v)
        if (!used[v]) unused.push_back(v);
    vertexTotal += DWORD(unused.size());

    IDirect3DDevice9* device = nullptr;
    if (FAILED(hr = mesh->GetDevice(&device))) return hr;
    Made made;
    ID3DXMesh*& blended = made.mesh;
    hr = D3DXCreateMeshFVF(faceCount, vertexTotal, options & kMeshCreationBits, to.fvf, device, &blended);
    device->Release();
    if (FAILED(hr)) return hr;

    std::vector<DWORD> newVertexSource(vertexTotal);  // new vertex -> source vertex
    std::vector<DWORD> newFaceSource(faceCount);      // new face -> source face
    void* vbData = nullptr;
    void* ibData = nullptr;
    DWORD* attributes = nullptr;
    if (FAILED(hr = blended->LockVertexBuffer(0, &vbData))) return hr;
    if (FAILED(hr = blended->LockIndexBuffer(0, &ibData)) || FAILED(hr = blended->LockAttributeBuffer(0, &attributes))) {
        if (ibData) blended->UnlockIndexBuffer();
        blended->UnlockVertexBuffer();
        return hr;
    }
    auto* vb = static_cast<uint8_t*>(vbData);
    auto* ib = static_cast<WORD*>(ibData);

    // Writes one blended vertex; `palette` null for a vertex of no combination.
    auto writeVertex = [&](DWORD at, DWORD v, const std::vector<DWORD>* palette) {
        uint8_t* dst = vb + size_t(at) * to.stride;
        ConvertVertex(from, source.vertices + size_t(v) * from.stride, to, dst);
        const std::vector<Influence>& list = influences[v];
        float weights[kMaxVertexBones] = {};
        uint8_t slots[4] = {};
        for (size_t i = 0; i < list.size(); ++i) {
            weights[i] = list[i].weight;
            if (palette)
                slots[i] = uint8_t(std::lower_bound(palette->begin(), palette->end(), list[i].bone) - palette->begin());
        }
        std::memcpy(dst + to.positionBytes, weights, 4 * to.Weights());
        std::memcpy(dst + to.Indices(), slots, 4);
        newVertexSource[at] = v;
    };

    std::vector<DWORD> local(vertexCount);  // source vertex -> new index, within one combination
    for (const Combination& c : groups) {
        for (size_t i = 0; i < c.vertices.size(); ++i) {
            local[c.vertices[i]] = c.vertexStart + DWORD(i);
            writeVertex(c.vertexStart + DWORD(i), c.vertices[i], &c.palette);
        }
        for (size_t i = 0; i < c.faces.size(); ++i) {
            const DWORD f = c.faces[i], at = c.faceStart + DWORD(i);
            for (int k = 0; k < 3; ++k) ib[3 * at + k] = WORD(local[source.indices[3 * f + k]]);
            attributes[at] = c.attribute;
            newFaceSource[at] = f;
        }
    }
    for (size_t i = 0; i < unused.size(); ++i) writeVertex(vertexTotal - DWORD(unused.size()) + DWORD(i), unused[i], nullptr);
    blended->UnlockAttributeBuffer();
    blended->UnlockIndexBuffer();
    blended->UnlockVertexBuffer();

    // One attribute range an attribute: its combinations are neighbours in faces and vertices.
    std::vector<D3DXATTRIBUTERANGE> ranges;
    for (const Combination& c : groups) {
        if (!ranges.empty() && ranges.back().AttribId == c.attribute) {
            ranges.back().FaceCount += DWORD(c.faces.size());
            ranges.back().VertexCount += DWORD(c.vertices.size());
        } else {
            ranges.push_back({c.attribute, c.faceStart, DWORD(c.faces.size()), c.vertexStart, DWORD(c.vertices.size())});
        }
    }
    if (FAILED(hr = blended->SetAttributeTable(ranges.data(), DWORD(ranges.size())))) return hr;

    // The table and its BoneId arrays in one buffer, so one Release frees both.
    ID3DXBuffer*& table = made.table;
    ID3DXBuffer*& remap = made.remap;
    if (combinations) {
        const size_t head = groups.size() * sizeof(D3DXBONECOMBINATION);
        table = CreateBuffer(head + groups.size() * paletteSize * sizeof(DWORD));
        if (!table) return E_OUTOFMEMORY;
        auto* bytes = static_cast<uint8_t*>(table->GetBufferPointer());
        auto* entries = reinterpret_cast<D3DXBONECOMBINATION*>(bytes);
        auto* ids = reinterpret_cast<DWORD*>(bytes + head);
        for (size_t g = 0; g < groups.size(); ++g) {
            const Combination& c = groups[g];
            DWORD* slots = ids + g * paletteSize;
            std::fill(slots, slots + paletteSize, 0xFFFFFFFFu);
            std::copy(c.palette.begin(), c.palette.end(), slots);
            entries[g] = {c.attribute, c.faceStart, DWORD(c.faces.size()), c.vertexStart, DWORD(c.vertices.size()), slots};
        }
    }
    if (vertexRemap) {
        remap = CreateBuffer(vertexTotal * sizeof(DWORD));
        if (!remap) return E_OUTOFMEMORY;
        std::memcpy(remap->GetBufferPointer(), newVertexSource.data(), vertexTotal * sizeof(DWORD));
    }

    if (faceRemap) std::copy(newFaceSource.begin(), newFaceSource.end(), faceRemap);
    if (adjacencyOut) {
        std::vector<DWORD> newFace(faceCount);
        for (DWORD f = 0; f < faceCount; ++f) newFace[newFaceSource[f]] = f;
        for (DWORD f = 0; f < faceCount; ++f)
            for (int k = 0; k < 3; ++k) {
                const DWORD n = adjacencyIn[3 * newFaceSource[f] + k];
                adjacencyOut[3 * f + k] = n < faceCount ? newFace[n] : 0xFFFFFFFFu;
            }
    }
    if (maxVertexInfluences) *maxVertexInfluences = DWORD(blendBones);
    if (combinationCount) *combinationCount = DWORD(groups.size());
    if (combinations) *combinations = std::exchange(made.table, nullptr);
    if (vertexRemap) *vertexRemap = std::exchange(made.remap, nullptr);
    *out = std::exchange(made.mesh, nullptr);
    return D3D_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

}  // namespace d3dx9
