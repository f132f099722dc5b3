// D3DX9 meshes and skin information: ID3DXMesh over a device's vertex and index buffers,
// ID3DXSkinInfo with the conversion for indexed palette skinning.
#pragma once

#include "d3d9.h"
#include "d3dx9core.h"
#include "d3dx9math.h"

#ifndef D3DXERR_LOADEDMESHASNODATA
#define D3DXERR_LOADEDMESHASNODATA ((HRESULT)0x88760B5Au)
#endif

#ifndef D3DX_DEFAULT
#define D3DX_DEFAULT ((UINT)-1)
#endif

// Creation options of a mesh: pools and usages of its vertex (VB) and index (IB) buffers.
// Plain DWORDs, so options and optimisation flags combine without enum conversions.
inline constexpr DWORD D3DXMESH_32BIT = 0x001;
inline constexpr DWORD D3DXMESH_DONOTCLIP = 0x002;
inline constexpr DWORD D3DXMESH_POINTS = 0x004;
inline constexpr DWORD D3DXMESH_RTPATCHES = 0x008;
inline constexpr DWORD D3DXMESH_NPATCHES = 0x4000;
inline constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
inline constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
inline constexpr DWORD D3DXMESH_VB_WRITEONLY = 0x040;
inline constexpr DWORD D3DXMESH_VB_DYNAMIC = 0x080;
inline constexpr DWORD D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000;
inline constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
inline constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
inline constexpr DWORD D3DXMESH_IB_WRITEONLY = 0x400;
inline constexpr DWORD D3DXMESH_IB_DYNAMIC = 0x800;
inline constexpr DWORD D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000;
inline constexpr DWORD D3DXMESH_VB_SHARE = 0x1000;
inline constexpr DWORD D3DXMESH_USEHWONLY = 0x2000;
inline constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
inline constexpr DWORD D3DXMESH_MANAGED = 0x220;
inline constexpr DWORD D3DXMESH_WRITEONLY = 0x440;
inline constexpr DWORD D3DXMESH_DYNAMIC = 0x880;
inline constexpr DWORD D3DXMESH_SOFTWAREPROCESSING = 0x18000;

// Optimisation requests that may accompany the creation options.
inline constexpr DWORD D3DXMESHOPT_DEVICEINDEPENDENT = 0x00400000;
inline constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
inline constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
inline constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
inline constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
inline constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;
inline constexpr DWORD D3DXMESHOPT_DONOTSPLIT = 0x20000000;

// One subset of a mesh: faces [FaceStart, FaceStart + FaceCount) using the vertices
// [VertexStart, VertexStart + VertexCount).
typedef struct _D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
} D3DXATTRIBUTERANGE, *LPD3DXATTRIBUTERANGE;

// A subset of a blended mesh and the bones of its palette; BoneId has one entry a palette
// slot, UINT_MAX for an unused slot.
typedef struct _D3DXBONECOMBINATION {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
    DWORD* BoneId;
} D3DXBONECOMBINATION, *LPD3DXBONECOMBINATION;

// A material as the mesh loaders return it; the texture name lives in the same buffer.
typedef struct _D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    LPSTR pTextureFilename;
} D3DXMATERIAL, *LPD3DXMATERIAL;

// {7ED943DD-52E8-40B5-A8D8-76685C406330}
DEFINE_GUID(IID_ID3DXBaseMesh, 0x7ed943dd, 0x52e8, 0x40b5, 0xa8, 0xd8, 0x76, 0x68, 0x5c, 0x40, 0x63, 0x30);
// {4020E5C2-1403-4929-883F-E2E849FAC195}
DEFINE_GUID(IID_ID3DXMesh, 0x4020e5c2, 0x1403, 0x4929, 0x88, 0x3f, 0xe2, 0xe8, 0x49, 0xfa, 0xc1, 0x95);
// {11EAA540-F9A6-4D49-AE6A-E19221F70CC4}
DEFINE_GUID(IID_ID3DXSkinInfo, 0x11eaa540, 0xf9a6, 0x4d49, 0xae, 0x6a, 0xe1, 0x92, 0x21, 0xf7, 0x0c, 0xc4);

struct ID3DXMesh;

// The calls common to every mesh. GetVertexBuffer, GetIndexBuffer and GetDevice add a
// reference that the caller releases.
struct ID3DXBaseMesh : public IUnknown {
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual HRESULT CloneMeshFVF(DWORD Options, DWORD FVF, IDirect3DDevice9* pD3DDevice, ID3DXMesh** ppCloneMesh) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** ppVB) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** ppIB) = 0;
    virtual HRESULT LockVertexBuffer(DWORD Flags, LPVOID* ppData) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD Flags, LPVOID* ppData) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* pAttribTable, DWORD* pAttribTableSize) = 0;

   protected:
    ~ID3DXBaseMesh() = default;
};
typedef ID3DXBaseMesh* LPD3DXBASEMESH;

// A triangle-list mesh with one attribute (subset id) a face.
struct ID3DXMesh : public ID3DXBaseMesh {
    virtual HRESULT LockAttributeBuffer(DWORD Flags, DWORD** ppData) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    virtual HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* pAttribTable, DWORD cAttribTableSize) = 0;

   protected:
    ~ID3DXMesh() = default;
};
typedef ID3DXMesh* LPD3DXMESH;

// Bones of a skinned mesh: name, offset matrix and the vertices each bone moves with their weights.
struct ID3DXSkinInfo : public IUnknown {
    virtual HRESULT SetBoneInfluence(DWORD Bone, DWORD numInfluences, const DWORD* vertices, const FLOAT* weights) = 0;
    virtual DWORD GetNumBoneInfluences(DWORD Bone) = 0;
    virtual HRESULT GetBoneInfluence(DWORD Bone, DWORD* vertices, FLOAT* weights) = 0;
    virtual HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) = 0;
    virtual DWORD GetNumBones() = 0;
    virtual HRESULT GetMaxFaceInfluences(IDirect3DIndexBuffer9* pIB, DWORD NumFaces, DWORD* maxFaceInfluences) = 0;
    virtual HRESULT SetBoneName(DWORD Bone, LPCSTR pName) = 0;
    virtual LPCSTR GetBoneName(DWORD Bone) = 0;
    virtual HRESULT SetBoneOffsetMatrix(DWORD Bone, const D3DXMATRIX* pBoneTransform) = 0;
    virtual D3DXMATRIX* GetBoneOffsetMatrix(DWORD Bone) = 0;
    virtual DWORD GetFVF() = 0;
    // The mesh regrouped into bone combinations whose bones fit paletteSize matrices, with
    // blend weights and packed palette indices in each vertex.
    virtual HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* pMesh, DWORD Options, DWORD paletteSize,
                                                const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                                                ID3DXBuffer** ppVertexRemap, DWORD* pMaxVertexInfl,
                                                DWORD* pNumBoneCombinations, ID3DXBuffer** ppBoneCombinationTable,
                                                ID3DXMesh** ppMesh) = 0;

   protected:
    ~ID3DXSkinInfo() = default;
};
typedef ID3DXSkinInfo* LPD3DXSKININFO;

// A mesh of NumFaces triangles and NumVertices vertices of the given format; contents zeroed.
HRESULT WINAPI D3DXCreateMeshFVF(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF,
                                 IDirect3DDevice9* pD3DDevice, ID3DXMesh** ppMesh);

// Skin information for NumVertices vertices and NumBones bones, with no influences yet.
HRESULT WINAPI D3DXCreateSkinInfoFVF(DWORD NumVertices, DWORD FVF, DWORD NumBones, ID3DXSkinInfo** ppSkinInfo);

struct IDirectXFileData;

// A Mesh data object of an X file (with its normals, texture coordinates, material list, skin
// weights and duplication indices) as a mesh with adjacency, materials and skin information;
// D3DXERR_LOADEDMESHASNODATA for a mesh without vertices or faces.
HRESULT WINAPI D3DXLoadSkinMeshFromXof(IDirectXFileData* pxofMesh, DWORD Options, IDirect3DDevice9* pD3DDevice,
                                       ID3DXBuffer** ppAdjacency, ID3DXBuffer** ppMaterials,
                                       ID3DXBuffer** ppEffectInstances, DWORD* pMatOut, ID3DXSkinInfo** ppSkinInfo,
                                       ID3DXMesh** ppMesh);

#ifndef BT_D3DX_FVF_VERTEX_SIZE
#define BT_D3DX_FVF_VERTEX_SIZE
// Bytes per vertex of a flexible vertex format code.
UINT WINAPI D3DXGetFVFVertexSize(DWORD FVF);
#endif
