// One owner for a GDI bitmap (LoadImageA's pictures): DeleteObject when the holder goes.
#pragma once

#include <utility>

#include "platform/api/win32.h"

class GdiBitmap {
public:
    GdiBitmap() = default;
    // Takes over a bitmap handle, or a LoadImageA result of IMAGE_BITMAP.
    explicit GdiBitmap(HANDLE adopted) : held_(static_cast<HBITMAP>(adopted)) {}
    GdiBitmap(const GdiBitmap&) = delete;
    GdiBitmap& operator=(const GdiBitmap&) = delete;
    GdiBitmap(GdiBitmap&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
    GdiBitmap& operator=(GdiBitmap&& other) noexcept {
        std::swap(held_, other.held_);
        return *this;
    }
    ~GdiBitmap() { Reset(); }

    HBITMAP Get() const { return held_; }
    explicit operator bool() const { return held_ != nullptr; }
    void Reset() {
        if (HBITMAP deleted = std::exchange(held_, nullptr)) DeleteObject(deleted);
    }

private:
    HBITMAP held_ = nullptr;
};
