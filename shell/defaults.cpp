// The shell's state record: its defaults, the application's declaration and named variables, the
// variable reader, the balanced cursor, the Windows version check, and the logging helpers.
#include "shell/shell_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
D3DFEState LoadState() {
    D3DFEState s{};
    s.counterFrequency = 0xFFFFFFFFu;  // not read yet
    return s;
}

// Copies at most size-1 characters and always terminates.
void CopyText(char* out, std::size_t size, const char* text) {
    std::size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

DWORD ClampDimension(DWORD value, DWORD minimum, DWORD maximum) {
    if (value > maximum) value = maximum;
    if (value < minimum) value = minimum;
    return value;
}

void LookUpDefaultScreenMode() {
    DWORD width = d3dfe.defaultScreenWidth, height = d3dfe.defaultScreenHeight, bits = d3dfe.defaultScreenBpp;
    if (width == 0 || height == 0) return;
    if (bits == 0) bits = d3dfe.gdiDepth;
    int mode = D3DFEFindDisplayMode(d3dfe.driverIndex, width, height, bits);
    if (mode >= 0) d3dfe.modeIndex = mode;
}
}  // namespace

D3DFEState d3dfe = LoadState();

void D3DFEResetLoadState() { d3dfe = LoadState(); }

void D3DFEInitialiseVariables() {
    D3DFEState& s = d3dfe;
    s.directDraw = nullptr;
    s.primarySurface = nullptr;
    s.backBuffer = nullptr;
    s.zBuffer = nullptr;
    s.clipper = nullptr;
    s.direct3D = nullptr;
    s.device = nullptr;
    s.icon = nullptr;
    s.windowStyle = 0;
    s.windowWidth = 640;
    s.windowHeight = 480;
    s.maxWindowWidth = 1024;
    s.maxWindowHeight = 768;
    s.minWindowWidth = 128;
    s.minWindowHeight = 128;
    s.menuBar = nullptr;
    s.fileMenu = s.devicesMenu = s.bufferingMenu = s.modesMenu = nullptr;
    s.applicationMenu = nullptr;
    s.accelerators = nullptr;
    s.suspended = 1;
    s.minimised = 0;
    s.active = 0;
    s.ignoreSizeMessages = 1;
    s.windowGeometrySet = 0;
    s.displayChanged = 0;
    s.viewInitialised = 0;
    s.cursorClipPending = 0;
    s.cursorVisible = 1;
    s.driverIndex = -1;
    s.modeIndex = -1;
    s.deviceIndex = -1;
    s.zFormatIndex = -1;
    s.fullScreen = 0;
    s.zBufferEnabled = 0;
    s.bufferingMode = 2;
    s.vSync = 1;
    s.clearEnabled = 0;
    s.noZBufferClear = 0;
    s.clearColour = 0x969696;
    s.requestedZDepth = 0;
    s.requestedStencilDepth = 0;
    s.framesPerSecond = 0;
    s.framesSinceTick = 0;
    s.autoKill = 0;
    s.autoKillFrames = 20;
    s.captureFrame = -1;
    s.captureDirectory[0] = '\0';
    s.textureCount = 0;
    s.textureFormatCount = 0;
    s.opaqueTextureFormat = -1;
    s.translucentTextureFormat = -1;
    s.preferences = 0;
    CopyText(s.caption, sizeof s.caption, "Torlith");
    CopyText(s.pausedMessage, sizeof s.pausedMessage, "Loading");
    s.optionWidth = s.optionHeight = s.optionBpp = 0;
    s.defaultScreenWidth = s.defaultScreenHeight = s.defaultScreenBpp = 0;
}

void D3DFESetUserPreferences(const char* name, HMENU menu, HACCEL accelerators, HICON icon, std::uintptr_t value) {
    D3DFEState& s = d3dfe;
    const DWORD number = static_cast<DWORD>(value);
    if (name) {
        if (std::strcmp(name, "_DefaultPausedMessage") == 0) {
            const char* text = reinterpret_cast<const char*>(value);
            if (text) CopyText(s.pausedMessage, 63, text);  // the first 62 characters
            return;
        }
        if (std::strcmp(name, "_DefaultClearColor") == 0) {
            s.clearColour = number;
            return;
        }
        if (std::strcmp(name, "_DefaultWindowWidth") == 0) {
            s.windowWidth = ClampDimension(number, s.minWindowWidth, s.maxWindowWidth);
            s.windowGeometrySet = 1;
            return;
        }
        if (std::strcmp(name, "_DefaultWindowHeight") == 0) {
            s.windowHeight = ClampDimension(number, s.minWindowHeight, s.maxWindowHeight);
            s.windowGeometrySet = 1;
            return;
        }
        if (std::strcmp(name, "_DefaultScreenWidth") == 0) {
            s.defaultScreenWidth = number;
            LookUpDefaultScreenMode();
            return;
        }
        if (std::strcmp(name, "_DefaultScreenHeight") == 0) {
            s.defaultScreenHeight = number;
            LookUpDefaultScreenMode();
            return;
        }
        if (std::strcmp(name, "_DefaultScreenBPP") == 0) {
            if (number == 16 || number == 24 || number == 32) s.defaultScreenBpp = number;
            LookUpDefaultScreenMode();
            return;
        }
        CopyText(s.caption, sizeof s.caption, name);
    }
    // A declaration.
    if (menu) s.applicationMenu = menu;
    if (accelerators) s.accelerators = accelerators;
    if (icon) s.icon = icon;
    s.preferences |= number;
    DWORD& p = s.preferences;
    if (p & D3DFE_SECONDARY_DEVICE) p |= D3DFE_FULLSCREEN;
    if (p & D3DFE_ZBUFFER) s.zBufferEnabled = 1;
    if (p & D3DFE_CLEAR) s.clearEnabled = 1;
    if (p & D3DFE_FULLSCREEN) s.fullScreen = 1;
    if (p & D3DFE_FULLSCREEN_ONLY) s.fullScreen = 1;
    if (p & D3DFE_CLEAR_ALWAYS_ON) s.clearEnabled = 1;
    if (p & D3DFE_CLEAR_ALWAYS_OFF) s.clearEnabled = 0;
    if ((p & D3DFE_PRIMARY_DRIVER_ONLY) && (p & D3DFE_SECONDARY_DRIVER_ONLY)) {
        p &= ~(D3DFE_PRIMARY_DRIVER_ONLY | D3DFE_SECONDARY_DRIVER_ONLY);
    } else if (p & D3DFE_SECONDARY_DRIVER_ONLY) {
        p |= D3DFE_FULLSCREEN_ONLY;
        s.fullScreen = 1;
    }
    if ((p & D3DFE_SMALL_WINDOW) && (p & (D3DFE_FULLSCREEN | D3DFE_FULLSCREEN_ONLY))) p &= ~D3DFE_SMALL_WINDOW;
    if (p & D3DFE_SMALL_WINDOW) {
        s.windowWidth = 320;
        s.windowHeight = 240;
        s.windowGeometrySet = 1;
    }
    if (p & D3DFE_NO_ZBUFFER_CLEAR) s.noZBufferClear = 1;
    if (p & D3DFE_NO_TNL_DEVICE) {
        int hal = D3DFEFindDevice(s.driverIndex, &IID_IDirect3DHALDevice);
        s.deviceIndex = hal >= 0 ? hal : 0;
    }
}

void D3DFEGetVariable(int id, void* out) {
    const D3DFEState& s = d3dfe;
    if (id > 11) {
        D3DFELog("Torlith *WARNING* : Invalid variable name.\n");
        return;
    }
    if (id <= 0 || !out) return;
    auto pointer = [out](const void* p) { std::memcpy(out, &p, sizeof p); };
    auto number = [out](DWORD v) { std::memcpy(out, &v, sizeof v); };
    switch (id) {
        case D3DFEVAR_INSTANCE: pointer(s.instance); break;
        case D3DFEVAR_PREVIOUS_INSTANCE: pointer(s.previousInstance); break;
        case D3DFEVAR_WINDOW: pointer(s.window); break;
        case D3DFEVAR_FULLSCREEN: number(static_cast<DWORD>(s.fullScreen)); break;
        case D3DFEVAR_PRIMARY_SURFACE: pointer(s.primarySurface); break;
        case D3DFEVAR_BACK_BUFFER: pointer(s.backBuffer); break;
        case D3DFEVAR_ZBUFFER: pointer(s.zBuffer); break;
        case D3DFEVAR_DEVICE_GUID: {
            const GUID* guid = nullptr;
            if (s.driverIndex >= 0 && s.driverIndex < D3DFE_MAX_DRIVERS && s.deviceIndex >= 0 &&
                s.deviceIndex < D3DFE_MAX_DEVICES)
                guid = &s.devices[s.driverIndex][s.deviceIndex].desc.deviceGUID;
            pointer(guid);
            break;
        }
        case D3DFEVAR_COLOUR_DEPTH: {
            DWORD bits = s.gdiDepth;
            if (s.fullScreen && s.driverIndex >= 0 && s.driverIndex < D3DFE_MAX_DRIVERS && s.modeIndex >= 0 &&
                s.modeIndex < D3DFE_MAX_MODES)
                bits = s.modes[s.driverIndex][s.modeIndex].bitsPerPixel;
            number(bits);
            break;
        }
        case D3DFEVAR_BUFFERING: number(s.fullScreen ? static_cast<DWORD>(s.bufferingMode) : 2u); break;
        case D3DFEVAR_FRAME_RATE: number(s.framesPerSecond); break;
        default: break;
    }
}

void D3DFEShowCursor(int show) {
    if (show && !d3dfe.cursorVisible) {
        ShowCursor(TRUE);
        d3dfe.cursorVisible = 1;
    } else if (!show && d3dfe.cursorVisible) {
        ShowCursor(FALSE);
        d3dfe.cursorVisible = 0;
    }
}

int D3DFECheckWindowsVersion(DWORD major, DWORD minor, DWORD servicePack) {
    OSVERSIONINFOA info{};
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
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return 0;
    return (value & 0xFFFF) >= servicePack ? 1 : 0;
}

DWORD D3DFEFloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void D3DFELog(const char* text) { OutputDebugStringA(text); }

const char* D3DFEFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(d3dfe.messageBuffer, sizeof d3dfe.messageBuffer, format, args);
    va_end(args);
    return d3dfe.messageBuffer;
}

int D3DFEMessageBox(HWND owner, const char* text, UINT type) { return MessageBoxA(owner, text, d3dfe.caption, type); }
