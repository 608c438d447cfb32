// Nine-cell boxes: a 4 x 4 vertex grid over one of the 16 x 16 box textures, corners kept at texture scale.
#include "overlay/overlay_state.h"

namespace {

constexpr float kCornerUnits = 6.0f;
constexpr float kGridTexels[4] = {0.0f, 6.0f, 10.0f, 16.0f};
constexpr int kBoxVertices = 4 * 4;    // the grid
constexpr int kBoxIndexCount = 9 * 6;  // two triangles for each of the nine cells

// Two triangles per cell, laid out like a glyph quad: top-left, top-right, bottom-right and
// bottom-right, bottom-left, top-left. Grid vertex (column i, row j) is number 4j + i.
struct BoxIndices {
    WORD list[kBoxIndexCount];
    constexpr BoxIndices() : list{} {
        int k = 0;
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                const WORD a = static_cast<WORD>(j * 4 + i);
                const WORD b = static_cast<WORD>(a + 1), c = static_cast<WORD>(a + 4), d = static_cast<WORD>(a + 5);
                list[k++] = a;
                list[k++] = b;
                list[k++] = d;
                list[k++] = d;
                list[k++] = c;
                list[k++] = a;
            }
        }
    }
};
constexpr BoxIndices kBoxIndices;
WORD boxIndices[kBoxIndexCount];  // the device takes a mutable pointer

// Opaque with the window's opaque flag or when the device cannot compare Z with ALWAYS.
unsigned ChooseBoxTexture(unsigned flags) {
    const bool opaque = (flags & kPrint3DWindowOpaque) || !print3d.zCompareAlways;
    if (flags & kPrint3DWindowPlainBox) return opaque ? 4 : 2;
    return opaque ? 3 : 1;
}

}  // namespace

int D3DTPrint3DDrawWindowBox(unsigned window, DWORD colour, float z, float x, float y, float w, float h) {
    if (!print3d.initialised || !print3d.vertices || (colour >> 24) == 0) return 0;
    const float xs[4] = {x, x + kCornerUnits, x + w - kCornerUnits, x + w};
    const float ys[4] = {y, y + kCornerUnits, y + h - kCornerUnits, y + h};
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            D3DTLVERTEX& v = print3d.vertices[j * 4 + i];
            v.sx = xs[i] * print3d.scaleX;
            v.sy = ys[j] * print3d.scaleY;
            v.sz = z;
            v.rhw = 1.0f - z;
            v.color = colour;
            v.specular = 0;
            v.tu = kGridTexels[i] / kPrint3DBoxSide;
            v.tv = 1.0f - kGridTexels[j] / kPrint3DBoxSide;
        }
    }

    const Print3DWindow* record = Print3DWindowInUse(window);
    const unsigned texture = ChooseBoxTexture(record ? record->flags : 0);
    const bool translucent = texture == 1 || texture == 2;
    print3d.device->SetTexture(0, print3d.textures[texture]);
    print3d.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, translucent ? 1 : 0);
    for (int k = 0; k < kBoxIndexCount; ++k) boxIndices[k] = kBoxIndices.list[k];
    print3d.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, print3d.vertices, kBoxVertices,
                                         boxIndices, kBoxIndexCount, 0);
    print3d.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    return 1;
}
