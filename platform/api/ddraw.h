// The DirectDraw 7 stand-in: records, constants and interfaces (abstract classes with reference counts).
#pragma once

#include "platform/api/win32.h"

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------
constexpr HRESULT DD_OK = 0;
// Both callback answers are success codes, so an enumerator has to compare the value itself; a
// test for failure would not tell stop from continue.
constexpr HRESULT DDENUMRET_CANCEL = 0;
constexpr HRESULT DDENUMRET_OK = 1;
// The set top bit marks a failure, and the code fills the low 16 bits, so it must stay below
// 65536. Code 450 is 0x1C2 and gives 0x887601C2.
constexpr HRESULT MakeDDResult(unsigned code) { return static_cast<HRESULT>(0x88760000u | code); }
// These four are other names for general codes, so a switch cannot list both names of a pair as
// separate cases.
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_INVALIDCAPS = MakeDDResult(100);
constexpr HRESULT DDERR_INVALIDMODE = MakeDDResult(120);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDDResult(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDDResult(145);
constexpr HRESULT DDERR_INVALIDRECT = MakeDDResult(150);
constexpr HRESULT DDERR_CANNOTATTACHSURFACE = MakeDDResult(232);
constexpr HRESULT DDERR_NOTFOUND = MakeDDResult(255);
constexpr HRESULT DDERR_NOCLIPPERATTACHED = MakeDDResult(205);
constexpr HRESULT DDERR_SURFACEALREADYATTACHED = MakeDDResult(370);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDDResult(380);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDDResult(430);
// The surface object still exists but its memory is gone. Restore brings back the memory, not the
// picture, so the contents must be loaded or drawn again.
constexpr HRESULT DDERR_SURFACELOST = MakeDDResult(450);
constexpr HRESULT DDERR_SURFACENOTATTACHED = MakeDDResult(460);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDDResult(481);
constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDDResult(490);
// A busy answer rather than a defect: the same call can be repeated, or made with its WAIT flag.
constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDDResult(540);
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeDDResult(581);
constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDDResult(582);
constexpr HRESULT DDERR_WRONGMODE = MakeDDResult(587);
constexpr HRESULT DDERR_NOTLOCKED = MakeDDResult(584);
constexpr HRESULT DDERR_NOBLTHW = MakeDDResult(575);

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------
constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    // Each character passes through BYTE first, so a negative char cannot spread its sign into the
    // higher bytes. The first character lands in the lowest byte: D, X, T, 1 give 0x31545844.
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
constexpr DWORD FOURCC_DXT1 = MakeFourCC('D', 'X', 'T', '1');
// DXT2 and DXT4 share the block layouts of DXT3 and DXT5 but hold colours already multiplied by
// alpha, so they need a different blend.
constexpr DWORD FOURCC_DXT2 = MakeFourCC('D', 'X', 'T', '2');
constexpr DWORD FOURCC_DXT3 = MakeFourCC('D', 'X', 'T', '3');
constexpr DWORD FOURCC_DXT4 = MakeFourCC('D', 'X', 'T', '4');
constexpr DWORD FOURCC_DXT5 = MakeFourCC('D', 'X', 'T', '5');
constexpr DWORD FOURCC_YUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr DWORD FOURCC_UYVY = MakeFourCC('U', 'Y', 'V', 'Y');
// Made of the digit characters, not the number 888: the value is 0x38383830.
constexpr DWORD FOURCC_0888 = MakeFourCC('0', '8', '8', '8');

// One record describes colour, depth, luminance and bump formats. dwFlags decides which member of
// each union is meaningful, so it has to be read before the others.
struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
        DWORD dwLuminanceBitCount;
        DWORD dwBumpBitCount;
    };
    union {
        DWORD dwRBitMask;
        DWORD dwYBitMask;
        // A count of bits, although its neighbours in this union are masks; the depth and stencil
        // masks sit in the next two unions.
        DWORD dwStencilBitDepth;
        DWORD dwLuminanceBitMask;
        DWORD dwBumpDuBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
        DWORD dwZBitMask;
        DWORD dwBumpDvBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
        DWORD dwStencilBitMask;
        DWORD dwBumpLuminanceBitMask;
    };
    union {
        // Holds an alpha mask for an RGB format only when DDPF_ALPHAPIXELS is set as well.
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
        DWORD dwLuminanceAlphaBitMask;
        DWORD dwRGBZBitMask;
        DWORD dwYUVZBitMask;
    };
};
static_assert(sizeof(DDPIXELFORMAT) == 32);

// DDSCAPS_ bits belong in dwCaps and DDSCAPS2_ bits in dwCaps2. Their values overlap, so the words
// must not be mixed: 0x80 is DDSCAPS_OVERLAY in the first and DDSCAPS2_OPAQUE in the second.
struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};
static_assert(sizeof(DDSCAPS2) == 16);

struct DDSCAPS {
    DWORD dwCaps;
};

// An inclusive range in the surface's own pixel format; a single key colour has both values equal.
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

// 124 bytes as on the original platform: the surface pointer takes the place of the reserved word and
// the 32-bit pointer, so the record keeps its size with a 64-bit pointer.
#pragma pack(push, 4)
struct DDSURFACEDESC2 {
    // By DirectDraw convention the caller fills in the record's size before passing it to a call.
    DWORD dwSize;
    // The DDSD_ bits name the fields that hold valid data; a field without its bit is not to be
    // relied on.
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        // Bytes from one row to the next, which can exceed the width times the pixel size, so row
        // addresses must step by it. Compressed surfaces use the other member, their total size in
        // bytes.
        LONG lPitch;
        DWORD dwLinearSize;
    };
    union {
        DWORD dwBackBufferCount;
        DWORD dwDepth;
    };
    union {
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth;
    // Filled by Lock and usable only until the matching Unlock.
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};
#pragma pack(pop)
// Eight words (32), the pointer (8), four colour keys (32), the pixel format (32), the caps (16)
// and the last word (4) make 124. With the pointer's natural 8-byte alignment the size would round
// up to 128, hence the packing.
static_assert(sizeof(DDSURFACEDESC2) == 124);

struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwAlphaBltConstBitDepths;
    DWORD dwAlphaBltPixelBitDepths;
    DWORD dwAlphaBltSurfaceBitDepths;
    DWORD dwAlphaOverlayConstBitDepths;
    DWORD dwAlphaOverlayPixelBitDepths;
    DWORD dwAlphaOverlaySurfaceBitDepths;
    // A set of DDBD_ bits, not a number of bits: 16-bit and 32-bit depth together read 0x500.
    DWORD dwZBufferBitDepths;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwReservedCaps[71];
    DDSCAPS2 ddsCaps;
};
// Twenty words (80), 71 reserved words (284) and the caps (16) make 380, so a field added before
// the reserved array has to be taken out of it.
static_assert(sizeof(DDCAPS) == 380);

struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    // A raw pixel in the destination's format, not ARGB: full red is 0xF800 on a 5-6-5 surface.
    DWORD dwFillColor;
    DWORD dwReserved[4];
};

// ---------------------------------------------------------------------------------------------
// Flags
// ---------------------------------------------------------------------------------------------
constexpr DWORD DDSD_CAPS = 0x00000001;
// The bits combine: caps, height and width together are 1 + 2 + 4 = 7.
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x00000040;
constexpr DWORD DDSD_ALPHABITDEPTH = 0x00000080;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_MIPMAPCOUNT = 0x00020000;
constexpr DWORD DDSD_REFRESHRATE = 0x00040000;
constexpr DWORD DDSD_LINEARSIZE = 0x00080000;
constexpr DWORD DDSD_TEXTURESTAGE = 0x00100000;

constexpr DWORD DDSCAPS_ALPHA = 0x00000002;
constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
// A full-screen flipping chain combines primary, flip and complex, 0x200 + 0x10 + 0x8 = 0x218, and
// gives its number of back buffers in the description.
constexpr DWORD DDSCAPS_FLIP = 0x00000010;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_OVERLAY = 0x00000080;
constexpr DWORD DDSCAPS_PALETTE = 0x00000100;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr DWORD DDSCAPS_VISIBLE = 0x00008000;
constexpr DWORD DDSCAPS_WRITEONLY = 0x00010000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;
constexpr DWORD DDSCAPS_OWNDC = 0x00040000;
constexpr DWORD DDSCAPS_MIPMAP = 0x00400000;
constexpr DWORD DDSCAPS_ALLOCONLOAD = 0x04000000;
// Local and non-local refine DDSCAPS_VIDEOMEMORY and exclude each other; neither goes with
// DDSCAPS_SYSTEMMEMORY.
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

constexpr DWORD DDSCAPS2_TEXTUREMANAGE = 0x00000010;
constexpr DWORD DDSCAPS2_OPAQUE = 0x00000080;
constexpr DWORD DDSCAPS2_CUBEMAP = 0x00000200;
constexpr DWORD DDSCAPS2_CUBEMAP_POSITIVEX = 0x00000400;
constexpr DWORD DDSCAPS2_CUBEMAP_NEGATIVEX = 0x00000800;
constexpr DWORD DDSCAPS2_CUBEMAP_POSITIVEY = 0x00001000;
constexpr DWORD DDSCAPS2_CUBEMAP_NEGATIVEY = 0x00002000;
constexpr DWORD DDSCAPS2_CUBEMAP_POSITIVEZ = 0x00004000;
constexpr DWORD DDSCAPS2_CUBEMAP_NEGATIVEZ = 0x00008000;
// The six face bits together, 0x400 up to 0x8000. DDSCAPS2_CUBEMAP is not among them and must be
// added.
constexpr DWORD DDSCAPS2_CUBEMAP_ALLFACES = 0x0000FC00;
constexpr DWORD DDSCAPS2_MIPMAPSUBLEVEL = 0x00010000;
constexpr DWORD DDSCAPS2_D3DTEXTUREMANAGE = 0x00020000;

// Says that a colour format also carries alpha, whereas DDPF_ALPHA describes a surface holding
// nothing but alpha.
constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
constexpr DWORD DDPF_ALPHA = 0x00000002;
constexpr DWORD DDPF_FOURCC = 0x00000004;
constexpr DWORD DDPF_PALETTEINDEXED4 = 0x00000008;
constexpr DWORD DDPF_PALETTEINDEXEDTO8 = 0x00000010;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr DWORD DDPF_RGB = 0x00000040;
constexpr DWORD DDPF_COMPRESSED = 0x00000080;
constexpr DWORD DDPF_RGBTOYUV = 0x00000100;
constexpr DWORD DDPF_YUV = 0x00000200;
constexpr DWORD DDPF_ZBUFFER = 0x00000400;
constexpr DWORD DDPF_PALETTEINDEXED1 = 0x00000800;
constexpr DWORD DDPF_PALETTEINDEXED2 = 0x00001000;
constexpr DWORD DDPF_ZPIXELS = 0x00002000;
constexpr DWORD DDPF_STENCILBUFFER = 0x00004000;
constexpr DWORD DDPF_ALPHAPREMULT = 0x00008000;
constexpr DWORD DDPF_LUMINANCE = 0x00020000;
constexpr DWORD DDPF_BUMPLUMINANCE = 0x00040000;
constexpr DWORD DDPF_BUMPDUDV = 0x00080000;

constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
// Goes together with DDSCL_FULLSCREEN, 0x11 in all; DDSCL_NORMAL is the windowed choice and
// excludes both.
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;

constexpr DWORD DDFLIP_WAIT = 0x00000001;
constexpr DWORD DDFLIP_NOVSYNC = 0x00000008;

constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_DDFX = 0x00000800;
constexpr DWORD DDBLT_WAIT = 0x01000000;

// Zero is the absence of the colour key flags, so it cannot be tested with a bitwise and. The same
// holds for DDLOCK_SURFACEMEMORYPTR below.
constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x00000000;
constexpr DWORD DDBLTFAST_WAIT = 0x00000010;

constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
constexpr DWORD DDLOCK_WAIT = 0x00000001;
// A promise by the caller about how the memory will be used; the pointer itself does not enforce
// it.
constexpr DWORD DDLOCK_READONLY = 0x00000010;
constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;
constexpr DWORD DDLOCK_NOSYSLOCK = 0x00000800;

constexpr DWORD DDGBS_CANBLT = 0x00000001;
constexpr DWORD DDGBS_ISBLTDONE = 0x00000002;

constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;

constexpr DWORD DDPCAPS_4BIT = 0x00000001;
constexpr DWORD DDPCAPS_8BITENTRIES = 0x00000002;
constexpr DWORD DDPCAPS_8BIT = 0x00000004;
constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;

constexpr DWORD DDCAPS_3D = 0x00000001;
constexpr DWORD DDCAPS_BLT = 0x00000040;
constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
constexpr DWORD DDCAPS_ZBLTS = 0x00100000;
constexpr DWORD DDCAPS2_CANRENDERWINDOWED = 0x00080000;
constexpr DWORD DDCAPS2_FLIPNOVSYNC = 0x00400000;

constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001;
constexpr DWORD DDENUM_DETACHEDSECONDARYDEVICES = 0x00000002;
constexpr DWORD DDENUM_NONDISPLAYDEVICES = 0x00000004;

// The bits fall as the depth rises, so DDBD_16 (0x400) is greater than DDBD_32 (0x100). Test for a
// bit and never compare by size.
constexpr DWORD DDBD_1 = 0x00004000;
constexpr DWORD DDBD_2 = 0x00002000;
constexpr DWORD DDBD_4 = 0x00001000;
constexpr DWORD DDBD_8 = 0x00000800;
constexpr DWORD DDBD_16 = 0x00000400;
constexpr DWORD DDBD_24 = 0x00000200;
constexpr DWORD DDBD_32 = 0x00000100;

// ---------------------------------------------------------------------------------------------
// Interface identifiers (the values are ours)
// ---------------------------------------------------------------------------------------------
inline constexpr GUID IID_IUnknown = {0x7a0c0000, 0x0001, 0x4d1e, {0x80, 0x00, 0x54, 0x4f, 0x52, 0x4c, 0x00, 0x01}};
// The second field and the last byte both carry the interface's number, which keeps the
// identifiers distinct; a further interface needs a number not yet used.
inline constexpr GUID IID_IDirectDraw7 = {0x7a0c0000, 0x0002, 0x4d1e, {0x80, 0x00, 0x54, 0x4f, 0x52, 0x4c, 0x00, 0x02}};
inline constexpr GUID IID_IDirectDrawSurface7 = {
    0x7a0c0000, 0x0003, 0x4d1e, {0x80, 0x00, 0x54, 0x4f, 0x52, 0x4c, 0x00, 0x03}};
inline constexpr GUID IID_IDirectDrawClipper = {
    0x7a0c0000, 0x0004, 0x4d1e, {0x80, 0x00, 0x54, 0x4f, 0x52, 0x4c, 0x00, 0x04}};
inline constexpr GUID IID_IDirectDrawPalette = {
    0x7a0c0000, 0x0005, 0x4d1e, {0x80, 0x00, 0x54, 0x4f, 0x52, 0x4c, 0x00, 0x05}};

// ---------------------------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------------------------
struct IUnknown {
    // By the COM rule, a pointer handed out here carries its own reference, which the caller gives
    // back with Release.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and Release remains the
    // way to let go of an object.
    virtual ~IUnknown() = default;
};

// Declared ahead because the callback types and IDirectDraw7 use pointers to them before their
// definitions.
struct IDirectDrawSurface7;
struct IDirectDrawClipper;
struct IDirectDrawPalette;

using LPDDENUMCALLBACKEXA = BOOL (*)(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor);
using LPDDENUMMODESCALLBACK2 = HRESULT (*)(DDSURFACEDESC2* desc, LPVOID context);
using LPDDENUMSURFACESCALLBACK7 = HRESULT (*)(IDirectDrawSurface7* surface, DDSURFACEDESC2* desc, LPVOID context);

struct IDirectDraw7 : IUnknown {
    virtual HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) = 0;
    virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback) = 0;
    virtual HRESULT GetDisplayMode(DDSURFACEDESC2* desc) = 0;
    // Comes before creating surfaces or changing the display mode, both of which depend on the
    // level chosen.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    virtual HRESULT GetMonitorFrequency(DWORD* frequency) = 0;
    virtual HRESULT FlipToGDISurface() = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) = 0;
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
    virtual HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette,
                                  IUnknown* outer) = 0;
    virtual HRESULT RestoreAllSurfaces() = 0;
};

struct IDirectDrawSurface7 : IUnknown {
    virtual HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) = 0;
    virtual HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) = 0;
    // The surface found gains a reference, so the caller has to release it even though the chain
    // owns it too.
    virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) = 0;
    virtual HRESULT EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK7 callback) = 0;
    // A null rectangle stands for the whole surface, and rectangles of different sizes stretch the
    // picture. BltFast takes only a destination corner, so it cannot stretch.
    virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags,
                        DDBLTFX* effects) = 0;
    virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags) = 0;
    virtual HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) = 0;
    virtual HRESULT GetBltStatus(DWORD flags) = 0;
    virtual HRESULT GetFlipStatus(DWORD flags) = 0;
    virtual HRESULT GetCaps(DDSCAPS2* caps) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
    // Each successful Lock needs an Unlock before the surface can be blitted or flipped. A null
    // rectangle locks the whole surface; otherwise Unlock is given the same rectangle.
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;
    virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
    virtual HRESULT GetPalette(IDirectDrawPalette** palette) = 0;
    virtual HRESULT GetDDInterface(LPVOID* directDraw) = 0;
};

struct IDirectDrawClipper : IUnknown {
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT GetHWnd(HWND* window) = 0;
};

struct IDirectDrawPalette : IUnknown {
    virtual HRESULT GetCaps(DWORD* caps) = 0;
    virtual HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* entries) = 0;
    virtual HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries) = 0;
};

// ---------------------------------------------------------------------------------------------
// Library functions
// ---------------------------------------------------------------------------------------------
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags);
// The result comes back through an untyped pointer, so iid must match the type the caller casts it
// to, here IID_IDirectDraw7. A null guid selects the primary display.
HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* directDraw, REFIID iid, IUnknown* outer);
