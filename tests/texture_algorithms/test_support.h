// Shared fixtures of the picture-algorithm tests: pictures, captured debugger output and refused
// allocations.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/api/win32.h"
#include "texture/algorithm_memory.h"

// A toolkit image (24 bits, rows bottom-up, stride a multiple of 4) that owns its pixels.
struct Picture {
    BITMAP bitmap{};
    std::vector<BYTE> bytes;

    Picture(int width, int height, int stride = 0) {
        bitmap.bmWidth = width;
        bitmap.bmHeight = height;
        bitmap.bmWidthBytes = stride != 0 ? stride : (3 * width + 3) / 4 * 4;
        bitmap.bmPlanes = 1;
        bitmap.bmBitsPixel = 24;
        bytes.assign(static_cast<std::size_t>(bitmap.bmWidthBytes) * height, 0);
        bitmap.bmBits = bytes.data();
    }
    Picture(const Picture& other) : bitmap(other.bitmap), bytes(other.bytes) { bitmap.bmBits = bytes.data(); }
    Picture& operator=(const Picture&) = delete;

    BYTE* Pixel(int row, int column) { return bytes.data() + row * bitmap.bmWidthBytes + 3 * column; }
    const BYTE* Pixel(int row, int column) const { return bytes.data() + row * bitmap.bmWidthBytes + 3 * column; }
    void Set(int row, int column, BYTE blue, BYTE green, BYTE red) {
        BYTE* p = Pixel(row, column);
        p[0] = blue;
        p[1] = green;
        p[2] = red;
    }
    void Fill(BYTE blue, BYTE green, BYTE red) {
        for (int y = 0; y < bitmap.bmHeight; ++y)
            for (int x = 0; x < bitmap.bmWidth; ++x) Set(y, x, blue, green, red);
    }
    BITMAP* get() { return &bitmap; }
    const BITMAP* get() const { return &bitmap; }
};

// Collects the debugger output while alive (and keeps it off standard error).
class DebugCapture {
public:
    DebugCapture() {
        win32host::SetDebugOutputEcho(false);
        win32host::SetDebugOutputHook(&DebugCapture::Hook, this);
    }
    ~DebugCapture() {
        win32host::SetDebugOutputHook(nullptr, nullptr);
        win32host::SetDebugOutputEcho(true);
    }
    const std::string& Text() const { return text_; }
    bool Has(const std::string& line) const { return text_.find(line) != std::string::npos; }

private:
    static void Hook(const char* text, void* context) { static_cast<DebugCapture*>(context)->text_ += text; }
    std::string text_;
};

// Refuses the allocation numbered `refused` (0 = the first) from now on while alive; counts them all.
class RefuseAllocation {
public:
    explicit RefuseAllocation(int refused) : refused_(refused) { algorithm_memory::SetFailureHook(&Hook, this); }
    ~RefuseAllocation() { algorithm_memory::SetFailureHook(nullptr, nullptr); }
    int Seen() const { return seen_; }

private:
    static bool Hook(std::size_t, void* context) {
        auto* self = static_cast<RefuseAllocation*>(context);
        return self->seen_++ == self->refused_;
    }
    int refused_;
    int seen_ = 0;
};
