// Inside the mesh code: a Mesh data object of an X file as plain data, and the step that turns
// it into the loader's mesh, adjacency, materials and skin information.
#pragma once

#include <string>
#include <vector>

#include "d3dx9mesh.h"

namespace d3dx9 {

struct XMaterial {
    D3DMATERIAL9 material{};
    bool textured = false;
    std::string texture;
};

struct XBone {
    std::string name;
    std::vector<DWORD> vertices;  // position indices of the file
    std::vector<float> weights;
    D3DXMATRIX offset;
};

// What the file says, in the file's own indexing.
struct XMesh {
    std::vector<D3DVECTOR> positions;
    std::vector<std::vector<DWORD>> faces;  // position indices of each polygon
    bool hasNormals = false;
    std::vector<D3DVECTOR> normals;
    std::vector<std::vector<DWORD>> normalFaces;  // normal indices, corner for corner
    bool hasTexcoords = false;
    std::vector<float> texcoords;  // u, v of each position
    bool hasMaterialList = false;
    std::vector<DWORD> faceMaterials;  // one a polygon; a shorter list repeats its last entry
    std::vector<XMaterial> materials;
    std::vector<DWORD> duplicates;  // the original of each position; empty without the object
    std::vector<XBone> bones;
};

// The mesh in FVF XYZ (| NORMAL) (| TEX1) with 16-bit indices, polygons as triangle fans; a
// position is split where its corners name different normals. Every output but `mesh` may be
// null. D3DXERR_LOADEDMESHASNODATA without vertices or faces, D3DXERR_INVALIDDATA for indices
// and counts that do not fit together.
[[nodiscard]] HRESULT BuildSkinMesh(const XMesh& x, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                                    ID3DXBuffer** materials, DWORD* materialCount, ID3DXSkinInfo** skin,
                                    ID3DXMesh** mesh);

}  // namespace d3dx9
