// Checks of a rendering combination before it is set up: repairs, the user's consent to them, and the
// video-memory estimates behind them.
#include "shell/shell_state.h"

namespace {
DWORD DepthBits(int driver, int device, int zFormat) {
    if (driver < 0 || driver >= D3DFE_MAX_DRIVERS || device < 0 || device >= D3DFE_MAX_DEVICES || zFormat < 0 ||
        zFormat >= D3DFE_MAX_ZFORMATS)
        return 0;
    return d3dfe.devices[driver][device].zFormats[zFormat].dwZBufferBitDepth;
}

const D3DFEModeRecord& Mode(int driver, int mode) {
    static const D3DFEModeRecord none{};
    if (driver < 0 || driver >= D3DFE_MAX_DRIVERS || mode < 0 || mode >= D3DFE_MAX_MODES) return none;
    return d3dfe.modes[driver][mode];
}

int Refuse() {
    d3dfe.suspended = 0;
    d3dfe.active = 1;
    return 0;
}

bool AskOk(const char* text, UINT icon) { return D3DFEMessageBox(d3dfe.window, text, MB_OKCANCEL | icon) == IDOK; }

const char* SafeModeText(const char* format, int driver) {
    const D3DFEModeRecord& safe = Mode(driver, d3dfe.drivers[driver].defaultMode);
    return D3DFEFormat(format, safe.width, safe.height, safe.bitsPerPixel);
}
}  // namespace

int D3DFECheckRenderingVariables(int* driverOut, int* fullScreenOut, int* modeOut, int* zBufferOut, int* zFormatOut,
                                 int* bufferingOut, int* deviceOut, int modePicked) {
    D3DFEState& s = d3dfe;
    int D = *driverOut, F = *fullScreenOut, M = *modeOut, Z = *zBufferOut, Zf = *zFormatOut, B = *bufferingOut,
        V = *deviceOut;

    s.suspended = 1;
    if (s.fullScreen) s.active = 0;
    if (s.displayChanged) s.active = 0;

    if (D < 0 || D >= s.driverCount) return Refuse();
    if (modePicked && (M < 0 || M >= s.drivers[D].modeCount)) return Refuse();

    if (F == 1 && !s.fullScreen && !modePicked) {
        M = D3DFEFindDisplayMode(D, s.windowWidth, s.windowHeight, s.gdiDepth);
        if (M < 0) M = s.drivers[D].defaultMode;
    }

    if (F == 0 && modePicked == 1) {
        const D3DFEModeRecord& mode = Mode(D, M);
        if (mode.bitsPerPixel != s.gdiDepth) {
            D3DFEFormat(
                "Your current GDI colour depth is %u bpp\nand does not correspond to the selected "
                "resolution.\nTherefore you can not set this resolution in Window Mode.\nSelect OK to set "
                "this resolution in FullScreen mode.",
                s.gdiDepth);
            if (!AskOk(s.messageBuffer, MB_ICONWARNING)) return Refuse();
            F = 1;
        } else if (D3DFECheckWindowMemory(D, mode.width, mode.height, Z, DepthBits(D, V, Zf))) {
            s.windowWidth = mode.width;
            s.windowHeight = mode.height;
            D3DFEComputeWindowRect();
        } else {
            if (!AskOk("Your current GDI memory is not enough to set this window size.\nSelect OK to enter FullScreen "
                       "mode.",
                       MB_ICONWARNING))
                return Refuse();
            F = 1;
        }
    }

    if (s.driverIndex >= 0 && s.driverIndex < s.driverCount && !s.drivers[s.driverIndex].canRenderWindowed && F == 0) {
        D3DFEShowCursor(1);
        if (s.directDraw) {
            s.ignoreSizeMessages = 1;
            s.directDraw->SetCooperativeLevel(s.window, DDSCL_NORMAL);
            s.ignoreSizeMessages = 0;
        }
        D = 0;
        s.active = 0;
    }

    if (D != s.driverIndex) {
        M = s.drivers[D].defaultMode;
        V = D3DFEDefaultDevice(D);
    }

    // Commands may name a device or mode the tables do not hold: such a combination cannot be set up.
    if (V < 0 || V >= s.drivers[D].deviceCount || M < 0 || M >= s.drivers[D].modeCount) return Refuse();

    bool fullScreenChecks = F != 0;
    if (!s.drivers[D].canRenderWindowed && !s.fullScreen) {
        if (!AskOk("This display driver requires a FullScreen mode.\nPress OK to enter FullScreen mode\n",
                   MB_ICONINFORMATION))
            return Refuse();
        F = 1;
        fullScreenChecks = true;
    }

    if (fullScreenChecks) {
        const D3DFEDeviceRecord& device = s.devices[D][V];
        if (device.isHardware) {
            const D3DFEModeRecord& mode = Mode(D, M);
            if (!(D3DFEBitDepthFlag(mode.bitsPerPixel) & device.desc.dwDeviceRenderBitDepth)) {
                D3DFEShowCursor(1);
                SafeModeText("This 3D device does not support this color depth.\nPress OK to use safe mode (%u*%u*%u)",
                             D);
                bool ok = AskOk(s.messageBuffer, MB_ICONWARNING);
                D3DFEShowCursor(0);
                if (!ok) return Refuse();
                M = s.drivers[D].defaultMode;
            }
            const D3DFEModeRecord& chosen = Mode(D, M);
            if (!D3DFECheckFullScreenMemory(D, chosen.width, chosen.height, chosen.bitsPerPixel, Z, DepthBits(D, V, Zf),
                                            B, s.drivers[D].totalVideoMemory, s.drivers[D].freeZBufferMemory)) {
                D3DFEShowCursor(1);
                SafeModeText(
                    "Not enough memory to set this display mode with this 3D device.\nPress OK to use safe "
                    "mode (%u*%u*%u)",
                    D);
                bool ok = AskOk(s.messageBuffer, MB_ICONWARNING);
                D3DFEShowCursor(0);
                if (!ok) return Refuse();
                M = s.drivers[D].defaultMode;
                B = 2;
            }
        }
    } else {
        if (s.windowWidth > s.screenWidth) s.windowWidth = s.screenWidth;
        if (s.windowHeight > s.screenHeight) s.windowHeight = s.screenHeight;
        const D3DFEDeviceRecord& device = s.devices[D][V];
        if (!(D3DFEBitDepthFlag(s.gdiDepth) & device.desc.dwDeviceRenderBitDepth) || s.gdiDepth < 16) {
            D3DFEFormat("GDI color depth (%d bpp) is not supported by this D3D device.\n",
                        static_cast<int>(s.gdiDepth));
            D3DFELog(s.messageBuffer);
            D3DFEShowCursor(1);
            D3DFEPauseDisplay();
            D3DFEMessageBox(s.window, s.messageBuffer, MB_ICONWARNING);
            D3DFEShowCursor(0);
            return Refuse();
        }
    }

    *driverOut = D;
    *fullScreenOut = F;
    *modeOut = M;
    *zBufferOut = Z;
    *zFormatOut = Zf;
    *bufferingOut = B;
    *deviceOut = V;
    if (s.fullScreen) s.active = 1;
    s.suspended = 0;
    return 1;
}

int D3DFECheckWindowMemory(int driver, DWORD width, DWORD height, int zBufferOn, DWORD depthBits) {
    const D3DFEState& s = d3dfe;
    if (width > s.maxWindowWidth || height > s.maxWindowHeight) {
        D3DFELog("Torlith *WARNING* : Window dimensions exceeds maximums.\n");
        return 0;
    }
    if (s.preferences & D3DFE_NO_MEMORY_CHECK) return 1;
    const D3DFEDriverRecord& d = s.drivers[driver];
    const DWORD surface = (s.gdiDepth * width * height) >> 3;
    const DWORD depth = (width * height * depthBits) >> 3;
    if (d.sharedZBufferMemory) {
        if (zBufferOn) {
            if (surface + depth > d.freePrimaryMemory) {
                D3DFELog("Torlith *WARNING* : Not enough memory for Z-Buffer.\n");
                return 0;
            }
        } else if (surface > d.freePrimaryMemory) {
            D3DFELog("Torlith *WARNING* : Not enough memory for window surface.\n");
            return 0;
        }
        return 1;
    }
    if (zBufferOn && depth > d.freeZBufferMemory) {
        D3DFELog("Torlith *WARNING* : Not enough memory for Z-Buffer.\n");
        return 0;
    }
    if (surface > d.freePrimaryMemory) {
        D3DFELog("Torlith *WARNING* : Not enough memory for window surface.\n");
        return 0;
    }
    return 1;
}

int D3DFECheckFullScreenMemory(int driver, DWORD width, DWORD height, DWORD bitsPerPixel, int zBufferOn,
                               DWORD depthBits, int buffering, DWORD totalMemory, DWORD freeDepthMemory) {
    const D3DFEState& s = d3dfe;
    if (s.preferences & D3DFE_NO_MEMORY_CHECK) return 1;
    const D3DFEDriverRecord& d = s.drivers[driver];
    const DWORD B = static_cast<DWORD>(buffering);
    const DWORD depth = (width * height * depthBits) >> 3;
    if (d.sharedZBufferMemory) {
        const DWORD frames = (width * height * bitsPerPixel * B) >> 3;
        if (zBufferOn) {
            if (frames + depth > totalMemory) {
                D3DFELog("Torlith *WARNING* : Not enough memory for Z-Buffer.\n");
                return 0;
            }
        } else if (frames > totalMemory) {
            D3DFELog("Torlith *WARNING* : Not enough memory for frame buffer.\n");
            return 0;
        }
        return 1;
    }
    if (zBufferOn && depth > freeDepthMemory) {
        D3DFELog("Torlith *WARNING* : Not enough memory for Z-Buffer.\n");
        return 0;
    }
    const DWORD frames = (s.gdiDepth * width * height * B) >> 3;
    if (frames > totalMemory) {
        D3DFELog("Torlith *WARNING* : Not enough memory for frame buffer.\n");
        return 0;
    }
    return 1;
}
