// The menus' check marks and greyed items brought up to date with the choice in force: after every
// set-up and after the VSync and Clear toggles. Items that would not fit in video memory are greyed.
#include <cstdint>

#include "shell/commands.h"
#include "shell/display_tables.h"
#include "shell/menus.h"
#include "shell/rendering_choice.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/video_memory_budget.h"

namespace {
constexpr int kBufferingModes = 3;  // single, double, triple

void Check(HMENU menu, UINT id, bool checked) {
    CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}
void Enable(HMENU menu, UINT id, bool enabled) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void CheckDevices(const RenderingChoice& c) {
    // The marks are cleared first, so that only the current driver and device end up checked.
    // Entries the menu leaves out do no harm, as CheckMenuItem changes nothing for an identifier
    // it cannot find.
    for (int d = 0; d < d3dfeTables.driverCount; ++d) Check(d3dfeMenus.devices, D3DFE_CMD_DRIVER + d, false);
    Check(d3dfeMenus.devices, D3DFE_CMD_DRIVER + c.driver, true);
    for (int v = 0; v < d3dfeTables.drivers[c.driver].deviceCount; ++v)
        Check(d3dfeMenus.devices, D3DFE_CMD_DEVICE + v, false);
    Check(d3dfeMenus.devices, D3DFE_CMD_DEVICE + c.device, true);
}

void CheckBuffering(const RenderingChoice& c, const D3DFEDeviceRecord& device) {
    HMENU b = d3dfeMenus.buffering;
    Check(b, D3DFE_CMD_VSYNC, d3dfePresentation.vSync);
    // The enabling in this function also undoes earlier greying, so it must run before
    // GreyBufferingForMemory, which only takes items away.
    Enable(b, D3DFE_CMD_ZBUFFER, true);
    Check(b, D3DFE_CMD_ZBUFFER, c.zBufferOn);
    for (int z = 0; z < device.zFormatCount; ++z) {
        Check(b, D3DFE_CMD_ZFORMAT + z, false);
        Enable(b, D3DFE_CMD_ZFORMAT + z, c.zBufferOn);
    }
    if (c.zBufferOn) Check(b, D3DFE_CMD_ZFORMAT + c.zFormat, true);
    for (int k = 0; k < kBufferingModes; ++k) {
        Check(b, D3DFE_CMD_BUFFERING + k, false);
        Enable(b, D3DFE_CMD_BUFFERING + k, c.fullScreen);
    }
    if (c.fullScreen) {
        // Buffering counts from 1 and the identifiers from 0: double buffering, 2, checks
        // D3DFE_CMD_BUFFERING + 1. Another value is logged and leaves all three unchecked.
        if (c.buffering >= 1 && c.buffering <= kBufferingModes)
            Check(b, D3DFE_CMD_BUFFERING + (c.buffering - 1), true);
        else
            D3DFELog("Torlith *WARNING* : Incorrect value for Buffering Mode\n");
    }
    Check(b, D3DFE_CMD_CLEAR, d3dfePresentation.clearEnabled);
}

// Full screen and the current mode checked; a mode enabled where the device renders at its depth.
void CheckModes(const RenderingChoice& c, const D3DFEDeviceRecord& device) {
    const int modeCount = d3dfeTables.drivers[c.driver].modeCount;
    for (int m = 0; m < modeCount; ++m) Check(d3dfeMenus.modes, D3DFE_CMD_MODE + m, false);
    Check(d3dfeMenus.modes, D3DFE_CMD_FULLSCREEN, c.fullScreen);
    if (c.fullScreen) Check(d3dfeMenus.modes, D3DFE_CMD_MODE + c.mode, true);
    for (int m = 0; m < modeCount; ++m) {
        const D3DFEModeRecord& mode = d3dfeTables.modes[c.driver][m];
        // A 16-bit mode is offered only if the device's mask holds DDBD_16; a depth that
        // D3DFEBitDepthFlag does not know gives 0 and is not offered. GreyModesForMemory may still
        // withdraw a mode that passes here.
        d3dfeMenus.modeOffered[m] = (D3DFEBitDepthFlag(mode.bitsPerPixel) & device.desc.dwDeviceRenderBitDepth) != 0;
        Enable(d3dfeMenus.modes, D3DFE_CMD_MODE + m, d3dfeMenus.modeOffered[m]);
    }
}

// The depth bits of a depth format of the device; 0 for an index it does not have.
DWORD FormatBits(const D3DFEDeviceRecord& device, int z) {
    return (z >= 0 && z < device.zFormatCount) ? device.zFormats[z].dwZBufferBitDepth : 0;
}

// The display in force as the memory greying counts it.
struct CurrentDisplay {
    DWORD width, height, bitsPerPixel, buffers;
    VideoMemoryBudget budget;
};

CurrentDisplay DisplayInForce(const RenderingChoice& c, const D3DFEDriverRecord& driver) {
    // A full-screen choice whose mode is not in the table falls through to the window's figures,
    // so no record past the enumerated modes is read.
    if (c.fullScreen && d3dfeTables.HasMode(c.driver, c.mode)) {
        const D3DFEModeRecord& mode = d3dfeTables.modes[c.driver][c.mode];
        return {mode.width, mode.height, mode.bitsPerPixel, static_cast<DWORD>(c.buffering),
                VideoMemoryBudget::FullScreen(driver, driver.totalVideoMemory, driver.freeZBufferMemory)};
    }
    // A window counts one frame buffer at the desktop's depth, whatever c.buffering holds.
    return {d3dfeWindow.width, d3dfeWindow.height, d3dfeDesktop.depth, 1, VideoMemoryBudget::Window(driver)};
}

// The depth-buffer items (Z Buffer, or each depth format) and the double and triple buffering items.
void GreyBufferingForMemory(const RenderingChoice& c, const D3DFEDeviceRecord& device, const CurrentDisplay& d) {
    HMENU b = d3dfeMenus.buffering;
    const std::uint64_t frames = VideoMemoryBudget::Bytes(d.bitsPerPixel, d.width, d.height, d.buffers);
    // The depth buffer is counted as on even while it is off, as the question is whether it could
    // be used. Only a shortage of depth memory matters here; one of another kind leaves the item
    // enabled.
    auto depthFits = [&](int z) {
        return d.budget.Fit(frames, VideoMemoryBudget::Bytes(FormatBits(device, z), d.width, d.height), true) !=
               VideoMemoryBudget::Shortage::Depth;
    };
    if (!c.zBufferOn) {
        // Format 0 has the fewest depth bits after the enumeration's sort, so it is the smallest
        // demand to test.
        if (!depthFits(0)) Enable(b, D3DFE_CMD_ZBUFFER, false);
    } else {
        // With the depth buffer on, the Z Buffer item stays enabled so that it can still be
        // switched off; only the formats are tested.
        for (int z = 0; z < device.zFormatCount; ++z) {
            // AppendDepthFormatItems gives these formats no item.
            if ((device.zFormats[z].dwFlags & DDPF_STENCILBUFFER) && !D3DFEPrefers(D3DFE_STENCIL)) continue;
            if (!depthFits(z)) Enable(b, D3DFE_CMD_ZFORMAT + z, false);
        }
    }
    // In a window CheckBuffering has already greyed all three buffering items.
    if (!c.fullScreen) return;
    const std::uint64_t currentDepth = VideoMemoryBudget::Bytes(FormatBits(device, c.zFormat), d.width, d.height);
    const std::uint64_t room = d.budget.FrameRoom(currentDepth, c.zBufferOn);
    // The count starts at 2, so single buffering is not greyed for memory; 2 buffers match item +
    // 1 and 3 match item + 2.
    for (DWORD buffers = 2; buffers <= kBufferingModes; ++buffers)
        if (VideoMemoryBudget::Bytes(d.bitsPerPixel, d.width, d.height, buffers) > room)
            Enable(b, D3DFE_CMD_BUFFERING + (buffers - 1), false);
}

// Every display mode at the buffering and depth buffer in force, in the driver's total video memory.
void GreyModesForMemory(const RenderingChoice& c, const D3DFEDriverRecord& driver, const D3DFEDeviceRecord& device) {
    const VideoMemoryBudget budget =
        VideoMemoryBudget::FullScreen(driver, driver.totalVideoMemory, driver.freeZBufferMemory);
    const DWORD depthBits = FormatBits(device, c.zFormat);
    for (int m = 0; m < driver.modeCount; ++m) {
        const D3DFEModeRecord& mode = d3dfeTables.modes[c.driver][m];
        const std::uint64_t frames =
            VideoMemoryBudget::Bytes(mode.bitsPerPixel, mode.width, mode.height, static_cast<DWORD>(c.buffering));
        const std::uint64_t depth = VideoMemoryBudget::Bytes(depthBits, mode.width, mode.height);
        // Unlike the depth items, a mode is greyed by a shortage of either kind of memory. The
        // item and modeOffered change together so that they agree.
        if (budget.Fit(frames, depth, c.zBufferOn) != VideoMemoryBudget::Shortage::None) {
            Enable(d3dfeMenus.modes, D3DFE_CMD_MODE + m, false);
            d3dfeMenus.modeOffered[m] = false;
        }
    }
}
}  // namespace

void D3DFEUpdateMenus() {
    const RenderingChoice& c = d3dfeRendering;
    // Without a valid device there are no records to read, so the menus stay as they are.
    if (!d3dfeTables.HasDevice(c.driver, c.device)) return;
    const D3DFEDriverRecord& driver = d3dfeTables.drivers[c.driver];
    const D3DFEDeviceRecord& device = d3dfeTables.devices[c.driver][c.device];
    CheckDevices(c);
    // The Buffering menu is null when D3DFEBuildMenus dropped it as empty.
    if (d3dfeMenus.buffering) CheckBuffering(c, device);
    // CheckModes enables by colour depth alone and must come before GreyModesForMemory, which does
    // not enable anything.
    CheckModes(c, device);

    // For a software device, or under D3DFE_NO_MEMORY_CHECK, what the steps above enabled stands.
    if (!device.isHardware || D3DFEPrefers(D3DFE_NO_MEMORY_CHECK)) return;
    if (d3dfeMenus.buffering) GreyBufferingForMemory(c, device, DisplayInForce(c, driver));
    GreyModesForMemory(c, driver, device);
}
