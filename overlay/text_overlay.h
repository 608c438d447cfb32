// The text overlay: text and framed, titled text windows drawn over the scene with a built-in font.
// Positions and sizes are given in a virtual 640 x 480 screen; colours are 32-bit ARGB.
#pragma once

#include "platform/api/d3d.h"

// --- Set-up, textures and measuring ---------------------------------------------------------------------
// Builds the font and box textures and the shared vertex buffer for a device whose render target is
// width x height pixels. Called after every device creation; 1 on success, 0 on failure.
int DTPrint3DInit(IDirect3DDevice7* device, IDirectDraw7* directDraw, unsigned width, unsigned height);
// Releases the textures, their system-memory copies and the vertex buffer.
void D3DTPrint3DFreeTextures();
// Builds texture slot 0 ... 4 from embedded data: mode 0 = 16-bit pixels after a 16-byte header,
// mode 1 = one coverage byte per texel. n is 16 or 256. 1 or 0.
int UpLoad4444(unsigned slot, const unsigned char* data, unsigned n, unsigned mode);
// Width of a text in virtual units: size >= 0 the large font scaled by size, size < 0 the small font.
float D3DTPrint3DGetTextWidth(float size, const char* text);

// --- Drawing ------------------------------------------------------------------------------------------
// Mode 0 saves the device states the overlay changes and sets its own; mode 1 restores them.
void D3DTPrint3DRenderStates(int mode);
// Draws a string at (x, y), clipped to the window with that index (0 = no window, no clipping).
void D3DTPrint3DDrawString(unsigned window, float z, float x, float y, float size, DWORD colour, const char* text);
// Draws a framed box with one of the four box textures; 1 when drawn.
int D3DTPrint3DDrawWindowBox(unsigned window, DWORD colour, float z, float x, float y, float w, float h);
// Prints formatted text at (x, y) in percent of the screen.
void D3DTPrint3DScreenText(float x, float y, float size, DWORD colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Draws one text window with its title bar and body.
void D3DTPrint3DDisplayWindow(unsigned window);

// --- Text windows -------------------------------------------------------------------------------------
constexpr unsigned kPrint3DMaxWindows = 500;  // indices 1 ... 499; 0 stands for no window

// Window flags.
constexpr unsigned kPrint3DWindowInUse = 0x01;
constexpr unsigned kPrint3DWindowBody = 0x02;
constexpr unsigned kPrint3DWindowTitle = 0x04;
constexpr unsigned kPrint3DWindowOpaque = 0x10;
constexpr unsigned kPrint3DWindowNoBox = 0x20;
constexpr unsigned kPrint3DWindowAutoSize = 0x40;
constexpr unsigned kPrint3DWindowPlainBox = 0x80;

// Commands of D3DTPrint3DWindowOptions.
constexpr unsigned kPrint3DShowBody = 0x01;
constexpr unsigned kPrint3DHideBody = 0x02;
constexpr unsigned kPrint3DShowTitle = 0x04;
constexpr unsigned kPrint3DHideTitle = 0x08;
constexpr unsigned kPrint3DOpaqueBoxes = 0x10;
constexpr unsigned kPrint3DNoBoxes = 0x20;
constexpr unsigned kPrint3DAutoSize = 0x40;
constexpr unsigned kPrint3DPlainBoxes = 0x80;

// Creates a window of `lines` rows of `columns` characters; its index, or 0 on failure.
unsigned D3DTPrint3DCreateWindow(unsigned columns, unsigned lines);
void D3DTPrint3DRemoveWindow(unsigned window);
void D3DTPrint3DRemoveAllWindows();
void D3DTPrint3DWindowOptions(unsigned window, unsigned commands);
// x, y, width and height in percent of the screen.
void D3DTPrint3DConfigureWindow(unsigned window, DWORD backgroundColour, DWORD textColour, float textSize, float x,
                                float y, float width, float height);
// A null title keeps the old one.
void D3DTPrint3DWindowTitle(unsigned window, DWORD titleBarColour, float titleSize, DWORD leftTitleColour,
                            const char* leftTitle, DWORD rightTitleColour, const char* rightTitle);
// Prints formatted text into the window: word wrap, line feeds, scrolling.
void D3DTPrint3DWindowWrite(unsigned window, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Sizes the window to its text: mode 0 width and height, 1 width only, 2 height only.
void D3DTPrint3DFitWindow(unsigned window, unsigned mode);
// A titled window (50 rows) or a one-row text window at (x, y) percent, sized to its text. The text is
// printed as it is, never read as a format. Its index, -1 without title and text, 0 on failure.
int D3DTPrint3DCreateStandardWindow(float x, float y, unsigned columns, const char* title, const char* text);
