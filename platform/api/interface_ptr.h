// One owner for one reference to a stand-in interface (any type with AddRef and Release): the holder
// releases it when it goes, so every way out of a function gives the reference back without a Release
// written on each path.
#pragma once

#include <utility>

template <typename Interface>
class InterfacePtr {
public:
    InterfacePtr() = default;
    // Takes over a reference the caller already holds (a creation's result); adds none.
    explicit InterfacePtr(Interface* adopted) : held_(adopted) {}
    InterfacePtr(const InterfacePtr& other) : held_(other.held_) {
        if (held_ != nullptr) held_->AddRef();
    }
    InterfacePtr(InterfacePtr&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
    InterfacePtr& operator=(InterfacePtr other) noexcept {
        std::swap(held_, other.held_);
        return *this;
    }
    ~InterfacePtr() { Reset(); }

    Interface* Get() const { return held_; }
    Interface* operator->() const { return held_; }
    explicit operator bool() const { return held_ != nullptr; }

    // Gives back what is held and offers the empty slot to a call that fills an out-parameter:
    // `directDraw->CreateSurface(&desc, surface.Receive(), nullptr)`.
    Interface** Receive() {
        Reset();
        return &held_;
    }
    // The same for the calls whose out-parameter is untyped (QueryInterface, DirectDrawCreateEx).
    void** ReceiveUntyped() { return reinterpret_cast<void**>(Receive()); }
    // Hands the reference to the caller, who becomes its owner.
    Interface* Detach() { return std::exchange(held_, nullptr); }
    void Reset() {
        if (Interface* released = std::exchange(held_, nullptr)) released->Release();
    }

private:
    Interface* held_ = nullptr;
};
