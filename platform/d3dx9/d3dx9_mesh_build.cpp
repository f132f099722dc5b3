// The loader's mesh from an X file's Mesh data: triangles, vertices split by normal, adjacency,
// the material buffer with its own strings and the skin information.
#include "d3dx9_mesh_build.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "d3dx9_buffer.h"

namespace d3dx9 {
namespace {

// Turns parsed mesh data into a device mesh and, on request, adjacency, materials and skin
// information. BuildSkinMesh checks the input's indices, cuts polygons into triangles and gives a
// position a further vertex for each extra normal it meets. The arrays vertexPosition and
// vertexNormal then record where every final vertex came from; the vertex fill, the adjacency and
// the bone weights all depend on them. New objects are held in a Made, which frees them on an
// early return, and the caller's pointers are set only after the last step that can fail.
struct Corner {
    // Both fields are indices into the input's arrays; normal is 0 throughout when there are no
    // normals.
    DWORD position;
    DWORD normal;
};

// Indices and counts that the file's members must agree on.
bool Consistent(const XMesh& x) {
    // BuildSkinMesh indexes the input without further checks, so each relation it relies on has to
    // be tested here.
    const size_t positions = x.positions.size();
    for (const auto& face : x.faces) {
        // A fan needs at least three corners.
        if (face.size() < 3) return false;
        for (DWORD p : face)
            if (p >= positions) return false;
    }
    if (x.hasNormals) {
        if (x.normalFaces.size() != x.faces.size()) return false;
        for (size_t f = 0; f < x.faces.size(); ++f) {
            // Corner i of a face takes entry i of the matching normal face, so the two lists must
            // have the same shape.
            if (x.normalFaces[f].size() != x.faces[f].size()) return false;
            for (DWORD n : x.normalFaces[f])
                if (n >= x.normals.size()) return false;
        }
    }
    // Two floats for each position.
    if (x.hasTexcoords && x.texcoords.size() < 2 * positions) return false;
    // Only the values are checked: the list may be shorter than the face list, or empty.
    if (x.hasMaterialList)
        for (DWORD m : x.faceMaterials)
            if (m >= x.materials.size()) return false;
    if (!x.duplicates.empty()) {
        if (x.duplicates.size() != positions) return false;
        for (DWORD d : x.duplicates)
            if (d >= positions) return false;
    }
    for (const XBone& b : x.bones) {
        if (b.weights.size() != b.vertices.size()) return false;
        for (DWORD v : b.vertices)
            if (v >= positions) return false;
    }
    return true;
}

// The material buffer: the records first, then the texture names they point at.
ID3DXBuffer* MaterialBuffer(const std::vector<XMaterial>& materials) {
    // This sum has to match the writes below. Two materials, one with the texture a.bmp, need two
    // records plus 6 bytes, the terminator included.
    size_t bytes = materials.size() * sizeof(D3DXMATERIAL);
    for (const XMaterial& m : materials)
        if (m.textured) bytes += m.texture.size() + 1;
    ID3DXBuffer* buffer = CreateBuffer(bytes);
    if (!buffer) return nullptr;
    auto* records = static_cast<D3DXMATERIAL*>(buffer->GetBufferPointer());
    // Names start right behind the last record and share the buffer, so the record pointers stay
    // valid exactly as long as the buffer does.
    char* text = reinterpret_cast<char*>(records + materials.size());
    for (size_t i = 0; i < materials.size(); ++i) {
        records[i].MatD3D = materials[i].material;
        records[i].pTextureFilename = nullptr;
        if (materials[i].textured) {
            std::memcpy(text, materials[i].texture.c_str(), materials[i].texture.size() + 1);
            records[i].pTextureFilename = text;
            text += materials[i].texture.size() + 1;
        }
    }
    return buffer;
}

// Releases what was made when a later step fails.
struct Made {
    ID3DXMesh* mesh = nullptr;
    ID3DXSkinInfo* skin = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    // Pointers already handed to the caller have been exchanged for null and are skipped.
    ~Made() {
        if (mesh) mesh->Release();
        if (skin) skin->Release();
        if (adjacency) adjacency->Release();
        if (materials) materials->Release();
    }
};

}  // namespace

HRESULT BuildSkinMesh(const XMesh& x, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacencyOut,
                      ID3DXBuffer** materialsOut, DWORD* materialCount, ID3DXSkinInfo** skinOut, ID3DXMesh** meshOut) {
    // Outputs are cleared before the first check, so every failure leaves them null or zero. Only
    // meshOut is mandatory.
    if (meshOut) *meshOut = nullptr;
    if (skinOut) *skinOut = nullptr;
    if (adjacencyOut) *adjacencyOut = nullptr;
    if (materialsOut) *materialsOut = nullptr;
    if (materialCount) *materialCount = 0;
    if (!meshOut || !device) return D3DERR_INVALIDCALL;
    if (x.positions.empty() || x.faces.empty()) return D3DXERR_LOADEDMESHASNODATA;
    if (!Consistent(x)) return D3DXERR_INVALIDDATA;

    // Polygons as fans (0, i, i + 1), each triangle with its polygon's material.
    std::vector<Corner> corners;
    std::vector<DWORD> triangleMaterials;
    for (size_t f = 0; f < x.faces.size(); ++f) {
        const auto& face = x.faces[f];
        // Without normals every corner gets normal 0, so the splitting below never makes a copy.
        auto corner = [&](size_t i) { return Corner{face[i], x.hasNormals ? x.normalFaces[f][i] : 0}; };
        DWORD material = 0;
        // Faces past the end of the list take its last entry, so a list with a single entry covers
        // the whole mesh.
        if (x.hasMaterialList && !x.faceMaterials.empty())
            material = x.faceMaterials[std::min(f, x.faceMaterials.size() - 1)];
        // A polygon of n corners gives n - 2 triangles: five corners yield (0,1,2), (0,2,3) and
        // (0,3,4).
        for (size_t i = 1; i + 1 < face.size(); ++i) {
            corners.push_back(corner(0));
            corners.push_back(corner(i));
            corners.push_back(corner(i + 1));
            triangleMaterials.push_back(material);
        }
    }

    // A position keeps its index with the first normal it meets; each further normal makes a
    // copy at the end.
    const DWORD positions = DWORD(x.positions.size());
    // ~0u marks a position that no corner has used yet.
    std::vector<DWORD> vertexPosition(positions), vertexNormal(positions, ~0u);
    for (DWORD p = 0; p < positions; ++p) vertexPosition[p] = p;
    // Keyed by position and normal, so corners that agree in both share one copy.
    std::map<std::pair<DWORD, DWORD>, DWORD> copies;
    std::vector<DWORD> indices(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        const Corner& c = corners[i];
        // With 10 positions, if position 7 meets normals 2, 5 and 5, the first corner keeps index
        // 7, the second creates vertex 10 and the third finds vertex 10 again.
        if (vertexNormal[c.position] == ~0u || vertexNormal[c.position] == c.normal) {
            vertexNormal[c.position] = c.normal;
            indices[i] = c.position;
            continue;
        }
        // The proposed index is the array size before the push, so both arrays must grow right
        // after an insertion and in step.
        auto [it, added] = copies.try_emplace({c.position, c.normal}, DWORD(vertexPosition.size()));
        if (added) {
            vertexPosition.push_back(c.position);
            vertexNormal.push_back(c.normal);
        }
        indices[i] = it->second;
    }
    const DWORD vertices = DWORD(vertexPosition.size());
    const DWORD faces = DWORD(triangleMaterials.size());

    // The vertex fill below writes components in the order this format implies: position, normal,
    // then one pair of texture coordinates, 32 bytes with all three.
    const DWORD fvf = D3DFVF_XYZ | (x.hasNormals ? D3DFVF_NORMAL : 0) | (x.hasTexcoords ? D3DFVF_TEX1 : 0);
    Made made;
    HRESULT hr = D3DXCreateMeshFVF(faces, vertices, options, fvf, device, &made.mesh);
    if (FAILED(hr)) return hr;
    void* data = nullptr;
    if (FAILED(hr = made.mesh->LockVertexBuffer(0, &data))) return hr;
    const UINT stride = made.mesh->GetNumBytesPerVertex();
    for (DWORD v = 0; v < vertices; ++v) {
        auto* dst = static_cast<uint8_t*>(data) + size_t(v) * stride;
        const DWORD p = vertexPosition[v];
        std::memcpy(dst, &x.positions[p], 12);
        UINT at = 12;
        if (x.hasNormals) {
            if (vertexNormal[v] != ~0u)
                std::memcpy(dst + at, &x.normals[vertexNormal[v]], 12);
            else
                std::memset(dst + at, 0, 12);  // a position no face uses
            at += 12;
        }
        // Texture coordinates belong to the position, so copies split by normal share them.
        if (x.hasTexcoords) std::memcpy(dst + at, &x.texcoords[2 * p], 8);
    }
    made.mesh->UnlockVertexBuffer();
    if (FAILED(hr = made.mesh->LockIndexBuffer(0, &data))) return hr;
    // The narrowing loses nothing, because D3DXCreateMeshFVF refuses more than 0x10000 vertices.
    for (size_t i = 0; i < indices.size(); ++i) static_cast<WORD*>(data)[i] = WORD(indices[i]);
    made.mesh->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    if (FAILED(hr = made.mesh->LockAttributeBuffer(0, &attributes))) return hr;
    // A triangle's attribute is its material index, which is also the order of the records in the
    // material buffer.
    std::copy(triangleMaterials.begin(), triangleMaterials.end(), attributes);
    made.mesh->UnlockAttributeBuffer();

    // Neighbours across edges of the original positions, so split copies still join.
    auto original = [&](DWORD v) {
        const DWORD p = vertexPosition[v];
        // Follows one step only, from the position to the entry that duplicates gives for it.
        return x.duplicates.empty() ? p : x.duplicates[p];
    };
    if (adjacencyOut) {
        if (!(made.adjacency = CreateBuffer(size_t(faces) * 3 * sizeof(DWORD)))) return E_OUTOFMEMORY;
        // Edges are stored with their direction. When several faces have the same directed edge,
        // the first one keeps it.
        std::map<std::pair<DWORD, DWORD>, DWORD> edges;
        for (DWORD f = 0; f < faces; ++f)
            for (int e = 0; e < 3; ++e)
                edges.try_emplace({original(indices[3 * f + e]), original(indices[3 * f + (e + 1) % 3])}, f);
        auto* adjacency = static_cast<DWORD*>(made.adjacency->GetBufferPointer());
        for (DWORD f = 0; f < faces; ++f)
            for (int e = 0; e < 3; ++e) {
                // A neighbour with the same winding runs along the shared edge in reverse. For
                // triangles (0,1,2) and (2,1,3), edge 1 of the first is (1,2); looking up (2,1)
                // finds face 1.
                auto it = edges.find({original(indices[3 * f + (e + 1) % 3]), original(indices[3 * f + e])});
                // A triangle that repeats a position could find itself, and that counts as no
                // neighbour, as does an open edge.
                adjacency[3 * f + e] = it != edges.end() && it->second != f ? it->second : 0xFFFFFFFFu;
            }
    }

    if (skinOut) {
        // Sized for the final vertices, copies included, not for the input's positions.
        if (FAILED(hr = D3DXCreateSkinInfoFVF(vertices, fvf, DWORD(x.bones.size()), &made.skin))) return hr;
        // Positions a bone names directly; a duplicate the file names nowhere takes its original's.
        std::vector<std::vector<std::pair<DWORD, float>>> listed(positions);
        // Turns the weights from bone order into position order, so that each vertex can look up
        // its own.
        for (DWORD b = 0; b < x.bones.size(); ++b)
            for (size_t i = 0; i < x.bones[b].vertices.size(); ++i)
                listed[x.bones[b].vertices[i]].push_back({b, x.bones[b].weights[i]});
        std::vector<std::vector<DWORD>> boneVertices(x.bones.size());
        std::vector<std::vector<float>> boneWeights(x.bones.size());
        // Every copy repeats the influences of its position; otherwise split vertices would stay
        // behind when the bones move.
        for (DWORD v = 0; v < vertices; ++v) {
            const DWORD p = vertexPosition[v];
            const auto& from = listed[p].empty() && !x.duplicates.empty() ? listed[x.duplicates[p]] : listed[p];
            for (const auto& [b, w] : from) {
                boneVertices[b].push_back(v);
                boneWeights[b].push_back(w);
            }
        }
        for (DWORD b = 0; b < x.bones.size(); ++b) {
            // The calls run left to right and stop at the first failure, leaving its code in hr.
            if (FAILED(hr = made.skin->SetBoneName(b, x.bones[b].name.c_str())) ||
                FAILED(hr = made.skin->SetBoneOffsetMatrix(b, &x.bones[b].offset)) ||
                FAILED(hr = made.skin->SetBoneInfluence(b, DWORD(boneVertices[b].size()), boneVertices[b].data(),
                                                        boneWeights[b].data())))
                return hr;
        }
    }

    // Without materials the count stays 0 and the buffer null.
    if (x.hasMaterialList && !x.materials.empty()) {
        if (materialsOut && !(made.materials = MaterialBuffer(x.materials))) return E_OUTOFMEMORY;
        if (materialCount) *materialCount = DWORD(x.materials.size());
    }

    *meshOut = std::exchange(made.mesh, nullptr);
    // The exchange empties the Made, so its destructor doesn't release what the caller now owns.
    if (skinOut) *skinOut = std::exchange(made.skin, nullptr);
    if (adjacencyOut) *adjacencyOut = std::exchange(made.adjacency, nullptr);
    if (materialsOut) *materialsOut = std::exchange(made.materials, nullptr);
    return D3D_OK;
}

}  // namespace d3dx9
