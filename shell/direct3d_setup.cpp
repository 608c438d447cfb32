// Turns a checked combination of rendering variables into live objects: DirectDraw and Direct3D, the
// menus, the cooperative level and display mode, the surfaces, the clipper, the depth buffer, the device
// and its viewport; then the application's view set-up.
#include <cstring>

#include "shell/application.h"
#include "shell/shell_state.h"

namespace {
constexpr DWORD kPrimaryFullScreenSingle = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
constexpr DWORD kPrimaryFlipping = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
constexpr DWORD kWindowBackBuffer = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;

bool OutOfMemory(HRESULT hr) { return hr == DDERR_OUTOFVIDEOMEMORY || hr == DDERR_OUTOFMEMORY; }

DDSURFACEDESC2 Description(DWORD flags, DWORD caps) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.ddsCaps.dwCaps = caps;
    return desc;
}

// Shows the cursor, logs and shows the box; the failure result.
int Fail(const char* logLine, const char* boxText, bool showCursor = true) {
    if (showCursor) D3DFEShowCursor(1);
    if (logLine) D3DFELog(logLine);
    if (boxText) D3DFEMessageBox(d3dfe.window, boxText, MB_ICONERROR);
    return 0;
}

// Boxes shown before the log line (several surface failures are reported in that order).
int FailBoxFirst(const char* boxText, const char* logLine, bool showCursor) {
    if (showCursor) D3DFEShowCursor(1);
    D3DFEMessageBox(d3dfe.window, boxText, MB_ICONERROR);
    D3DFELog(logLine);
    return 0;
}

int CreateFullScreenSurfaces(const D3DFEModeRecord& mode) {
    D3DFEState& s = d3dfe;
    s.ignoreSizeMessages = 1;
    HRESULT hr = s.directDraw->SetCooperativeLevel(s.window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    s.ignoreSizeMessages = 0;
    if (FAILED(hr)) {
        D3DFELog("Torlith *ERROR* : SetCooperativeLevel() (EXCLUSIVE | FULLSCREEN) failed.\n");
        return Fail(nullptr, "Failed to set Cooperative Level to FullScreen\nExiting program");
    }
    s.ignoreSizeMessages = 1;
    hr = s.directDraw->SetDisplayMode(mode.width, mode.height, mode.bitsPerPixel, 0, 0);
    s.ignoreSizeMessages = 0;
    if (FAILED(hr)) {
        D3DFELog("Torlith *ERROR* : SetDisplayMode() failed\n");
        D3DFEFormat("Unable to set display mode to %ux%ux%u\nExiting program", mode.width, mode.height,
                    mode.bitsPerPixel);
        D3DFEMessageBox(s.window, s.messageBuffer, MB_ICONERROR);
        return 0;
    }
    if (s.bufferingMode == 1) {
        DDSURFACEDESC2 desc = Description(DDSD_CAPS, kPrimaryFullScreenSingle);
        hr = s.directDraw->CreateSurface(&desc, &s.primarySurface, nullptr);
        if (FAILED(hr))
            return FailBoxFirst(OutOfMemory(hr)
                                    ? "Not enough memory to create front buffer\nPlease restart the program "
                                      "with a lower resolution"
                                    : "Failed to create primary surface",
                                "Torlith *ERROR* : CreateSurface() failed (Primary surface)\n", true);
        DDSURFACEDESC2 read = Description(0, 0);
        if (FAILED(s.primarySurface->GetSurfaceDesc(&read)))
            return Fail("Torlith *ERROR* : GetSurfaceDesc() failed (Primary surface).\n",
                        "Unable to get front buffer surface description\nExiting program");
    } else {
        DDSURFACEDESC2 desc = Description(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, kPrimaryFlipping);
        desc.dwBackBufferCount = static_cast<DWORD>(s.bufferingMode - 1);
        hr = s.directDraw->CreateSurface(&desc, &s.primarySurface, nullptr);
        if (FAILED(hr))
            return FailBoxFirst(OutOfMemory(hr) ? "Not enough memory to create surfaces\nPlease restart the program "
                                                  "with a lower resolution or with a lower Buffering mode"
                                                : "Failed to create surface",
                                "Torlith *ERROR* : CreateSurface() failed (Primary surface).\n", true);
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        if (FAILED(s.primarySurface->GetAttachedSurface(&caps, &s.backBuffer))) {
            s.backBuffer = nullptr;
            return Fail("Torlith *ERROR* : GetAttachedSurface() failed (Primary surface) \n",
                        "Unable to retrieve variable to back buffer");
        }
        DDSURFACEDESC2 read = Description(0, 0);
        if (FAILED(s.backBuffer->GetSurfaceDesc(&read)))
            return Fail("Torlith *ERROR* : GetSurfaceDesc() failed (Back buffer).\n",
                        "Unable to get back buffer surface description");
    }
    D3DFEShowCursor(0);
    return 1;
}

int CreateWindowSurfaces() {
    D3DFEState& s = d3dfe;
    s.ignoreSizeMessages = 1;
    HRESULT hr = s.directDraw->SetCooperativeLevel(s.window, DDSCL_NORMAL);
    s.ignoreSizeMessages = 0;
    if (FAILED(hr))
        return Fail("Torlith *ERROR* : SetCooperativeLevel() (NORMAL) failed.\n",
                    "Unable to set Cooperative Level to Normal for Window mode\nExiting program", false);
    s.ignoreSizeMessages = 1;
    SetWindowPos(s.window, nullptr, s.windowX, s.windowY, s.outerWidth, s.outerHeight, SWP_NOZORDER | SWP_SHOWWINDOW);
    s.ignoreSizeMessages = 0;

    DDSURFACEDESC2 desc = Description(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
    hr = s.directDraw->CreateSurface(&desc, &s.primarySurface, nullptr);
    if (FAILED(hr)) {
        s.primarySurface = nullptr;
        return FailBoxFirst(OutOfMemory(hr) ? "Not enough memory to create primary surface\nPlease restart the program "
                                              "with a lower window size"
                                            : "Failed to create primary surface for Window mode\nExiting program",
                            "Torlith *ERROR* : CreateSurface() failed (Primary surface).\n", false);
    }
    desc = Description(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH, kWindowBackBuffer);
    desc.dwWidth = s.windowWidth;
    desc.dwHeight = s.windowHeight;
    hr = s.directDraw->CreateSurface(&desc, &s.backBuffer, nullptr);
    if (FAILED(hr)) {
        s.backBuffer = nullptr;
        return FailBoxFirst(OutOfMemory(hr) ? "Not enough memory to create back buffer\nPlease restart the program "
                                              "with a lower window size"
                                            : "Failed to create back buffer in Window mode\nExiting program",
                            "Torlith *ERROR* : CreateSurface() failed (Back buffer).\n", false);
    }
    if (FAILED(s.directDraw->CreateClipper(0, &s.clipper, nullptr))) {
        s.clipper = nullptr;
        return Fail("Torlith *ERROR* : CreateClipper() failed.\n", "Failed to create Clipper\nExiting program", false);
    }
    if (FAILED(s.clipper->SetHWnd(0, s.window)))
        return Fail("Torlith *ERROR* : SetHWnd() failed.\n",
                    "Failed to set window handle for clipping\nExiting program", false);
    s.primarySurface->SetClipper(s.clipper);
    D3DFEShowCursor(1);
    return 1;
}

int CreateDepthBuffer(DWORD width, DWORD height, const D3DFEDeviceRecord& device) {
    D3DFEState& s = d3dfe;
    DDSURFACEDESC2 desc =
        Description(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT,
                    DDSCAPS_ZBUFFER | (device.isHardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY));
    desc.dwWidth = width;
    desc.dwHeight = height;
    if (s.zFormatIndex >= 0 && s.zFormatIndex < D3DFE_MAX_ZFORMATS)
        desc.ddpfPixelFormat = device.zFormats[s.zFormatIndex];
    HRESULT hr = s.directDraw->CreateSurface(&desc, &s.zBuffer, nullptr);
    if (FAILED(hr)) {
        s.zBuffer = nullptr;
        if (OutOfMemory(hr))
            return Fail("Torlith *ERROR* : Not enough memory to create Z-Buffer.\n",
                        "Not enough memory to create Z-Buffer surface\nExiting program");
        return Fail("Torlith *ERROR* : CreateSurface() failed (Z-Buffer).\n",
                    "Failed to create Z-Buffer\nExiting program");
    }
    if (s.backBuffer) {
        if (FAILED(s.backBuffer->AddAttachedSurface(s.zBuffer)))
            return Fail("Torlith *ERROR* : AddAttachedSurface() failed (Z-Buffer to Back buffer).\n",
                        "Failed to attach Z-Buffer to back buffer\nExiting program");
    } else if (FAILED(s.primarySurface->AddAttachedSurface(s.zBuffer))) {
        return Fail("Torlith *ERROR* : AddAttachedSurface() failed (Z-Buffer to Primary surface).\n",
                    "Failed to attach Z-Buffer to primary buffer\nExiting program");
    }
    return 1;
}
}  // namespace

int D3DFEInitialiseDirect3D(int driver, int fullScreen, int mode, int zBufferOn, int buffering, int device,
                            int zFormat) {
    D3DFEState& s = d3dfe;
    D3DFELog("*******************************\n");
    D3DFELog("** Torlith Initialising D3D **\n");
    D3DFELog("*******************************\n");
    s.driverIndex = driver;
    s.fullScreen = fullScreen;
    s.modeIndex = mode;
    s.zBufferEnabled = zBufferOn;
    s.bufferingMode = buffering;
    s.deviceIndex = device;
    s.zFormatIndex = zFormat;
    s.suspended = 1;
    s.active = 0;

    // The check guards these; a stray combination must not index past the tables.
    if (driver < 0 || driver >= s.driverCount || device < 0 || device >= s.drivers[driver].deviceCount ||
        (fullScreen && (mode < 0 || mode >= s.drivers[driver].modeCount)))
        return Fail("Torlith *ERROR* : DirectDrawCreateEx() failed\n", "Failed to create DirectDraw object");

    GUID guid = s.drivers[driver].guid;
    static constexpr GUID zero{};
    if (FAILED(DirectDrawCreateEx(guid == zero ? nullptr : &guid, reinterpret_cast<void**>(&s.directDraw),
                                  IID_IDirectDraw7, nullptr))) {
        s.directDraw = nullptr;
        return Fail("Torlith *ERROR* : DirectDrawCreateEx() failed\n", "Failed to create DirectDraw object");
    }
    if (FAILED(s.directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&s.direct3D)))) {
        s.direct3D = nullptr;
        return Fail("Torlith *ERROR* : QueryInterface() for IDirect3D7 failed\n",
                    "Unable to get D3D7 interface from DirectDraw7\n");
    }
    D3DFEMeasureDriverMemory(driver, s.directDraw);

    if (!D3DFEBuildMenus())
        return Fail("Torlith *ERROR* : D3DFEBuildMenus() failed in D3DFEInitialiseDirect3D\n", nullptr);

    const D3DFEModeRecord modeRecord = fullScreen ? s.modes[driver][mode] : D3DFEModeRecord{};
    if (fullScreen) {
        if (!CreateFullScreenSurfaces(modeRecord)) return 0;
    } else if (!CreateWindowSurfaces()) {
        return 0;
    }

    const DWORD width = fullScreen ? modeRecord.width : s.windowWidth;
    const DWORD height = fullScreen ? modeRecord.height : s.windowHeight;
    const D3DFEDeviceRecord& deviceRecord = s.devices[driver][device];
    if (s.zBufferEnabled && !CreateDepthBuffer(width, height, deviceRecord)) return 0;

    IDirectDrawSurface7* target = s.backBuffer ? s.backBuffer : s.primarySurface;
    if (FAILED(s.direct3D->CreateDevice(deviceRecord.desc.deviceGUID, target, &s.device))) {
        s.device = nullptr;
        return Fail(s.backBuffer ? "Torlith *ERROR* : CreateDevice() failed (D3D Device to Back buffer).\n"
                                 : "Torlith *ERROR* : CreateDevice() failed (D3D Device to primary surface) .\n",
                    "Unable to create D3D device 3\nExiting program");
    }
    D3DVIEWPORT7 viewport{0, 0, width, height, 0.0f, 1.0f};
    if (FAILED(s.device->SetViewport(&viewport)))
        return Fail("Torlith *ERROR* : SetViewport() failed.\n", "Failed to set viewport\nExiting program");

    if (!InitView(s.directDraw, s.direct3D, s.device, width, height)) {
        if (s.preferences & D3DFE_SILENT_FAILURES) return 0;
        return Fail("Torlith *ERROR* : InitView() failed.\n", "The InitView() function has failed\nExiting program");
    }

    if (fullScreen) {
        RECT client;
        GetClientRect(s.window, &client);
        POINT origin{0, 0};
        ClientToScreen(s.window, &origin);
        RECT clip{client.left + origin.x, client.top + origin.y, client.right + origin.x, client.bottom + origin.y};
        ClipCursor(&clip);
    } else {
        ClipCursor(nullptr);
    }

    s.viewInitialised = 1;
    D3DFEUpdateMenus();
    s.suspended = 0;
    s.displayChanged = 0;
    s.active = 1;
    return 1;
}
