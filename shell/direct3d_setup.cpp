// Turns a checked combination of rendering variables into live objects: DirectDraw and Direct3D, the
// menus, the cooperative level and display mode, the surfaces, the clipper, the depth buffer, the device
// and its viewport; then the application's view set-up.
#include <cstring>

#include "shell/application.h"
#include "shell/checks.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/menus.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"

namespace {
// Both full-screen layouts carry DDSCAPS_3DDEVICE because a Direct3D device can only render to a
// surface created with it. DirectDraw also wants FLIP and COMPLEX together for a primary surface
// that brings its back buffers along.
constexpr DWORD kPrimaryFullScreenSingle = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
constexpr DWORD kPrimaryFlipping = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
constexpr DWORD kWindowBackBuffer = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;

// DirectDraw has separate codes for running out of video memory and out of memory in general; the
// failure boxes treat them alike and advise a smaller setting.
bool OutOfMemory(HRESULT hr) { return hr == DDERR_OUTOFVIDEOMEMORY || hr == DDERR_OUTOFMEMORY; }

// DirectDraw refuses a description whose dwSize is wrong and reads only the fields named in
// dwFlags, so a caller that fills in a size or a format must pass the matching DDSD_ flag as well.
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
    // Comes before the box so that the user has a pointer to dismiss it with; the window-mode
    // callers pass false.
    if (showCursor) D3DFEShowCursor(1);
    // Either text may be null: a caller that has already logged passes no line, and a failed menu
    // build shows no box.
    if (logLine) D3DFELog(logLine);
    if (boxText) D3DFEMessageBox(d3dfeWindow.handle, boxText, MB_ICONERROR);
    return 0;
}

// Boxes shown before the log line (several surface failures are reported in that order).
int FailBoxFirst(const char* boxText, const char* logLine, bool showCursor) {
    if (showCursor) D3DFEShowCursor(1);
    D3DFEMessageBox(d3dfeWindow.handle, boxText, MB_ICONERROR);
    D3DFELog(logLine);
    return 0;
}

// The order is fixed by DirectDraw: the exclusive level first, since the display mode may only be
// changed under it, then the mode, then surfaces that take their size and depth from that mode. On
// failure it returns 0 and leaves whatever was made in d3dfeObjects; nothing is released here.
int CreateFullScreenSurfaces(const D3DFEModeRecord& mode) {
    HRESULT hr;
    {
        // The inner block ends the guard's life right after the call, before any failure box is
        // shown. The call can send messages to the window while it runs.
        SizeMessagesIgnored ignored;
        hr = d3dfeObjects.directDraw->SetCooperativeLevel(d3dfeWindow.handle, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    }
    if (FAILED(hr)) {
        D3DFELog("Torlith *ERROR* : SetCooperativeLevel() (EXCLUSIVE | FULLSCREEN) failed.\n");
        return Fail(nullptr, "Failed to set Cooperative Level to FullScreen\nExiting program");
    }
    {
        SizeMessagesIgnored ignored;
        // The two zeros leave the refresh rate to the driver and ask for no special mode flags.
        hr = d3dfeObjects.directDraw->SetDisplayMode(mode.width, mode.height, mode.bitsPerPixel, 0, 0);
    }
    if (FAILED(hr)) {
        D3DFELog("Torlith *ERROR* : SetDisplayMode() failed\n");
        D3DFEMessageBox(d3dfeWindow.handle,
                        D3DFEFormat("Unable to set display mode to %ux%ux%u\nExiting program", mode.width, mode.height,
                                    mode.bitsPerPixel),
                        MB_ICONERROR);
        return 0;
    }
    // Single buffering renders straight into the primary surface. No back buffer is made, and
    // CreateDepthBuffer and CreateDevice take a null backBuffer as the sign of this case.
    if (d3dfeRendering.buffering == 1) {
        DDSURFACEDESC2 desc = Description(DDSD_CAPS, kPrimaryFullScreenSingle);
        hr = d3dfeObjects.directDraw->CreateSurface(&desc, &d3dfeObjects.primarySurface, nullptr);
        if (FAILED(hr))
            return FailBoxFirst(OutOfMemory(hr)
                                    ? "Not enough memory to create front buffer\nPlease restart the program "
                                      "with a lower resolution"
                                    : "Failed to create primary surface",
                                "Torlith *ERROR* : CreateSurface() failed (Primary surface)\n", true);
        DDSURFACEDESC2 read = Description(0, 0);
        if (FAILED(d3dfeObjects.primarySurface->GetSurfaceDesc(&read)))
            return Fail("Torlith *ERROR* : GetSurfaceDesc() failed (Primary surface).\n",
                        "Unable to get front buffer surface description\nExiting program");
    } else {
        DDSURFACEDESC2 desc = Description(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, kPrimaryFlipping);
        // The buffering number counts the front buffer, DirectDraw's count does not: double
        // buffering (2) asks for 1 back buffer, triple (3) for 2.
        desc.dwBackBufferCount = static_cast<DWORD>(d3dfeRendering.buffering - 1);
        hr = d3dfeObjects.directDraw->CreateSurface(&desc, &d3dfeObjects.primarySurface, nullptr);
        if (FAILED(hr))
            return FailBoxFirst(OutOfMemory(hr) ? "Not enough memory to create surfaces\nPlease restart the program "
                                                  "with a lower resolution or with a lower Buffering mode"
                                                : "Failed to create surface",
                                "Torlith *ERROR* : CreateSurface() failed (Primary surface).\n", true);
        // Fetches the back buffer next in the chain, the one to render to; with triple buffering
        // the further one is reached by flipping. The call adds a reference, which has to be
        // released like that of a created surface.
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        if (FAILED(d3dfeObjects.primarySurface->GetAttachedSurface(&caps, &d3dfeObjects.backBuffer))) {
            d3dfeObjects.backBuffer = nullptr;
            return Fail("Torlith *ERROR* : GetAttachedSurface() failed (Primary surface) \n",
                        "Unable to retrieve variable to back buffer");
        }
        DDSURFACEDESC2 read = Description(0, 0);
        if (FAILED(d3dfeObjects.backBuffer->GetSurfaceDesc(&read)))
            return Fail("Torlith *ERROR* : GetSurfaceDesc() failed (Back buffer).\n",
                        "Unable to get back buffer surface description");
    }
    // Hidden only once every surface is there, so the failure boxes above are not shown after this
    // call.
    D3DFEShowCursor(0);
    return 1;
}

// What a window-mode surface's failure shows: a box that tells a lack of memory from other failures, then
// the log line.
struct SurfaceFailureTexts {
    // Chosen when OutOfMemory accepts the result; other failures take failedBox. The log line is
    // the same for both.
    const char* noMemoryBox;
    const char* failedBox;
    const char* logLine;
};

constexpr SurfaceFailureTexts kPrimaryFailure{
    "Not enough memory to create primary surface\nPlease restart the program with a lower window size",
    "Failed to create primary surface for Window mode\nExiting program",
    "Torlith *ERROR* : CreateSurface() failed (Primary surface).\n"};
constexpr SurfaceFailureTexts kBackBufferFailure{
    "Not enough memory to create back buffer\nPlease restart the program with a lower window size",
    "Failed to create back buffer in Window mode\nExiting program",
    "Torlith *ERROR* : CreateSurface() failed (Back buffer).\n"};

// Null in `surface` and 0 (after the box and the line) when the surface cannot be made.
int CreateWindowSurface(DDSURFACEDESC2& desc, IDirectDrawSurface7*& surface, const SurfaceFailureTexts& texts) {
    const HRESULT hr = d3dfeObjects.directDraw->CreateSurface(&desc, &surface, nullptr);
    if (SUCCEEDED(hr)) return 1;
    // Later code tests backBuffer for null to learn the buffering layout, so a failed creation
    // must not leave a stray value behind.
    surface = nullptr;
    return FailBoxFirst(OutOfMemory(hr) ? texts.noMemoryBox : texts.failedBox, texts.logLine, false);
}

// Window mode cannot flip, so the back buffer is a separate offscreen surface whose picture has to
// be copied to the primary one. The normal cooperative level comes first, then the window gets its
// place and size, and the surfaces and the clipper follow. A failure returns 0 with the earlier
// objects still in d3dfeObjects.
int CreateWindowSurfaces() {
    HRESULT hr;
    {
        SizeMessagesIgnored ignored;
        hr = d3dfeObjects.directDraw->SetCooperativeLevel(d3dfeWindow.handle, DDSCL_NORMAL);
    }
    if (FAILED(hr))
        return Fail("Torlith *ERROR* : SetCooperativeLevel() (NORMAL) failed.\n",
                    "Unable to set Cooperative Level to Normal for Window mode\nExiting program", false);
    {
        SizeMessagesIgnored ignored;
        // Puts the window at its recorded place and outer size, which the full-screen mode may
        // have changed. SWP_NOZORDER makes the null second argument ignored.
        SetWindowPos(d3dfeWindow.handle, nullptr, d3dfeWindow.x, d3dfeWindow.y, d3dfeWindow.outerWidth,
                     d3dfeWindow.outerHeight, SWP_NOZORDER | SWP_SHOWWINDOW);
    }

    // No size is given: in window mode the primary surface is the whole desktop, not just the
    // window's part of it.
    DDSURFACEDESC2 desc = Description(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
    if (!CreateWindowSurface(desc, d3dfeObjects.primarySurface, kPrimaryFailure)) return 0;
    desc = Description(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH, kWindowBackBuffer);
    // The recorded width and height, not the outer size used for SetWindowPos above. D3DFESetUp
    // gives the same pair to the depth buffer and the viewport, so the three agree.
    desc.dwWidth = d3dfeWindow.width;
    desc.dwHeight = d3dfeWindow.height;
    if (!CreateWindowSurface(desc, d3dfeObjects.backBuffer, kBackBufferFailure)) return 0;
    // As the primary surface covers the desktop, an unclipped copy could paint over other windows.
    // Tied to the window handle, the clipper follows the window's visible region as it is moved or
    // covered.
    if (FAILED(d3dfeObjects.directDraw->CreateClipper(0, &d3dfeObjects.clipper, nullptr))) {
        d3dfeObjects.clipper = nullptr;
        return Fail("Torlith *ERROR* : CreateClipper() failed.\n", "Failed to create Clipper\nExiting program", false);
    }
    if (FAILED(d3dfeObjects.clipper->SetHWnd(0, d3dfeWindow.handle)))
        return Fail("Torlith *ERROR* : SetHWnd() failed.\n",
                    "Failed to set window handle for clipping\nExiting program", false);
    d3dfeObjects.primarySurface->SetClipper(d3dfeObjects.clipper);
    D3DFEShowCursor(1);
    return 1;
}

// Must run after the surfaces exist and before CreateDevice, because a Direct3D 7 device takes up
// the depth buffer attached to its render target when it is created. Width and height have to be
// those of the render target. A hardware device needs the buffer in video memory, a software one
// in system memory.
int CreateDepthBuffer(DWORD width, DWORD height, const D3DFEDeviceRecord& device) {
    DDSURFACEDESC2 desc =
        Description(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT,
                    DDSCAPS_ZBUFFER | (device.isHardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY));
    desc.dwWidth = width;
    desc.dwHeight = height;
    // The format index starts at -1 in the defaults, which would read before the array; only 0 to
    // D3DFE_MAX_ZFORMATS - 1 is looked up.
    if (d3dfeRendering.zFormat >= 0 && d3dfeRendering.zFormat < D3DFE_MAX_ZFORMATS)
        desc.ddpfPixelFormat = device.zFormats[d3dfeRendering.zFormat];
    HRESULT hr = d3dfeObjects.directDraw->CreateSurface(&desc, &d3dfeObjects.zBuffer, nullptr);
    if (FAILED(hr)) {
        d3dfeObjects.zBuffer = nullptr;
        if (OutOfMemory(hr))
            return Fail("Torlith *ERROR* : Not enough memory to create Z-Buffer.\n",
                        "Not enough memory to create Z-Buffer surface\nExiting program");
        return Fail("Torlith *ERROR* : CreateSurface() failed (Z-Buffer).\n",
                    "Failed to create Z-Buffer\nExiting program");
    }
    // The depth buffer goes on the surface that is rendered to: the back buffer where there is
    // one, otherwise the primary surface of single buffering.
    if (d3dfeObjects.backBuffer) {
        if (FAILED(d3dfeObjects.backBuffer->AddAttachedSurface(d3dfeObjects.zBuffer)))
            return Fail("Torlith *ERROR* : AddAttachedSurface() failed (Z-Buffer to Back buffer).\n",
                        "Failed to attach Z-Buffer to back buffer\nExiting program");
    } else if (FAILED(d3dfeObjects.primarySurface->AddAttachedSurface(d3dfeObjects.zBuffer))) {
        return Fail("Torlith *ERROR* : AddAttachedSurface() failed (Z-Buffer to Primary surface).\n",
                    "Failed to attach Z-Buffer to primary buffer\nExiting program");
    }
    return 1;
}

// The DirectDraw object of the chosen driver and its Direct3D interface, the memory figures measured again.
int CreateDirectDraw(int driver) {
    ShellObjects& o = d3dfeObjects;
    // A local copy, since DirectDrawCreateEx takes a pointer to a non-const GUID. An all-zero GUID
    // in the table is passed as null, which DirectDraw takes as the active display driver.
    GUID guid = d3dfeTables.drivers[driver].guid;
    static constexpr GUID zero{};
    if (FAILED(DirectDrawCreateEx(guid == zero ? nullptr : &guid, reinterpret_cast<void**>(&o.directDraw),
                                  IID_IDirectDraw7, nullptr))) {
        o.directDraw = nullptr;
        return Fail("Torlith *ERROR* : DirectDrawCreateEx() failed\n", "Failed to create DirectDraw object");
    }
    // The Direct3D interface belongs to the same DirectDraw object but holds its own reference. If
    // the query fails, directDraw stays set for the later release.
    if (FAILED(o.directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&o.direct3D)))) {
        o.direct3D = nullptr;
        return Fail("Torlith *ERROR* : QueryInterface() for IDirect3D7 failed\n",
                    "Unable to get D3D7 interface from DirectDraw7\n");
    }
    D3DFEMeasureDriverMemory(driver, o.directDraw);
    return 1;
}

// The device on the render target, its viewport, and the application's view.
int CreateDevice(const D3DFEDeviceRecord& deviceRecord, DWORD width, DWORD height) {
    ShellObjects& o = d3dfeObjects;
    if (FAILED(o.direct3D->CreateDevice(deviceRecord.desc.deviceGUID, o.RenderTarget(), &o.device))) {
        o.device = nullptr;
        return Fail(o.backBuffer ? "Torlith *ERROR* : CreateDevice() failed (D3D Device to Back buffer).\n"
                                 : "Torlith *ERROR* : CreateDevice() failed (D3D Device to primary surface) .\n",
                    "Unable to create D3D device 3\nExiting program");
    }
    // The viewport covers the whole render target and maps depth to the full range from 0 to 1.
    D3DVIEWPORT7 viewport{0, 0, width, height, 0.0f, 1.0f};
    if (FAILED(o.device->SetViewport(&viewport)))
        return Fail("Torlith *ERROR* : SetViewport() failed.\n", "Failed to set viewport\nExiting program");
    // The application gets the live objects last, when the viewport is already in place; a zero
    // result fails the whole set-up.
    if (!InitView(o.directDraw, o.direct3D, o.device, width, height)) {
        // This preference drops both the log line and the box, but the set-up still reports
        // failure.
        if (D3DFEPrefers(D3DFE_SILENT_FAILURES)) return 0;
        return Fail("Torlith *ERROR* : InitView() failed.\n", "The InitView() function has failed\nExiting program");
    }
    return 1;
}
}  // namespace

// Runs the stages in their order of dependence and stops with 0 at the first that fails. Nothing
// is rolled back: the objects made so far stay in d3dfeObjects and d3dfeRendering already names
// the new choice. Objects of an earlier set-up must be released beforehand, as
// D3DFEChangeRendering does, since the pointers are overwritten.
int D3DFESetUp(const RenderingChoice& choice) {
    D3DFELog("*******************************\n");
    D3DFELog("** Torlith Initialising D3D **\n");
    D3DFELog("*******************************\n");
    const RenderingChoice c = choice;  // `choice` may be the choice in force itself
    // Recorded before any object is made because the helpers read buffering and zFormat from
    // d3dfeRendering, not from a parameter.
    d3dfeRendering = c;
    D3DFERunStop();

    // The check guards these; a stray choice must not index past the tables.
    if (!d3dfeTables.HasDevice(c.driver, c.device) || (c.fullScreen && !d3dfeTables.HasMode(c.driver, c.mode)))
        return Fail("Torlith *ERROR* : DirectDrawCreateEx() failed\n", "Failed to create DirectDraw object");
    if (!CreateDirectDraw(c.driver)) return 0;
    if (!D3DFEBuildMenus())
        return Fail("Torlith *ERROR* : D3DFEBuildMenus() failed in D3DFEInitialiseDirect3D\n", nullptr);

    // The mode is looked up only for full screen: a window choice may hold a mode the tables do
    // not have, such as the default -1, which the test above lets through.
    const D3DFEModeRecord mode = c.fullScreen ? d3dfeTables.modes[c.driver][c.mode] : D3DFEModeRecord{};
    if (c.fullScreen ? !CreateFullScreenSurfaces(mode) : !CreateWindowSurfaces()) return 0;
    const DWORD width = c.fullScreen ? mode.width : d3dfeWindow.width;
    const DWORD height = c.fullScreen ? mode.height : d3dfeWindow.height;
    const D3DFEDeviceRecord& device = d3dfeTables.devices[c.driver][c.device];
    // Skipped when the choice has no depth buffer; otherwise it has to come before the device.
    if (c.zBufferOn && !CreateDepthBuffer(width, height, device)) return 0;
    if (!CreateDevice(device, width, height)) return 0;

    if (c.fullScreen) {
        // Keeps the pointer inside the client area while the shell has the whole screen.
        const RECT clip = D3DFEClientRectOnScreen(d3dfeWindow.handle);
        ClipCursor(&clip);
    } else {
        // The clip rectangle belongs to the system and outlives a change of mode, so one left from
        // full screen has to be lifted here.
        ClipCursor(nullptr);
    }
    D3DFERunViewReady();
    D3DFEUpdateMenus();
    // Comes last, after the view is marked ready and the menus are brought up to date, so a set-up
    // that fails earlier never reaches it.
    D3DFERunRendering();
    return 1;
}

// Takes plain integers and puts them in the record's order: zFormat is last here but fourth in
// RenderingChoice. No check is run, so the caller must pass a combination that can be set up.
int D3DFEInitialiseDirect3D(int driver, int fullScreen, int mode, int zBufferOn, int buffering, int device,
                            int zFormat) {
    return D3DFESetUp(RenderingChoice{driver, device, mode, zFormat, buffering, fullScreen != 0, zBufferOn != 0});
}

// The choice is taken by value because the check writes its repairs into it, and the repaired copy
// is what gets set up. The order matters: the old objects are released only after the check
// accepts, so Refused means this function has released nothing, while after SetUpFailed the former
// objects are already gone and there is no earlier set-up to go back to.
RenderingChange D3DFEChangeRendering(RenderingChoice choice, bool modePicked) {
    if (!D3DFECheckChoice(choice, modePicked)) return RenderingChange::Refused;
    D3DFEReleaseAll();
    return D3DFESetUp(choice) ? RenderingChange::Made : RenderingChange::SetUpFailed;
}
