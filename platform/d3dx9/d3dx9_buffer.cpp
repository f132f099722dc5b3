// ID3DXBuffer: a reference-counted byte block.
#include "d3dx9_buffer.h"

#include <atomic>
#include <new>
#include <vector>

namespace d3dx9 {
namespace {

// Holds a fixed-size block of bytes that lives until its reference count drops to zero; the
// creator owns the first reference, and each successful QueryInterface adds another.
class Buffer final : public ID3DXBuffer {
   public:
    explicit Buffer(size_t size) : bytes_(size) {}
    virtual ~Buffer() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ID3DXBuffer) {
            AddRef();
            *object = static_cast<ID3DXBuffer*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // Kept in a local because refs_ is gone after the delete; the atomic decrement lets just
        // one caller see zero.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // The vector is never resized, so this pointer stays valid until the last Release.
    LPVOID GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return DWORD(bytes_.size()); }

   private:
    std::vector<unsigned char> bytes_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace

ID3DXBuffer* CreateBuffer(size_t size) { return new (std::nothrow) Buffer(size); }

}  // namespace d3dx9
