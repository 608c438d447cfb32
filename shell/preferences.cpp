// The application's declaration and named variables, the variable reader, the balanced cursor and the
// Windows version check.
#include <cstring>

#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/menus.h"
#include "shell/options.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"

namespace {
constexpr int kPausedMessageKept = 62;  // characters of a declared paused message
constexpr DWORD kSmallWindowWidth = 320, kSmallWindowHeight = 240;
constexpr int kLastVariable = D3DFEVAR_FRAME_RATE;
constexpr DWORD kWindowedBuffering = 2;  // what a window reports as its buffering
constexpr DWORD kServicePackMask = 0xFFFF;

// The minimum is applied last, so it wins if the two limits ever cross.
DWORD ClampDimension(DWORD value, DWORD minimum, DWORD maximum) {
    if (value > maximum) value = maximum;
    if (value < minimum) value = minimum;
    return value;
}

bool IsScreenDepth(DWORD bits) { return bits == 16 || bits == 24 || bits == 32; }

// Runs after each of the three screen variables, so they may be set in any order. Nothing is
// looked up until width and height are both non-zero: setting 800 returns early, then setting 600
// searches for 800 by 600. With no depth given, the desktop's depth is used. A search that finds
// nothing leaves the mode as it was.
void LookUpDefaultScreenMode() {
    const StartupRequest& r = d3dfeRequest;
    DWORD bits = r.defaultScreenBpp;
    if (r.defaultScreenWidth == 0 || r.defaultScreenHeight == 0) return;
    if (bits == 0) bits = d3dfeDesktop.depth;
    const int mode = D3DFEFindDisplayMode(d3dfeRendering.driver, r.defaultScreenWidth, r.defaultScreenHeight, bits);
    if (mode >= 0) d3dfeRendering.mode = mode;
}

// The seven named variables; false for any other name.
bool SetNamedVariable(const char* name, std::uintptr_t value) {
    // Numeric variables use the low 32 bits. The paused message is a pointer passed as an integer,
    // so it is read from the full value instead.
    const DWORD number = static_cast<DWORD>(value);
    ShellWindow& w = d3dfeWindow;
    StartupRequest& r = d3dfeRequest;
    if (std::strcmp(name, "_DefaultPausedMessage") == 0) {
        const char* text = reinterpret_cast<const char*>(value);
        // A null text keeps the present message, yet the name still counts as recognised and does
        // not become the caption.
        if (text) D3DFECopyText(d3dfeIdentity.pausedMessage, kPausedMessageKept + 1, text);
    } else if (std::strcmp(name, "_DefaultClearColor") == 0) {
        d3dfePresentation.clearColour = number;
    } else if (std::strcmp(name, "_DefaultWindowWidth") == 0) {
        w.width = ClampDimension(number, w.minWidth, w.maxWidth);
        w.geometrySet = true;
    } else if (std::strcmp(name, "_DefaultWindowHeight") == 0) {
        w.height = ClampDimension(number, w.minHeight, w.maxHeight);
        w.geometrySet = true;
    } else if (std::strcmp(name, "_DefaultScreenWidth") == 0) {
        r.defaultScreenWidth = number;
        LookUpDefaultScreenMode();
    } else if (std::strcmp(name, "_DefaultScreenHeight") == 0) {
        r.defaultScreenHeight = number;
        LookUpDefaultScreenMode();
    } else if (std::strcmp(name, "_DefaultScreenBPP") == 0) {
        // A depth other than 16, 24 or 32 is ignored and the earlier one stays in force for the
        // lookup.
        if (IsScreenDepth(number)) r.defaultScreenBpp = number;
        LookUpDefaultScreenMode();
    } else {
        return false;
    }
    return true;
}

// What the accumulated preferences word sets, in the order the declaration applies it.
void ApplyDeclaredPreferences() {
    // A reference, so the bits added and removed below persist in the shell's preferences and are
    // seen by later declarations.
    DWORD& p = d3dfeIdentity.preferences;
    // Must come before the full-screen tests below, which act on the bit added here.
    if (p & D3DFE_SECONDARY_DEVICE) p |= D3DFE_FULLSCREEN;
    if (p & D3DFE_ZBUFFER) d3dfeRendering.zBufferOn = true;
    if (p & D3DFE_CLEAR) d3dfePresentation.clearEnabled = true;
    if (p & D3DFE_FULLSCREEN) d3dfeRendering.fullScreen = true;
    if (p & D3DFE_FULLSCREEN_ONLY) d3dfeRendering.fullScreen = true;
    if (p & D3DFE_CLEAR_ALWAYS_ON) d3dfePresentation.clearEnabled = true;
    // Tested after the two flags that turn clearing on, so it overrides both.
    if (p & D3DFE_CLEAR_ALWAYS_OFF) d3dfePresentation.clearEnabled = false;
    // Asking for both drivers exclusively cancels out: both bits are dropped and neither forces
    // full screen.
    if ((p & D3DFE_PRIMARY_DRIVER_ONLY) && (p & D3DFE_SECONDARY_DRIVER_ONLY)) {
        p &= ~(D3DFE_PRIMARY_DRIVER_ONLY | D3DFE_SECONDARY_DRIVER_ONLY);
    } else if (p & D3DFE_SECONDARY_DRIVER_ONLY) {
        p |= D3DFE_FULLSCREEN_ONLY;
        d3dfeRendering.fullScreen = true;
    }
    // Full screen beats the small window. This follows the driver test because a secondary-only
    // request has just added the full-screen-only bit.
    if ((p & D3DFE_SMALL_WINDOW) && (p & (D3DFE_FULLSCREEN | D3DFE_FULLSCREEN_ONLY))) p &= ~D3DFE_SMALL_WINDOW;
    if (p & D3DFE_SMALL_WINDOW) {
        d3dfeWindow.width = kSmallWindowWidth;
        d3dfeWindow.height = kSmallWindowHeight;
        d3dfeWindow.geometrySet = true;
    }
    if (p & D3DFE_NO_ZBUFFER_CLEAR) d3dfePresentation.noZBufferClear = true;
    if (p & D3DFE_NO_TNL_DEVICE) {
        // The search covers the driver in force at this moment; if it has no HAL device, device 0
        // is chosen.
        const int hal = D3DFEFindDevice(d3dfeRendering.driver, &IID_IDirect3DHALDevice);
        d3dfeRendering.device = hal >= 0 ? hal : 0;
    }
}

DWORD ColourDepth() {
    const RenderingChoice& c = d3dfeRendering;
    if (c.fullScreen && c.driver >= 0 && c.driver < D3DFE_MAX_DRIVERS && c.mode >= 0 && c.mode < D3DFE_MAX_MODES)
        return d3dfeTables.modes[c.driver][c.mode].bitsPerPixel;
    return d3dfeDesktop.depth;
}

// Returns an address inside the device table, not a copy, or null when the driver or device index
// is out of range.
const GUID* DeviceGuid() {
    const RenderingChoice& c = d3dfeRendering;
    if (c.driver >= 0 && c.driver < D3DFE_MAX_DRIVERS && c.device >= 0 && c.device < D3DFE_MAX_DEVICES)
        return &d3dfeTables.devices[c.driver][c.device].desc.deviceGUID;
    return nullptr;
}
}  // namespace

// Serves two kinds of call. One of the seven variable names sets that variable and ignores the
// other arguments; any other name becomes the caption and the call is a declaration. A null name
// declares without changing the caption, and null handles keep those given before.
void D3DFESetUserPreferences(const char* name, HMENU menu, HACCEL accelerators, HICON icon, std::uintptr_t value) {
    if (name) {
        if (SetNamedVariable(name, value)) return;
        D3DFECopyText(d3dfeIdentity.caption, sizeof d3dfeIdentity.caption, name);
    }
    // A declaration.
    if (menu) d3dfeMenus.application = menu;
    if (accelerators) d3dfeMenus.accelerators = accelerators;
    if (icon) d3dfeIdentity.icon = icon;
    // Bits accumulate over declarations and command-line options, so passing 0 clears nothing and
    // applies the earlier bits again.
    d3dfeIdentity.preferences |= static_cast<DWORD>(value);
    ApplyDeclaredPreferences();
}

// The caller's buffer must fit the variable: a whole pointer for handles, surfaces and the device
// GUID, a DWORD for the rest. Rejected ids leave it untouched, and only those above the last
// variable are logged.
void D3DFEGetVariable(int id, void* out) {
    if (id > kLastVariable) {
        D3DFELog("Torlith *WARNING* : Invalid variable name.\n");
        return;
    }
    if (id <= 0 || !out) return;
    // Copies the pointer itself, not what it points to; no reference is added to a surface handed
    // out this way.
    auto pointer = [out](const void* p) { std::memcpy(out, &p, sizeof p); };
    auto number = [out](DWORD v) { std::memcpy(out, &v, sizeof v); };
    switch (id) {
        case D3DFEVAR_INSTANCE: pointer(d3dfeWindow.instance); break;
        case D3DFEVAR_PREVIOUS_INSTANCE: pointer(d3dfeWindow.previousInstance); break;
        case D3DFEVAR_WINDOW: pointer(d3dfeWindow.handle); break;
        case D3DFEVAR_FULLSCREEN: number(d3dfeRendering.fullScreen ? 1u : 0u); break;
        case D3DFEVAR_PRIMARY_SURFACE: pointer(d3dfeObjects.primarySurface); break;
        case D3DFEVAR_BACK_BUFFER: pointer(d3dfeObjects.backBuffer); break;
        case D3DFEVAR_ZBUFFER: pointer(d3dfeObjects.zBuffer); break;
        case D3DFEVAR_DEVICE_GUID: pointer(DeviceGuid()); break;
        case D3DFEVAR_COLOUR_DEPTH: number(ColourDepth()); break;
        case D3DFEVAR_BUFFERING:
            number(d3dfeRendering.fullScreen ? static_cast<DWORD>(d3dfeRendering.buffering) : kWindowedBuffering);
            break;
        case D3DFEVAR_FRAME_RATE: number(d3dfeFrames.perSecond); break;
        default: break;
    }
}

// ShowCursor keeps a counter, so it is called only when the visible state changes. Two hide
// requests in a row lower the counter once, and one show request undoes them.
void D3DFEShowCursor(int show) {
    if (show && !d3dfeRun.cursorVisible) {
        ShowCursor(TRUE);
        D3DFERunCursorShown(true);
    } else if (!show && d3dfeRun.cursorVisible) {
        ShowCursor(FALSE);
        D3DFERunCursorShown(false);
    }
}

// Returns 1 when the system is at least the version asked for. Service packs matter only when
// major and minor are both equal: asked for 5.1 with a service pack, a 5.2 system passes at the
// minor number.
int D3DFECheckWindowsVersion(DWORD major, DWORD minor, DWORD servicePack) {
    OSVERSIONINFOA info{};
    // GetVersionExA fails unless the structure's size is filled in first.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return 0;
    if (info.dwMajorVersion > major) return 1;
    if (info.dwMajorVersion < major) return 0;
    if (info.dwMinorVersion > minor) return 1;
    if (info.dwMinorVersion < minor) return 0;
    if (servicePack == 0 || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Windows", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return 0;
    DWORD value = 0, type = 0, size = sizeof value;
    LONG result = RegQueryValueExA(key, "CSDVersion", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // Closed before the result is tested, so the failure path does not leak the key.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return 0;
    // The low word is compared as stored, so servicePack must use the registry's form: a stored
    // 0x0200 satisfies 0x0200 but not 0x0300.
    return (value & kServicePackMask) >= servicePack ? 1 : 0;
}

// Copies the representation instead of converting the number: 1.0f gives 0x3F800000, where a cast
// would give 1.
DWORD D3DFEFloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
