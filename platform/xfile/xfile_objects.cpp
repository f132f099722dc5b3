// The COM objects of the DirectX file component over a parsed document.
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "win32/win32_hooks.h"
#include "xfile_internal.h"

namespace xfile {
namespace {

// Runs a step of the component, turning internal failures into result codes.
template <typename F>
HRESULT Guarded(F&& step) {
    // Exceptions must not cross a COM call, so each throwing step runs in here. Error already
    // carries the result code to return, and a failed allocation gets its own.
    try {
        step();
        return DXFILE_OK;
    } catch (const Error& e) {
        return e.hr;
    } catch (const std::bad_alloc&) {
        return DXFILEERR_BADALLOC;
    }
}

// Reference counting shared by every object; Base is the object's most derived interface.
template <typename Base>
class RefCounted : public Base {
   public:
    // Release deletes through this class, so the destructor has to be virtual for the derived
    // object's document reference to be dropped too.
    virtual ~RefCounted() = default;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is kept in a local because refs_ no longer exists once the object has
        // deleted itself.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

   protected:
    HRESULT Answer(void** object) {
        // The caller receives its own reference. One pointer serves every accepted id because the
        // interfaces form a single inheritance chain.
        AddRef();
        *object = static_cast<Base*>(this);
        return S_OK;
    }

   private:
    // Starts at one, so a freshly created object can be handed out without AddRef and its creator
    // owns that reference.
    std::atomic<ULONG> refs_{1};
};

// On entry length is the buffer's capacity, on return the size with its terminator. A null buffer
// just asks for the size: "Box" reports 4, and a buffer of 3 is refused with length unchanged. An
// empty name reports 0, not 1.
HRESULT NameInto(const std::string& name, LPSTR buffer, LPDWORD length) {
    if (!length) return DXFILEERR_BADVALUE;
    if (name.empty()) {
        if (buffer && *length > 0) buffer[0] = '\0';
        *length = 0;
        return DXFILE_OK;
    }
    DWORD needed = DWORD(name.size() + 1);
    if (buffer) {
        if (*length < needed) return DXFILEERR_BADVALUE;
        std::memcpy(buffer, name.c_str(), needed);
    }
    *length = needed;
    return DXFILE_OK;
}

// An object without an id still succeeds and yields an all-zero GUID.
HRESULT IdInto(const std::optional<GUID>& id, LPGUID out) {
    if (!out) return DXFILEERR_BADVALUE;
    *out = id ? *id : GUID{};
    return DXFILE_OK;
}

// A light view of one node. Several may exist for the same node, each with its own position among
// the children.
class DataObject final : public RefCounted<IDirectXFileData> {
   public:
    DataObject(std::shared_ptr<const Document> doc, const DataNode* node) : doc_(std::move(doc)), node_(node) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectXFileObject || riid == IID_IDirectXFileData)
            return Answer(object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetName(LPSTR buffer, LPDWORD length) override { return NameInto(node_->name, buffer, length); }
    HRESULT GetId(LPGUID id) override { return IdInto(node_->id, id); }

    // Hands out a pointer into the node's packed bytes, not a copy. It stays valid only while some
    // object keeps the document alive, and writing through it changes what other views of the node
    // see.
    HRESULT GetData(LPCSTR member, DWORD* size, void** data) override {
        if (!size || !data) return DXFILEERR_BADVALUE;
        // Without a member name the span covers the whole instance.
        MemberSpan span{0, uint32_t(node_->data.size())};
        if (member) {
            const auto& members = node_->tmpl->members;
            size_t i = 0;
            while (i < members.size() && members[i].name != member) ++i;
            if (i == members.size()) return DXFILEERR_BADDATAREFERENCE;
            // The parser records one span per template member, in template order, so one index
            // serves both lists. For a DWORD n = 2 followed by FLOAT v[n], the spans are {0, 4}
            // and {4, 8}, and asking for "v" gives 8 bytes at offset 4.
            span = node_->members[i];
        }
        *size = span.size;
        *data = const_cast<uint8_t*>(node_->data.data()) + span.offset;
        return DXFILE_OK;
    }
    HRESULT GetType(const GUID** type) override {
        if (!type) return DXFILEERR_BADVALUE;
        *type = &node_->tmpl->guid;
        return DXFILE_OK;
    }
    HRESULT GetNextObject(LPDIRECTXFILEOBJECT* child) override;

   private:
    // Shares ownership of the whole document, which is what keeps the raw node pointer below
    // valid.
    std::shared_ptr<const Document> doc_;
    const DataNode* node_;
    size_t nextChild_ = 0;
};

class ReferenceObject final : public RefCounted<IDirectXFileDataReference> {
   public:
    ReferenceObject(std::shared_ptr<const Document> doc, const RefNode* ref) : doc_(std::move(doc)), ref_(ref) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectXFileObject || riid == IID_IDirectXFileDataReference)
            return Answer(object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetName(LPSTR buffer, LPDWORD length) override { return NameInto(ref_->name, buffer, length); }
    HRESULT GetId(LPGUID id) override { return IdInto(ref_->id, id); }
    HRESULT Resolve(LPDIRECTXFILEDATA* data) override {
        if (!data) return DXFILEERR_BADVALUE;
        *data = nullptr;
        // The target is searched for at each call over the finished document, so a reference may
        // name an object that comes later in the file. A name takes precedence over an id, and the
        // first match in depth-first order wins.
        const DataNode* target = doc_->Resolve(*ref_);
        if (!target) return DXFILEERR_BADDATAREFERENCE;
        return Guarded([&] { *data = new DataObject(doc_, target); });
    }

   private:
    std::shared_ptr<const Document> doc_;
    const RefNode* ref_;
};

// Defined here because it creates a ReferenceObject, which has to be a complete type by then.
HRESULT DataObject::GetNextObject(LPDIRECTXFILEOBJECT* child) {
    if (!child) return DXFILEERR_BADVALUE;
    *child = nullptr;
    if (nextChild_ >= node_->children.size()) return DXFILEERR_NOMOREOBJECTS;
    const Child& c = node_->children[nextChild_];
    HRESULT hr = Guarded([&] {
        // The parser sets exactly one of data and ref in a child.
        if (c.data)
            *child = new DataObject(doc_, c.data.get());
        else
            *child = new ReferenceObject(doc_, c.ref.get());
    });
    // Moves on only after success, so a call that failed for lack of memory can be repeated
    // without skipping a child.
    if (SUCCEEDED(hr)) ++nextChild_;
    return hr;
}

// Walks the top-level objects only; nested ones are reached through GetNextObject on their parent.
class EnumObject final : public RefCounted<IDirectXFileEnumObject> {
   public:
    explicit EnumObject(std::shared_ptr<const Document> doc) : doc_(std::move(doc)) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectXFileEnumObject) return Answer(object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetNextDataObject(LPDIRECTXFILEDATA* data) override {
        if (!data) return DXFILEERR_BADVALUE;
        *data = nullptr;
        if (next_ >= doc_->top.size()) return DXFILEERR_NOMOREOBJECTS;
        HRESULT hr = Guarded([&] { *data = new DataObject(doc_, doc_->top[next_].get()); });
        if (SUCCEEDED(hr)) ++next_;
        return hr;
    }

   private:
    std::shared_ptr<const Document> doc_;
    size_t next_ = 0;
};

bool ReadWholeFile(const char* name, std::vector<uint8_t>& out) {
    // Binary mode matters: newline translation would corrupt binary token data.
    std::ifstream in(btplat::MapDosPath(name), std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

class FileObject final : public RefCounted<IDirectXFile> {
   public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectXFile) return Answer(object);
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // The whole source is parsed before this returns, so syntax errors and missing templates are
    // reported here and not during enumeration.
    HRESULT CreateEnumObject(LPVOID source, DXFILELOADOPTIONS options, LPDIRECTXFILEENUMOBJECT* out) override {
        if (!out) return DXFILEERR_BADVALUE;
        *out = nullptr;
        if (!source) return DXFILEERR_BADVALUE;
        // Declared outside the switch because bytes points into it until parsing is done.
        std::vector<uint8_t> fileBytes;
        std::span<const uint8_t> bytes;
        switch (options) {
            case DXFILELOAD_FROMFILE:
                if (!ReadWholeFile(static_cast<const char*>(source), fileBytes)) return DXFILEERR_FILENOTFOUND;
                bytes = fileBytes;
                break;
            case DXFILELOAD_FROMMEMORY: {
                // The meaning of source depends on options: a path for a file, this descriptor for
                // memory.
                const auto* mem = static_cast<const DXFILELOADMEMORY*>(source);
                // A null pointer is accepted only together with a size of zero.
                if (!mem->lpMemory && mem->dSize) return DXFILEERR_BADVALUE;
                bytes = {static_cast<const uint8_t*>(mem->lpMemory), mem->dSize};
                break;
            }
            default: return E_NOTIMPL;  // resources, streams and URLs are not sources here
        }
        // The document works on its own copy of the template set, so templates declared inside a
        // file do not leak into later ones.
        return Guarded([&] { *out = new EnumObject(ParseDocument(bytes, templates_)); });
    }

    // Registered templates accumulate in this object and affect only enumerators created
    // afterwards. A file using a template it does not declare needs this call first.
    HRESULT RegisterTemplates(LPVOID data, DWORD size) override {
        if (!data || size == 0) return DXFILEERR_BADVALUE;
        return Guarded([&] { ParseTemplateFile({static_cast<const uint8_t*>(data), size}, templates_); });
    }

   private:
    TemplateSet templates_;
};

}  // namespace
}  // namespace xfile

// The caller owns the single reference to the new object and ends it with Release.
HRESULT DirectXFileCreate(LPDIRECTXFILE* file) {
    if (!file) return DXFILEERR_BADVALUE;
    *file = new (std::nothrow) xfile::FileObject();
    return *file ? DXFILE_OK : DXFILEERR_BADALLOC;
}
