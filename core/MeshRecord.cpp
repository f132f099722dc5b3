// Mesh records: copies carry the buffers of the cache entry and an attribute array of their own.
#include "MeshRecord.h"

#include <cstring>

// The old array is freed before the new one is read, so ranges must not point into this record's
// own array. The count is stored even when ranges is null, so test the pointer before reading
// entries.
void MeshRecord::CopyRanges(const D3DXATTRIBUTERANGE* ranges, int32_t n) {
    delete[] attributeRanges;
    attributeRanges = nullptr;
    attributeCount = n;
    if (ranges && n > 0) {
        attributeRanges = new D3DXATTRIBUTERANGE[n];
        std::memcpy(attributeRanges, ranges, sizeof(D3DXATTRIBUTERANGE) * n);
    }
}

// Buffers and arrays are shared by pointer, with no AddRef, and buffers held before are not
// released. Since the destructor does release, a holder of a borrowed copy has to clear its buffer
// pointers first, as ~C4VertexObject does.
MeshRecord& MeshRecord::operator=(const MeshRecord& other) {
    if (this == &other) return *this;
    sourceKey = other.sourceKey;
    vertexBuffer = other.vertexBuffer;
    indexBuffer = other.indexBuffer;
    vertices = other.vertices;
    indices = other.indices;
    vertexCount = other.vertexCount;
    indexCount = other.indexCount;
    fvf = other.fvf;
    stride = other.stride;
    externalVertexBuffer = other.externalVertexBuffer;
    callerOwned = other.callerOwned;
    CopyRanges(other.attributeRanges, other.attributeCount);
    return *this;
}

MeshRecord::~MeshRecord() {
    if (vertexBuffer) vertexBuffer->Release();
    if (indexBuffer) indexBuffer->Release();
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    // callerOwned guards only the two arrays; the buffers above are released whatever it says.
    if (!callerOwned) {
        // Arrays the engine owns come from new[] of bytes (vertices) and indices.
        delete[] static_cast<uint8_t*>(vertices);
        delete[] indices;
    }
    FreeAttributeRanges();
}

// Makes a record over arrays the caller keeps, which have to outlive it. The buffer pointers are
// cleared without a release, so the record should hold no buffers at this point.
void MeshRecord::Fill(uint32_t nVertices, void* vertexArray, int32_t nIndices, uint16_t* indexArray, uint32_t format,
                      uint32_t vertexStride, const D3DXATTRIBUTERANGE* ranges, int32_t nRanges) {
    vertexCount = nVertices;
    vertices = vertexArray;
    indexCount = nIndices;
    indices = indexArray;
    fvf = format;
    stride = vertexStride;
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    externalVertexBuffer = 0;
    callerOwned = 1;
    CopyRanges(ranges, nRanges);
}

void MeshRecord::FreeAttributeRanges() {
    delete[] attributeRanges;
    attributeRanges = nullptr;
}
