// The shell's records, their program-load contents and their defaults.
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/menus.h"
#include "shell/options.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/texture_list.h"

namespace {
// The starting client size; the set-up uses the window's recorded width and height for the
// window-mode back buffer, depth buffer and viewport, so an unchanged window renders at 640 by
// 480.
constexpr DWORD kDefaultWindowWidth = 640, kDefaultWindowHeight = 480;
constexpr DWORD kMaxWindowWidth = 1024, kMaxWindowHeight = 768;
constexpr DWORD kMinWindowSide = 128;
// Counts the front buffer too: in full screen 2 gives a flipping chain with one back buffer.
constexpr int kDefaultBuffering = 2;
constexpr D3DCOLOR kDefaultClearColour = 0x969696;
constexpr int kDefaultAutoKillFrames = 20;
}  // namespace

ShellIdentity d3dfeIdentity;
DisplayTables d3dfeTables;
RenderingChoice d3dfeRendering;
PresentationSettings d3dfePresentation;
ShellObjects d3dfeObjects;
GdiDesktop d3dfeDesktop;
ShellWindow d3dfeWindow;
ShellMenus d3dfeMenus;
RunFlags d3dfeRun;
FrameCounters d3dfeFrames;
Automation d3dfeAutomation;
StartupRequest d3dfeRequest;
TextureList d3dfeTextures;

// Assigns a fresh value to each record defined above, so a record added there needs its line here
// too.
void D3DFEResetLoadState() {
    d3dfeIdentity = {};
    d3dfeTables = {};
    d3dfeRendering = {};
    d3dfePresentation = {};
    d3dfeObjects = {};
    d3dfeDesktop = {};
    d3dfeWindow = {};
    d3dfeMenus = {};
    d3dfeRun = {};
    d3dfeFrames = {};
    d3dfeAutomation = {};
    d3dfeRequest = {};
    d3dfeTextures = {};
}

// Narrower than D3DFEResetLoadState: the assignments here leave the display tables and the desktop
// record alone, and of the window, the menus and the automation they touch the named fields only.
void D3DFEInitialiseVariables() {
    d3dfeObjects = {};
    d3dfeIdentity.icon = nullptr;
    d3dfeIdentity.preferences = 0;
    D3DFECopyText(d3dfeIdentity.caption, sizeof d3dfeIdentity.caption, "Torlith");
    D3DFECopyText(d3dfeIdentity.pausedMessage, sizeof d3dfeIdentity.pausedMessage, "Loading");

    ShellWindow& w = d3dfeWindow;
    w.style = 0;
    w.width = kDefaultWindowWidth;
    w.height = kDefaultWindowHeight;
    w.maxWidth = kMaxWindowWidth;
    w.maxHeight = kMaxWindowHeight;
    w.minWidth = w.minHeight = kMinWindowSide;
    w.geometrySet = false;

    d3dfeMenus.bar = d3dfeMenus.file = d3dfeMenus.devices = d3dfeMenus.buffering = d3dfeMenus.modes = nullptr;
    d3dfeMenus.application = nullptr;
    d3dfeMenus.accelerators = nullptr;

    D3DFERunLoaded();

    // Driver, device, mode and depth format start at -1, which names no table entry. A first
    // choice therefore differs from the driver in force, and ChoiceCheck::NewDriver gives it that
    // driver's default mode and device.
    d3dfeRendering = RenderingChoice{-1, -1, -1, -1, kDefaultBuffering, false, false};
    d3dfePresentation = PresentationSettings{true, false, false, kDefaultClearColour};
    d3dfeRequest = {};
    d3dfeFrames.perSecond = 0;
    d3dfeFrames.sinceTick = 0;
    d3dfeAutomation.autoKill = false;
    d3dfeAutomation.autoKillFrames = kDefaultAutoKillFrames;
    d3dfeAutomation.captureFrame = -1;
    d3dfeAutomation.captureDirectory[0] = '\0';
    d3dfeTextures.count = 0;
    d3dfeTextures.formatCount = 0;
    // Nothing is listed yet, so the two format indices are -1; 0 would name a first entry.
    d3dfeTextures.opaqueFormat = -1;
    d3dfeTextures.translucentFormat = -1;
}
