// The overlay's process-wide state, shared by its set-up, drawing and window files.
#pragma once

#include <cstddef>

#include "overlay/text_overlay.h"

constexpr unsigned kPrint3DMaxQuads = 5000;
constexpr unsigned kPrint3DVertexBufferBytes = 640000;  // 20000 vertices of 32 bytes
constexpr unsigned kPrint3DTextureSlots = 5;            // 0 the font, 1 ... 4 the box textures
constexpr unsigned kPrint3DFontSide = 256;              // the font texture, texels a side
constexpr unsigned kPrint3DBoxSide = 16;                // each box texture, texels a side

struct Print3DState {
    IDirectDraw7* directDraw = nullptr;
    IDirect3DDevice7* device = nullptr;
    bool hardwareDevice = false;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool zCompareAlways = false;
    bool initialised = false;
    bool released = true;
    D3DTLVERTEX* vertices = nullptr;  // kPrint3DVertexBufferBytes from the heap
    WORD indices[kPrint3DMaxQuads * 6] = {};
    IDirectDrawSurface7* systemSurfaces[kPrint3DTextureSlots] = {};
    IDirectDrawSurface7* textures[kPrint3DTextureSlots] = {};
};

extern Print3DState print3d;

struct Print3DWindow {
    unsigned flags = 0;
    char* text = nullptr;   // (columns + 2) x (lines + 2) bytes; row i at i x rowWidth
    unsigned rowWidth = 0;  // columns + 1
    unsigned lines = 0;
    std::size_t cursor = 0;
    float titleSize = 1.0f;
    float titleWidth = 0.0f;
    DWORD leftTitleColour = 0;
    DWORD rightTitleColour = 0;
    DWORD titleBarColour = 0;
    char* leftTitle = nullptr;   // kPrint3DTitleBytes
    char* rightTitle = nullptr;  // kPrint3DTitleBytes
    float textSize = 0.5f;
    DWORD textColour = 0;
    DWORD backgroundColour = 0;
    float x = 0.0f, y = 0.0f;
    float width = 0.0f, height = 0.0f;
    DWORD reserved[2] = {};
};

constexpr std::size_t kPrint3DTitleBytes = 1000;

// Layout in the virtual 640 x 480 screen. Positions given in percent of the screen are scaled by these.
constexpr float kPrint3DUnitsPerPercentX = 6.4f;
constexpr float kPrint3DUnitsPerPercentY = 4.8f;
// Glyph widths in the font metrics are fractions of this many units (at size 1 for the large font).
constexpr float kPrint3DGlyphScale = 255.0f;
constexpr float kPrint3DLargeSpace = 10.0f;  // a space's advance at size 1
constexpr float kPrint3DSmallSpace = 5.0f;
constexpr float kPrint3DSmallLineHeight = 12.0f;  // a line (and a window row) of the small font
constexpr float kPrint3DRowHeight = 29.0f;        // a window row at text size 1
constexpr float kPrint3DTextInset = 6.0f;         // text from a box's left (and body's top) edge
constexpr float kPrint3DBoxPadding = 16.0f;       // a box's extent beyond its text

// Colours (ARGB) of a new window and of the standard windows.
constexpr DWORD kPrint3DWhite = 0xFFFFFFFF;
constexpr DWORD kPrint3DDefaultTitleTextColour = 0xFFFFFF00;
constexpr DWORD kPrint3DDefaultTitleBarColour = 0xFF3030FF;
constexpr DWORD kPrint3DDefaultBodyColour = 0xFF8080FF;
constexpr DWORD kPrint3DStandardTextColour = 0xFFFFFF30;
constexpr DWORD kPrint3DStandardTitledBodyColour = 0xE02030FF;
constexpr DWORD kPrint3DStandardBodyColour = 0xE02020B0;  // also the standard title bar

extern Print3DWindow print3dWindows[kPrint3DMaxWindows];
extern unsigned print3dWindowCounter;

// The window with that index when it is in use, else null (0 and indices past the table included).
Print3DWindow* Print3DWindowInUse(unsigned window);

// One line to the debugger output.
void Print3DLog(const char* line);
