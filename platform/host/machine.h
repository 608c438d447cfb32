// The described machine the stand-in pretends to be: desktop, DirectDraw drivers with their modes, memory
// and Direct3D devices, the Windows version, the registry and the refresh rate. Read once, from the file
// named by TORLITH_MACHINE or from the built-in default.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/api/d3d.h"

namespace host {

// What a described machine may say (README, "Machine files"): display sizes, the refresh rate and texture
// sizes are bounded so that the vertical-blank pacing, the desktop and every surface made from them stay
// defined and within memory.
constexpr DWORD kMaxDisplaySide = 16384;
constexpr DWORD kMaxRefreshRate = 1000;
constexpr DWORD kMaxTextureSide = 16384;

struct DisplayMode {
    DWORD width = 0;
    DWORD height = 0;
    DWORD bitsPerPixel = 0;
};

struct DepthFormat {
    DWORD depthBits = 0;    // dwZBufferBitDepth (depth + stencil bits, as the platform reports it)
    DWORD stencilBits = 0;  // 0: no stencil
};

struct DeviceDescription {
    std::string name;  // e.g. "Direct3D T&L HAL"
    std::string description;
    D3DDEVICEDESC7 caps{};                      // the full record EnumDevices and GetCaps report (deviceGUID included)
    std::vector<DepthFormat> depthFormats;      // in the order EnumZBufferFormats reports them
    std::vector<DDPIXELFORMAT> textureFormats;  // in the order EnumTextureFormats reports them
    bool hardware() const;                      // HAL or T&L HAL
};

struct Driver {
    bool hasGuid = false;  // the primary display driver is enumerated without one
    GUID guid{};
    std::string name;
    std::string description;
    DDCAPS caps{};                   // dwCaps, dwCaps2 (DDCAPS2_CANRENDERWINDOWED, DDCAPS2_FLIPNOVSYNC), ...
    std::vector<DisplayMode> modes;  // as EnumDisplayModes reports them (unsorted, any depth)
    DWORD videoMemory = 0;           // bytes of local video memory (primary, back buffers, depth, textures)
    DWORD separateDepthMemory = 0;   // bytes of a separate depth-buffer pool, 0 = shared with video memory
    DWORD agpMemory = 0;             // bytes of non-local video memory for textures
    std::vector<DeviceDescription> devices;
};

struct Machine {
    std::string source;  // "built-in default" or the file's path
    DWORD desktopWidth = 1024;
    DWORD desktopHeight = 768;
    DWORD desktopBitsPerPixel = 32;
    DWORD refreshRate = 60;  // vertical blanks per second; 0 = never wait
    // Render targets hold supersample x supersample samples a pixel (1, 2 or 4), resolved to the display size
    // when presented, captured or locked; TORLITH_SUPERSAMPLE overrides the file.
    DWORD supersample = 1;
    DWORD windowsMajor = 4;
    DWORD windowsMinor = 10;
    DWORD windowsBuild = 2222;
    DWORD windowsPlatform = 1;  // VER_PLATFORM_WIN32_WINDOWS
    std::string servicePackText;
    // The back end of the hardware devices: "software", "opengl" or "auto" (empty: auto; TORLITH_RENDERER wins).
    std::string renderer;
    // Registry values, by "KEY\\PATH|ValueName" (key path as given to RegOpenKeyExA under HKLM,
    // compared without regard to case); a string value or a DWORD.
    std::map<std::string, std::string> registryStrings;
    std::map<std::string, DWORD> registryDwords;
    std::vector<Driver> drivers;
};

// What a real display offers: its desktop mode, refresh rate and the sizes of its modes.
struct DisplayFacts {
    DWORD width = 0, height = 0, bitsPerPixel = 0;
    DWORD refreshRate = 0;                       // 0: the display does not say
    std::vector<std::pair<DWORD, DWORD>> sizes;  // of its full-screen modes, any order
};

// The machine under a real display: the desktop, refresh rate and the primary driver's modes come from the
// display. Every size the display offers (its own first, the largest next, at most 12) and the classic sizes
// that fit on it (shown scaled where the display lacks them) in 16, 24 and 32 bits; the video memory grows so
// that the largest mode fits triple-buffered with a depth buffer.
void AdoptDisplay(Machine& machine, const DisplayFacts& display);

// The machine in force: loaded on first use. A malformed TORLITH_MACHINE file ends the process with a
// message naming the file and line (exit code 2), a TORLITH_SUPERSAMPLE other than 1, 2 or 4 with a message
// naming it (exit code 2).
const Machine& CurrentMachine();
// Tests: replace the machine in force (and reset the stand-in state built from it).
void SetCurrentMachine(const Machine& machine);

Machine DefaultMachine();
// Parses the machine file format (documented in README.md). On error returns false and sets `error`
// to "<fileName>:<line>: <what is wrong>".
bool ParseMachine(const std::string& text, const std::string& fileName, Machine& out, std::string& error);

}  // namespace host
