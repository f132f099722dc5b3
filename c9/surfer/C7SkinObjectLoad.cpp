// The model loader: the X file through the DirectX file component into frames, meshes converted
// for palette skinning, animation nodes with their keys, and the textures the materials name.
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "C7SkinObject.h"
#include "CParameter.h"
#include "FrameAnimation.h"
#include "Log.h"
#include "SkinTextureTable.h"

namespace {

// The caller owns the copy and frees it with delete[]; null means the allocation failed.
char* CopyName(const char* name) {
    const size_t n = std::strlen(name);
    char* copy = new (std::nothrow) char[n + 1];
    if (copy) std::memcpy(copy, name, n + 1);
    return copy;
}

// The object's name, or null when it has none; E_OUTOFMEMORY in *result when the copy fails.
char* ObjectName(IDirectXFileData* data, HRESULT* result) {
    *result = S_OK;
    // The first GetName call asks for the length and the second fills the buffer. The extra zeroed
    // byte keeps the text terminated.
    DWORD length = 0;
    if (data->GetName(nullptr, &length) != DXFILE_OK || length == 0) return nullptr;
    char* name = new (std::nothrow) char[length + 1];
    if (!name) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    std::memset(name, 0, length + 1);
    // An empty name counts as none. *result stays S_OK here, which is how callers tell an unnamed
    // object from a failed allocation.
    if (data->GetName(name, &length) != DXFILE_OK || name[0] == '\0') {
        delete[] name;
        return nullptr;
    }
    return name;
}

// A type that cannot be read counts as no match, so the callers skip that object.
bool TypeIs(IDirectXFileData* data, const GUID& type) {
    const GUID* t = nullptr;
    return data->GetType(&t) == DXFILE_OK && t && *t == type;
}

// Copies the file's keys into an array of records: time, then `values` floats.
template <typename Key>
HRESULT CopyKeys(const uint8_t* bytes, DWORD size, uint32_t count, uint32_t values, Key** out,
                 int32_t* outCount) {
    // Allocates one record even for a count of 0, so the pointer is set and LoadKeys still
    // recognises a second block of the same type.
    Key* keys = new (std::nothrow) Key[count ? count : 1];
    if (!keys) return E_OUTOFMEMORY;
    // The first 8 bytes are the key type and count, which LoadKeys has already read.
    size_t at = 8;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t header[2];
        if (at + 8 > size) {
            delete[] keys;
            return E_INVALIDARG;
        }
        std::memcpy(header, bytes + at, 8);
        at += 8;
        // Each key states how many floats it has, and a different number or a cut-off block fails
        // the load. A rotation key takes 8 + 16 = 24 bytes, so three of them end at byte 80.
        if (header[1] != values || at + size_t(values) * 4 > size) {
            delete[] keys;
            return E_INVALIDARG;
        }
        keys[k].time = header[0];
        // Relies on Key being a 4-byte time followed directly by its floats; adding or reordering
        // members of the key records breaks this copy.
        std::memcpy(reinterpret_cast<uint8_t*>(&keys[k]) + 4, bytes + at, size_t(values) * 4);
        at += size_t(values) * 4;
    }
    *out = keys;
    *outCount = int32_t(count);
    return S_OK;
}

// Reads one block of keys into the array of its type on the node. The raw pointer belongs to the
// data object, so the keys are copied and nothing is freed here.
HRESULT LoadKeys(IDirectXFileData* data, SkinFrame* node) {
    DWORD size = 0;
    void* raw = nullptr;
    HRESULT hr = data->GetData(nullptr, &size, &raw);
    if (FAILED(hr)) return hr;
    const auto* bytes = static_cast<const uint8_t*>(raw);
    if (size < 8) return E_INVALIDARG;
    uint32_t type, count;
    std::memcpy(&type, bytes, 4);
    std::memcpy(&count, bytes + 4, 4);
    // Types 0, 1, 2 and 4 are rotation, scale, position and matrix keys; another value fails the
    // load. So does a second block of one type on the same node, which would otherwise leak the
    // first array.
    switch (type) {
        case 0: {
            if (node->rotationKeys) return E_INVALIDARG;
            hr = CopyKeys(bytes, size, count, 4, &node->rotationKeys, &node->rotationKeyCount);
            // The file has w first; the record keeps x, y, z, w.
            for (int32_t k = 0; SUCCEEDED(hr) && k < node->rotationKeyCount; ++k) {
                RotationKey& r = node->rotationKeys[k];
                // CopyKeys left the file's w in r.x, so it is saved before the shift overwrites
                // it: file order (1, 0, 0, 0) becomes x, y, z = 0 and w = 1.
                const float w = r.x;
                r.x = r.y;
                r.y = r.z;
                r.z = r.w;
                r.w = w;
            }
            return hr;
        }
        case 1:
            if (node->scaleKeys) return E_INVALIDARG;
            return CopyKeys(bytes, size, count, 3, &node->scaleKeys, &node->scaleKeyCount);
        case 2:
            if (node->positionKeys) return E_INVALIDARG;
            return CopyKeys(bytes, size, count, 3, &node->positionKeys, &node->positionKeyCount);
        case 4:
            if (node->matrixKeys) return E_INVALIDARG;
            return CopyKeys(bytes, size, count, 16, &node->matrixKeys, &node->matrixKeyCount);
        default:
            return E_INVALIDARG;
    }
}

// Frees what one frame owns and leaves children and siblings to DestroyFrame. targetFrame and
// nextAnimation are links to other frames of the tree, so they are not freed here.
void DestroyFrameOnly(SkinFrame* frame) {
    delete[] frame->frameName;
    DestroyMeshContainer(frame->meshContainers);
    delete[] frame->positionKeys;
    delete[] frame->rotationKeys;
    delete[] frame->scaleKeys;
    delete[] frame->matrixKeys;
    delete[] frame->keyBefore;
    delete[] frame->keyAfter;
    delete frame;
}

// Bounding-sphere walk: each mesh's vertices through the product of the local matrices.
template <typename Visit>
HRESULT WalkVertices(SkinFrame* frame, const D3DXMATRIX& parent, Visit& visit) {
    // Siblings share the parent's matrix, while children get this frame's product m. Only local
    // matrices are used, so combinedTransform need not be filled in yet.
    for (; frame; frame = frame->nextSibling) {
        D3DXMATRIX m;
        D3DXMatrixMultiply(&m, &frame->localTransform, &parent);
        for (SkinMeshContainer* c = frame->meshContainers; c; c = c->nextContainer) {
            if (!c->drawMesh) continue;
            const UINT stride = D3DXGetFVFVertexSize(c->drawMesh->GetFVF());
            const DWORD n = c->drawMesh->GetNumVertices();
            void* data = nullptr;
            const HRESULT hr = c->drawMesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
            if (FAILED(hr)) return hr;
            const auto* bytes = static_cast<const uint8_t*>(data);
            for (DWORD v = 0; v < n; ++v) {
                D3DXVECTOR3 p;
                // Takes the position from the start of each vertex, where the FVF layout puts it;
                // the stride steps over the rest.
                std::memcpy(&p, bytes + size_t(v) * stride, sizeof p);
                // Tests the untransformed position: a vertex exactly at the mesh origin is skipped
                // and counts for neither the centre nor the radius.
                if (p.x == 0 && p.y == 0 && p.z == 0) continue;
                D3DXVECTOR3 t;
                D3DXVec3TransformCoord(&t, &p, &m);
                visit(t);
            }
            c->drawMesh->UnlockVertexBuffer();
        }
        if (frame->firstChild) {
            const HRESULT hr = WalkVertices(frame->firstChild, m, visit);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

}  // namespace

// Frees the container and those linked after it; null is allowed. The COM references go first,
// then the arrays.
void DestroyMeshContainer(SkinMeshContainer* container) {
    while (container) {
        SkinMeshContainer* next = container->nextContainer;
        if (container->drawMesh) container->drawMesh->Release();
        if (container->skinInfo) container->skinInfo->Release();
        if (container->sourceMesh) container->sourceMesh->Release();
        if (container->boneCombinations) container->boneCombinations->Release();
        // Must run before textureRefs is deleted. References above kNoTexture are texture pointers
        // with a reference to give back; slot numbers belong to the shared SkinTextureTable and
        // are left alone.
        for (uint32_t i = 0; container->textureRefs && i < container->materialCount; ++i)
            if (container->textureRefs[i] > kNoTexture)
                reinterpret_cast<IDirect3DTexture9*>(container->textureRefs[i])->Release();
        delete[] container->materials;
        delete[] container->textureRefs;
        delete[] container->meshName;
        // Frees the array of pointers; the matrices they point at live inside the frames.
        delete[] container->boneMatrices;
        delete[] container->boneOffsets;
        delete[] container->adjacency;
        delete container;
        container = next;
    }
}

void DestroyFrame(SkinFrame* frame) {
    // Siblings in a loop, children by recursion: the depth is the tree's, not the list's.
    while (frame) {
        // Read before the frame is deleted, as the link goes with it.
        SkinFrame* next = frame->nextSibling;
        DestroyFrame(frame->firstChild);
        DestroyFrameOnly(frame);
        frame = next;
    }
}

// Follows nextModel to the end of the list, so a caller that wants to free one model must first
// cut its link, as UnloadCurrentModel does.
void DestroyModel(LoadedModel* model) {
    while (model) {
        LoadedModel* next = model->nextModel;
        DestroyFrame(model->rootFrame);
        delete[] model->fileName;
        delete model;
        model = next;
    }
}

HRESULT JoinModelChunks(const ModelChunk* chunks, int count, std::vector<uint8_t>& out) {
    uint32_t total = 0;
    for (int i = 0; i < count; ++i) total += chunks[i].expandedSize;
    // The 4096 spare bytes let a chunk inflate past its stored size without leaving the buffer.
    // With sizes 100 and 50 the buffer has 4246 bytes, and the second chunk may write from 100 up
    // to exactly 4246.
    out.assign(size_t(total) + 4096, 0);
    uint32_t at = 0;
    for (int i = 0; i < count; ++i) {
        // uncompress takes the room as input and returns the bytes written. Because the room
        // exceeds the expected size, a stream that is slightly too long still inflates and is then
        // caught by the size comparison.
        uLongf room = chunks[i].expandedSize + 4096;
        const int z = uncompress(out.data() + at, &room, chunks[i].stream, chunks[i].compressedSize);
        // A damaged or short chunk would shift every later byte: the file cannot be read.
        if (z != Z_OK || room != chunks[i].expandedSize) {
            LogLine("VIRU!! C7SkinObject::LoadEmbeddedModel : chunk %d\n", i);
            out.clear();
            return D3DXERR_INVALIDDATA;
        }
        at += chunks[i].expandedSize;
    }
    // Cuts off the spare bytes, so the loader sees just the joined file.
    out.resize(total);
    return S_OK;
}

int C7SkinObject::LoadEmbeddedModel(const ModelChunk* chunks, int count) {
    // The class name in the call keeps it from reaching a derived override of InitDeviceObjects.
    // Without a device the chunks are not inflated.
    if (!CurrentApp->device) return C7SkinObject::InitDeviceObjects();
    std::vector<uint8_t> file;
    if (FATAL_CHECK(JoinModelChunks(chunks, count, file))) return 1;
    // memorySource points into the local vector, so it is valid for this load alone and is cleared
    // before the vector goes. LoadModelFile reads it when fileName has fewer than two characters.
    memorySource.address = file.data();
    memorySource.size = uint32_t(file.size());
    C7SkinObject::InitDeviceObjects();
    // The file component and D3DX copied what they keep.
    memorySource = MemorySource{};
    return 0;
}

// Builds the new model completely before touching the current one, so a failure while reading or
// linking leaves the old model in place. The root frame is made here and becomes the parent of the
// file's top-level objects.
HRESULT C7SkinObject::LoadModelFile() {
    LoadedModel* model = new (std::nothrow) LoadedModel;
    if (!model) return E_OUTOFMEMORY;
    model->rootFrame = new (std::nothrow) SkinFrame;
    if (!model->rootFrame) {
        delete model;
        return E_OUTOFMEMORY;
    }
    IDirectXFile* file = nullptr;
    IDirectXFileEnumObject* objects = nullptr;
    HRESULT hr = DirectXFileCreate(&file);
    // The standard templates have to be registered before the file is opened, or its objects
    // cannot be parsed.
    if (SUCCEEDED(hr))
        hr = file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    DXFILELOADMEMORY memory{const_cast<void*>(memorySource.address), memorySource.size};
    if (SUCCEEDED(hr)) {
        // A name of at least two characters loads from disk; a shorter or empty one means the
        // memory copy.
        if (std::strlen(fileName) >= 2)
            hr = file->CreateEnumObject(fileName, DXFILELOAD_FROMFILE, &objects);
        else
            hr = file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects);
    }
    while (SUCCEEDED(hr)) {
        IDirectXFileData* data = nullptr;
        const HRESULT next = objects->GetNextDataObject(&data);
        // Running out of objects is the normal end and leaves hr successful; another error stops
        // the load.
        if (next == DXFILEERR_NOMOREOBJECTS) break;
        if (FAILED(next)) {
            hr = next;
            break;
        }
        hr = LoadFrame(data, model, loadOptions, CurrentApp->device, model->rootFrame);
        data->Release();
    }
    // Waits until every object is read, because a mesh can come before the frames that serve as
    // its bones.
    if (SUCCEEDED(hr)) hr = LinkBones(model->rootFrame, model);
    if (SUCCEEDED(hr)) {
        model->fileName = CopyName(fileName);
        if (!model->fileName) hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
        // The old model is unlinked and freed first, then the new one becomes the head of the list
        // and current.
        UnloadCurrentModel();
        model->nextModel = modelList;
        modelList = model;
        currentModel = model;
        // By now the model is installed: a failure here is returned, but the model stays current
        // and is not destroyed.
        hr = ComputeBoundingSphere(model);
    } else {
        DestroyModel(model);
    }
    if (objects) objects->Release();
    if (file) file->Release();
    return hr;
}

// Dispatches one file object by its type and calls itself for the children of a frame. Types it
// does not handle are skipped with success, so extra data in the file does no harm to the load.
HRESULT C7SkinObject::LoadFrame(IDirectXFileData* data, LoadedModel* model, uint32_t options,
                                IDirect3DDevice9* device, SkinFrame* parent) {
    const GUID* type = nullptr;
    HRESULT hr = data->GetType(&type);
    if (FAILED(hr)) return hr;
    if (*type == TID_D3DRMMesh) return LoadMesh(data, options, device, parent);
    // The matrix is stored as a child object of its frame, so it is written to the parent.
    // restTransform keeps a copy of the loaded values beside localTransform.
    if (*type == TID_D3DRMFrameTransformMatrix) {
        DWORD size = 0;
        void* bytes = nullptr;
        hr = data->GetData(nullptr, &size, &bytes);
        if (FAILED(hr)) return hr;
        if (size < sizeof(D3DXMATRIX)) return E_INVALIDARG;
        std::memcpy(&parent->localTransform, bytes, sizeof(D3DXMATRIX));
        parent->restTransform = parent->localTransform;
        return S_OK;
    }
    if (*type == TID_D3DRMAnimationSet) return LoadAnimationSet(data, model, parent);
    if (*type == TID_D3DRMAnimation) return LoadAnimation(data, model, parent);
    if (*type != TID_D3DRMFrame) return S_OK;

    SkinFrame* frame = new (std::nothrow) SkinFrame;
    if (!frame) return E_OUTOFMEMORY;
    frame->frameName = ObjectName(data, &hr);
    // The frame is not in the tree yet, so it is deleted directly; once attached, it is freed with
    // the model.
    if (FAILED(hr)) {
        delete frame;
        return hr;
    }
    if (frame->frameName) LogLine("= Load Frame : %s\n", frame->frameName);
    // Attached before its children are read, so that DestroyModel finds it and what hangs below it
    // when a child fails.
    AddChildFrame(parent, frame);
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(hr) && data->GetNextObject(&child) == DXFILE_OK) {
        IDirectXFileData* childData = nullptr;
        // Children that are not data objects are passed over. Both child and childData carry a
        // reference that has to be released in each round.
        if (child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&childData)) == S_OK) {
            hr = LoadFrame(childData, model, options, device, frame);
            childData->Release();
        }
        child->Release();
    }
    return hr;
}

// The container stays private until it is linked at the very end, so each failure path has to
// destroy it itself. A mesh with bones is kept as sourceMesh and converted to drawMesh; a rigid
// one is used as drawMesh directly.
HRESULT C7SkinObject::LoadMesh(IDirectXFileData* data, uint32_t options, IDirect3DDevice9* device,
                               SkinFrame* parent) {
    LogLine("Load Mesh\n");
    SkinMeshContainer* c = new (std::nothrow) SkinMeshContainer;
    if (!c) return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    c->meshName = ObjectName(data, &hr);
    if (FAILED(hr)) {
        DestroyMeshContainer(c);
        return hr;
    }
    if (c->meshName) LogLine("= LoadMesh : %s\n", c->meshName);

    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    ID3DXBuffer* effects = nullptr;
    DWORD materialCount = 0;
    ID3DXMesh* mesh = nullptr;
    hr = D3DXLoadSkinMeshFromXof(data, options, device, &adjacency, &materials, &effects, &materialCount,
                                 &c->skinInfo, &mesh);
    if (effects) effects->Release();
    auto release = [&] {
        if (adjacency) adjacency->Release();
        if (materials) materials->Release();
    };
    // A mesh without data is no error: the frame just gets no container.
    if (hr == D3DXERR_LOADEDMESHASNODATA) {
        release();
        DestroyMeshContainer(c);
        return S_OK;
    }
    if (FAILED(hr)) {
        release();
        DestroyMeshContainer(c);
        return hr;
    }
    // From here the container owns the mesh, so DestroyMeshContainer releases it if a later step
    // fails.
    c->sourceMesh = mesh;
    const DWORD faces = mesh->GetNumFaces();
    // Three neighbours per face at 4 bytes each: 200 faces copy 2400 bytes into 601 entries. The
    // array starts zeroed and keeps the extra entry even with no faces.
    c->adjacency = new (std::nothrow) uint32_t[size_t(faces) * 3 + 1]();
    if (!c->adjacency)
        hr = E_OUTOFMEMORY;
    else if (adjacency)
        std::memcpy(c->adjacency, adjacency->GetBufferPointer(), size_t(faces) * 12);

    const DWORD bones = c->skinInfo ? c->skinInfo->GetNumBones() : 0;
    if (SUCCEEDED(hr) && bones == 0) {
        if (c->drawMesh) LogLine("pointer LOST Possible %p\n", static_cast<void*>(c->drawMesh));
        // The reference moves from sourceMesh to drawMesh without an AddRef. A null sourceMesh is
        // what marks the container as rigid for DrawMeshPart and LinkBones.
        c->drawMesh = mesh;
        c->sourceMesh = nullptr;
        c->groupCount = materialCount;
    } else if (SUCCEEDED(hr)) {
        // The pointers start null and are filled by LinkBones, which has to run before the mesh is
        // drawn.
        c->boneMatrices = new (std::nothrow) D3DXMATRIX*[bones]();
        c->boneOffsets = new (std::nothrow) D3DXMATRIX[bones + 10];
        if (!c->boneMatrices || !c->boneOffsets) hr = E_OUTOFMEMORY;
        for (DWORD i = 0; SUCCEEDED(hr) && i < bones; ++i)
            c->boneOffsets[i] = *c->skinInfo->GetBoneOffsetMatrix(i);
        if (SUCCEEDED(hr)) hr = BuildSkinnedMesh(c);
    }

    if (SUCCEEDED(hr) && materials && materialCount) {
        c->materialCount = materialCount;
        c->materials = new (std::nothrow) D3DMATERIAL9[materialCount];
        c->textureRefs = new (std::nothrow) uintptr_t[materialCount];
        if (!c->materials || !c->textureRefs) hr = E_OUTOFMEMORY;
        const auto* m = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
        for (DWORD i = 0; SUCCEEDED(hr) && i < materialCount; ++i) {
            c->materials[i] = m[i].MatD3D;
            // Set before the file name test, so a material that names no texture keeps kNoTexture.
            c->textureRefs[i] = kNoTexture;
            if (!m[i].pTextureFilename || !m[i].pTextureFilename[0]) continue;
            // Registers the image and returns its slot; no Direct3D texture is created at this
            // point.
            const int32_t slot = FindEmbeddedTexture(m[i].pTextureFilename);
            if (slot < 0) {
                // A texture the program does not hold ends it.
                LogLine("VIRU!! C7SkinObject::LoadMesh : %s\n", m[i].pTextureFilename);
                FATAL_CHECK(D3DERR_WRONGTEXTUREFORMAT);
                hr = D3DERR_WRONGTEXTUREFORMAT;
                break;
            }
            c->textureRefs[i] = uintptr_t(slot);
        }
    } else if (SUCCEEDED(hr)) {
        c->materialCount = 1;
        // Zeroed, so ambient, emissive and power stay 0 and just diffuse and specular become mid
        // grey. This gives SetMaterialShaders a material 0 to read.
        c->materials = new (std::nothrow) D3DMATERIAL9[1]();
        c->textureRefs = new (std::nothrow) uintptr_t[1];
        if (!c->materials || !c->textureRefs) {
            hr = E_OUTOFMEMORY;
        } else {
            c->materials[0].Diffuse = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 0};
            c->materials[0].Specular = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 0};
            c->textureRefs[0] = kNoTexture;
        }
        // A rigid mesh took its group count from the file's material count, which may be 0, and
        // would then not be drawn. A skinned mesh keeps the group count of its conversion.
        if (bones == 0) c->groupCount = 1;
    }
    release();
    if (FAILED(hr)) {
        DestroyMeshContainer(c);
        return hr;
    }
    AddMeshContainer(parent, c);
    return S_OK;
}

// Converts sourceMesh into the indexed blended drawMesh and its bone table. LoadMesh calls it
// first, and DrawMeshPart again when skinBuildState no longer matches; sourceMesh, skinInfo and
// adjacency are kept so the conversion can be repeated.
HRESULT C7SkinObject::BuildSkinnedMesh(SkinMeshContainer* c) {
    IDirect3DDevice9* device = nullptr;
    // GetDevice adds a reference, released on both the failure path after the conversion and the
    // normal exit.
    HRESULT hr = c->sourceMesh->GetDevice(&device);
    if (FAILED(hr)) return hr;
    if (c->drawMesh) {
        c->drawMesh->Release();
        c->drawMesh = nullptr;
    }
    // A rebuild replaces the table of the last conversion.
    if (c->boneCombinations) {
        c->boneCombinations->Release();
        c->boneCombinations = nullptr;
    }
    const DWORD bones = c->skinInfo->GetNumBones();
    // A mesh with more bones than the palette holds is split by the conversion into groups that
    // each fit, with one table entry per group.
    c->paletteSize = bones <= kMaxPaletteSize ? bones : kMaxPaletteSize;
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    DWORD options;
    // Below vertex shader 1.1 the mesh goes to system memory for software processing; otherwise it
    // goes to the managed pool.
    if (caps.VertexShaderVersion < D3DVS_VERSION(1, 1)) {
        c->softwareVertexProcessing = 1;
        options = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_SYSTEMMEM;
    } else {
        c->softwareVertexProcessing = 0;
        options = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED;
    }
    DWORD groups = 0;
    hr = c->skinInfo->ConvertToIndexedBlendedMesh(
        c->sourceMesh, options, c->paletteSize, reinterpret_cast<const DWORD*>(c->adjacency), nullptr,
        nullptr, nullptr, nullptr, &groups, &c->boneCombinations, &c->drawMesh);
    if (FAILED(hr)) {
        device->Release();
        return hr;
    }
    c->groupCount = groups;
    const DWORD fvf = c->drawMesh->GetFVF();
    // Keeps the position bits of the FVF, which tell how many blend values each vertex has.
    const DWORD position = fvf & 0x400E;
    // The XYZBn codes are 6, 8, 10 and so on, and the integer division turns them into n: XYZB3 is
    // 10, and (10 - 3) / 2 = 3. SetMaterialShaders uses the result to choose the vertex shader and
    // declaration.
    c->influences = position == D3DFVF_XYZ ? 1 : int32_t((position - 3) / 2);
    LogLine("Face Info:%d\n", c->influences);
    // Brings the mesh to one layout per influence count, with a normal, one texture coordinate set
    // and packed bone indices. If the clone fails, the converted mesh is kept as it is.
    const DWORD wanted = position | D3DFVF_NORMAL | D3DFVF_TEX1 | D3DFVF_LASTBETA_UBYTE4;
    if (fvf != wanted) {
        ID3DXMesh* clone = nullptr;
        if (SUCCEEDED(c->drawMesh->CloneMeshFVF(c->drawMesh->GetOptions(), wanted, device, &clone)) &&
            clone) {
            c->drawMesh->Release();
            c->drawMesh = clone;
        }
    }
    // Set after the conversion has succeeded, so a failed one does not pass for built.
    c->skinBuildState = kSkinBuilt;
    device->Release();
    return S_OK;
}

// Stores the address of each bone frame's combinedTransform, not a copy, so DrawMeshPart sees
// later poses without linking again. The frames must therefore stay where they are for as long as
// the meshes are drawn.
HRESULT C7SkinObject::LinkBones(SkinFrame* frame, LoadedModel* model) {
    for (; frame; frame = frame->nextSibling) {
        for (SkinMeshContainer* c = frame->meshContainers; c; c = c->nextContainer) {
            if (!c->sourceMesh || !c->skinInfo) continue;
            const DWORD bones = c->skinInfo->GetNumBones();
            for (DWORD i = 0; i < bones; ++i) {
                const char* name = c->skinInfo->GetBoneName(i);
                // Searches the whole tree from the root, since a bone may lie outside the branch
                // that holds the mesh.
                SkinFrame* bone = name ? FindFrameByName(model->rootFrame, name) : nullptr;
                if (!bone) {
                    // A bone without its frame would skin with an unset matrix.
                    LogLine("VIRU!! C7SkinObject::LinkBones : %s\n", name ? name : "");
                    return E_INVALIDARG;
                }
                c->boneMatrices[i] = &bone->combinedTransform;
            }
        }
        if (frame->firstChild) {
            const HRESULT hr = LinkBones(frame->firstChild, model);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

// Walks the vertices twice: first for their mean, which becomes the centre, then for the farthest
// distance from it. Vertices at x = 1, 3 and 8 give centre 4 and radius 4. The result fits the
// local matrices as they are at the time of the call.
HRESULT C7SkinObject::ComputeBoundingSphere(LoadedModel* model) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 sum(0, 0, 0);
    uint32_t count = 0;
    auto add = [&](const D3DXVECTOR3& p) {
        sum += p;
        ++count;
    };
    HRESULT hr = WalkVertices(model->rootFrame, identity, add);
    if (FAILED(hr)) return hr;
    model->sphereCentre = D3DXVECTOR3(0, 0, 0);
    model->sphereRadius = 0;
    // No counted vertices leaves a zero sphere and avoids the division by zero.
    if (count == 0) return S_OK;
    model->sphereCentre = sum / float(count);
    float largest = 0;
    auto farthest = [&](const D3DXVECTOR3& p) {
        const D3DXVECTOR3 d = p - model->sphereCentre;
        // Compares squared distances, so one square root at the end is enough.
        largest = std::fmax(largest, D3DXVec3Dot(&d, &d));
    };
    hr = WalkVertices(model->rootFrame, identity, farthest);
    if (FAILED(hr)) return hr;
    model->sphereRadius = std::sqrt(largest);
    return S_OK;
}

// Makes a frame that groups the set's animations. As part of the frame tree it is freed along with
// it; children of other types are ignored.
HRESULT C7SkinObject::LoadAnimationSet(IDirectXFileData* data, LoadedModel* model, SkinFrame* parent) {
    SkinFrame* node = new (std::nothrow) SkinFrame;
    if (!node) return E_OUTOFMEMORY;
    node->isAnimationNode = 1;
    HRESULT hr = S_OK;
    node->frameName = ObjectName(data, &hr);
    if (FAILED(hr)) {
        delete node;
        return hr;
    }
    if (node->frameName) LogLine("= LoadAnimationSet : %s\n", node->frameName);
    AddChildFrame(parent, node);
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(hr) && data->GetNextObject(&child) == DXFILE_OK) {
        IDirectXFileData* childData = nullptr;
        if (child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&childData)) == S_OK) {
            if (TypeIs(childData, TID_D3DRMAnimation)) hr = LoadAnimation(childData, model, node);
            childData->Release();
        }
        child->Release();
    }
    return hr;
}

// Makes a node that holds the keys and points to the frame they move. Its children may come in any
// order: a reference names the target, data objects bring keys or an inline frame.
HRESULT C7SkinObject::LoadAnimation(IDirectXFileData* data, LoadedModel* model, SkinFrame* parent) {
    SkinFrame* node = new (std::nothrow) SkinFrame;
    if (!node) return E_OUTOFMEMORY;
    node->isAnimationNode = 1;
    AddChildFrame(parent, node);
    // The node hangs in two structures: the tree owns it, and animationList merely links it.
    // Inserting at the head puts the list in reverse file order.
    node->nextAnimation = model->animationList;
    model->animationList = node;
    HRESULT hr = S_OK;
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(hr) && data->GetNextObject(&child) == DXFILE_OK) {
        IDirectXFileDataReference* reference = nullptr;
        IDirectXFileData* childData = nullptr;
        if (child->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&reference)) ==
            S_OK) {
            IDirectXFileData* target = nullptr;
            hr = reference->Resolve(&target);
            if (SUCCEEDED(hr) && TypeIs(target, TID_D3DRMFrame)) {
                HRESULT nameResult = S_OK;
                char* name = ObjectName(target, &nameResult);
                // The target is looked up by name among the frames loaded so far, so an animation
                // has to follow its frame in the file. An unnamed or unknown target fails the
                // load.
                SkinFrame* frame = name ? FindFrameByName(model->rootFrame, name) : nullptr;
                if (FAILED(nameResult)) {
                    hr = nameResult;
                } else if (node->targetFrame || !frame) {
                    hr = E_INVALIDARG;
                } else {
                    LogLine("= LoadAnimation : %s\n", name);
                    node->targetFrame = frame;
                }
                delete[] name;
            }
            if (target) target->Release();
            reference->Release();
        } else if (child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&childData)) ==
                   S_OK) {
            // An inline frame is loaded below the node but does not become its target.
            if (TypeIs(childData, TID_D3DRMFrame))
                hr = LoadFrame(childData, model, loadOptions, CurrentApp->device, node);
            else if (TypeIs(childData, TID_D3DRMAnimationKey))
                hr = LoadKeys(childData, node);
            childData->Release();
        }
        child->Release();
    }
    return hr;
}

// Does nothing without a current model. Walking the address of each link lets the head of the list
// be unlinked like any other entry.
void C7SkinObject::UnloadCurrentModel() {
    if (!currentModel) return;
    for (LoadedModel** link = &modelList; *link; link = &(*link)->nextModel) {
        if (*link == currentModel) {
            *link = currentModel->nextModel;
            break;
        }
    }
    // DestroyModel follows nextModel, so without this it would also free the models after this
    // one, which are still in modelList.
    currentModel->nextModel = nullptr;
    DestroyModel(currentModel);
    currentModel = nullptr;
}

// Compares lower-cased base names, so the table's names must be lower case: Skin\Body.DDS looks
// for body.dds. A forward slash does not count as a separator.
int32_t C7SkinObject::FindEmbeddedTexture(const char* name) {
    // The base name: after the last backslash, or the whole name when it has none.
    const char* base = std::strrchr(name, '\\');
    base = base ? base + 1 : name;
    char key[260];
    size_t n = 0;
    // Stops at 259 characters to leave room for the terminator; a longer name is cut.
    for (; base[n] && n + 1 < sizeof key; ++n)
        key[n] = char(std::tolower(static_cast<unsigned char>(base[n])));
    key[n] = '\0';
    // The table ends at the row whose name is null. A match can still return -1 when AddTexture
    // has no free slot.
    for (const EmbeddedTextureRow* row = EmbeddedTextureTable; row->name; ++row)
        if (std::strcmp(row->name, key) == 0) return AddTexture(row->stream, row->compressedSize);
    return -1;
}

// Matches by the data's address, not its contents, so materials naming the same image share one
// slot, across objects as well.
int32_t C7SkinObject::AddTexture(const void* data, uint32_t size) {
    for (int32_t i = 0; i < SkinTextureTable.count; ++i)
        if (SkinTextureTable.slots[i].source == data) return i;
    // A full table has no slot to give: the material is treated as one whose image is missing.
    if (SkinTextureTable.count == SkinTextureTableData::kCapacity) return -1;
    // Records the source and a null texture; the pointer is kept without copying the data, which
    // must stay valid while the slot is in use.
    SkinTextureTable.slots[SkinTextureTable.count] = SkinTextureSlot{data, size, nullptr};
    return SkinTextureTable.count++;
}

// Checks a frame, then its subtree, then the next sibling, and returns the first match, so with
// duplicate names the earlier one in this order wins. The comparison is case-sensitive, and a null
// frame gives null.
SkinFrame* C7SkinObject::FindFrameByName(SkinFrame* frame, const char* name) {
    for (; frame; frame = frame->nextSibling) {
        if (frame->frameName && std::strcmp(frame->frameName, name) == 0) return frame;
        if (SkinFrame* found = FindFrameByName(frame->firstChild, name)) return found;
    }
    return nullptr;
}

float C7SkinObject::BoneLength(SkinFrame* root, const char* name) {
    const SkinFrame* f = FindFrameByName(root, name);
    if (!f) return 0;
    // With row vectors the translation is in the fourth row, the offset from the parent: (0, 3, 4)
    // gives length 5.
    const D3DXVECTOR3 t(f->localTransform._41, f->localTransform._42, f->localTransform._43);
    return D3DXVec3Length(&t);
}

// Constant-time insert that keeps the first child first and puts later ones right behind it:
// adding A, B, C gives A, C, B. The child should be new, as a link it already has is kept or
// overwritten, not followed.
void C7SkinObject::AddChildFrame(SkinFrame* parent, SkinFrame* child) {
    if (!parent->firstChild) {
        parent->firstChild = child;
        return;
    }
    child->nextSibling = parent->firstChild->nextSibling;
    parent->firstChild->nextSibling = child;
}

// Inserts at the head, so a frame's meshes are drawn in the reverse of their loading order.
void C7SkinObject::AddMeshContainer(SkinFrame* frame, SkinMeshContainer* container) {
    container->nextContainer = frame->meshContainers;
    frame->meshContainers = container;
}

void C7SkinObject::SampleFrameAnimation(SkinFrame* node, double ticks) {
    ::SampleFrameAnimation(node, ticks);
}
