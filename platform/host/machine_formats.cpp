// The default machine's pieces: its texture formats (the rows of platform/api/texture_formats.h marked for
// it), devices and the primary display driver.
#include "platform/host/machine_formats.h"

#include "platform/api/texture_formats.h"

namespace host {

namespace {

// Caps with a bit for each value of an enumeration from 1 on: bit v - 1 for value v.
constexpr DWORD kEveryComparison = (1u << D3DCMP_ALWAYS) - 1;        // NEVER ... ALWAYS
// A cap bit is 1 << (value - 1), so subtracting one from 1 << highest sets the bits of all values
// up to the highest. BOTHINVSRCALPHA is 13, which gives 0x1FFF.
constexpr DWORD kEveryBlend = (1u << D3DBLEND_BOTHINVSRCALPHA) - 1;  // ZERO ... BOTHINVSRCALPHA
// DOTPRODUCT3 is 24, giving 0xFFFFFF. DefaultDevice clears from this mask the operations a device
// does not offer.
constexpr DWORD kEveryTextureOp = (1u << D3DTOP_DOTPRODUCT3) - 1;    // DISABLE ... DOTPRODUCT3

// What the rasterizer does, for triangles and lines alike: every cap here has its test in tests/raster.
D3DPRIMCAPS PrimitiveCaps() {
    // Starts from zero, so a cap that is not set below is reported as unsupported.
    D3DPRIMCAPS c{};
    c.dwSize = sizeof(D3DPRIMCAPS);
    c.dwMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    c.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                     D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_WFOG;
    // Depth test and alpha test share the D3DCMPFUNC values, so one mask serves both fields.
    c.dwZCmpCaps = kEveryComparison;
    c.dwSrcBlendCaps = kEveryBlend;
    c.dwDestBlendCaps = kEveryBlend;
    c.dwAlphaCmpCaps = kEveryComparison;
    // Flat shading takes the first vertex's colours, specular and alpha; fog stays interpolated, as in Gouraud.
    c.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARFLATRGB |
                    D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                    D3DPSHADECAPS_FOGFLAT | D3DPSHADECAPS_FOGGOURAUD;
    // Cube maps and palette alpha are not sampled, so they are not claimed; nor is anisotropic filtering (refused
    // by ValidateDevice, drawn as linear).
    c.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
    // The first six are the older combined filters, where one value names both the filter and the
    // mipmap choice. The MINF, MIPF and MAGF caps are the separate per-stage filters, and programs
    // may look at either set.
    c.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST |
                            D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPNEAREST |
                            D3DPTFILTERCAPS_LINEARMIPLINEAR | D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                            D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                            D3DPTFILTERCAPS_MAGFLINEAR;
    // INDEPENDENTUV says that U and V may use different address modes at the same time.
    c.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                             D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    return c;
}

// What each kind of device calls itself, and the interface it is created by.
struct DeviceIdentity {
    DeviceKind kind;
    const char* name;
    const char* description;
    const GUID* guid;
};

// Looks the kind up by its field, not by its position, so the rows may be reordered, except that
// the first one is also the fallback. The table is static, which keeps the returned reference
// valid after the call.
const DeviceIdentity& IdentityOf(DeviceKind kind) {
    static const DeviceIdentity kIdentities[] = {
        {DeviceKind::Rgb, "RGB Emulation", "Software rendering through RGB emulation", &IID_IDirect3DRGBDevice},
        {DeviceKind::Hal, "Direct3D HAL", "Hardware rasterization through the HAL", &IID_IDirect3DHALDevice},
        {DeviceKind::TnlHal, "Direct3D T&L HAL", "Hardware transform, lighting and rasterization",
         &IID_IDirect3DTnLHalDevice},
        {DeviceKind::Ref, "Direct3D Reference", "Direct3D reference rasterizer", &IID_IDirect3DRefDevice},
    };
    for (const DeviceIdentity& identity : kIdentities)
        if (identity.kind == kind) return identity;
    // A kind without a row is described as the RGB device.
    return kIdentities[0];
}

}  // namespace

// A row that exists in the table but is not marked for the default machine counts as unknown. On
// failure out is left untouched.
bool TextureFormatByName(const std::string& name, DDPIXELFORMAT& out) {
    const TextureFormatRow* row = TextureFormatNamed(name);
    if (row == nullptr || !(row->lists & kMachineDefault)) return false;
    out = PixelFormatOf(*row);
    return true;
}

// Built once, on the first call, and shared by later callers. It applies the same kMachineDefault
// test as TextureFormatByName, and the two must stay in step, or names would be listed that the
// lookup refuses.
const std::vector<std::string>& TextureFormatNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const TextureFormatRow& row : kTextureFormats)
            if (row.lists & kMachineDefault) v.emplace_back(row.name);
        return v;
    }();
    return names;
}

// Either flag is enough, so formats that carry luminance beside the du/dv pair count as well.
bool IsBumpFormat(const DDPIXELFORMAT& format) { return (format.dwFlags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE)) != 0; }

// depthBits is the size of the whole pixel, stencil included. {32, 8} therefore gives 24 bits of
// depth with mask 0xFFFFFF00 and stencil mask 0xFF, while {24, 0} gives depth mask 0x00FFFFFF and
// no stencil flag.
DDPIXELFORMAT DepthPixelFormat(const DepthFormat& format) {
    DDPIXELFORMAT p{};
    p.dwSize = sizeof(DDPIXELFORMAT);
    p.dwFlags = DDPF_ZBUFFER;
    p.dwZBufferBitDepth = format.depthBits;
    // The values are unsigned, so a stencil as large as the pixel must be caught here. The
    // subtraction would otherwise wrap to a huge bit count.
    const DWORD depthOnly = format.depthBits > format.stencilBits ? format.depthBits - format.stencilBits : 0;
    // Shifting a 32-bit value by 32 is undefined in C++, so a full-width depth gets its mask
    // directly.
    const DWORD depthMask = depthOnly >= 32 ? 0xFFFFFFFFu : ((1u << depthOnly) - 1u);
    if (format.stencilBits) {
        p.dwFlags |= DDPF_STENCILBUFFER;
        p.dwStencilBitDepth = format.stencilBits;
        p.dwStencilBitMask = format.stencilBits >= 32 ? 0xFFFFFFFFu : ((1u << format.stencilBits) - 1u);
        // Stencil takes the low bits and depth sits above it, so the two masks do not overlap.
        p.dwZBitMask = depthMask << format.stencilBits;
    } else {
        p.dwZBitMask = depthMask;
    }
    return p;
}

// Fills in the identity, then the caps, then the format lists. bumpMapping governs both the
// texture operations and the texture formats, which have to agree. agp matters only for the Hal
// and TnlHal kinds.
DeviceDescription DefaultDevice(DeviceKind kind, bool bumpMapping, bool agp) {
    DeviceDescription d;
    D3DDEVICEDESC7& c = d.caps;
    // c refers to the caps inside d, so everything written through it below lands in the returned
    // description.
    c = D3DDEVICEDESC7{};
    const bool hardware = kind == DeviceKind::Hal || kind == DeviceKind::TnlHal;
    const DeviceIdentity& identity = IdentityOf(kind);
    d.name = identity.name;
    d.description = identity.description;
    c.deviceGUID = *identity.guid;
    c.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                  D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                  D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_TEXTURESYSTEMMEMORY;
    if (hardware) {
        c.dwDevCaps |= D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_HWRASTERIZATION;
        // SettleDevices decides this bit again from the driver's actual AGP memory.
        if (agp) c.dwDevCaps |= D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
    }
    if (kind == DeviceKind::TnlHal) c.dwDevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.dpcLineCaps = PrimitiveCaps();
    c.dpcTriCaps = PrimitiveCaps();
    c.dwDeviceRenderBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
    c.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
    c.dwMinTextureWidth = 1;
    c.dwMinTextureHeight = 1;
    c.dwMaxTextureWidth = 2048;
    c.dwMaxTextureHeight = 2048;
    c.dwMaxTextureRepeat = 2048;
    c.dwMaxTextureAspectRatio = 2048;
    // One means no anisotropy, in line with the filter caps, which leave anisotropic filtering
    // out.
    c.dwMaxAnisotropy = 1;
    c.dwStencilCaps = 0xFF;  // every operation KEEP ... DECR
    // The low 16 bits of this field hold the number of sets, so the plain 8 is a count and not a
    // flag.
    c.dwFVFCaps = 8;         // texture coordinate sets
    // Every operation DISABLE ... DOTPRODUCT3 but PREMODULATE, which would need the next stage's texture.
    c.dwTextureOpCaps = kEveryTextureOp & ~D3DTEXOPCAPS_PREMODULATE;
    // Without bump mapping the two bump operations go, just as the bump formats are skipped in the
    // list below.
    if (!bumpMapping) c.dwTextureOpCaps &= ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
    c.wMaxTextureBlendStages = 8;
    c.wMaxSimultaneousTextures = 8;
    c.dwMaxActiveLights = 8;
    c.dvMaxVertexW = 1.0e10f;
    if (kind == DeviceKind::TnlHal) {
        // Texture coordinate generation and texture transforms come with the vertex processing; projected
        // coordinates with the transforms.
        c.dwVertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                   D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
        // This has to follow the PrimitiveCaps assignments above, which would overwrite the added
        // bit.
        c.dpcLineCaps.dwTextureCaps |= D3DPTEXTURECAPS_PROJECTED;
        c.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_PROJECTED;
    }

    // Pairs of total bits and stencil bits, as DepthPixelFormat reads them: the last one is 24
    // bits of depth plus 8 of stencil.
    d.depthFormats = {{16, 0}, {24, 0}, {32, 0}, {32, 8}};
    // Keeps the order of the table, so the formats are listed in the order of TextureFormatNames,
    // less the bump formats on a device without bump mapping.
    for (const TextureFormatRow& row : kTextureFormats) {
        if (!(row.lists & kMachineDefault)) continue;
        const DDPIXELFORMAT p = PixelFormatOf(row);
        if (IsBumpFormat(p) && !bumpMapping) continue;
        d.textureFormats.push_back(p);
    }
    return d;
}

// Gives 1 + 8 x 3 = 25 modes. The depths vary fastest: 640 x 480 at 16, 24 and 32 bits, then 800 x
// 600 at 16, and so on.
std::vector<DisplayMode> DefaultModes() {
    std::vector<DisplayMode> modes;
    modes.push_back({640, 480, 8});
    const DWORD sizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 1024},
                              {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    for (const auto& s : sizes)
        for (DWORD bits : {16u, 24u, 32u}) modes.push_back({s[0], s[1], bits});
    return modes;
}

// Only the two dwCaps2 flags depend on the arguments. The memory totals of DDCAPS stay zero here,
// since the sizes are kept in the Driver's own fields.
DDCAPS DriverCaps(bool windowed, bool noVsyncFlip) {
    DDCAPS c{};
    c.dwSize = sizeof(DDCAPS);
    c.dwCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_ZBLTS;
    c.dwCaps2 = (windowed ? DDCAPS2_CANRENDERWINDOWED : 0) | (noVsyncFlip ? DDCAPS2_FLIPNOVSYNC : 0);
    c.dwPalCaps = DDPCAPS_4BIT | DDPCAPS_8BIT | DDPCAPS_ALLOW256;
    c.dwZBufferBitDepths = DDBD_16 | DDBD_24 | DDBD_32;
    c.ddsCaps.dwCaps = DDSCAPS_3DDEVICE | DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER |
                       DDSCAPS_MIPMAP | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PALETTE | DDSCAPS_PRIMARYSURFACE |
                       DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER |
                       DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM;
    return c;
}

// The reference device is not in the list, though DefaultDevice can describe one. The RGB device
// goes without bump mapping and, not being hardware, is unaffected by agp.
std::vector<DeviceDescription> DefaultDevices(bool agp) {
    return {DefaultDevice(DeviceKind::Rgb, false, agp), DefaultDevice(DeviceKind::Hal, true, agp),
            DefaultDevice(DeviceKind::TnlHal, true, agp)};
}

// The video memory sum counts four surfaces of 4 bytes a pixel: 132,710,400 bytes, rounded down to
// 126 MB. The rounding drops a little over half a megabyte, so 9 MB are added instead of 8, making
// 135 MB and leaving the promised 8 MB for textures.
Driver DefaultDriver() {
    Driver d;
    d.hasGuid = false;
    d.name = "display";
    d.description = "Primary Display Driver";
    d.caps = DriverCaps(true, true);
    d.modes = DefaultModes();
    // Room for the largest mode (3840 x 2160) at 32 bits, triple-buffered, with a 32-bit depth buffer, and
    // 8 MB of textures.
    d.videoMemory = 3840 * 2160 * 4 * 4 / kMegabyte * kMegabyte + 9 * kMegabyte;
    d.separateDepthMemory = 0;
    d.agpMemory = 64 * kMegabyte;
    // True matches the AGP memory set just above; SettleDevices would change nothing here.
    d.devices = DefaultDevices(true);
    return d;
}

// Call it after agpMemory or the device list has changed. It sets or clears this one bit and
// leaves the other caps alone, so repeating it does no harm. Devices that are not hardware lose
// the bit whatever the memory.
void SettleDevices(Driver& driver) {
    for (DeviceDescription& device : driver.devices) {
        DWORD& caps = device.caps.dwDevCaps;
        if (device.hardware() && driver.agpMemory > 0)
            caps |= D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
        else
            caps &= ~D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
    }
}

}  // namespace host
