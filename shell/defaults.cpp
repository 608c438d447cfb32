// The records that have no owner file of their own, and every record put back to its program-load
// contents and to its defaults (through its owner's named operations where it has one).
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/free_video_memory.h"
#include "shell/menus.h"
#include "shell/options.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/texture_list.h"

namespace {
constexpr D3DCOLOR kDefaultClearColour = 0x969696;
constexpr int kDefaultAutoKillFrames = 20;
}  // namespace

ShellIdentity d3dfeIdentity;
PresentationSettings d3dfePresentation;
ShellObjects d3dfeObjects;
ShellMenus d3dfeMenus;
FrameCounters d3dfeFrames;
Automation d3dfeAutomation;
StartupRequest d3dfeRequest;
TextureList d3dfeTextures;

void D3DFEResetLoadState() {
    d3dfeIdentity = {};
    D3DFETablesLoaded();
    D3DFEFreeMemoryLoaded();
    D3DFEChoiceLoaded();
    d3dfePresentation = {};
    d3dfeObjects = {};
    D3DFEDesktopLoaded();
    D3DFEWindowLoaded();
    d3dfeMenus = {};
    D3DFERunReset();
    d3dfeFrames = {};
    d3dfeAutomation = {};
    d3dfeRequest = {};
    d3dfeTextures = {};
}

void D3DFEInitialiseVariables() {
    d3dfeObjects = {};
    d3dfeIdentity.icon = nullptr;
    d3dfeIdentity.preferences = 0;
    D3DFECopyText(d3dfeIdentity.caption, sizeof d3dfeIdentity.caption, "Torlith");
    D3DFECopyText(d3dfeIdentity.pausedMessage, sizeof d3dfeIdentity.pausedMessage, "Loading");

    D3DFEWindowDefaults();

    d3dfeMenus.bar = d3dfeMenus.file = d3dfeMenus.devices = d3dfeMenus.buffering = d3dfeMenus.modes = nullptr;
    d3dfeMenus.application = nullptr;
    d3dfeMenus.accelerators = nullptr;

    D3DFERunLoaded();

    D3DFEChoiceDefaults();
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
    d3dfeTextures.opaqueFormat = -1;
    d3dfeTextures.translucentFormat = -1;
}
