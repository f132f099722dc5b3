// Fuzz target: any bytes opened from memory by the DirectX file component, and everything it
// hands back walked (data, children, references), must fail cleanly or read within bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dxfile.h"

namespace {

// Touches every byte GetData hands out, so a bad size or pointer shows under the sanitizers.
uint8_t Walk(IDirectXFileData* data, int depth) {
    uint8_t sum = 0;
    const GUID* type = nullptr;
    DWORD size = 0;
    void* bytes = nullptr;
    char name[64];
    DWORD len = sizeof name;
    if (data->GetType(&type) == DXFILE_OK) sum ^= reinterpret_cast<const uint8_t*>(type)[0];
    if (data->GetName(name, &len) == DXFILE_OK && len) sum ^= uint8_t(name[0]);
    if (data->GetData(nullptr, &size, &bytes) == DXFILE_OK)
        for (DWORD i = 0; i < size; ++i) sum ^= static_cast<const uint8_t*>(bytes)[i];
    IDirectXFileObject* child = nullptr;
    while (data->GetNextObject(&child) == DXFILE_OK) {
        IDirectXFileData* childData = nullptr;
        IDirectXFileDataReference* ref = nullptr;
        if (child->QueryInterface(IID_IDirectXFileData, (void**)&childData) == S_OK) {
            sum ^= Walk(childData, depth + 1);
            childData->Release();
        } else if (child->QueryInterface(IID_IDirectXFileDataReference, (void**)&ref) == S_OK) {
            IDirectXFileData* target = nullptr;
            // A reference may name its own ancestor: look at the target but do not descend.
            if (ref->Resolve(&target) == DXFILE_OK) {
                const GUID* t = nullptr;
                if (target->GetType(&t) == DXFILE_OK) sum ^= reinterpret_cast<const uint8_t*>(t)[1];
                target->Release();
            }
            ref->Release();
        }
        child->Release();
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IDirectXFile* file = nullptr;
    if (DirectXFileCreate(&file) != DXFILE_OK) return 0;
    if (file->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES) == DXFILE_OK) {
        DXFILELOADMEMORY mem{const_cast<uint8_t*>(data), DWORD(size)};
        IDirectXFileEnumObject* en = nullptr;
        if (file->CreateEnumObject(&mem, DXFILELOAD_FROMMEMORY, &en) == DXFILE_OK) {
            volatile uint8_t sink = 0;
            IDirectXFileData* top = nullptr;
            while (en->GetNextDataObject(&top) == DXFILE_OK) {
                sink = sink ^ Walk(top, 0);
                top->Release();
            }
            en->Release();
        }
    }
    file->Release();
    return 0;
}
