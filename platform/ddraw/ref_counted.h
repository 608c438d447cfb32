// The reference counting every stand-in object shares: AddRef, Release (the object goes with its last
// reference) and QueryInterface answering IUnknown and the object's own interface.
#pragma once

#include "platform/api/ddraw.h"

namespace ddraw {

template <typename Interface, const GUID& kInterfaceId>
class RefCounted : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return DDERR_INVALIDPARAMS;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == kInterfaceId) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return DD_OK;
        }
        return QueryOtherInterface(iid, object);
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Interfaces reached through the object besides its own (DirectDraw's Direct3D, Direct3D's DirectDraw).
    virtual HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }

private:
    ULONG refs_ = 1;
};

}  // namespace ddraw
