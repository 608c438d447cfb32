// Strings as textured quads: layout with the font metrics, clipping to a window, one draw per string.
#include <cstdarg>
#include <cstdio>

#include "overlay/font_data.h"
#include "overlay/overlay_state.h"

namespace {

constexpr float kLargeLineHeight = 27.0f;       // at size 1
constexpr std::size_t kScreenTextBytes = 5000;  // a formatted screen text is cut to this, its NUL included

// Metrics and advances for one font at one size: left, top and width are indexed by character
// code, in texture units, while the scaled fields are already in screen pixels.
struct FontParameters {
    const float* left;
    const float* top;
    const float* width;
    float widthScale;  // screen units per unit of glyph width
    float lineHeight;
    float spaceAdvance;
    float vTopOffset;
    float vHeight;
    float vHeightCut;  // v height of a glyph cut at the bottom, before the cut fraction
};

// Size > 0: the large font scaled by size; size < 0: the small font at its own size. A size of 0 is the
// large font scaled by 0: it draws nothing (D3DTPrint3DDrawString returns early) and measures 0.
FontParameters Parameters(float size) {
    // At a 1280-pixel width sx is 2, so a space at size 1 advances 20 pixels.
    const float sx = print3d.scaleX, sy = print3d.scaleY;
    if (size >= 0.0f)
        return {Print3DFontMetrics[kLargeLeft],
                Print3DFontMetrics[kLargeTop],
                Print3DFontMetrics[kLargeWidth],
                sx * size * kPrint3DGlyphScale,
                sy * size * kLargeLineHeight,
                sx * size * kPrint3DLargeSpace,
                0.004347826f,
                0.11372549f,
                0.10980392f};
    return {Print3DFontMetrics[kSmallLeft],
            Print3DFontMetrics[kSmallTop],
            Print3DFontMetrics[kSmallWidth],
            sx * kPrint3DGlyphScale,
            sy * kPrint3DSmallLineHeight,
            sx * kPrint3DSmallSpace,
            0.0001f,
            0.047058824f,
            0.047058824f};
}

// The vertex is already in screen space, so rhw is supplied here; at z = 0 it is 1.
void SetVertex(D3DTLVERTEX& v, float x, float y, float z, DWORD colour, float u, float tv) {
    v.sx = x;
    v.sy = y;
    v.sz = z;
    v.rhw = 1.0f - z;
    v.color = colour;
    v.specular = 0;
    v.tu = u;
    v.tv = tv;
}

}  // namespace

void D3DTPrint3DDrawString(unsigned window, float z, float x, float y, float size, DWORD colour, const char* text) {
    if (!print3d.initialised || !print3d.vertices || !text || size == 0.0f) return;
    const FontParameters font = Parameters(size);
    float penX = x * print3d.scaleX;
    float penY = y * print3d.scaleY;
    const float startX = penX;
    // The advance owed by the last glyph. It is added just before the next glyph is placed, and a
    // newline drops it because the pen returns to the start.
    float pending = 0.0f;

    if (window >= kPrint3DMaxWindows) return;
    bool clip = false;
    float rightEdge = 0.0f, bottomEdge = 0.0f;
    if (window != 0) {
        const Print3DWindow* w = Print3DWindowInUse(window);
        if (!w) return;
        float titleExtra = 0.0f;
        // A title in the large font makes the body start lower, by 25 units at size 1; other title
        // sizes add a flat 8.
        if (w->flags & kPrint3DWindowTitle) titleExtra = w->titleSize > 0.0f ? w->titleSize * 25.0f : 8.0f;
        rightEdge = (w->x + w->width - 6.0f) * print3d.scaleX;
        bottomEdge = (w->y + w->height + 9.0f + titleExtra) * print3d.scaleY;
        clip = true;
    }

    const float digitWidth = font.width[kDigitZero] * font.widthScale;
    unsigned quads = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // Each character yields at most one quad, so stopping after kPrint3DMaxQuads characters keeps
    // the vertices and indices within their buffers. Spaces and newlines count towards the limit
    // too.
    for (unsigned looked = 0; looked < kPrint3DMaxQuads && p[looked]; ++looked) {
        // Read as unsigned char, so codes from 128 up index the metrics tables with positive
        // values.
        const unsigned code = p[looked];
        if (code == ' ') {
            penX += font.spaceAdvance;
            continue;
        }
        if (code == '\n') {
            penX = startX;
            pending = 0.0f;
            penY += font.lineHeight;
            continue;
        }
        penX += pending;
        const float glyphWidth = font.width[code];
        const float fullW = glyphWidth * font.widthScale;
        pending = fullW;
        if (glyphWidth == 0.0f) continue;  // no glyph: nothing drawn, no advance

        float w = fullW, h = font.lineHeight;
        float uWidth = glyphWidth, vHeight = font.vHeight;
        if (clip) {
            // Skips the glyph but keeps scanning, since a later newline may bring the pen back
            // inside the right edge.
            if (penX > rightEdge || penY > bottomEdge) continue;
            if (penX + w > rightEdge) {
                w = rightEdge - penX;
                // The texture width shrinks with the quad, so the glyph is cut off and not
                // squeezed: with 4 of 10 pixels left, 40 percent of its width is sampled.
                uWidth = glyphWidth * (w / fullW);
            }
            if (penY + h > bottomEdge) {
                const float fraction = (bottomEdge - penY) / h;
                h = bottomEdge - penY;
                vHeight = font.vHeightCut * fraction;
            }
        }
        const float u0 = font.left[code];
        // v decreases as the screen y increases, so the lower vertices below subtract the height.
        const float vTop = font.top[code] - font.vTopOffset;
        D3DTLVERTEX* q = &print3d.vertices[quads * 4];
        SetVertex(q[0], penX, penY, z, colour, u0, vTop);
        SetVertex(q[1], penX + w, penY, z, colour, u0 + uWidth, vTop);
        SetVertex(q[2], penX, penY + h, z, colour, u0, vTop - vHeight);
        SetVertex(q[3], penX + w, penY + h, z, colour, u0 + uWidth, vTop - vHeight);
        ++quads;
        // Digits all advance by the width of '0', which keeps columns of numbers aligned and stops
        // changing values from shifting the text after them. The quad itself keeps the digit's own
        // width.
        if (code >= '0' && code <= '9') pending = digitWidth;
    }

    print3d.device->SetTexture(0, print3d.textures[0]);
    if (quads > 0)
        print3d.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, print3d.vertices, quads * 4,
                                             print3d.indices, quads * 6, 0);
}

void D3DTPrint3DScreenText(float x, float y, float size, DWORD colour, const char* format, ...) {
    if (!format) return;
    char text[kScreenTextBytes];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Only a formatting error is negative. For text that was cut, the result is the full length it
    // would have had, and the cut text is still drawn.
    if (written < 0) return;
    D3DTPrint3DRenderStates(0);
    // Percent become virtual units, so x = 50 gives 320. Window 0 means no clipping, and the
    // surrounding calls save and restore the device states.
    D3DTPrint3DDrawString(0, 0.0f, x * kPrint3DUnitsPerPercentX, y * kPrint3DUnitsPerPercentY, size, colour, text);
    D3DTPrint3DRenderStates(1);
}
