// Small targets, states and vertex helpers for the rasterizer's tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/raster/raster.h"
#include "tests/common/pixel_formats.h"

namespace rtest {

using ddtest::Bump;
using ddtest::Depth;
using ddtest::FourCC;
using ddtest::Luminance;
using ddtest::Palettised;
using ddtest::Rgb;

DWORD FloatBits(float f);

// A 32-bit ARGB target (or 16-bit 565 when asked) with an optional depth buffer of 16, 24 or 32 bits.
struct Canvas {
    Canvas(int width, int height, int depthBits = 0, bool rgb565 = false);
    int width, height;
    std::vector<uint32_t> colour;
    std::vector<uint32_t> depth;
    raster::SurfaceView colourView, depthView;
    raster::RenderTarget target;
    uint32_t At(int x, int y) const;  // ARGB (565 targets: the raw 16-bit value)
    void Fill(uint32_t value);
    void ClearDepth(float z);
};

raster::PipelineState MakeState(int width, int height);

struct TLVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};

// A pre-transformed rectangle drawn as a strip (top-left, top-right, bottom-left, bottom-right).
HRESULT DrawRect(raster::Rasterizer& r, const raster::PipelineState& s, const raster::RenderTarget& t, float x0,
                 float y0, float x1, float y1, DWORD diffuse, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
                 float z = 0.5f);

// A texture of one level owning its memory.
struct Texture {
    Texture(int width, int height, const DDPIXELFORMAT& format, int bytesPerRow, int rows);
    std::vector<uint8_t> memory;
    std::vector<PALETTEENTRY> palette;
    raster::TextureView view;
};

inline int R(uint32_t c) { return (c >> 16) & 255; }
inline int G(uint32_t c) { return (c >> 8) & 255; }
inline int B(uint32_t c) { return c & 255; }
inline int A(uint32_t c) { return (c >> 24) & 255; }

}  // namespace rtest
