// Reference counting shared by every object a device creates.
//
// An object holds one reference on its device while the application holds any on it, so a leak
// shows as a device count above zero. Bindings (SetTexture, SetStreamSource, ...) keep an object
// alive without counting as references. Surfaces of a texture forward their counts to the texture.
#pragma once

#include <d3d9.h>

#include <cstdint>

namespace btd3d {

class Device;

class Lifetime {
public:
    Lifetime(Device* device, bool countsForReset, uint32_t initialRefs);
    virtual ~Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    ULONG AddRefImpl();
    ULONG ReleaseImpl();
    void Bind();
    void Unbind();
    Device* OwnerDevice() const { return device_; }
    ULONG Refs() const { return refs_; }
    // Forwards the counts to this object (the texture that owns a surface).
    void SetContainer(Lifetime* container) { container_ = container; }
    // Owned objects (the back buffer, the automatic depth surface) are deleted by the device only.
    void SetOwnedByDevice() { ownedByDevice_ = true; }

protected:
    Device* device_;

private:
    Lifetime* container_ = nullptr;
    ULONG refs_;
    uint32_t binds_ = 0;
    bool countsForReset_;
    bool ownedByDevice_ = false;
};

// The IUnknown part of an interface implementation.
template <class Iface>
class Object : public Iface, public Lifetime {
public:
    Object(Device* device, bool countsForReset, uint32_t initialRefs = 1)
        : Lifetime(device, countsForReset, initialRefs) {}
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || Matches(riid)) {
            *out = static_cast<Iface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

protected:
    virtual bool Matches(REFIID riid) const = 0;
};

// Keeps a bound object alive without holding an application reference.
template <class T>
class Binding {
public:
    Binding() = default;
    ~Binding() { Reset(nullptr); }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    void Reset(T* object) {
        if (object == object_) return;
        if (object) object->Bind();
        T* old = object_;
        object_ = object;
        if (old) old->Unbind();
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T* operator->() const { return object_; }

private:
    T* object_ = nullptr;
};

}  // namespace btd3d
