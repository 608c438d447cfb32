// The check of a rendering choice, decided stage by stage: each stage either goes on to the next or
// returns what the caller must do first (a question, the display given up) or the verdict.
#include "shell/choice_check.h"

#include "shell/checks.h"
#include "shell/display_tables.h"
#include "shell/free_video_memory.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"

namespace {
constexpr DWORD kMinimumRenderDepth = 16;  // bits per pixel of the shallowest desktop a device renders on

DWORD DepthBitsOf(const RenderingChoice& c) { return d3dfeTables.DepthBits(c.driver, c.device, c.zFormat); }

// A question offering the driver's safe mode (its default mode), its figures put into `format`.
std::string SafeModeQuestion(const char* format, int driver) {
    const D3DFEModeRecord& safe = d3dfeTables.Mode(driver, d3dfeTables.drivers[driver].defaultMode);
    return D3DFEFormat(format, safe.width, safe.height, safe.bitsPerPixel);
}
}  // namespace

ChoiceCheck::ChoiceCheck(const RenderingChoice& asked, bool modePicked) : choice_(asked), modePicked_(modePicked) {}

CheckStep ChoiceCheck::Next() {
    switch (stage_) {
        case Stage::Start: return Start();
        case Stage::LeaveDriver: return LeaveDriver();
        case Stage::NewDriver: return NewDriver();
        case Stage::Display: return Display();
        case Stage::FullScreenMemory: return FullScreenMemory();
        case Stage::Accepted: return Verdict(CheckStep::Kind::Accept);
        case Stage::Refused: break;
    }
    return Verdict(CheckStep::Kind::Refuse);
}

void ChoiceCheck::Answer(bool ok) {
    if (!ok) {
        stage_ = Stage::Refused;
        return;
    }
    switch (repair_) {
        case Repair::None: break;
        case Repair::FullScreen: choice_.fullScreen = true; break;
        case Repair::SafeMode: choice_.mode = d3dfeTables.drivers[choice_.driver].defaultMode; break;
        case Repair::SafeModeDoubleBuffered:
            choice_.mode = d3dfeTables.drivers[choice_.driver].defaultMode;
            choice_.buffering = 2;
            break;
    }
    repair_ = Repair::None;
    stage_ = afterAnswer_;
}

CheckStep ChoiceCheck::Ask(std::string text, QuestionKind kind, Repair repair, Stage then) {
    repair_ = repair;
    afterAnswer_ = then;
    CheckStep step;
    step.kind = CheckStep::Kind::Ask;
    step.question = CheckQuestion{std::move(text), kind};
    return step;
}

CheckStep ChoiceCheck::Verdict(CheckStep::Kind kind) const {
    CheckStep step;
    step.kind = kind;
    step.windowSize = windowSize_;
    if (kind == CheckStep::Kind::Accept) step.choice = choice_;
    return step;
}

CheckStep ChoiceCheck::Start() {
    const RenderingChoice& inForce = d3dfeRendering;
    const DisplayTables& t = d3dfeTables;
    RenderingChoice& c = choice_;
    stage_ = Stage::Refused;
    if (!t.HasDriver(c.driver)) return Next();
    if (modePicked_ && !t.HasMode(c.driver, c.mode)) return Next();

    if (c.fullScreen && !inForce.fullScreen && !modePicked_) {
        c.mode = D3DFEFindDisplayMode(c.driver, d3dfeWindow.width, d3dfeWindow.height, d3dfeDesktop.depth);
        if (c.mode < 0) c.mode = t.drivers[c.driver].defaultMode;
    }
    stage_ = Stage::LeaveDriver;
    if (c.fullScreen || !modePicked_) return Next();

    // A mode picked from the Modes menu while in window mode: the window takes its size, or (with the user's
    // consent) the shell goes full screen.
    const D3DFEModeRecord& mode = t.Mode(c.driver, c.mode);
    const DWORD desktopDepth = d3dfeDesktop.depth;
    if (mode.bitsPerPixel != desktopDepth)
        return Ask(D3DFEFormat("Your current GDI colour depth is %u bpp\nand does not correspond to the selected "
                               "resolution.\nTherefore you can not set this resolution in Window Mode.\nSelect OK to "
                               "set this resolution in FullScreen mode.",
                               desktopDepth),
                   QuestionKind::RepairWarning, Repair::FullScreen, Stage::LeaveDriver);
    if (!D3DFECheckWindowMemory(c.driver, mode.width, mode.height, c.zBufferOn, DepthBitsOf(c)))
        return Ask(
            "Your current GDI memory is not enough to set this window size.\nSelect OK to enter FullScreen "
            "mode.",
            QuestionKind::RepairWarning, Repair::FullScreen, Stage::LeaveDriver);
    Resize(mode.width, mode.height);
    return Next();
}

CheckStep ChoiceCheck::LeaveDriver() {
    const RenderingChoice& inForce = d3dfeRendering;
    stage_ = Stage::NewDriver;
    // A driver that cannot render in a window, asked for a window: back to the primary display driver.
    if (!d3dfeTables.HasDriver(inForce.driver) || d3dfeTables.drivers[inForce.driver].canRenderWindowed ||
        choice_.fullScreen)
        return Next();
    choice_.driver = 0;
    CheckStep step;
    step.kind = CheckStep::Kind::LeaveExclusiveMode;
    return step;
}

CheckStep ChoiceCheck::NewDriver() {
    const RenderingChoice& inForce = d3dfeRendering;
    const DisplayTables& t = d3dfeTables;
    RenderingChoice& c = choice_;
    if (c.driver != inForce.driver) {
        c.mode = t.drivers[c.driver].defaultMode;
        c.device = D3DFEDefaultDevice(c.driver);
    }
    // Commands may name a device or mode the tables do not hold: such a choice cannot be set up.
    if (!t.HasDevice(c.driver, c.device) || !t.HasMode(c.driver, c.mode)) {
        stage_ = Stage::Refused;
        return Next();
    }
    stage_ = Stage::Display;
    if (t.drivers[c.driver].canRenderWindowed || inForce.fullScreen) return Next();
    return Ask("This display driver requires a FullScreen mode.\nPress OK to enter FullScreen mode\n",
               QuestionKind::RepairInformation, Repair::FullScreen, Stage::Display);
}

CheckStep ChoiceCheck::Display() {
    if (!choice_.fullScreen) return Window();
    // Full screen on a hardware device: the mode's depth and the video memory, each with the safe mode
    // offered.
    const RenderingChoice& c = choice_;
    const D3DFEDeviceRecord& device = d3dfeTables.devices[c.driver][c.device];
    stage_ = Stage::Accepted;
    if (!device.isHardware) return Next();
    stage_ = Stage::FullScreenMemory;
    if (D3DFEBitDepthFlag(d3dfeTables.Mode(c.driver, c.mode).bitsPerPixel) & device.desc.dwDeviceRenderBitDepth)
        return Next();
    return Ask(SafeModeQuestion("This 3D device does not support this color depth.\nPress OK to use safe mode "
                                "(%u*%u*%u)",
                                c.driver),
               QuestionKind::SafeMode, Repair::SafeMode, Stage::FullScreenMemory);
}

CheckStep ChoiceCheck::FullScreenMemory() {
    const RenderingChoice& c = choice_;
    const D3DFEDriverRecord& driver = d3dfeTables.drivers[c.driver];
    const D3DFEModeRecord& chosen = d3dfeTables.Mode(c.driver, c.mode);
    stage_ = Stage::Accepted;
    if (D3DFECheckFullScreenMemory(c.driver, chosen.width, chosen.height, chosen.bitsPerPixel, c.zBufferOn,
                                   DepthBitsOf(c), c.buffering, driver.totalVideoMemory,
                                   d3dfeFreeMemory.drivers[c.driver].depth))
        return Next();
    return Ask(SafeModeQuestion("Not enough memory to set this display mode with this 3D device.\nPress OK to use "
                                "safe mode (%u*%u*%u)",
                                c.driver),
               QuestionKind::SafeMode, Repair::SafeModeDoubleBuffered, Stage::Accepted);
}

// Window mode: the window within the screen, and a desktop depth the device renders at.
CheckStep ChoiceCheck::Window() {
    const RenderingChoice& c = choice_;
    const DWORD width = windowSize_ ? windowSize_->width : d3dfeWindow.width;
    const DWORD height = windowSize_ ? windowSize_->height : d3dfeWindow.height;
    // The window takes the size its surfaces will have: at most the screen's.
    if (width > d3dfeDesktop.width || height > d3dfeDesktop.height)
        Resize(width > d3dfeDesktop.width ? d3dfeDesktop.width : width,
               height > d3dfeDesktop.height ? d3dfeDesktop.height : height);
    const DWORD depth = d3dfeDesktop.depth;
    const D3DFEDeviceRecord& device = d3dfeTables.devices[c.driver][c.device];
    if ((D3DFEBitDepthFlag(depth) & device.desc.dwDeviceRenderBitDepth) && depth >= kMinimumRenderDepth) {
        stage_ = Stage::Accepted;
        return Next();
    }
    return Ask(D3DFEFormat("GDI color depth (%d bpp) is not supported by this D3D device.\n", static_cast<int>(depth)),
               QuestionKind::CannotWork, Repair::None, Stage::Refused);
}
