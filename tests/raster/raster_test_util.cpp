/*
 * Builds the targets, states, vertices and textures the rasterizer's tests draw with, and reads
 * the pixels back. A Canvas or Texture owns its memory in vectors and describes it through views
 * holding raw pointers, so the vectors may be written in place but not resized. A test takes a
 * state from MakeState, points it at a texture view if it needs one, draws into the canvas's
 * target and checks pixels with At.
 */
#include "tests/raster/raster_test_util.h"

#include <cstring>

namespace rtest {

DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

Canvas::Canvas(int w, int h, int depthBits, bool rgb565) : width(w), height(h) {
    // One 32-bit element per pixel even for 565, whose pixels are packed two to an element and so
    // fill only the first half.
    colour.assign(static_cast<size_t>(w) * h, 0);
    colourView.bits = reinterpret_cast<BYTE*>(colour.data());
    colourView.width = w;
    colourView.height = h;
    if (rgb565) {
        colourView.pitch = w * 2;
        colourView.format = Rgb(16, 0xF800, 0x07E0, 0x001F);
    } else {
        colourView.pitch = w * 4;
        colourView.format = Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    }
    // The target gets its own copy of the colour view but a pointer to depthView, so a later
    // change to colourView must be assigned to target.colour again.
    target.colour = colourView;
    if (depthBits) {
        depth.assign(static_cast<size_t>(w) * h, 0);
        depthView.bits = reinterpret_cast<BYTE*>(depth.data());
        depthView.width = w;
        depthView.height = h;
        depthView.pitch = depthBits == 16 ? w * 2 : w * 4;
        // A 24-bit depth sits in the upper bits of a 32-bit element, hence its 4-byte pitch.
        depthView.format = Depth(depthBits, depthBits == 16 ? 0xFFFF : (depthBits == 24 ? 0xFFFFFF00 : 0xFFFFFFFF));
        target.depth = &depthView;
    }
}

uint32_t Canvas::At(int x, int y) const {
    if (colourView.format.dwRGBBitCount == 16)
        return reinterpret_cast<const uint16_t*>(colour.data())[static_cast<size_t>(y) * width + x];
    return colour[static_cast<size_t>(y) * width + x];
}

void Canvas::Fill(uint32_t value) { std::fill(colour.begin(), colour.end(), value); }

void Canvas::ClearDepth(float z) {
    raster::Rasterizer r;
    D3DVIEWPORT7 vp{0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 1};
    r.Clear(target, vp, 0, nullptr, D3DCLEAR_ZBUFFER, 0, z, 0);
}

raster::PipelineState MakeState(int width, int height) {
    raster::PipelineState s;
    raster::SetDefaultStates(s);
    s.viewport = {0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
    s.renderStates[D3DRENDERSTATE_LIGHTING] = FALSE;
    return s;
}

HRESULT DrawRect(raster::Rasterizer& r, const raster::PipelineState& s, const raster::RenderTarget& t, float x0,
                 float y0, float x1, float y1, DWORD diffuse, float u0, float v0, float u1, float v1, float z) {
    const TLVertex v[4] = {{x0, y0, z, 1, diffuse, 0, u0, v0},
                           {x1, y0, z, 1, diffuse, 0, u1, v0},
                           {x0, y1, z, 1, diffuse, 0, u0, v1},
                           {x1, y1, z, 1, diffuse, 0, u1, v1}};
    return r.Draw(s, t, D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, nullptr, 0);
}

// For block-compressed formats a row means a row of blocks: a 4 × 4 DXT3 texture is 16 bytes by 1
// row.
Texture::Texture(int width, int height, const DDPIXELFORMAT& format, int bytesPerRow, int rows) {
    memory.assign(static_cast<size_t>(bytesPerRow) * rows, 0);
    palette.assign(256, PALETTEENTRY{0, 0, 0, 0});
    raster::SurfaceView& l = view.levels[0];
    l.bits = memory.data();
    l.pitch = bytesPerRow;
    l.width = width;
    l.height = height;
    l.format = format;
    l.palette = palette.data();
    view.levelCount = 1;
}

}  // namespace rtest
